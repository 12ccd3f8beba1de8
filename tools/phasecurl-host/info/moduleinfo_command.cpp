// moduleinfo BUNDLE_DIR [--output FILE]: loads the bundle and writes the
// description that hosts read from Contents/Resources/moduleinfo.json to list
// a module without loading it. Every value comes from the factory's answers:
// the factory record, and for each class the richest record the factory
// offers (the UTF-16 one when it offers IPluginFactory3, as a host then
// reads it), except that a class with an empty vendor gets the factory's.
// The module's own "Name" is the bundle's name, its "Version" that
// of its first audio module class.
//
// The file is strict JSON, which is also JSON5: no comments, no trailing
// commas, so any JSON reader takes it.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "common/options.h"
#include "platform/output_file.h"
#include "vst3host/bundle_path.h"
#include "vst3host/factory_classes.h"
#include "vst3host/module.h"
#include "vst3host/text.h"
#include "vst3/iids.h"

namespace {

using Json = nlohmann::ordered_json;

// "Fx|Filter" as ["Fx", "Filter"]; an empty text as an empty list.
Json subCategoryList(const std::string& text) {
    Json list = Json::array();
    size_t start = 0;
    while (start < text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        list.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return list;
}

struct ClassFields {
    std::string cid, category, name, vendor, version, sdkVersion, subCategories;
    uint32_t classFlags = 0;
    int32_t cardinality = 0;
};

// A record's text field, 8-bit or UTF-16, as UTF-8.
template <size_t N>
std::string text(const char (&field)[N]) {
    return host::fieldText8(field, N);
}
template <size_t N>
std::string text(const char16 (&field)[N]) {
    return host::fieldText16(field, N);
}

template <typename Record>
void takeHead(const Record& r, ClassFields& c) {
    c.cid = host::tuidCanonicalHex(r.cid);
    c.cardinality = r.cardinality;
    c.category = text(r.category);
    c.name = text(r.name);
}

// PClassInfo2 and PClassInfoW: the same fields, their texts 8-bit or UTF-16.
template <typename Record>
void takeAll(const Record& r, ClassFields& c) {
    takeHead(r, c);
    c.classFlags = r.classFlags;
    c.subCategories = text(r.subCategories);
    c.vendor = text(r.vendor);
    c.version = text(r.version);
    c.sdkVersion = text(r.sdkVersion);
}

// Fills c from the richest record the factory offers.
bool readClass(IPluginFactory3* f, int32_t index, bool has2, bool has3, ClassFields& c, std::string& error) {
    tresult r;
    const char* method;
    if (has3) {
        PClassInfoW info;
        std::memset(&info, 0, sizeof info);
        method = "getClassInfoUnicode";
        r = f->lpVtbl->getClassInfoUnicode(f, index, &info);
        takeAll(info, c);
    } else if (has2) {
        PClassInfo2 info;
        std::memset(&info, 0, sizeof info);
        method = "getClassInfo2";
        r = f->lpVtbl->getClassInfo2(f, index, &info);
        takeAll(info, c);
    } else {
        PClassInfo info;
        std::memset(&info, 0, sizeof info);
        method = "getClassInfo";
        r = f->lpVtbl->getClassInfo(f, index, &info);
        takeHead(info, c);
    }
    if (r != kResultOk) {
        error = std::string(method) + "(" + std::to_string(index) + ") failed with " + std::to_string(r);
        return false;
    }
    return true;
}

bool describe(const std::string& bundleDir, IPluginFactory3* f, Json& out, std::string& error) {
    PFactoryInfo info;
    std::memset(&info, 0, sizeof info);
    const tresult r = f->lpVtbl->getFactoryInfo(f, &info);
    if (r != kResultOk) {
        error = "getFactoryInfo failed with " + std::to_string(r);
        return false;
    }
    const bool has2 = host::factoryOffers(f, Steinberg_IPluginFactory2_iid);
    const bool has3 = host::factoryOffers(f, Steinberg_IPluginFactory3_iid);

    Json classes = Json::array();
    std::string version;
    const int32_t count = f->lpVtbl->countClasses(f);
    for (int32_t i = 0; i < count; ++i) {
        ClassFields c;
        if (!readClass(f, i, has2, has3, c, error)) return false;
        if (version.empty() && c.category == host::audioModuleClass) version = c.version;
        Json entry;
        entry["CID"] = c.cid;
        entry["Category"] = c.category;
        entry["Name"] = c.name;
        // A class without a vendor of its own is the factory's, as hosts
        // read it (and as they check the file against the module).
        entry["Vendor"] = c.vendor.empty() ? text(info.vendor) : c.vendor;
        entry["Version"] = c.version;
        entry["SDKVersion"] = c.sdkVersion;
        entry["Sub Categories"] = subCategoryList(c.subCategories);
        entry["Class Flags"] = c.classFlags;
        entry["Cardinality"] = c.cardinality;
        entry["Snapshots"] = Json::array();
        classes.push_back(std::move(entry));
    }

    const uint32_t flags = static_cast<uint32_t>(info.flags);
    out = Json::object();
    out["Name"] = host::bundleName(bundleDir);
    out["Version"] = version;
    Json& factoryInfo = out["Factory Info"];
    factoryInfo["Vendor"] = text(info.vendor);
    factoryInfo["URL"] = text(info.url);
    factoryInfo["E-Mail"] = text(info.email);
    factoryInfo["Flags"]["Unicode"] = (flags & static_cast<uint32_t>(kUnicode)) != 0;
    factoryInfo["Flags"]["Classes Discardable"] = (flags & static_cast<uint32_t>(kClassesDiscardable)) != 0;
    factoryInfo["Flags"]["Component Non Discardable"] = (flags & static_cast<uint32_t>(kComponentNonDiscardable)) != 0;
    out["Classes"] = std::move(classes);
    return true;
}

}  // namespace

bool moduleinfoText(const std::string& bundleDir, IPluginFactory3* factory, std::string* text, std::string* error) {
    Json description;
    if (!describe(bundleDir, factory, description, *error)) return false;
    // Texts that are not valid UTF-8 are written with U+FFFD in their place.
    *text = description.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return true;
}

namespace {

const std::vector<OptionSpec> moduleinfoOptions = {
    {"--output", OptionSpec::Value, "FILE", "write it to FILE instead of standard output"},
};

const CommandHelp moduleinfoHelp = {
    "usage: phasecurl-host moduleinfo BUNDLE_DIR {options}\n",
    "  Loads the bundle as a host does and writes the description that hosts read from its\n"
    "  Contents/Resources/moduleinfo.json (to standard output without --output).\n",
    17,
    "",
};

}  // namespace

std::string moduleinfoUsage() {
    return helpText(moduleinfoHelp, moduleinfoOptions);
}

int moduleinfoCommand(int argc, char** argv) {
    ParsedArgs args;
    std::string parseError;
    if (!parseArgs(argc, argv, moduleinfoOptions, &args, &parseError)) {
        return usageError("moduleinfo", parseError);
    }
    if (args.help) return usageHelp(moduleinfoUsage());
    if (args.positional.size() != 1) return usageError("moduleinfo", "needs BUNDLE_DIR");
    const std::string bundleDir = args.positional[0];
    const std::string output = args.last("--output") != nullptr ? *args.last("--output") : std::string();

    host::Module module;
    std::string error;
    if (!module.openBundle(bundleDir, &error)) {
        std::fprintf(stderr, "phasecurl-host: %s\n", error.c_str());
        return 1;
    }
    std::string text;
    const bool described = moduleinfoText(bundleDir, module.factory(), &text, &error);
    module.close();
    if (!described) {
        std::fprintf(stderr, "phasecurl-host: %s\n", error.c_str());
        return 1;
    }
    if (output.empty()) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    // Through a temporary file beside it, so that a failed run never leaves
    // a partial file where a host would read it.
    if (!writeWholeFile(output, text, &error)) {
        std::fprintf(stderr, "phasecurl-host: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
