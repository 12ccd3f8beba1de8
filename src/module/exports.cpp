#include "module/exports.h"

#include "module/factory.h"
#include "module/module_dirs.h"

PHASECURL_EXPORT IPluginFactory3* GetPluginFactory() {
    return &factory;
}

#if defined(__APPLE__)
PHASECURL_EXPORT bool bundleEntry(void*) {
    return vstEnter();
}

PHASECURL_EXPORT bool bundleExit() {
    return vstExit();
}
#elif !defined(_WIN32)
PHASECURL_EXPORT bool ModuleEntry(void*) {
    return vstEnter();
}

PHASECURL_EXPORT bool ModuleExit() {
    return vstExit();
}
#endif
