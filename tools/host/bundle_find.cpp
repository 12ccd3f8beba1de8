/*
 * Turns the environment and the tool's own location into an ordered list of candidate paths, then
 * picks the first one whose binary is on disk. bundleToLoad joins the steps: a path from the
 * caller wins outright, otherwise bundleCandidates builds the list and findBundle tests it. Each
 * candidate carries a label of its origin, which ends up in the error text when none fits.
 */
#include "bundle_find.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/bundle_path.h"

namespace {

constexpr const char* bundleName = "phasecurl.vst3";

bool isFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file passes, while a folder does not.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool namesBundle(std::string arg) {
    while (arg.size() > 1 && arg.back() == '/') arg.pop_back();
    // A bare ".vst3" is exactly 5 characters and is refused; "a.vst3//" is first cut to "a.vst3"
    // and accepted.
    return arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".vst3") == 0;
}

std::vector<BundleCandidate> bundleCandidates(const char* vst3Path, const char* home, const std::string& builtBundle) {
    std::vector<BundleCandidate> out;
    if (vst3Path != nullptr) {
        const std::string list = vst3Path;
        size_t begin = 0;
        // For "/a::/b", begin goes 0, 3, 4 and then 7, past the size of 6; the empty item at 3 is
        // skipped.
        while (begin <= list.size()) {
            size_t end = list.find(':', begin);
            if (end == std::string::npos) end = list.size();
            const std::string dir = list.substr(begin, end - begin);
            if (!dir.empty()) out.push_back({dir + "/" + bundleName, "$VST3_PATH"});
            begin = end + 1;
        }
    }
    if (!builtBundle.empty()) out.push_back({builtBundle, "the freshly built bundle"});
    if (home != nullptr && *home != '\0') out.push_back({std::string(home) + "/.vst3/" + bundleName, "~/.vst3"});
    out.push_back({std::string("/usr/lib/vst3/") + bundleName, "/usr/lib/vst3"});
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
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string dir = self;
    dir.erase(dir.rfind('/'));
    const std::string bundle = dir + "/" + PHASECURL_BUILT_BUNDLE_FROM_TOOL;
    char real[PATH_MAX];
    // realpath fails when the bundle does not exist; the unresolved path is then returned, so the
    // search can still list it as tried.
    return realpath(bundle.c_str(), real) != nullptr ? std::string(real) : bundle;
}

bool bundleToLoad(const std::string& named, BundleCandidate* found, std::string* error) {
    if (!named.empty()) {
        *found = {named, "named"};
        return true;
    }
    return findBundle(bundleCandidates(std::getenv("VST3_PATH"), std::getenv("HOME"), builtBundlePath()), found,
                      error);
}
