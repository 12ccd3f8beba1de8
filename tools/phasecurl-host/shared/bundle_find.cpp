#include "shared/bundle_find.h"

#include <cstdlib>

#include "vst3host/bundle_path.h"
#include "platform/platform.h"

namespace {

constexpr const char* bundleName = "phasecurl.vst3";
// Where the tool and the bundle lie within their build tree (from CMake),
// so that a tool run from any copy of the build tree finds that tree's
// bundle, and an installed tool does not take some unrelated folder for it.
constexpr const char* toolDirInBuild = PHASECURL_TOOL_DIR_IN_BUILD;
constexpr const char* bundleInBuild = PHASECURL_BUNDLE_IN_BUILD;

#ifdef _WIN32
constexpr char listSeparator = ';';
constexpr char pathSeparator = '\\';
#else
constexpr char listSeparator = ':';
constexpr char pathSeparator = '/';
#endif

std::string inFolder(const std::string& dir) {
    return dir + pathSeparator + bundleName;
}

bool isFile(const std::string& path) {
    return platform::pathKind(path) == platform::PathKind::File;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The platform's standard VST 3 folders, the user's first, then the
// system's: each as it is labelled, and the environment variable it lies
// in ("HOME" for the home folder given; null for a fixed folder).
struct StandardFolder {
    const char* where;
    const char* base;
    const char* rest;
};
#if defined(_WIN32)
constexpr StandardFolder standardFolderList[] = {
    {"%LOCALAPPDATA%\\Programs\\Common\\VST3", "LOCALAPPDATA", "\\Programs\\Common\\VST3"},
    {"%CommonProgramFiles%\\VST3", "CommonProgramFiles", "\\VST3"},
};
#elif defined(__APPLE__)
constexpr StandardFolder standardFolderList[] = {
    {"~/Library/Audio/Plug-Ins/VST3", "HOME", "/Library/Audio/Plug-Ins/VST3"},
    {"/Library/Audio/Plug-Ins/VST3", nullptr, "/Library/Audio/Plug-Ins/VST3"},
};
#else
constexpr StandardFolder standardFolderList[] = {
    {"~/.vst3", "HOME", "/.vst3"},
    {"/usr/lib/vst3", nullptr, "/usr/lib/vst3"},
    {"/usr/local/lib/vst3", nullptr, "/usr/local/lib/vst3"},
};
#endif

std::vector<BundleCandidate> standardFolders(const char* home) {
    std::vector<BundleCandidate> out;
    const bool hasHome = home != nullptr && *home != '\0';
    for (const StandardFolder& f : standardFolderList) {
        std::string base;
        if (f.base == nullptr) {
            // a fixed folder
        } else if (std::string(f.base) == "HOME") {
            if (!hasHome) continue;
            base = home;
        } else if (!platform::environment(f.base, &base)) {
            continue;
        }
        out.push_back({inFolder(base + f.rest), f.where});
    }
    return out;
}

// The rules of the search, in the order they are tried, each as the help
// names it: bundleCandidates takes its places in this order, and the help
// lists them from it (the standard folders each by its label).
enum class Rule { Vst3Path, BuildTree, Installed, Standard };
struct SearchRule {
    Rule rule;
    const char* help;
};
constexpr SearchRule searchOrder[] = {
    {Rule::Vst3Path, "each folder of $VST3_PATH"},
    {Rule::BuildTree, "the build tree's bundle (for a tool run from its build tree)"},
    {Rule::Installed, "PREFIX/lib/vst3 (for a tool in PREFIX/bin)"},
    {Rule::Standard, nullptr},
};

}  // namespace

bool namesBundle(std::string arg) {
    while (arg.size() > 1 && platform::isSeparator(arg.back())) arg.pop_back();
    return arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".vst3") == 0;
}

std::vector<BundleCandidate> bundleCandidates(const char* vst3Path, const char* home, const std::string& toolDir) {
    const std::string inBuild = std::string("/") + toolDirInBuild;
    // (compared with '/' between the folders, however the system writes them)
    std::string toolDirSlashed = toolDir;
    for (char& c : toolDirSlashed) {
        if (platform::isSeparator(c)) c = '/';
    }
    const bool fromBuildTree = endsWith(toolDirSlashed, inBuild);
    std::vector<BundleCandidate> found;
    for (const SearchRule& rule : searchOrder) {
        switch (rule.rule) {
            case Rule::Vst3Path: {
                if (vst3Path == nullptr) break;
                const std::string list = vst3Path;
                size_t begin = 0;
                while (begin <= list.size()) {
                    size_t end = list.find(listSeparator, begin);
                    if (end == std::string::npos) end = list.size();
                    const std::string dir = list.substr(begin, end - begin);
                    if (!dir.empty()) found.push_back({inFolder(dir), "$VST3_PATH"});
                    begin = end + 1;
                }
                break;
            }
            case Rule::BuildTree:
                if (fromBuildTree) {
                    found.push_back({toolDir.substr(0, toolDir.size() - inBuild.size() + 1) + bundleInBuild,
                                     "the build tree's bundle"});
                }
                break;
            case Rule::Installed:
                // A tool in a build tree is not taken for an installed one.
                if (!fromBuildTree && endsWith(toolDirSlashed, "/bin") && toolDir.size() > 4) {
                    const std::string prefix = toolDir.substr(0, toolDir.size() - 4);
                    found.push_back({prefix + "/lib/vst3/" + bundleName, "installed with this tool in " + prefix});
                }
                break;
            case Rule::Standard:
                for (const BundleCandidate& c : standardFolders(home)) found.push_back(c);
                break;
        }
    }

    std::vector<BundleCandidate> out;
    for (const BundleCandidate& c : found) {
        bool seen = false;
        for (const BundleCandidate& o : out) seen = seen || o.path == c.path;
        if (!seen) out.push_back(c);
    }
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

std::string runningToolDir() {
    std::string dir = platform::executablePath();
    while (!dir.empty() && !platform::isSeparator(dir.back())) dir.pop_back();
    if (!dir.empty()) dir.pop_back();
    return dir;
}

bool bundleToLoad(const std::string& named, BundleCandidate* found, std::string* error) {
    if (!named.empty()) {
        *found = {named, "named"};
        return true;
    }
    std::string vst3Path, home;
    const bool hasPath = platform::environment("VST3_PATH", &vst3Path);
    const bool hasHome = platform::environment("HOME", &home);
    return findBundle(bundleCandidates(hasPath ? vst3Path.c_str() : nullptr, hasHome ? home.c_str() : nullptr,
                                       runningToolDir()),
                      found, error);
}

const char* bundleDirHelp() {
    static const std::string help = [] {
        std::vector<std::string> places;
        for (const SearchRule& rule : searchOrder) {
            if (rule.rule != Rule::Standard) {
                places.push_back(rule.help);
                continue;
            }
            for (const StandardFolder& f : standardFolderList) places.push_back(f.where);
        }
        std::string text = "the phasecurl.vst3 bundle; when left out, the first found of: ";
        for (size_t i = 0; i < places.size(); ++i) text += (i == 0 ? "" : ", ") + places[i];
        return text;
    }();
    return help.c_str();
}
