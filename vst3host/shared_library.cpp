/*
 * Loads a shared library and looks up its symbols, with LoadLibraryW on Windows and dlopen
 * elsewhere. handle_ ties the methods together: open closes what was loaded before and sets it,
 * symbol looks names up through it, and null means that nothing is loaded. Addresses from symbol
 * hold only while the library stays loaded. windowsWidePath stands outside the platform branches,
 * so it is built on every system.
 */
#include "vst3host/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "vst3host/text.h"

namespace host {

// When the text does not convert, *wide stays as it was.
bool windowsWidePath(const std::string& path, std::u16string* wide) {
    std::u16string w;
    if (!utf8ToUtf16(path, &w)) return false;
    for (char16_t& c : w) {
        if (c == u'/') c = u'\\';
    }
    constexpr size_t maxPath = 260;  // MAX_PATH, terminator included
    const bool prefixed = w.compare(0, 4, u"\\\\?\\") == 0;
    // size() leaves out the terminator, so 259 characters still fit without a prefix. From 260 on,
    // C:\x becomes \\?\C:\x and \\host\share becomes \\?\UNC\host\share; a relative path stays as
    // it is, because the prefix needs an absolute one.
    if (w.size() >= maxPath && !prefixed) {
        if (w.compare(0, 2, u"\\\\") == 0) {
            w = u"\\\\?\\UNC\\" + w.substr(2);
        } else if (w.size() >= 3 && w[1] == u':' && w[2] == u'\\') {
            w = u"\\\\?\\" + w;
        }
    }
    *wide = w;
    return true;
}

#if defined(_WIN32)

namespace {

// The system's text of an error code, as UTF-8 without the closing newline.
std::string windowsErrorText(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, which is why the pointer's
    // own address is passed and LocalFree is needed below. Inserts are ignored because there are
    // no arguments to fill them.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text != nullptr) {
        out = fieldText16(reinterpret_cast<const char16*>(text), n);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
            out.pop_back();
        }
    }
    if (text != nullptr) LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out + " (error " + std::to_string(code) + ")";
}

// The absolute form of a wide path (so that the long-path prefix applies).
std::u16string absoluteWide(const std::u16string& w) {
    const wchar_t* in = reinterpret_cast<const wchar_t*>(w.c_str());
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it, so a result of need or more means failure. Either failure gives the
    // path back unchanged.
    const DWORD need = GetFullPathNameW(in, 0, nullptr, nullptr);
    if (need == 0) return w;
    std::u16string out(need, u'\0');
    const DWORD got = GetFullPathNameW(in, need, reinterpret_cast<wchar_t*>(&out[0]), nullptr);
    if (got == 0 || got >= need) return w;
    out.resize(got);
    return out;
}

}  // namespace

bool SharedLibrary::open(const std::string& path, std::string* reason) {
    close();
    std::u16string wide;
    if (!windowsWidePath(path, &wide)) {
        if (reason != nullptr) *reason = "the path is not valid UTF-8";
        return false;
    }
    // A short relative path can pass the limit once it is absolute, so the full path goes through
    // windowsWidePath again. If it does not convert, the full path is used without a prefix.
    if (wide.compare(0, 4, u"\\\\?\\") != 0) {
        std::u16string full = absoluteWide(wide);
        if (!windowsWidePath(fieldText16(full.c_str(), full.size()), &wide)) wide = full;
    }
    // No dialog box for a missing dependency: the failure comes back as an error.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE h = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
    // Read before the error mode is restored, as a later system call may overwrite the code.
    const DWORD code = GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (h == nullptr) {
        if (reason != nullptr) *reason = windowsErrorText(code);
        return false;
    }
    handle_ = reinterpret_cast<void*>(h);
    return true;
}

void SharedLibrary::close() {
    if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

#else

bool SharedLibrary::open(const std::string& path, std::string* reason) {
    close();
    // RTLD_NOW resolves every function at once, so a missing one fails here and not in the middle
    // of a later call. RTLD_LOCAL keeps the library's symbols from libraries loaded after it.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return true;
    // Fetched once and kept, because dlerror clears its message when it is read.
    const char* why = dlerror();
    std::string text = why != nullptr ? why : "unknown error";
    // dlerror begins with the path itself; the caller names it already.
    const std::string lead = path + ": ";
    if (text.compare(0, lead.size(), lead) == 0) text.erase(0, lead.size());
    if (reason != nullptr) *reason = text;
    return false;
}

// Clearing the handle makes a second close do nothing.
void SharedLibrary::close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

#endif

}  // namespace host
