/*
 * Turns a bundle folder into a running module and back. bundleOpen works in a fixed order: load
 * the library, resolve three exports, call the entry, then ask for the factory. Each failure after
 * loading goes through bundleClose, which undoes just the steps that were reached, guided by
 * handle and entered. The factory pointer and the function pointers lead into the loaded library,
 * so they must not be used after bundleClose.
 */
#include "bundle_module.h"

#include <dlfcn.h>

namespace {

#if defined(__APPLE__)
constexpr const char* entryName = "bundleEntry";
constexpr const char* exitName = "bundleExit";
#else
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
#endif

template <typename Fn>
Fn symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::string bundleName(const std::string& bundleDir) {
    std::string dir = bundleDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a plain "phasecurl.vst3" is
    // used whole.
    std::string name = dir.substr(dir.rfind('/') + 1);
    const std::string suffix = ".vst3";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}

std::string bundleModulePath(const std::string& bundleDir) {
    std::string dir = bundleDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string name = bundleName(dir);
#if defined(__APPLE__)
    return dir + "/Contents/MacOS/" + name;
#else
    return dir + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

bool bundleOpen(const std::string& bundleDir, BundleModule& module, std::string& error) {
    module = BundleModule{};
    module.modulePath = bundleModulePath(bundleDir);
    // RTLD_NOW makes unresolved function references fail here, not at a later call; RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded afterwards.
    module.handle = dlopen(module.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        error = "cannot load " + module.modulePath + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    module.entry = symbol<bool (*)(void*)>(module.handle, entryName);
    module.exit = symbol<bool (*)()>(module.handle, exitName);
    module.getFactory = symbol<IPluginFactory3* (*)()>(module.handle, "GetPluginFactory");
    if (module.entry == nullptr || module.exit == nullptr || module.getFactory == nullptr) {
        error = module.modulePath + " does not export " + entryName + ", " + exitName + " and GetPluginFactory";
        bundleClose(module);
        return false;
    }
    // When the entry refuses, entered is still false, so bundleClose unloads without calling the
    // exit.
    if (!module.entry(module.handle)) {
        error = std::string(entryName) + " of " + module.modulePath + " returned false";
        bundleClose(module);
        return false;
    }
    // Set before the factory is requested, so that a null factory still gets the matching exit
    // call.
    module.entered = true;
    module.factory = module.getFactory();
    if (module.factory == nullptr) {
        error = "GetPluginFactory of " + module.modulePath + " returned null";
        bundleClose(module);
        return false;
    }
    return true;
}

void bundleClose(BundleModule& module) {
    // The exit function lives in the module and has to run before dlclose unmaps it.
    if (module.entered) module.exit();
    if (module.handle != nullptr) dlclose(module.handle);
    // The path outlives the reset, while the cleared handle and flag make a second bundleClose do
    // nothing.
    const std::string path = module.modulePath;
    module = BundleModule{};
    module.modulePath = path;
}

bool factoryOffers(IPluginFactory3* factory, const Tuid& iid) {
    void* obj = nullptr;
    const tresult r = factory->lpVtbl->queryInterface(factory, iid.bytes, &obj);
    if (r != kResultOk || obj == nullptr) return false;
    // A successful queryInterface hands over a reference, which is given back at once because only
    // the answer matters.
    auto* same = static_cast<IPluginFactory3*>(obj);
    same->lpVtbl->release(same);
    return true;
}
