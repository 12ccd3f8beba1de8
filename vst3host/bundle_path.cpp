#include "vst3host/bundle_path.h"

#if defined(_WIN32)
#include <windows.h>

#include "vst3host/shared_library.h"
#else
#include <sys/stat.h>
#endif

namespace host {

namespace {

// Whether path (UTF-8) names a file rather than a folder.
bool isFile(const std::string& path) {
#if defined(_WIN32)
    std::u16string wide;
    if (!windowsWidePath(path, &wide)) return false;
    const DWORD a = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// bundleDir without its trailing separators.
std::string trimmed(const std::string& bundleDir) {
    std::string dir = bundleDir;
    while (dir.size() > 1 && isSeparator(dir.back())) dir.pop_back();
    return dir;
}

}  // namespace

const char* bundleArchitectureFolder() {
#if defined(__APPLE__)
    return "MacOS";
#elif defined(_WIN32) && (defined(__aarch64__) || defined(_M_ARM64))
    return "arm64-win";
#elif defined(_WIN32)
    return "x86_64-win";
#elif defined(__aarch64__)
    return "aarch64-linux";
#else
    return "x86_64-linux";
#endif
}

std::string bundleName(const std::string& bundleDir) {
    const std::string dir = trimmed(bundleDir);
    size_t start = dir.size();
    while (start > 0 && !isSeparator(dir[start - 1])) --start;
    std::string name = dir.substr(start);
    const std::string suffix = ".vst3";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}

std::string bundleBinaryPath(const std::string& bundleDir) {
    const std::string dir = trimmed(bundleDir);
    const std::string name = bundleName(dir);
#if defined(_WIN32)
    const char sep = '\\';
    const std::string file = name + ".vst3";
#elif defined(__APPLE__)
    const char sep = '/';
    const std::string file = name;
#else
    const char sep = '/';
    const std::string file = name + ".so";
#endif
    return dir + sep + "Contents" + sep + bundleArchitectureFolder() + sep + file;
}

std::string moduleBinaryFor(const std::string& path) {
    return isFile(path) ? path : bundleBinaryPath(path);
}

}  // namespace host
