/*
 * Derives the path of a bundle's binary from the bundle's folder by string work alone, with the
 * architecture folder, separator and extension fixed per platform at compile time.
 */
#include "host/bundle_path.h"

namespace host {

namespace {

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

}  // namespace

const char* bundleArchitectureFolder() {
#if defined(_WIN32)
    return "x86_64-win";
#elif defined(__APPLE__)
    return "MacOS";
#else
    return "x86_64-linux";
#endif
}

std::string bundleBinaryPath(const std::string& bundleDir) {
    // Trailing separators go first, or the name cut out below would be empty; a lone "/" stays.
    std::string dir = bundleDir;
    while (dir.size() > 1 && isSeparator(dir.back())) dir.pop_back();
    size_t start = dir.size();
    while (start > 0 && !isSeparator(dir[start - 1])) --start;
    std::string name = dir.substr(start);
    const std::string suffix = ".vst3";
    // Strictly longer, so a folder named just ".vst3" keeps its name; case matters.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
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
    // On Linux "/p/Gain.vst3/" gives "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
    return dir + sep + "Contents" + sep + bundleArchitectureFolder() + sep + file;
}

}  // namespace host
