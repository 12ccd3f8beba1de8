// info [BUNDLE_DIR]: loads the bundle (named, or found as render finds it)
// and prints where it is and whether its moduleinfo.json agrees with the
// factory, the factory description and, for each class, its PClassInfo,
// PClassInfo2 and PClassInfoW records, then what an instance of the
// plug-in says: its parameters, buses, latency and tail.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>


#include "commands.h"
#include "info/flag_names.h"
#include "vst3host/factory_classes.h"
#include "vst3host/text.h"
#include "shared/loaded_bundle.h"
#include "common/options.h"
#include "platform/platform.h"
#include "info/plugin_description.h"
#include "vst3/iids.h"

namespace {

// flagNames lists the names in table order, and a set bit with no row here shows up in hex, so new
// flags stay visible.
const FlagName factoryFlags[] = {
    {static_cast<uint32_t>(kClassesDiscardable), "kClassesDiscardable"},
    {static_cast<uint32_t>(kLicenseCheck), "kLicenseCheck"},
    {static_cast<uint32_t>(kComponentNonDiscardable), "kComponentNonDiscardable"},
    {static_cast<uint32_t>(kUnicode), "kUnicode"},
};
const FlagName classFlags[] = {
    {kDistributable, "kDistributable"},
    {kSimpleModeSupported, "kSimpleModeSupported"},
};

// The size comes from sizeof, so the argument must be a real array and not a pointer. The
// characters belong to the returned string, so the result fits as a call argument but must not be
// stored.
#define TEXT8(field) host::fieldText8(field, sizeof(field)).c_str()
// Passes the length in characters, not in bytes, since these elements are wider than one byte.
#define TEXT16(field) host::fieldText16(field, sizeof(field) / sizeof((field)[0])).c_str()

void printField(const char* name, const char* text) {
    std::printf("    %-14s \"%s\"\n", name, text);
}

void printCardinality(int32_t cardinality) {
    if (cardinality == kManyInstances) {
        std::printf("    %-14s %" PRId32 " (kManyInstances)\n", "cardinality", cardinality);
    } else {
        std::printf("    %-14s %" PRId32 "\n", "cardinality", cardinality);
    }
}

void printClassFlags(uint32_t flags) {
    std::printf("    %-14s 0x%" PRIX32 " (%s)\n", "classFlags", flags,
                flagNames(flags, classFlags, sizeof classFlags / sizeof classFlags[0]).c_str());
}

// The fields that all three class records begin with.
template <typename Record>
void printClassHead(const char* title, const Record& info) {
    std::printf("  %s\n", title);
    std::printf("    %-14s %s\n", "cid", host::tuidHex(info.cid).c_str());
    printCardinality(info.cardinality);
    // category holds 8-bit text in all three records, PClassInfoW included, so it can be printed
    // here; the name is left to the caller because its width differs.
    printField("category", TEXT8(info.category));
}

// Prints one class record by record and returns false at the first call that fails; what was
// printed before that stays on stdout.
bool printClass(IPluginFactory3* f, int32_t index, bool has2, bool has3) {
    std::printf("class %" PRId32 "\n", index);
    PClassInfo info;
    // Cleared first, so a field the plug-in leaves unset reads as zero or empty text and not as
    // leftover memory.
    std::memset(&info, 0, sizeof info);
    tresult r = f->lpVtbl->getClassInfo(f, index, &info);
    if (r != kResultOk) {
        std::fprintf(stderr, "getClassInfo(%" PRId32 ") failed with %" PRId32 "\n", index, r);
        return false;
    }
    printClassHead("PClassInfo", info);
    printField("name", TEXT8(info.name));

    // getClassInfo2 belongs to a newer factory interface, so it is called only when the factory
    // said it offers that.
    if (has2) {
        PClassInfo2 info2;
        std::memset(&info2, 0, sizeof info2);
        r = f->lpVtbl->getClassInfo2(f, index, &info2);
        if (r != kResultOk) {
            std::fprintf(stderr, "getClassInfo2(%" PRId32 ") failed with %" PRId32 "\n", index, r);
            return false;
        }
        printClassHead("PClassInfo2", info2);
        printField("name", TEXT8(info2.name));
        printClassFlags(info2.classFlags);
        printField("subCategories", TEXT8(info2.subCategories));
        printField("vendor", TEXT8(info2.vendor));
        printField("version", TEXT8(info2.version));
        printField("sdkVersion", TEXT8(info2.sdkVersion));
    }

    // This record repeats the description with 16-bit text, but subCategories is still 8-bit, so
    // the lines below mix TEXT8 and TEXT16.
    if (has3) {
        PClassInfoW infoW;
        std::memset(&infoW, 0, sizeof infoW);
        r = f->lpVtbl->getClassInfoUnicode(f, index, &infoW);
        if (r != kResultOk) {
            std::fprintf(stderr, "getClassInfoUnicode(%" PRId32 ") failed with %" PRId32 "\n", index, r);
            return false;
        }
        printClassHead("PClassInfoW", infoW);
        printField("name", TEXT16(infoW.name));
        printClassFlags(infoW.classFlags);
        printField("subCategories", TEXT8(infoW.subCategories));
        printField("vendor", TEXT16(infoW.vendor));
        printField("version", TEXT16(infoW.version));
        printField("sdkVersion", TEXT16(infoW.sdkVersion));
    }
    return true;
}

// Where the bundle's moduleinfo.json is, and whether it says what the
// factory says.
void printModuleinfo(const std::string& bundleDir, IPluginFactory3* f) {
    const std::string path = bundleDir + "/Contents/Resources/moduleinfo.json";
    std::string held, expected, error;
    // None of the outcomes here changes the exit status: a missing file, a failed comparison and a
    // difference are reported on stdout only.
    if (!platform::readFile(path, &held)) {
        std::printf("moduleinfo.json %s: missing (hosts then load the module to list it)\n", path.c_str());
        return;
    }
    // The expected text is built anew from the factory and compared with the file character by
    // character, so even different spacing counts as a difference.
    if (!moduleinfoText(bundleDir, f, &expected, &error)) {
        std::printf("moduleinfo.json %s: %s\n", path.c_str(), error.c_str());
    } else if (held == expected) {
        std::printf("moduleinfo.json %s: agrees with the factory\n", path.c_str());
    } else {
        std::printf("moduleinfo.json %s: differs from what the factory answers; rewrite it with "
                    "phasecurl-host moduleinfo BUNDLE --output FILE\n",
                    path.c_str());
    }
}

// Given both to parseArgs and to helpText, so an added row reaches the parser and the help
// together; its value still has to be read in infoCommand.
const std::vector<OptionSpec> infoOptions = {
    {"BUNDLE_DIR", OptionSpec::Operand, "", "the phasecurl.vst3 bundle; when left out, found as render and measure find it"},
    {"--rate", OptionSpec::Value, "HZ", "the sample rate the instance is set up at (default 48000)"},
};

const CommandHelp infoHelp = {
    "usage: phasecurl-host info [BUNDLE_DIR] {options}\n",
    "  Loads the bundle as a host does and prints where it is and whether its moduleinfo.json\n"
    "  agrees with the factory, the factory and the description records of each class, and what an\n"
    "  instance says: each parameter (range and unit, scale, default, steps, flags), the buses and\n"
    "  their speaker arrangements, the latency and the tail (set up at --rate, default 48000 Hz).\n",
    14,
    "",
};

}  // namespace

