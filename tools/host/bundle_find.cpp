#include "bundle_find.h"

#include <filesystem>
#include <system_error>

#include "host/bundle_path.h"
#include "platform.h"

namespace {

constexpr const char* bundleName = "phasecurl.vst3";

bool isFile(const std::string& path) {
    return platform::pathKind(path) == platform::PathKind::File;
}

}  // namespace

bool namesBundle(std::string arg) {
    while (arg.size() > 1 && platform::isSeparator(arg.back())) arg.pop_back();
    return arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".vst3") == 0;
}

std::vector<BundleCandidate> bundleCandidates(const char* vst3Path, const std::string& builtBundle,
                                              const std::vector<platform::PluginFolder>& systemFolders) {
    std::vector<BundleCandidate> out;
    if (vst3Path != nullptr) {
        const std::string list = vst3Path;
        size_t begin = 0;
        while (begin <= list.size()) {
            size_t end = list.find(platform::searchPathSeparator(), begin);
            if (end == std::string::npos) end = list.size();
            const std::string dir = list.substr(begin, end - begin);
            if (!dir.empty()) out.push_back({platform::joinPath(dir, bundleName), "$VST3_PATH"});
            begin = end + 1;
        }
    }
    if (!builtBundle.empty()) out.push_back({builtBundle, "the freshly built bundle"});
    for (const platform::PluginFolder& f : systemFolders) out.push_back({platform::joinPath(f.path, bundleName), f.where});
    return out;
}

bool findBundle(const std::vector<BundleCandidate>& candidates, BundleCandidate* found, std::string* error) {
    std::string tried;
    for (const BundleCandidate& c : candidates) {
        if (isFile(host::bundleBinaryPath(c.path))) {
            *found = c;
            return true;
        }
        tried += "\n  " + c.path + " (" + c.where + ")";
    }
    *error = "found no phasecurl.vst3; name the bundle as the first argument, or set VST3_PATH to its folder. "
             "Looked in:" + tried;
    return false;
}

std::string builtBundlePath() {
    std::string dir = platform::executablePath();
    while (!dir.empty() && !platform::isSeparator(dir.back())) dir.pop_back();
    if (dir.empty()) return "";
    const std::string bundle = dir + PHASECURL_BUILT_BUNDLE_FROM_TOOL;
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(std::filesystem::u8path(bundle), failed);
    return failed ? bundle : real.u8string();
}

bool bundleToLoad(const std::string& named, BundleCandidate* found, std::string* error) {
    if (!named.empty()) {
        *found = {named, "named"};
        return true;
    }
    std::string vst3Path;
    const bool hasPath = platform::environment("VST3_PATH", &vst3Path);
    return findBundle(bundleCandidates(hasPath ? vst3Path.c_str() : nullptr, builtBundlePath(),
                                       platform::systemVst3Folders()),
                      found, error);
}
