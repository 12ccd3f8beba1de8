// Entry and exit counting and the directories computed from the module path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vst3host/module.h"
#include "vst3host/shared_library.h"
#include "module/module_dirs.h"

namespace {

struct DirsCase {
    const char* path;
    char sep;
    bool ok;
    const char* bindir;
    const char* datadir;
};

const DirsCase dirsCases[] = {
    {"/home/u/.vst3/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so", '/', true,
     "/home/u/.vst3/phasecurl.vst3/Contents/x86_64-linux", "/home/u/.vst3/phasecurl.vst3/Contents/Resources"},
    {"/a/m.so", '/', true, "/a", "/Resources"},
    {"/m.so", '/', false, nullptr, nullptr},
    {"m.so", '/', false, nullptr, nullptr},
    {"", '/', false, nullptr, nullptr},
    {"C:\\VST3\\phasecurl.vst3\\Contents\\x86_64-win\\phasecurl.vst3", '\\', true,
     "C:\\VST3\\phasecurl.vst3\\Contents\\x86_64-win", "C:\\VST3\\phasecurl.vst3\\Contents\\Resources"},
    {"C:\\m.dll", '\\', false, nullptr, nullptr},
    // A Windows path holds no '/' separator, and the other way round.
    {"C:\\VST3\\phasecurl.vst3\\Contents\\x86_64-win\\phasecurl.vst3", '/', false, nullptr, nullptr},
};

TEST(ModuleDirs, FromPath) {
    for (const DirsCase& c : dirsCases) {
        SCOPED_TRACE(c.path);
        std::vector<char> path(c.path, c.path + std::strlen(c.path) + 1);
        char sentinel = 0;
        char* outBindir = &sentinel;
        char* outDatadir = &sentinel;
        ASSERT_EQ(moduleDirsFromPath(path.data(), c.sep, &outBindir, &outDatadir), c.ok);
        if (!c.ok) {
            // Nothing is handed out (and so nothing can leak).
            EXPECT_EQ(outBindir, &sentinel);
            EXPECT_EQ(outDatadir, &sentinel);
            continue;
        }
        EXPECT_STREQ(outBindir, c.bindir);
        EXPECT_STREQ(outDatadir, c.datadir);
        std::free(outBindir);
        std::free(outDatadir);
    }
}

TEST(ModuleDirs, LongWindowsPathIsNotCut) {
    std::string dir = "C:\\";
    while (dir.size() < 600) dir += "deep-folder-name\\";
    const std::string full = dir + "phasecurl.vst3\\Contents\\x86_64-win\\phasecurl.vst3";
    std::vector<char> path(full.begin(), full.end());
    path.push_back('\0');
    char* outBindir = nullptr;
    char* outDatadir = nullptr;
    ASSERT_TRUE(moduleDirsFromPath(path.data(), '\\', &outBindir, &outDatadir));
    EXPECT_EQ(std::string(outBindir), dir + "phasecurl.vst3\\Contents\\x86_64-win");
    EXPECT_EQ(std::string(outDatadir), dir + "phasecurl.vst3\\Contents\\Resources");
    std::free(outBindir);
    std::free(outDatadir);
}

std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The entry of this test program itself: dladdr finds the program file that
// holds vstExit.
TEST(ModuleEntry, EntryEntryExitExit) {
    char* exe = realpath("/proc/self/exe", nullptr);
    ASSERT_NE(exe, nullptr);
    const std::string wantBindir = parentOf(exe);
    const std::string wantDatadir = parentOf(wantBindir) + "/Resources";
    std::free(exe);

    ASSERT_EQ(refs, 0);
    ASSERT_EQ(bindir, nullptr);
    ASSERT_TRUE(vstEnter());
    EXPECT_EQ(refs, 1);
    ASSERT_NE(bindir, nullptr);
    EXPECT_EQ(std::string(bindir), wantBindir);
    EXPECT_EQ(std::string(datadir), wantDatadir);
    const char* firstBindir = bindir;
    const char* firstDatadir = datadir;

    EXPECT_TRUE(vstEnter());
    EXPECT_EQ(refs, 2);
    EXPECT_EQ(bindir, firstBindir) << "a repeated entry computes nothing";
    EXPECT_EQ(datadir, firstDatadir);

    EXPECT_TRUE(vstExit());
    EXPECT_EQ(refs, 1);
    EXPECT_EQ(bindir, firstBindir);
    EXPECT_FALSE(vstExit()) << "the last exit returns false";
    EXPECT_EQ(refs, 0);
    EXPECT_EQ(bindir, nullptr);
    EXPECT_EQ(datadir, nullptr);

    // Entering again after the last exit computes the directories afresh.
    ASSERT_TRUE(vstEnter());
    EXPECT_EQ(std::string(bindir), wantBindir);
    EXPECT_FALSE(vstExit());
}

TEST(ModuleEntry, UnbalancedExitFreesNothing) {
    ASSERT_EQ(refs, 0);
    EXPECT_TRUE(vstExit());
    EXPECT_EQ(refs, -1);
    // The next entry only brings the count back and computes nothing.
    EXPECT_TRUE(vstEnter());
    EXPECT_EQ(refs, 0);
    EXPECT_EQ(bindir, nullptr);
    EXPECT_EQ(datadir, nullptr);
}

// A copy of the probe module placed in a scratch bundle layout.
class ProbeBundle : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/phasecurl-entry-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char* real = realpath(tmpl, nullptr);
        ASSERT_NE(real, nullptr);
        root = real;
        std::free(real);
    }
    void TearDown() override {
        library.close();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

    // Puts a copy of the probe at ROOT/rel (creating the directories).
    std::string place(const std::string& rel) {
        const std::string file = root + "/" + rel;
        std::filesystem::create_directories(parentOf(file));
        std::filesystem::copy_file(PHASECURL_PROBE_PATH, file);
        return file;
    }

    template <typename Fn>
    Fn sym(const char* name) {
        return reinterpret_cast<Fn>(library.symbol(name));
    }

    void load(const std::string& path) {
        std::string reason;
        ASSERT_TRUE(library.open(path, &reason)) << reason;
        enter = sym<bool (*)()>("probeEnter");
        exit = sym<bool (*)()>("probeExit");
        refsOf = sym<int32_t (*)()>("probeRefs");
        bindirOf = sym<const char* (*)()>("probeBindir");
        datadirOf = sym<const char* (*)()>("probeDatadir");
        ASSERT_TRUE(enter && exit && refsOf && bindirOf && datadirOf);
    }

    std::string root;
    host::SharedLibrary library;
    bool (*enter)() = nullptr;
    bool (*exit)() = nullptr;
    int32_t (*refsOf)() = nullptr;
    const char* (*bindirOf)() = nullptr;
    const char* (*datadirOf)() = nullptr;
};

