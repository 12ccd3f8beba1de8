// A test module built from the module's own code that also shows its
// directory state, so that a test can load it from a bundle layout of its
// choosing (through symbolic links, or with its file gone) and see what the
// entry computed.
#include "module/module_dirs.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT bool probeEnter() {
    return vstEnter();
}
PROBE_EXPORT bool probeExit() {
    return vstExit();
}
PROBE_EXPORT int32_t probeRefs() {
    return refs;
}
PROBE_EXPORT const char* probeBindir() {
    return bindir;
}
PROBE_EXPORT const char* probeDatadir() {
    return datadir;
}
