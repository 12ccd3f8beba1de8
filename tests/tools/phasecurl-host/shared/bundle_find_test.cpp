// The places the host tool searches for the bundle when none is named, in
// order and each with its label, for a tool run from its build tree, one
// installed under a prefix and one whose folder is unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/bundle_find.h"

namespace {

std::vector<std::string> described(const std::vector<BundleCandidate>& candidates) {
    std::vector<std::string> out;
    for (const BundleCandidate& c : candidates) out.push_back(c.path + " (" + c.where + ")");
    return out;
}

TEST(BundleSearch, PlacesInOrderLabelledByWhereTheyWereFound) {
    const std::vector<std::string> standard = {
        "/home/u/.vst3/phasecurl.vst3 (~/.vst3)",
        "/usr/lib/vst3/phasecurl.vst3 (/usr/lib/vst3)",
        "/usr/local/lib/vst3/phasecurl.vst3 (/usr/local/lib/vst3)",
    };
    const struct {
        const char* vst3Path;
        const char* home;
        std::string toolDir;
        std::vector<std::string> before;  // the places ahead of the standard ones
        std::vector<std::string> after;   // the standard ones, when not as above
    } cases[] = {
        // Empty entries of the list are skipped.
        {"/a::/b/", "/home/u", "/src/build/tools/phasecurl-host",
         {"/a/phasecurl.vst3 ($VST3_PATH)", "/b//phasecurl.vst3 ($VST3_PATH)",
          "/src/build/phasecurl.vst3 (the build tree's bundle)"}, standard},
        // An installed tool is not taken for a build tree: its prefix's
        // folder comes first, labelled as such.
        {nullptr, "/home/u", "/opt/pc/bin", {"/opt/pc/lib/vst3/phasecurl.vst3 (installed with this tool in /opt/pc)"},
         standard},
        // Installed with the prefix /usr/local: one place, listed once.
        {nullptr, "/home/u", "/usr/local/bin",
         {"/usr/local/lib/vst3/phasecurl.vst3 (installed with this tool in /usr/local)"},
         {standard[0], standard[1]}},
        // The per-user install puts the tool in ~/.local/bin, the bundle in ~/.vst3.
        {nullptr, "/home/u", "/home/u/.local/bin",
         {"/home/u/.local/lib/vst3/phasecurl.vst3 (installed with this tool in /home/u/.local)"}, standard},
        // No home and no known folder: the system folders only.
        {nullptr, "", "", {}, {standard[1], standard[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolDir);
        std::vector<std::string> want = c.before;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(described(bundleCandidates(c.vst3Path, c.home, c.toolDir)), want);
    }
}

}  // namespace
