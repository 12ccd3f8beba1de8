// Where phasecurl-host looks for the bundle when none is named, in this
// order: each folder of $VST3_PATH; the bundle of the build tree, when the
// tool runs from its build tree; PREFIX/lib/vst3, when the tool runs from
// an installed PREFIX/bin; then the platform's standard VST 3 folders (on
// Linux ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3). Each place found is
// labelled by the rule that found it.
#pragma once

#include <string>
#include <vector>

struct BundleCandidate {
    std::string path;   // .../phasecurl.vst3
    std::string where;  // "$VST3_PATH", "the build tree's bundle", "~/.vst3", ...
};

// The help of a command's BUNDLE_DIR: what it is and, when left out, the
// places searched, in the order the search takes them.
const char* bundleDirHelp();

// Whether a command-line argument names a bundle folder (NAME.vst3, with
// or without trailing slashes) rather than a file or a command.
bool namesBundle(std::string arg);

// The places in search order, for this environment: vst3Path and home as
// the environment gives them (null when unset), toolDir the folder the
// running tool is in ("" when unknown). A place listed twice is kept once,
// where it comes first.
std::vector<BundleCandidate> bundleCandidates(const char* vst3Path, const char* home, const std::string& toolDir);

// The first candidate whose module file exists; false with the list of
// places tried in error.
bool findBundle(const std::vector<BundleCandidate>& candidates, BundleCandidate* found, std::string* error);

// The folder of the running tool's executable ("" when the system does not
// say).
std::string runningToolDir();

// The bundle named on the command line ("" for none, then the first found
// of the usual places, from the environment); false with why in error.
bool bundleToLoad(const std::string& named, BundleCandidate* found, std::string* error);
