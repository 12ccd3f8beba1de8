// The Windows entry through the real loader: a probe module (the module's own
// DllMain and directory code, plus exports that show its state) is copied
// into scratch bundle layouts and loaded with LoadLibraryW, as a host loads
// the module. Checked: the directories for ordinary, long (over MAX_PATH) and
// non-ASCII paths, attach and detach counting, thread notifications, and a
// failed attach followed by the detach that the loader sends after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The UTF-8 text of a path, as the module keeps its directories.
std::string utf8(const fs::path& p) {
    return p.u8string();
}

// The path in the form that lifts MAX_PATH for the wide file calls.
std::wstring longForm(const fs::path& p) {
    return L"\\\\?\\" + p.wstring();
}

// Removes a folder and everything in it, paths over MAX_PATH included.
void removeTree(const std::wstring& dir) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = dir + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

class ProbeBundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = base / ("phasecurl-entry-" + std::to_string(GetCurrentProcessId()) + "-" + test);
        removeTree(longForm(root));
        fs::create_directories(root, ec);
        ASSERT_FALSE(ec) << ec.message();
        root = fs::canonical(root);
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
        removeTree(longForm(root));
    }

    // Puts a copy of the probe at ROOT\rel (creating the folders) and
    // returns its full path.
    fs::path place(const fs::path& rel) {
        const fs::path file = root / rel;
        std::error_code ec;
        fs::create_directories(fs::path(longForm(file.parent_path())), ec);
        EXPECT_FALSE(ec) << ec.message();
        const fs::path probe = fs::absolute(fs::path(PHASECURL_PROBE_PATH));
        EXPECT_TRUE(CopyFileW(probe.c_str(), longForm(file).c_str(), FALSE)) << "error " << GetLastError();
        return file;
    }

    template <typename Fn>
    Fn sym(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    void load(const fs::path& file) {
        const std::wstring name = file.wstring().size() >= MAX_PATH ? longForm(file) : file.wstring();
        module = LoadLibraryW(name.c_str());
        ASSERT_NE(module, nullptr) << "LoadLibraryW failed with error " << GetLastError();
        dllMain = sym<BOOL (*)(DWORD)>("probeDllMain");
        enterWithPath = sym<bool (*)(const char*)>("probeEnterWithPath");
        refsOf = sym<int32_t (*)()>("probeRefs");
        bindirOf = sym<const char* (*)()>("probeBindir");
        datadirOf = sym<const char* (*)()>("probeDatadir");
        ASSERT_TRUE(dllMain && enterWithPath && refsOf && bindirOf && datadirOf);
    }

    void unload() {
        if (module != nullptr) FreeLibrary(module);
        module = nullptr;
    }

    fs::path root;
    HMODULE module = nullptr;
    BOOL (*dllMain)(DWORD) = nullptr;
    bool (*enterWithPath)(const char*) = nullptr;
    int32_t (*refsOf)() = nullptr;
    const char* (*bindirOf)() = nullptr;
    const char* (*datadirOf)() = nullptr;
};

const fs::path inBundle = fs::path(L"phasecurl.vst3") / L"Contents" / L"x86_64-win" / L"phasecurl.vst3";

