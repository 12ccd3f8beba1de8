// A test module built from the module's own code that also shows its
// directory state, so that a test can load it from a bundle layout of its
// choosing (through symbolic links, with its file gone, on a long path or a
// path with non-ASCII names) and see what the entry computed.
#include "module/module_dirs.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#include <cstring>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

// The module's DllMain called as the loader calls it, with any reason.
PROBE_EXPORT BOOL probeDllMain(DWORD reason) {
    return DllMain(nullptr, reason, nullptr);
}

namespace {
const char* givenPath = nullptr;
char* copyOfGivenPath() {
    return givenPath ? _strdup(givenPath) : nullptr;
}
}  // namespace

// The first entry's path step with a path of the caller's choosing: what an
// attach does when the module's own file name is path.
PROBE_EXPORT bool probeEnterWithPath(const char* path) {
    givenPath = path;
    const bool ok = moduleDirsEnter(copyOfGivenPath, '\\');
    givenPath = nullptr;
    return ok;
}
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT bool probeEnter() {
    return vstEnter();
}
PROBE_EXPORT bool probeExit() {
    return vstExit();
}
#endif

PROBE_EXPORT int32_t probeRefs() {
    return refs;
}
PROBE_EXPORT const char* probeBindir() {
    return bindir;
}
PROBE_EXPORT const char* probeDatadir() {
    return datadir;
}
