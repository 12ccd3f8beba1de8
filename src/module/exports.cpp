/*
 * Forwards the names that hosts look up to the module's own code: the static factory's address,
 * the number reader and, outside Windows, the counted entry and exit.
 */
#include "module/exports.h"

#include "controller/param_text.h"
#include "module/factory.h"
#include "module/module_dirs.h"

PHASECURL_EXPORT IPluginFactory3* GetPluginFactory() {
    return &factory;
}

void TCharToD(const TChar* text, double* value) {
    paramTextRead(text, value);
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
