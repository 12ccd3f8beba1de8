// phasecurl-host suggest: the peak it finds against the best of the dense
// grid (every 1/24 octave of Cutoff, 40 values of Q) run through the module
// on short generated signals, the align answer for a known filter and a known
// delay, and the inputs it must refuse.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vst3host/module.h"
#include "tools/phasecurl-host/render/render_files.h"
#include "suggest/suggest_measure.h"
#include "tools/phasecurl-host/suggest/suggest_signals.h"
#include "support/sanitized.h"

namespace {

using rendertest::exists;
using rendertest::quoted;
using rendertest::run;

using suggestsignals::bass;
using suggestsignals::buzz;
using suggestsignals::kick;
using suggestsignals::noise;
using suggestsignals::rate;

#if defined(PHASECURL_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

std::string tool() {
    return std::string(PHASECURL_HOST_TOOL) + " suggest " + quoted(PHASECURL_BUNDLE_DIR);
}

Sound mono(std::vector<float> x, int r = rate) {
    Sound s;
    s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    s.rate = r;
    s.channels = 1;
    s.samples = std::move(x);
    return s;
}

nlohmann::json jsonOf(const rendertest::ToolRun& r) {
    return nlohmann::json::parse(r.output, nullptr, false);
}

struct PeakCase {
    const char* name;
    std::vector<float> (*make)(int);
    bool worthWinning;
};

class SuggestPeak : public ::testing::TestWithParam<PeakCase> {};

// Within 0.1 dB of the dense grid; the figure is the module's own on the
// whole file: the render of the printed chain peaks at it bit for bit.
TEST_P(SuggestPeak, WithinATenthOfADecibelOfTheDenseGrid) {
    const std::string dir = rendertest::scratchDir();
    const std::vector<float> x = GetParam().make(rate);
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(x)));
    const rendertest::ToolRun r = run(tool() + " peak " + quoted(dir + "/in.wav") + " --json --render " +
                                      quoted(dir + "/suggested.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    const float found = j["best"]["peak"].get<float>();
    // The grid takes too long under a sanitizer; the rest runs there too.
    if (!sanitized) {
        host::Module module;
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
        const suggestsignals::GridBest grid = suggestsignals::denseGridBest(module.factory(), x, &error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_LE(20.0 * std::log10(found / grid.peak), 0.1)
            << "found " << found << " with " << j["best"]["chain_text"] << ", the grid " << grid.peak << " with "
            << grid.stage.cutoff << ":" << grid.stage.q;
    }
    EXPECT_EQ(j["worth_winning"].get<bool>(), GetParam().worthWinning) << j["best"]["won_db"];

    const std::string chain = j["best"]["chain_text"].get<std::string>();
    const rendertest::ToolRun rendered =
        run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " +
            quoted(dir + "/in.wav") + " " + quoted(dir + "/rendered.wav") + " --chain " + chain + " --quiet");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const Sound a = rendertest::readSound(dir + "/rendered.wav");
    const Sound b = rendertest::readSound(dir + "/suggested.wav");
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
    EXPECT_EQ(suggest::samplePeak(a.samples.data(), static_cast<int64_t>(a.samples.size())), found);
}

INSTANTIATE_TEST_SUITE_P(Signals, SuggestPeak,
                         ::testing::Values(PeakCase{"buzz", buzz, true}, PeakCase{"kick", kick, true},
                                           PeakCase{"bass", bass, true}, PeakCase{"noise", noise, false}),
                         [](const ::testing::TestParamInfo<PeakCase>& p) { return std::string(p.param.name); });

// REF is IN through a known setting: the answer's render of IN is REF.
TEST(SuggestAlign, FindsTheSettingThatMadeTheReference) {
    const std::string dir = rendertest::scratchDir();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(buzz(rate / 2))));
    const rendertest::ToolRun made =
        run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " +
            quoted(dir + "/in.wav") + " " + quoted(dir + "/ref.wav") + " --chain 700:1.5 --quiet");
    ASSERT_EQ(made.status, 0) << made.output;
    const rendertest::ToolRun r = run(tool() + " align " + quoted(dir + "/ref.wav") + " " + quoted(dir + "/in.wav") +
                                      " --json --render " + quoted(dir + "/out.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    EXPECT_NEAR(j["best"]["chain"][0]["cutoff"].get<double>(), 700.0, 0.001);
    EXPECT_NEAR(j["best"]["chain"][0]["q"].get<double>(), 1.5, 1e-6);
    EXPECT_FALSE(j["best"]["polarity_flipped"].get<bool>());
    EXPECT_FALSE(j["delay_needed"].get<bool>());
    const Sound ref = rendertest::readSound(dir + "/ref.wav");
    const Sound out = rendertest::readSound(dir + "/out.wav");
    ASSERT_EQ(ref.samples.size(), out.samples.size());
    EXPECT_EQ(std::memcmp(ref.samples.data(), out.samples.data(), ref.samples.size() * sizeof(float)), 0);
}

// IN is REF turned over and 60 samples late: the offset, then the flip.
TEST(SuggestAlign, GivesTheOffsetWhenTooFarApart) {
    const std::string dir = rendertest::scratchDir();
    const std::vector<float> ref = kick(rate / 2);
    std::vector<float> in(ref.size(), 0.0f);
    for (size_t n = 60; n < in.size(); ++n) in[n] = -ref[n - 60];
    ASSERT_TRUE(rendertest::writeSound(dir + "/ref.wav", mono(ref)));
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(in)));
    const rendertest::ToolRun r =
        run(tool() + " align " + quoted(dir + "/ref.wav") + " " + quoted(dir + "/in.wav") + " --json");
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    EXPECT_TRUE(j["delay_needed"].get<bool>());
    EXPECT_EQ(j["offset_samples"].get<int>(), 60);
    EXPECT_NEAR(j["offset_ms"].get<double>(), 1.25, 1e-9);
    EXPECT_TRUE(j["best"]["polarity_flipped"].get<bool>());
    EXPECT_NE(j["render"].get<std::string>().find(" --invert"), std::string::npos) << j["render"];
    EXPECT_GT(j["best"]["sum_db"].get<double>(), j["sum_before_db"].get<double>() + 3.0);
}