TEST_F(ProbeBundle, AttachFindsTheDirectoriesOfTheLoadedFile) {
    // Folders of more than MAX_PATH characters in all, and folder names in
    // Latin, Cyrillic and CJK script (the last with a character whose
    // double-byte code page form ends in the byte of '\').
    fs::path deep = L"VST3";
    while (deep.wstring().size() < 300) deep /= L"a-rather-long-folder-name";
    const struct {
        const char* what;
        fs::path folders;
    } cases[] = {
        {"ordinary", L"VST3"},
        {"over MAX_PATH", deep},
        {"non-ASCII", fs::path(L"Plug-ins f\u00FCr J\u00FCrgen") / L"\u0421\u0438\u043D\u0442\u0435\u0437" / L"\u97F3\u8868"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = place(c.folders / inBundle);
        if (c.folders == deep) {
            ASSERT_GT(file.wstring().size(), 259u);
        }
        load(file);
        if (HasFatalFailure()) return;
        EXPECT_EQ(refsOf(), 1);
        ASSERT_NE(bindirOf(), nullptr);
        ASSERT_NE(datadirOf(), nullptr);
        const fs::path contents = root / c.folders / L"phasecurl.vst3" / L"Contents";
        EXPECT_EQ(std::string(bindirOf()), utf8(contents / L"x86_64-win"));
        EXPECT_EQ(std::string(datadirOf()), utf8(contents / L"Resources"));
        unload();
    }
}

TEST_F(ProbeBundle, AttachAndDetachAreCounted) {
    load(place(fs::path(L"counting") / inBundle));
    if (HasFatalFailure()) return;
    ASSERT_EQ(refsOf(), 1);
    const char* firstBindir = bindirOf();
    const char* firstDatadir = datadirOf();
    ASSERT_NE(firstBindir, nullptr);

    // A thread started and ended in the process sends thread attach and
    // detach notifications to the module; they change nothing.
    std::thread([] {}).join();
    EXPECT_TRUE(dllMain(DLL_THREAD_ATTACH));
    EXPECT_TRUE(dllMain(DLL_THREAD_DETACH));
    EXPECT_EQ(refsOf(), 1);
    EXPECT_EQ(bindirOf(), firstBindir);

    // A second attach counts and computes nothing; the detach that brings
    // the count to 0 frees both strings.
    EXPECT_TRUE(dllMain(DLL_PROCESS_ATTACH));
    EXPECT_EQ(refsOf(), 2);
    EXPECT_EQ(bindirOf(), firstBindir);
    EXPECT_EQ(datadirOf(), firstDatadir);
    EXPECT_TRUE(dllMain(DLL_PROCESS_DETACH));
    EXPECT_EQ(refsOf(), 1);
    EXPECT_EQ(bindirOf(), firstBindir);
    EXPECT_TRUE(dllMain(DLL_PROCESS_DETACH));
    EXPECT_EQ(refsOf(), 0);
    EXPECT_EQ(bindirOf(), nullptr);
    EXPECT_EQ(datadirOf(), nullptr);

    // An unmatched detach goes below 0 and frees nothing; the attach after
    // it only brings the count back.
    EXPECT_TRUE(dllMain(DLL_PROCESS_DETACH));
    EXPECT_EQ(refsOf(), -1);
    EXPECT_TRUE(dllMain(DLL_PROCESS_ATTACH));
    EXPECT_EQ(refsOf(), 0);
    EXPECT_EQ(bindirOf(), nullptr);

    // Attached again from 0, the directories are computed afresh; the
    // loader's own detach at FreeLibrary then frees them.
    EXPECT_TRUE(dllMain(DLL_PROCESS_ATTACH));
    EXPECT_EQ(refsOf(), 1);
    ASSERT_NE(bindirOf(), nullptr);
    EXPECT_EQ(std::string(bindirOf()), utf8(root / L"counting" / L"phasecurl.vst3" / L"Contents" / L"x86_64-win"));
}

TEST_F(ProbeBundle, FailedAttachThenDetachFreesNothing) {
    load(place(fs::path(L"failing") / inBundle));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dllMain(DLL_PROCESS_DETACH));  // back to the state at load
    ASSERT_EQ(refsOf(), 0);

    // A module file directly in a drive's root gives no Resources folder:
    // the attach fails holding nothing, and the detach the loader sends
    // after a failed attach leaves the count below 0 and frees nothing.
    EXPECT_FALSE(enterWithPath("C:\\phasecurl.vst3"));
    EXPECT_EQ(refsOf(), 0);
    EXPECT_EQ(bindirOf(), nullptr);
    EXPECT_TRUE(dllMain(DLL_PROCESS_DETACH));
    EXPECT_EQ(refsOf(), -1);
    EXPECT_EQ(bindirOf(), nullptr);
    EXPECT_EQ(datadirOf(), nullptr);
    EXPECT_TRUE(dllMain(DLL_PROCESS_ATTACH));
    EXPECT_EQ(refsOf(), 0);
    EXPECT_TRUE(dllMain(DLL_PROCESS_ATTACH));  // so that FreeLibrary's detach balances
    EXPECT_EQ(refsOf(), 1);
}

// The same through the loader: LoadLibraryW of a module whose attach fails
// fails as a whole (the loader then sends its detach), and the process goes
// on to load the module from a good place.
TEST_F(ProbeBundle, LoaderReportsAFailedAttach) {
    wchar_t drive[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
    ASSERT_GT(n, 0u);
    const fs::path atRoot = fs::path(std::wstring(drive) + L"\\") /
                            (L"phasecurl-probe-" + std::to_wstring(GetCurrentProcessId()) + L".vst3");
    const fs::path probe = fs::absolute(fs::path(PHASECURL_PROBE_PATH));
    if (!CopyFileW(probe.c_str(), atRoot.c_str(), FALSE)) {
        GTEST_SKIP() << "cannot write into the root of " << utf8(drive) << " (error " << GetLastError() << ")";
    }
    SetLastError(0);
    HMODULE failed = LoadLibraryW(atRoot.c_str());
    const DWORD error = GetLastError();
    if (failed != nullptr) FreeLibrary(failed);
    DeleteFileW(atRoot.c_str());
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

    load(place(fs::path(L"after-failure") / inBundle));
    if (HasFatalFailure()) return;
    EXPECT_EQ(refsOf(), 1);
}

}  // namespace
