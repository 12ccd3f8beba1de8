// The places the host tool searches for the bundle when none is named, in
// order and each with its label, for a tool run from its build tree, one
// installed under a prefix and one whose folder is unknown; and the usage
// texts that describe that search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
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

// Each command's usage names the places in the order the search takes them
// (on Linux, the system the texts describe). The labels come from the
// search itself; an installed tool's prefix reads PREFIX in the texts.
TEST(BundleSearch, UsageTextsNameThePlacesInTheOrderSearched) {
#if defined(_WIN32) || defined(__APPLE__)
    GTEST_SKIP() << "the usage texts give the Linux folders";
#else
    std::vector<std::string> places;
    for (const BundleCandidate& c : bundleCandidates("/a", "/home/u", "/src/build/tools/phasecurl-host")) {
        if (places.empty() || places.back() != c.where) places.push_back(c.where);
    }
    places.insert(places.begin() + 2, "PREFIX/lib/vst3");
    ASSERT_EQ(places.size(), 6u);
    for (const char* usage : {renderUsage, measureUsage, suggestUsage}) {
        // The BUNDLE_DIR entry, up to the next option, its lines joined.
        std::string text = usage;
        const size_t from = text.find("  BUNDLE_DIR");
        ASSERT_NE(from, std::string::npos) << usage;
        text = text.substr(from, text.find("\n  --", from) - from);
        std::string joined;
        for (char ch : text) {
            if (ch == '\n' || ch == ' ') {
                if (!joined.empty() && joined.back() != ' ') joined += ' ';
            } else {
                joined += ch;
            }
        }
        size_t at = 0;
        for (const std::string& place : places) {
            const size_t found = joined.find(place, at);
            EXPECT_NE(found, std::string::npos) << place << " not (or out of order) in: " << joined;
            if (found != std::string::npos) at = found + place.size();
        }
    }
#endif
}

}  // namespace