// Each refused with its message and exit status, and nothing written.
TEST(SuggestTool, RefusesWhatItCannotJudge) {
    const std::string dir = rendertest::scratchDir();
    const std::string in = quoted(dir + "/in.wav");
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(buzz(rate / 4))));
    ASSERT_TRUE(rendertest::writeSound(dir + "/at44.wav", mono(buzz(rate / 4), 44100)));
    Sound stereo = mono(buzz(rate / 4));
    stereo.channels = 2;
    stereo.samples.resize(stereo.samples.size() * 2);
    ASSERT_TRUE(rendertest::writeSound(dir + "/stereo.wav", stereo));
    ASSERT_TRUE(rendertest::writeSound(dir + "/longer.wav", mono(buzz(rate / 3))));
    ASSERT_TRUE(rendertest::writeSound(dir + "/silent.wav", mono(std::vector<float>(rate / 4, 0.0f))));
    std::vector<float> broken = buzz(rate / 4);
    broken[1000] = NAN;
    ASSERT_TRUE(rendertest::writeSound(dir + "/nan.wav", mono(broken)));
    ASSERT_TRUE(rendertest::writeSound(dir + "/short.wav", mono(buzz(100))));
    Sound empty = mono({});
    empty.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    ASSERT_TRUE(rendertest::writeSound(dir + "/empty.aiff", empty));
    const struct {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"align " + quoted(dir + "/at44.wav") + " " + in, 1, "one rate"},
        {"align " + quoted(dir + "/stereo.wav") + " " + in, 1, "the same number"},
        {"align " + quoted(dir + "/longer.wav") + " " + in, 1, "one length"},
        {"peak " + quoted(dir + "/silent.wav"), 1, "is silent"},
        {"peak " + quoted(dir + "/nan.wav"), 1, "sample 1000 of channel 1 is not a finite number"},
        {"peak " + quoted(dir + "/short.wav"), 1, "too few"},
        {"peak " + quoted(dir + "/empty.aiff"), 1, "empty.aiff holds no samples; there is nothing to judge"},
        {"peak " + in + " --from 0.2 --to 0.21", 1, "too few"},
        {"peak " + in + " --stages 5", 2, "--stages"},
        {"peak " + in + " --channel 2", 1, "no channel 2"},
        {"peak", 2, "needs"},
        {"align " + in, 2, "REF and IN"},
    };
    for (const auto& c : cases) {
        const rendertest::ToolRun r = run(tool() + " " + c.args + " --render " + quoted(dir + "/out.wav"));
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_FALSE(exists(dir + "/out.wav")) << c.args;
    }
}

// A --render cut short by the file-size limit (as by a full disk) fails and
// leaves nothing, rather than the limit's signal ending the tool mid-write.
TEST(SuggestTool, ARenderCutShortLeavesNoFile) {
    const std::string dir = rendertest::scratchDir();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(buzz(rate))));
    const std::string outDir = dir + "/out";
    ASSERT_EQ(rendertest::run("mkdir " + quoted(outDir)).status, 0);
    const rendertest::ToolRun r = run("{ ulimit -f 64; " + tool() + " peak " + quoted(dir + "/in.wav") +
                                      " --render " + quoted(outDir + "/out.wav") + "; }");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_TRUE(rendertest::listing(outDir).empty());
}

}  // namespace