std::string infoUsage() {
    return helpText(infoHelp, infoOptions);
}

// Usage errors return before the bundle is loaded. After that the output runs from the bundle's
// location over the factory and its classes to the instance, and ok carries a failure along to the
// exit status.
int infoCommand(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, infoOptions, &args, &error)) return usageError("info", error);
    if (args.help) return usageHelp(infoUsage());
    if (args.positional.size() > 1) return usageError("info", "takes one BUNDLE_DIR at most");
    double rate = 48000.0;
    bool given = false;
    if (!numberOption(args, "--rate", &given, &rate, &error)) return usageError("info", error);
    // Written as a negation so that NaN, for which the comparison is false, is refused together
    // with 0 and negative rates.
    if (!(rate > 0.0)) return usageError("info", "--rate " + numberText(rate) + ": the sample rate must be above 0 Hz");
    LoadedBundle loaded;
    // An empty path stands for no bundle named; where it was found is then printed below.
    if (!loaded.open(args.positional.empty() ? std::string() : args.positional[0], &error)) {
        std::fprintf(stderr, "phasecurl-host: %s\n", error.c_str());
        return exitFailure;
    }
    // Taken from the module in loaded, so it can be used only while loaded is in scope.
    IPluginFactory3* f = loaded.module.factory();
    if (args.positional.empty()) {
        std::printf("bundle %s (%s)\n", loaded.bundle.path.c_str(), loaded.bundle.where.c_str());
    } else {
        std::printf("bundle %s\n", loaded.bundle.path.c_str());
    }
    std::printf("module %s\n", loaded.module.path().c_str());
    printModuleinfo(loaded.bundle.path, f);

    PFactoryInfo info;
    std::memset(&info, 0, sizeof info);
    // A failure here does not return: the class count is still printed, but ok keeps the class
    // loop and the instance description from running.
    bool ok = f->lpVtbl->getFactoryInfo(f, &info) == kResultOk;
    if (ok) {
        std::printf("factory\n");
        printField("vendor", TEXT8(info.vendor));
        printField("url", TEXT8(info.url));
        printField("email", TEXT8(info.email));
        std::printf("    %-14s 0x%" PRIX32 " (%s)\n", "flags", static_cast<uint32_t>(info.flags),
                    flagNames(static_cast<uint32_t>(info.flags), factoryFlags,
                              sizeof factoryFlags / sizeof factoryFlags[0])
                        .c_str());
    } else {
        std::fprintf(stderr, "getFactoryInfo failed\n");
    }

    // A host asks for the newer factory interfaces before it uses their methods.
    const bool has2 = host::factoryOffers(f, Steinberg_IPluginFactory2_iid);
    const bool has3 = host::factoryOffers(f, Steinberg_IPluginFactory3_iid);
    const int32_t count = f->lpVtbl->countClasses(f);
    std::printf("classes %" PRId32 "\n", count);
    // Stops after the first class that fails, because ok is tested before each further index.
    for (int32_t i = 0; ok && i < count; ++i) ok = printClass(f, i, has2, has3);
    if (ok && !printPluginDescription(loaded.probe, rate, &error)) {
        std::fprintf(stderr, "phasecurl-host info: %s\n", error.c_str());
        ok = false;
    }
    return ok ? exitDone : exitFailure;
}
