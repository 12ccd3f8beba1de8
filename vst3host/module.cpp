#include "vst3host/module.h"

#include "vst3host/bundle_path.h"

namespace host {

namespace {

#if defined(_WIN32)
// InitDll and ExitDll are optional on Windows: a module may export
// GetPluginFactory alone.
using EntryFn = bool (*)();
constexpr bool entryRequired = false;
#else
// ModuleEntry takes the library's handle; bundleEntry takes a CFBundleRef,
// which this library (linking no CoreFoundation) passes as null.
using EntryFn = bool (*)(void*);
constexpr bool entryRequired = true;
#endif
using ExitFn = bool (*)();
using GetFactoryFn = IPluginFactory3* (*)();

}  // namespace

const char* moduleEntryName() {
#if defined(_WIN32)
    return "InitDll";
#elif defined(__APPLE__)
    return "bundleEntry";
#else
    return "ModuleEntry";
#endif
}

const char* moduleExitName() {
#if defined(_WIN32)
    return "ExitDll";
#elif defined(__APPLE__)
    return "bundleExit";
#else
    return "ModuleExit";
#endif
}

bool Module::openBundle(const std::string& bundleDir, std::string* error) {
    return openFile(moduleBinaryFor(bundleDir), error);
}

bool Module::openFile(const std::string& binaryPath, std::string* error) {
    return load(binaryPath, error) && enter(error);
}

bool Module::load(const std::string& binaryPath, std::string* error) {
    close();
    path_ = binaryPath;
    std::string reason;
    if (!library_.open(binaryPath, &reason)) {
        if (error != nullptr) *error = "cannot load " + binaryPath + ": " + reason;
        return false;
    }
    getFactory_ = library_.symbol("GetPluginFactory");
    entry_ = library_.symbol(moduleEntryName());
    exit_ = library_.symbol(moduleExitName());
    std::string missing;
    if (getFactory_ == nullptr) {
        missing = "GetPluginFactory";
    } else if (entryRequired && entry_ == nullptr) {
        missing = moduleEntryName();
    } else if (entryRequired && exit_ == nullptr) {
        missing = moduleExitName();
    }
    if (!missing.empty()) {
        if (error != nullptr) *error = binaryPath + " is not a VST 3 module: it exports no " + missing;
        close();
        return false;
    }
    return true;
}

bool Module::enter(std::string* error) {
    if (!library_.isOpen()) {
        if (error != nullptr) *error = "no module is loaded";
        return false;
    }
    if (!callEntry()) {
        if (error != nullptr) {
            *error = std::string(moduleEntryName()) + " of " + path_ + " returned false: the module could not start";
        }
        close();
        return false;
    }
    factory_ = callGetPluginFactory();
    if (factory_ == nullptr) {
        if (error != nullptr) *error = "GetPluginFactory of " + path_ + " returned no factory";
        close();
        return false;
    }
    return true;
}

bool Module::callEntry() {
    if (entry_ == nullptr) return library_.isOpen() && !entryRequired;
#if defined(_WIN32)
    const bool ok = reinterpret_cast<EntryFn>(entry_)();
#elif defined(__APPLE__)
    const bool ok = reinterpret_cast<EntryFn>(entry_)(nullptr);
#else
    const bool ok = reinterpret_cast<EntryFn>(entry_)(library_.handle());
#endif
    if (ok) ++entries_;
    return ok;
}

bool Module::callExit() {
    if (entries_ > 0) --entries_;
    if (exit_ == nullptr) return library_.isOpen() && !entryRequired;
    return reinterpret_cast<ExitFn>(exit_)();
}

IPluginFactory3* Module::callGetPluginFactory() const {
    return getFactory_ != nullptr ? reinterpret_cast<GetFactoryFn>(getFactory_)() : nullptr;
}

void Module::close() {
    while (entries_ > 0) callExit();
    library_.close();
    entry_ = exit_ = getFactory_ = nullptr;
    factory_ = nullptr;
}

}  // namespace host
