// A VST 3 module as a host loads it: the binary file loaded, its entry
// (ModuleEntry on Linux, bundleEntry on macOS, InitDll on Windows when it has
// one) called, GetPluginFactory asked for the factory; at the end the exit
// called as often as the entry was and the file unloaded. Failures are
// reported in words a user can act on.
#pragma once

#include <string>

#include "vst3host/shared_library.h"
#include "vst3/factory.h"

namespace host {

class Module {
public:
    Module() = default;
    ~Module() { close(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the binary of the bundle folder bundleDir (or the file it names,
    // see moduleBinaryFor), enters it and gets its factory. On failure
    // *error says why and nothing is held.
    bool openBundle(const std::string& bundleDir, std::string* error);
    // The same for a module binary given by its own path.
    bool openFile(const std::string& binaryPath, std::string* error);

    // The steps of openFile one by one, for callers that test them: load
    // and resolve the exports (entry not called), then enter.
    bool load(const std::string& binaryPath, std::string* error);
    bool enter(std::string* error);

    // The module's entry and exit called directly (each call counts; close
    // calls the exit once for every entry not yet matched). The platform's
    // entry that a module lacks (Windows only) answers true.
    bool callEntry();
    bool callExit();
    // GetPluginFactory called directly (after load, entered or not).
    IPluginFactory3* callGetPluginFactory() const;

    // Exits (once per unmatched entry) and unloads.
    void close();

    bool isLoaded() const { return library_.isOpen(); }
    // The factory got by enter or openFile (not counted: never released).
    IPluginFactory3* factory() const { return factory_; }
    const std::string& path() const { return path_; }
    void* symbol(const char* name) const { return library_.symbol(name); }
    // The number of entries not yet matched by an exit.
    int entries() const { return entries_; }

private:
    SharedLibrary library_;
    std::string path_;
    void* entry_ = nullptr;
    void* exit_ = nullptr;
    void* getFactory_ = nullptr;
    int entries_ = 0;
    IPluginFactory3* factory_ = nullptr;
};

// The names of this platform's entry and exit functions.
const char* moduleEntryName();
const char* moduleExitName();

}  // namespace host
