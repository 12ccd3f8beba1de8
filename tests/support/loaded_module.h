// The built module as a host loads it: dlopen of the bundle's shared object,
// ModuleEntry, GetPluginFactory; ModuleExit and dlclose at the end. Free of
// GoogleTest: a failure to load leaves factory() null and says why in error().
#pragma once

#include <dlfcn.h>

#include <string>

#include "vst3/factory.h"

namespace testsupport {

class LoadedModule {
public:
    explicit LoadedModule(const char* path = PHASECURL_MODULE_PATH) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
            return;
        }
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        auto get = reinterpret_cast<IPluginFactory3* (*)()>(dlsym(handle_, "GetPluginFactory"));
        if (entry == nullptr || get == nullptr || !entry(handle_)) {
            error_ = "ModuleEntry or GetPluginFactory missing or failing";
            return;
        }
        entered_ = true;
        factory_ = get();
    }
    ~LoadedModule() {
        if (entered_) {
            auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
            if (exit) exit();
        }
        if (handle_) dlclose(handle_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    IPluginFactory3* factory() const { return factory_; }
    void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    IPluginFactory3* factory_ = nullptr;
    std::string error_;
};

}  // namespace testsupport
