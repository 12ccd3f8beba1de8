// Where phasecurl-host looks for the bundle when none is named: each folder
// of $VST3_PATH, the bundle built beside this tool, ~/.vst3 and
// /usr/lib/vst3, in that order.
#pragma once

#include <string>
#include <vector>

struct BundleCandidate {
    std::string path;   // .../phasecurl.vst3
    std::string where;  // "$VST3_PATH", "the freshly built bundle", ...
};

// The places in search order, for this environment. builtBundle is the
// bundle of the build tree the tool comes from ("" when unknown).
std::vector<BundleCandidate> bundleCandidates(const char* vst3Path, const char* home, const std::string& builtBundle);

// The first candidate whose module file exists; false with the list of
// places tried in error.
bool findBundle(const std::vector<BundleCandidate>& candidates, BundleCandidate* found, std::string* error);

// The build tree's bundle, from the tool's own location.
std::string builtBundlePath();

// Whether a command-line argument names a bundle folder (NAME.vst3, with
// or without trailing slashes) rather than a file or a command.
bool namesBundle(std::string arg);

// The bundle named on the command line ("" for none, then the first found
// of the usual places, from the environment); false with why in error.
bool bundleToLoad(const std::string& named, BundleCandidate* found, std::string* error);
