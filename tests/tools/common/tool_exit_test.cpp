// What every tool does on its way out, run as a user runs it: --version,
// and standard output that cannot be written (/dev/full, as a full disk)
// turning the command's success into a failure with the reason.
#include <gtest/gtest.h>

#include <string>

#include "tools/phasecurl-host/render/render_files.h"

namespace {

using rendertest::quoted;
using rendertest::run;
using rendertest::ToolRun;

const std::string hostTool = quoted(PHASECURL_HOST_TOOL);
const std::string bundle = quoted(PHASECURL_BUNDLE_DIR);

TEST(ToolExit, EveryToolAndCommandPrintsTheVersion) {
    const struct {
        std::string command, name;
    } cases[] = {
        {hostTool + " --version", "phasecurl-host"},
        {hostTool + " render --version", "phasecurl-host"},
        {hostTool + " measure " + bundle + " --version", "phasecurl-host"},
        {hostTool + " info --version", "phasecurl-host"},
        {hostTool + " moduleinfo --version", "phasecurl-host"},
        {quoted(PHASECURL_RENDER_TOOL) + " --version", "phasecurl-render"},
        {quoted(PHASECURL_GEN_TABLES_TOOL) + " --version", "crmath-gen-tables"},
        {quoted(PHASECURL_HARD_CASES_TOOL) + " --version", "crmath-find-hard-cases"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun r = run(c.command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, c.name + " " + PHASECURL_VERSION + "\n");
    }
}

TEST(ToolExit, UnwritableStandardOutputFailsEveryCommand) {
    const std::string dir = rendertest::scratchDir();
    const std::string in = dir + "/in.wav";
    ASSERT_TRUE(rendertest::writeSound(in, rendertest::noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800)));
    const std::string cases[] = {
        hostTool + " info " + bundle,
        hostTool + " moduleinfo " + bundle,
        hostTool + " measure " + bundle + " --cutoff 2000",
        hostTool + " render " + bundle + " " + quoted(in) + " " + quoted(dir + "/out.wav"),
        hostTool + " help render",
        hostTool + " --version",
        quoted(PHASECURL_RENDER_TOOL) + " plain --cutoff 1000 --q 2",
    };
    for (const std::string& command : cases) {
        SCOPED_TRACE(command);
        // The group's error output is the test's pipe; only the command's
        // standard output goes to the full device.
        const ToolRun r = run("{ " + command + " >/dev/full; }");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(": cannot write standard output: No space left on device"), std::string::npos)
            << r.output;
    }
}

}  // namespace
