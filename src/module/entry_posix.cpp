// Module entry and exit on Linux and macOS.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "module/module_dirs.h"

namespace {

// The absolute path of the file that holds this code, from realpath (a block
// from malloc), or null.
char* modulePath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&vstExit), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    return realpath(info.dli_fname, nullptr);
}

}  // namespace

bool vstEnter() {
    return moduleDirsEnter(modulePath, '/');
}

bool vstExit() {
    return moduleDirsExit();
}
