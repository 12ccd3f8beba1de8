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

// Largest buffer tried before giving up. Windows paths are limited to 32767
// UTF-16 units; in a double-byte ANSI code page one unit can take two bytes,
// and the doubling from MAX_PATH passes 65535 before it passes this.
constexpr DWORD maxModuleFileName = 131072;

// The module's file name in a new heap block, or null. The buffer starts at
// MAX_PATH and doubles while the name does not fit, so long paths are read
// whole instead of being cut: GetModuleFileNameA returns the full buffer size
// when it had to truncate.
char* moduleFileName(HMODULE module) {
    for (DWORD size = MAX_PATH; size <= maxModuleFileName; size *= 2) {
        char* path = static_cast<char*>(std::malloc(size));
        if (path == nullptr) return nullptr;
        const DWORD n = GetModuleFileNameA(module, path, size);
        if (n != 0 && n < size) return path;
        std::free(path);
        if (n == 0) return nullptr;
    }
    return nullptr;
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
