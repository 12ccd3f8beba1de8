// Loading a VST 3 bundle's module as a host does: the module file inside the
// bundle, its entry and exit, and its factory.
#pragma once

#include <string>

#include "vst3/factory.h"

struct BundleModule {
    std::string modulePath;
    void* handle = nullptr;
    bool (*entry)(void*) = nullptr;
    bool (*exit)() = nullptr;
    IPluginFactory3* (*getFactory)() = nullptr;
    bool entered = false;
    IPluginFactory3* factory = nullptr;  // as GetPluginFactory returned it
};

// The module file of the bundle NAME.vst3 for this platform.
std::string bundleModulePath(const std::string& bundleDir);

// Loads the module, resolves its exports, enters it and gets its factory.
// On failure, says why in error and leaves nothing loaded.
bool bundleOpen(const std::string& bundleDir, BundleModule& module, std::string& error);

// Exits (if entered) and unloads the module.
void bundleClose(BundleModule& module);
