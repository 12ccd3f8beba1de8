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

// The bundle folder's name without ".vst3": "phasecurl" for .../phasecurl.vst3/.
std::string bundleName(const std::string& bundleDir);

// The module file of the bundle NAME.vst3 for this platform.
std::string bundleModulePath(const std::string& bundleDir);

// Loads the module, resolves its exports, enters it and gets its factory.
// On failure, says why in error and leaves nothing loaded.
bool bundleOpen(const std::string& bundleDir, BundleModule& module, std::string& error);

// Exits (if entered) and unloads the module.
void bundleClose(BundleModule& module);

// Whether the factory answers queryInterface for iid (a host asks before it
// uses the methods of IPluginFactory2 or IPluginFactory3).
bool factoryOffers(IPluginFactory3* factory, const Tuid& iid);
