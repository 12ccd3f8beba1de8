// Module entry and exit on Linux and macOS.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "module/module_dirs.h"

bool vstEnter() {
    if (refs != 0) {
        ++refs;
        return true;
    }
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&vstExit), &info) == 0 || info.dli_fname == nullptr) return false;
    char* path = realpath(info.dli_fname, nullptr);
    if (path == nullptr) return false;
    const bool ok = moduleDirsFromPath(path, '/', &bindir, &datadir);
    std::free(path);
    if (!ok) return false;
    refs = 1;
    return true;
}

bool vstExit() {
    --refs;
    if (refs == 0) {
        std::free(bindir);
        std::free(datadir);
        bindir = nullptr;
        datadir = nullptr;
        return false;
    }
    return true;
}
