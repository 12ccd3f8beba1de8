// The bundle's Contents/Resources/moduleinfo.json against what the built
// module's factory answers through the binary interface: every key of the
// file, and no key besides them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "vst3host/module.h"
#include "vst3/factory.h"

namespace {

using Json = nlohmann::json;

const std::string bundleDir = PHASECURL_BUNDLE_DIR;
const std::string moduleinfoPath = bundleDir + "/Contents/Resources/moduleinfo.json";

std::string text8(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// UTF-16 fields of this module hold ASCII only: each unit is one character.
std::string text16(const char16* field, size_t units) {
    std::string out;
    for (size_t i = 0; i < units && field[i] != 0; ++i) {
        EXPECT_LT(field[i], 0x80) << "a non-ASCII unit; this comparison reads ASCII only";
        out += static_cast<char>(field[i]);
    }
    return out;
}

// The identifier as a host reads the CID text: 16 bytes from 32 hex digits,
// in the order Linux and macOS store them.
std::string cidBytes(const std::string& hex) {
    EXPECT_EQ(hex.size(), 32u) << hex;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        for (size_t k = i; k < i + 2; ++k) {
            const unsigned char ch = static_cast<unsigned char>(hex[k]);
            EXPECT_TRUE(std::isxdigit(ch) && !std::islower(ch)) << "not upper-case hex: " << hex;
        }
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

std::string joined(const Json& list, char separator) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += list[i].get<std::string>();
    }
    return out;
}

class Moduleinfo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.openBundle(bundleDir, &error)) << error;
        std::ifstream file(moduleinfoPath);
        ASSERT_TRUE(file) << "no " << moduleinfoPath;
        info = Json::parse(file);  // throws, and so fails, on anything but JSON
    }
    host::Module module;
    Json info;
};

TEST_F(Moduleinfo, FactoryInfoIsTheFactoryRecord) {
    IPluginFactory3* f = module.factory();
    PFactoryInfo fi;
    std::memset(&fi, 0, sizeof fi);
    ASSERT_EQ(f->lpVtbl->getFactoryInfo(f, &fi), kResultOk);

    EXPECT_EQ(keysOf(info), (std::set<std::string>{"Name", "Version", "Factory Info", "Classes"}));
    EXPECT_EQ(info["Name"], "phasecurl");

    const Json& factory = info["Factory Info"];
    EXPECT_EQ(keysOf(factory), (std::set<std::string>{"Vendor", "URL", "E-Mail", "Flags"}));
    EXPECT_EQ(factory["Vendor"], text8(fi.vendor, sizeof fi.vendor));
    EXPECT_EQ(factory["URL"], text8(fi.url, sizeof fi.url));
    EXPECT_EQ(factory["E-Mail"], text8(fi.email, sizeof fi.email));
    const Json& flags = factory["Flags"];
    EXPECT_EQ(keysOf(flags), (std::set<std::string>{"Unicode", "Classes Discardable", "Component Non Discardable"}));
    EXPECT_EQ(flags["Unicode"], (fi.flags & kUnicode) != 0);
    EXPECT_EQ(flags["Classes Discardable"], (fi.flags & kClassesDiscardable) != 0);
    EXPECT_EQ(flags["Component Non Discardable"], (fi.flags & kComponentNonDiscardable) != 0);
}

