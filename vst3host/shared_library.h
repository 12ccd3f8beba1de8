// A shared library loaded by file name: dlopen on Linux and macOS,
// LoadLibraryW on Windows (the UTF-8 path converted to UTF-16, of any length).
#pragma once

#include <string>

namespace host {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the file at path (UTF-8). On failure *reason holds the system's
    // words for why and nothing is held.
    bool open(const std::string& path, std::string* reason);
    // Unloads the library if one is held.
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The address of an exported function or object, or null.
    void* symbol(const char* name) const;
    // The system's handle (what ModuleEntry takes on Linux).
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

// The path as Windows' wide calls take it: UTF-16, '/' turned into '\', and
// for a path longer than MAX_PATH the "\\?\" (or "\\?\UNC\") prefix that
// lifts the length limit. The path should be absolute (on Windows open()
// makes it so first). False when path is not valid UTF-8.
bool windowsWidePath(const std::string& path, std::u16string* wide);

}  // namespace host
