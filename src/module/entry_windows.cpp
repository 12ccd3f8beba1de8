// Module entry and exit on Windows: the loader calls DllMain, which computes
// the resource directories at the first process attach and frees them at the
// last detach.
#include <windows.h>

#include <cstdlib>

#include "module/module_dirs.h"

namespace {

// Any static object of the module: its address names the module to
// GetModuleHandleExA.
char moduleAnchor;

// Largest buffer tried, in UTF-16 units: Windows paths are limited to 32767
// units and the terminator, and the doubling from MAX_PATH passes that before
// it passes this.
constexpr DWORD maxModuleFileName = 65536;

// The module's file name as UTF-16, in a new heap block, or null. The buffer
// starts at MAX_PATH and doubles while the name does not fit, so long paths
// are read whole instead of being cut: GetModuleFileNameW returns the full
// buffer size when it had to truncate.
wchar_t* moduleFileNameWide(HMODULE module) {
    for (DWORD size = MAX_PATH; size <= maxModuleFileName; size *= 2) {
        wchar_t* path = static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
        if (path == nullptr) return nullptr;
        const DWORD n = GetModuleFileNameW(module, path, size);
        if (n != 0 && n < size) return path;
        std::free(path);
        if (n == 0) return nullptr;
    }
    return nullptr;
}

// The module's file name in UTF-8, in a new heap block, or null. The name is
// read with the wide call and converted here, so that every folder name
// survives whole: the 8-bit call would turn characters outside the system's
// code page into '?', and in a double-byte code page the second byte of a
// character can equal '\', where the directories would then be cut.
char* moduleFileName(HMODULE module) {
    wchar_t* wide = moduleFileNameWide(module);
    if (wide == nullptr) return nullptr;
    char* path = nullptr;
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        path = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
        if (path != nullptr && WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, n, nullptr, nullptr) != n) {
            std::free(path);
            path = nullptr;
        }
    }
    std::free(wide);
    return path;
}

// The file name of this module, or null.
char* modulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &moduleAnchor, &module)) {
        return nullptr;
    }
    return moduleFileName(module);
}

BOOL processAttach() {
    return moduleDirsEnter(modulePath, '\\') ? TRUE : FALSE;
}

// A failed attach is followed by one detach; refs is 0 then, goes below 0 and
// nothing is freed.
BOOL processDetach() {
    moduleDirsExit();
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return processAttach();
        case DLL_PROCESS_DETACH:
            return processDetach();
        default:
            return TRUE;
    }
}