TEST_F(Moduleinfo, EveryClassIsItsUnicodeRecord) {
    IPluginFactory3* f = module.factory();
    PFactoryInfo fi;
    std::memset(&fi, 0, sizeof fi);
    ASSERT_EQ(f->lpVtbl->getFactoryInfo(f, &fi), kResultOk);
    const std::string factoryVendor = text8(fi.vendor, sizeof fi.vendor);
    ASSERT_FALSE(factoryVendor.empty());
    int withoutOwnVendor = 0;
    const Json& classes = info["Classes"];
    ASSERT_TRUE(classes.is_array());
    ASSERT_EQ(classes.size(), static_cast<size_t>(f->lpVtbl->countClasses(f)));

    for (size_t i = 0; i < classes.size(); ++i) {
        SCOPED_TRACE("class " + std::to_string(i));
        const int32_t index = static_cast<int32_t>(i);
        PClassInfoW w;
        PClassInfo2 c2;
        std::memset(&w, 0, sizeof w);
        std::memset(&c2, 0, sizeof c2);
        ASSERT_EQ(f->lpVtbl->getClassInfoUnicode(f, index, &w), kResultOk);
        ASSERT_EQ(f->lpVtbl->getClassInfo2(f, index, &c2), kResultOk);
        const Json& c = classes[i];

        EXPECT_EQ(keysOf(c), (std::set<std::string>{"CID", "Category", "Name", "Vendor", "Version", "SDKVersion",
                                                    "Sub Categories", "Class Flags", "Cardinality", "Snapshots"}));
        EXPECT_EQ(cidBytes(c["CID"]), std::string(w.cid, 16));
        EXPECT_EQ(c["Category"], text8(w.category, sizeof w.category));
        EXPECT_EQ(c["Name"], text16(w.name, 64));
        // A class whose own vendor is empty is listed with the factory's;
        // the class record itself stays empty.
        const std::string ownVendor = text16(w.vendor, 64);
        withoutOwnVendor += ownVendor.empty();
        EXPECT_EQ(c["Vendor"], ownVendor.empty() ? factoryVendor : ownVendor);
        EXPECT_EQ(c["Version"], text16(w.version, 64));
        EXPECT_EQ(c["SDKVersion"], text16(w.sdkVersion, 64));
        ASSERT_TRUE(c["Sub Categories"].is_array());
        EXPECT_EQ(joined(c["Sub Categories"], '|'), text8(w.subCategories, sizeof w.subCategories));
        for (const Json& sub : c["Sub Categories"]) EXPECT_FALSE(sub.get<std::string>().empty());
        EXPECT_EQ(c["Class Flags"], w.classFlags);
        EXPECT_EQ(c["Cardinality"], w.cardinality);
        EXPECT_EQ(c["Snapshots"], Json::array());

        // The 8-bit record agrees where the two records share a field.
        EXPECT_EQ(std::string(c2.cid, 16), std::string(w.cid, 16));
        EXPECT_EQ(c2.classFlags, w.classFlags);
        EXPECT_EQ(text8(c2.name, sizeof c2.name), c["Name"]);
        EXPECT_EQ(text8(c2.subCategories, sizeof c2.subCategories), text8(w.subCategories, sizeof w.subCategories));
    }
    EXPECT_GT(withoutOwnVendor, 0) << "no class shows the vendor rule";
    // The module's version is that of its audio module class.
    EXPECT_EQ(classes[0]["Category"], "Audio Module Class");
    EXPECT_EQ(info["Version"], classes[0]["Version"]);
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A bundle that cannot be loaded writes no file and says so in its status.
TEST(ModuleinfoCommand, FailureLeavesNoFile) {
    const std::string out = std::string(PHASECURL_TEST_WORK_DIR) + "/moduleinfo.json";
    std::remove(out.c_str());
    EXPECT_EQ(run(std::string(PHASECURL_HOST_TOOL) + " moduleinfo " + PHASECURL_TEST_WORK_DIR +
                  "/no-such.vst3 --output " + out + " 2>/dev/null"),
              1);
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
    EXPECT_NE(stat((out + ".tmp").c_str(), &st), 0);
    EXPECT_EQ(run(std::string(PHASECURL_HOST_TOOL) + " moduleinfo 2>/dev/null"), 2);

    // A file that cannot be written is named as asked, not by the
    // temporary name it would have been written under.
    const std::string unwritable = std::string(PHASECURL_TEST_WORK_DIR) + "/no-such-folder/moduleinfo.json";
    const std::string message = std::string(PHASECURL_TEST_WORK_DIR) + "/moduleinfo-message.txt";
    EXPECT_EQ(run(std::string(PHASECURL_HOST_TOOL) + " moduleinfo " + PHASECURL_BUNDLE_DIR + " --output " +
                  unwritable + " 2>" + message),
              1);
    std::ifstream said(message);
    std::string line;
    std::getline(said, line);
    EXPECT_EQ(line, "phasecurl-host: cannot create " + unwritable + ": No such file or directory");
}

}  // namespace