TEST_F(ProbeBundle, SymbolicLinksAreResolved) {
    struct LinkCase {
        const char* real;      // where the module file lies
        const char* link;      // the symbolic link the host loads through
        const char* target;    // what the link points to (relative to ROOT)
        const char* loadPath;  // the path given to dlopen (relative to ROOT)
    };
    const LinkCase cases[] = {
        // A link to the module file from elsewhere.
        {"one/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so", "elsewhere/phasecurl.so",
         "one/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so", "elsewhere/phasecurl.so"},
        // A link to the whole bundle, as an install folder of links has it.
        {"two/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so", "vst3/phasecurl.vst3", "two/phasecurl.vst3",
         "vst3/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link);
        place(c.real);
        const std::string link = root + "/" + c.link;
        std::filesystem::create_directories(parentOf(link));
        ASSERT_EQ(symlink((root + "/" + c.target).c_str(), link.c_str()), 0);
        load(root + "/" + c.loadPath);
        if (HasFatalFailure()) return;

        const std::string realBindir = parentOf(root + "/" + c.real);
        ASSERT_TRUE(enter());
        ASSERT_NE(bindirOf(), nullptr);
        EXPECT_EQ(std::string(bindirOf()), realBindir);
        EXPECT_EQ(std::string(datadirOf()), parentOf(realBindir) + "/Resources");
        EXPECT_FALSE(exit());
        library.close();
    }
}

TEST_F(ProbeBundle, VanishedModuleFileFailsTheEntryHoldingNothing) {
    const std::string file = place("gone/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so");
    load(file);
    if (HasFatalFailure()) return;
    ASSERT_EQ(unlink(file.c_str()), 0);  // realpath can no longer resolve it
    EXPECT_FALSE(enter());
    EXPECT_EQ(refsOf(), 0);
    EXPECT_EQ(bindirOf(), nullptr);
    EXPECT_EQ(datadirOf(), nullptr);
    EXPECT_FALSE(enter()) << "a failed entry is not counted, so the next one tries again";
    EXPECT_EQ(refsOf(), 0);
}

// A host that loads a bundle which is not a usable VST 3 module says which
// file it tried and why, and holds nothing afterwards.
TEST_F(ProbeBundle, LoadFailuresNameTheFileAndTheReason) {
    struct FailureCase {
        const char* bundle;
        const char* content;  // "probe": a copy of the probe (no VST 3 exports); null: no file
        const char* message;  // what follows "<binary path>" or "cannot load <binary path>: "
        bool cannotLoad;
    };
    const FailureCase cases[] = {
        {"missing.vst3", nullptr, "No such file or directory", true},
        {"text.vst3", "not a shared object\n", "", true},
        {"probe.vst3", "probe", " is not a VST 3 module: it exports no GetPluginFactory", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.bundle);
        const std::string name = std::string(c.bundle).substr(0, std::strlen(c.bundle) - 5);
        const std::string rel = std::string(c.bundle) + "/Contents/" PHASECURL_ARCH_FOLDER "/" + name + ".so";
        const std::string binary = root + "/" + rel;
        if (c.content != nullptr && std::string(c.content) == "probe") {
            place(rel);
        } else if (c.content != nullptr) {
            std::filesystem::create_directories(parentOf(binary));
            std::ofstream(binary) << c.content;
        }
        host::Module module;
        std::string error;
        EXPECT_FALSE(module.openBundle(root + "/" + c.bundle + "/", &error));
        EXPECT_FALSE(module.isLoaded());
        EXPECT_EQ(module.factory(), nullptr);
        const std::string head = c.cannotLoad ? "cannot load " + binary + ": " : binary;
        ASSERT_EQ(error.compare(0, head.size(), head), 0) << error;
        const std::string reason = error.substr(head.size());
        EXPECT_NE(reason.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(reason.empty()) << error;
        EXPECT_EQ(reason.find(binary), std::string::npos) << "the path is said once: " << error;
    }
}

}  // namespace
