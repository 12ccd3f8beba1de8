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

#include "shared/worker_pool.h"
#include "suggest/suggest_input.h"
#include "suggest/suggest_peak.h"
#include "suggest/suggest_search.h"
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
using suggestsignals::loop;
using suggestsignals::noise;
using suggestsignals::rate;

#if defined(PHASECURL_TEST_SANITIZED)
// A constant rather than an #if around the grid, so that both builds compile the grid's code and
// an ordinary if decides whether it runs.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The start of a suggest command line. Callers append the rest, beginning with a space and then
// peak or align, and the result goes through a shell, so paths added to it are quoted.
std::string tool() {
    return std::string(PHASECURL_HOST_TOOL) + " suggest " + quoted(PHASECURL_BUNDLE_DIR);
}

// Float samples come back from the file bit for bit, which the exact comparisons below rest on.
// The rate is just what the header says: nothing is resampled, so the same generated signal can be
// written at another rate with its sample count unchanged.
Sound mono(std::vector<float> x, int r = rate) {
    Sound s;
    s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    s.rate = r;
    s.channels = 1;
    s.samples = std::move(x);
    return s;
}

// With exceptions off, output that is not wholly JSON gives a discarded value instead of a throw.
// Testing is_discarded() before reading fields lets a failure show the tool's raw output.
nlohmann::json jsonOf(const rendertest::ToolRun& r) {
    return nlohmann::json::parse(r.output, nullptr, false);
}

// One generated signal and the verdict expected on it. The name also ends the test's own name, so
// it must be unique and made of letters, digits or underscores.
struct PeakCase {
    const char* name;
    std::vector<float> (*make)(int);
    // What the report's worth_winning must say: false for the symmetric noise, where no setting
    // gains enough to matter.
    bool worthWinning;
};

class SuggestPeak : public ::testing::TestWithParam<PeakCase> {};

// Within 0.1 dB of the dense grid; the figure is the module's own on the
// whole file: the render of the printed chain peaks at it bit for bit.
TEST_P(SuggestPeak, WithinATenthOfADecibelOfTheDenseGrid) {
    const std::string dir = rendertest::scratchDir();
    // One second of the signal. The same samples go to the tool through the file and to the grid
    // from memory, so the two peaks can be compared directly.
    const std::vector<float> x = GetParam().make(rate);
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(x)));
    const rendertest::ToolRun r = run(tool() + " peak " + quoted(dir + "/in.wav") + " --json --render " +
                                      quoted(dir + "/suggested.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    // Read back as a float because it is later compared for equality with a peak taken from
    // samples; the report must therefore print enough digits to give the same float again.
    const float found = j["best"]["peak"].get<float>();
    // The grid takes too long under a sanitizer; the rest runs there too.
    if (!sanitized) {
        host::Module module;
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
        // The grid is 240 cutoffs by 40 values of Q, so 9600 runs of the whole signal through the
        // module. A failed run returns an infinite peak, and found divided by infinity would pass
        // the limit below, so the error has to be checked first.
        const suggestsignals::GridBest grid = suggestsignals::denseGridBest(module.factory(), x, &error);
        ASSERT_TRUE(error.empty()) << error;
        // One-sided: the search may land between grid points and beat the grid, which gives a
        // negative figure. A tenth of a decibel is a ratio of about 1.0116, so against a grid peak
        // of 0.4 the tool may report up to about 0.4046.
        EXPECT_LE(20.0 * std::log10(found / grid.peak), 0.1)
            << "found " << found << " with " << j["best"]["chain_text"] << ", the grid " << grid.peak << " with "
            << grid.stage.cutoff << ":" << grid.stage.q;
    }
    EXPECT_EQ(j["worth_winning"].get<bool>(), GetParam().worthWinning) << j["best"]["won_db"];

    // The chain goes back to the render command exactly as printed, so a setting rounded too far
    // in the text would show up as different samples below.
    const std::string chain = j["best"]["chain_text"].get<std::string>();
    const rendertest::ToolRun rendered =
        run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " +
            quoted(dir + "/in.wav") + " " + quoted(dir + "/rendered.wav") + " --chain " + chain + " --quiet");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const Sound a = rendertest::readSound(dir + "/rendered.wav");
    const Sound b = rendertest::readSound(dir + "/suggested.wav");
    // The sizes must agree before memcmp, which reads the first file's length from both buffers.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as numbers but
    // differ here.
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
    // Ties the reported figure to the samples in the file: the largest magnitude in the separate
    // render must be that very float, with no tolerance.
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
    // The reference comes from the tool's own render command, so an exact answer exists and the
    // test can ask for identical samples at the end.
    const rendertest::ToolRun made =
        run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " +
            quoted(dir + "/in.wav") + " " + quoted(dir + "/ref.wav") + " --chain 700:1.5 --quiet");
    ASSERT_EQ(made.status, 0) << made.output;
    const rendertest::ToolRun r = run(tool() + " align " + quoted(dir + "/ref.wav") + " " + quoted(dir + "/in.wav") +
                                      " --json --render " + quoted(dir + "/out.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    // The setting has to be refined well beyond any coarse grid: within 0.001 Hz of 700 and a
    // millionth of 1.5. The byte comparison below then asks that what is left of the error changes
    // no sample.
    EXPECT_NEAR(j["best"]["chain"][0]["cutoff"].get<double>(), 700.0, 0.001);
    EXPECT_NEAR(j["best"]["chain"][0]["q"].get<double>(), 1.5, 1e-6);
    EXPECT_FALSE(j["best"]["polarity_flipped"].get<bool>());
    // The filter shifts phase, but that shift has to be answered by the chain and not reported as
    // a delay between the files.
    EXPECT_EQ(j["lag_samples"].get<int>(), 0);
    const Sound ref = rendertest::readSound(dir + "/ref.wav");
    const Sound out = rendertest::readSound(dir + "/out.wav");
    ASSERT_EQ(ref.samples.size(), out.samples.size());
    EXPECT_EQ(std::memcmp(ref.samples.data(), out.samples.data(), ref.samples.size() * sizeof(float)), 0);
}

// IN is REF turned over and 60 samples late: the offset, then the flip.
TEST(SuggestAlign, GivesTheOffsetWhenTooFarApart) {
    const std::string dir = rendertest::scratchDir();
    const std::vector<float> ref = kick(rate / 2);
    // The same length as REF, since align refuses files of different lengths. The first 60 samples
    // stay silent and the last 60 of REF drop off the end.
    std::vector<float> in(ref.size(), 0.0f);
    // Starts at 60 because the index is unsigned and n - 60 would wrap round below that. The first
    // copied sample is in[60] = -ref[0].
    for (size_t n = 60; n < in.size(); ++n) in[n] = -ref[n - 60];
    ASSERT_TRUE(rendertest::writeSound(dir + "/ref.wav", mono(ref)));
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(in)));
    const rendertest::ToolRun r =
        run(tool() + " align " + quoted(dir + "/ref.wav") + " " + quoted(dir + "/in.wav") + " --json");
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    EXPECT_EQ(j["lag_samples"].get<int>(), 60);
    // 60 samples at 48000 Hz are 60 / 48 = 1.25 ms.
    EXPECT_NEAR(j["lag_ms"].get<double>(), 1.25, 1e-9);
    EXPECT_EQ(j["later"].get<std::string>(), "IN");
    EXPECT_TRUE(j["best"]["polarity_flipped"].get<bool>());
    // The printed command has to carry the flip as well: run without it, the render would still be
    // upside down against REF.
    EXPECT_NE(j["render"].get<std::string>().find(" --invert"), std::string::npos) << j["render"];
    // Once the offset and the flip are accounted for, the two files add up instead of partly
    // cancelling, so the sum must rise by more than 3 dB.
    EXPECT_GT(j["best"]["sum_db"].get<double>(), j["sum_before_db"].get<double>() + 3.0);
}

// Each refused with its message and exit status, and nothing written.
TEST(SuggestTool, RefusesWhatItCannotJudge) {
    const std::string dir = rendertest::scratchDir();
    const std::string in = quoted(dir + "/in.wav");
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(buzz(rate / 4))));
    // The same 12000 samples as in.wav under another rate, so that the rate is the one thing align
    // can object to.
    ASSERT_TRUE(rendertest::writeSound(dir + "/at44.wav", mono(buzz(rate / 4), 44100)));
    Sound stereo = mono(buzz(rate / 4));
    stereo.channels = 2;
    // Doubling the samples keeps 12000 frames at two channels. The length still matches in.wav,
    // and the refusal has to be about the channel count.
    stereo.samples.resize(stereo.samples.size() * 2);
    ASSERT_TRUE(rendertest::writeSound(dir + "/stereo.wav", stereo));
    ASSERT_TRUE(rendertest::writeSound(dir + "/longer.wav", mono(buzz(rate / 3))));
    ASSERT_TRUE(rendertest::writeSound(dir + "/silent.wav", mono(std::vector<float>(rate / 4, 0.0f))));
    std::vector<float> broken = buzz(rate / 4);
    // The message counts samples from 0 and channels from 1, so index 1000 of this mono file is
    // reported as sample 1000 of channel 1.
    broken[1000] = NAN;
    ASSERT_TRUE(rendertest::writeSound(dir + "/nan.wav", mono(broken)));
    ASSERT_TRUE(rendertest::writeSound(dir + "/short.wav", mono(buzz(100))));
    ASSERT_TRUE(rendertest::writeSound(dir + "/at40.wav", mono(buzz(400), 40)));
    ASSERT_TRUE(rendertest::writeSound(dir + "/at1.wav", mono(buzz(40), 1)));
    Sound empty = mono({});
    empty.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    ASSERT_TRUE(rendertest::writeSound(dir + "/empty.aiff", empty));
    // Status 2 is for a command line that is wrong in itself, status 1 for one that is well formed
    // but does not suit the file, such as asking a mono file for channel 2. in.wav lasts 0.25 s,
    // so 0.2 to 0.21 lies inside it and fails for holding just 480 samples. A start of 1e300 s is
    // more samples than a 64-bit count holds and must still be reported as past the end.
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
        {"peak " + in + " --from 1e300", 1, "--from is past its end"},
        {"peak " + quoted(dir + "/at40.wav"), 1, "needs a rate of at least 41 Hz"},
        {"peak " + quoted(dir + "/at1.wav"), 1, "needs a rate of at least 41 Hz"},
        {"peak " + in + " --stages 5", 2, "--stages"},
        {"peak " + in + " --channel 2", 1, "no channel 2"},
        {"peak", 2, "needs"},
        {"align " + in, 2, "REF and IN"},
    };
    for (const auto& c : cases) {
        // Every row asks for a render, even those with a bad command line; otherwise the check
        // that no file appears would prove nothing.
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
    // A folder of its own for the output, so that an empty listing also rules out a partial file
    // left under some other name. The input stays outside it.
    const std::string outDir = dir + "/out";
    ASSERT_EQ(rendertest::run("mkdir " + quoted(outDir)).status, 0);
    // One second of mono float samples is 192000 bytes. The limit of 64 blocks is 32 or 64 KiB
    // depending on the shell's block size, so the write is cut short either way. The limit binds
    // the shell that run starts and its children, not this test.
    const rendertest::ToolRun r = run("{ ulimit -f 64; " + tool() + " peak " + quoted(dir + "/in.wav") +
                                      " --render " + quoted(outDir + "/out.wav") + "; }");
    // Exit status 1 shows that the tool saw the write fail and ended by itself. The text looked
    // for next is the system's message for a file over the limit.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_TRUE(rendertest::listing(outDir).empty());
}

// The headroom won with at most 1, 2, 3 and 4 stages never falls, on the
// signals where more stages once won less; the answer asked for with fewer
// stages is the one the longer search passed through.
TEST(SuggestStages, MoreStagesNeverWinLess) {
    const std::string dir = rendertest::scratchDir();
    const struct {
        const char* name;
        std::vector<float> (*make)(int);
    } signals[] = {{"bass", bass}, {"loop", loop}, {"noise", noise}};
    for (const auto& signal : signals) {
        const std::string in = quoted(dir + "/" + signal.name + ".wav");
        ASSERT_TRUE(rendertest::writeSound(dir + "/" + signal.name + ".wav", mono(signal.make(rate / 2))));
        const rendertest::ToolRun r = run(tool() + " peak " + in + " --stages 4 --json");
        ASSERT_EQ(r.status, 0) << r.output;
        const nlohmann::json j = jsonOf(r);
        ASSERT_FALSE(j.is_discarded()) << r.output;
        // Entry n - 1 is the best answer with at most n stages, so by[1] belongs to two stages and
        // by[3] to four.
        const nlohmann::json& by = j["by_stages"];
        ASSERT_EQ(by.size(), 4u) << signal.name;
        for (size_t n = 1; n < by.size(); ++n) {
            EXPECT_GE(by[n]["won_db"].get<double>(), by[n - 1]["won_db"].get<double>()) << signal.name << " " << n + 1;
        }
        // The overall best must be the four-stage entry itself, compared as floats without
        // tolerance.
        EXPECT_EQ(j["best"]["peak"].get<float>(), by[3]["peak"].get<float>()) << signal.name;
        // May be lower than 4, since a further stage is not bound to win anything.
        EXPECT_LE(j["stages_used"].get<int>(), 4);
        const rendertest::ToolRun two = run(tool() + " peak " + in + " --stages 2 --json");
        ASSERT_EQ(two.status, 0) << two.output;
        // A search limited to two stages has to give exactly what the four-stage search recorded
        // on its way.
        EXPECT_EQ(jsonOf(two)["best"]["peak"].get<float>(), by[1]["peak"].get<float>()) << signal.name;
    }
}

// REF is a recording through a known setting, IN the recording late by a
// known number of samples (turned over in one row): the offset found is the
// delay, and with it and the settings the sum is REF twice over.
TEST(SuggestAlign, FindsTheDelayOfALateCopy) {
    const std::string dir = rendertest::scratchDir();
    // Half a second, 24000 samples. This is the signal before the filter; REF is made from it
    // below, and each IN is a delayed copy of it.
    std::vector<float> recording = loop(rate / 2);
    // Faded out, so that the frames a late IN lacks at the end hold little.
    for (size_t n = 0; n < recording.size(); ++n) {
        // The fade covers the last 2400 samples and ends at 1/2400. At the longest delay, 200
        // samples, the part IN loses was already below 200/2400, about 0.083 of its level.
        recording[n] *= static_cast<float>(std::fmin(1.0, static_cast<double>(recording.size() - n) / (rate / 20)));
    }
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
    suggest::ChainRunner runner;
    ASSERT_TRUE(runner.open(module.factory(), 1, rate, &error)) << error;
    std::vector<float> ref(recording.size());
    ASSERT_TRUE(runner.run({{700.0f, 1.5f}}, recording.data(), ref.data(), static_cast<int64_t>(ref.size()), &error));
    double energy = 0.0;
    // A perfect answer makes IN equal to REF, so each summed sample is 2v and its energy 4v². The
    // mean of these in decibels is the highest sum to expect, about 6 dB above REF alone.
    for (float v : ref) energy += 4.0 * static_cast<double>(v) * v;
    const double exact = 10.0 * std::log10(energy / static_cast<double>(ref.size()));
    ASSERT_TRUE(rendertest::writeSound(dir + "/ref.wav", mono(ref)));
    // No delay, the smallest one, a few short ones and a long one, with the flip on one row so
    // that sign and delay have to be found together.
    const struct {
        int delay;
        bool flipped;
    } rows[] = {{0, false}, {1, false}, {3, false}, {17, true}, {200, false}};
    for (const auto& row : rows) {
        std::vector<float> in(recording.size(), 0.0f);
        // Starting at the delay keeps the unsigned index from wrapping; the samples before it stay
        // zero.
        for (size_t n = static_cast<size_t>(row.delay); n < in.size(); ++n) {
            in[n] = (row.flipped ? -1.0f : 1.0f) * recording[n - static_cast<size_t>(row.delay)];
        }
        ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(in)));
        const rendertest::ToolRun r =
            run(tool() + " align " + quoted(dir + "/ref.wav") + " " + quoted(dir + "/in.wav") + " --json");
        ASSERT_EQ(r.status, 0) << r.output;
        const nlohmann::json j = jsonOf(r);
        ASSERT_FALSE(j.is_discarded()) << r.output;
        EXPECT_EQ(j["lag_samples"].get<int>(), row.delay) << "delay " << row.delay;
        // With no lag neither file is the later one, and the report has a word of its own for
        // that.
        EXPECT_EQ(j["later"].get<std::string>(), row.delay == 0 ? "neither" : "IN") << "delay " << row.delay;
        EXPECT_EQ(j["best"]["polarity_flipped"].get<bool>(), row.flipped) << "delay " << row.delay;
        // The tolerance leaves room for the faded samples that a late IN lacks at its end.
        EXPECT_NEAR(j["best"]["sum_db"].get<double>(), exact, 0.05) << "delay " << row.delay;
    }
}

// The answer does not hang on the number of threads, nor on whether the
// file is read from its name or from a pipe.
TEST(SuggestTool, TheSameAnswerOnAnyThreadsAndFromAStream) {
    const std::string dir = rendertest::scratchDir();
    Sound stereo = mono(loop(rate / 2));
    const std::vector<float> other = bass(rate / 2);
    stereo.channels = 2;
    std::vector<float> both;
    // Interleaves the two signals frame by frame: both[0] is the loop's first sample, both[1] the
    // bass note's. Until the result is stored below, stereo still holds the loop alone although it
    // already says two channels.
    for (size_t n = 0; n < other.size(); ++n) {
        both.push_back(stereo.samples[n]);
        both.push_back(other[n]);
    }
    stereo.samples = both;
    const std::string in = quoted(dir + "/in.wav");
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", stereo));
    // Compares the text of the parts that hold the result, so a difference in the last printed
    // digit counts. Other fields, such as the printed render command, take no part. Output that
    // does not parse is returned whole, so a mismatch shows it.
    const auto answer = [](const rendertest::ToolRun& r) {
        const nlohmann::json j = jsonOf(r);
        return j.is_discarded() ? r.output : j["best"].dump() + j["others"].dump() + j["by_stages"].dump();
    };
    const rendertest::ToolRun one = run(tool() + " peak " + in + " --stages 2 --json -j 1");
    ASSERT_EQ(one.status, 0) << one.output;
    const rendertest::ToolRun four = run(tool() + " peak " + in + " --stages 2 --json -j 4");
    ASSERT_EQ(four.status, 0) << four.output;
    EXPECT_EQ(answer(one), answer(four));
    // The name - stands for standard input, which cannot be rewound as a named file can. The
    // thread count differs from both runs above, so this row varies two things at once.
    const rendertest::ToolRun piped = run("cat " + in + " | " + tool() + " peak - --stages 2 --json -j 3");
    ASSERT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(answer(one), answer(piped));
}

// Read a chunk at a time from the file, the search finds what it finds
// with the whole file held in memory.
TEST(SuggestTool, TheSameAnswerReadInChunksAsHeldWhole) {
    const std::string dir = rendertest::scratchDir();
    const std::vector<float> x = loop(rate / 2);
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(x)));
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
    WorkerPool pool(2);
    // Holds plain pointers to the module's factory and to the pool, both declared earlier in this
    // scope so that they outlive the searches.
    suggest::SearchContext context;
    context.factory = module.factory();
    context.pool = &pool;
    suggest::FileSamples file;
    ASSERT_TRUE(file.open(dir + "/in.wav", {}, &error)) << error;
    // Chunks far shorter than the file, so that every pass crosses many.
    suggest::MemorySamples held({x}, 4096);
    suggest::PeakReport a, b;
    // The pair types are spelled out because a braced list needs elements of one type, and the
    // addresses of file and held would otherwise give two different ones. Results from the file go
    // to a, those from memory to b.
    for (auto [samples, report] : {std::make_pair<suggest::Samples*, suggest::PeakReport*>(&file, &a),
                                   std::make_pair<suggest::Samples*, suggest::PeakReport*>(&held, &b)}) {
        suggest::Input in;
        in.samples = samples;
        in.rate = rate;
        in.end = samples->frames();
        ASSERT_TRUE(suggest::findPeakSettings(in, context, 2, suggest::PeakTarget::SamplePeak, report, &error)) << error;
    }
    // Equal lengths come first, as the loop indexes both lists. The comparisons inside are exact:
    // where a chunk happens to end must not change a single bit of a peak or a setting.
    ASSERT_EQ(a.ranked.size(), b.ranked.size());
    for (size_t i = 0; i < a.ranked.size(); ++i) {
        EXPECT_EQ(a.ranked[i].peak, b.ranked[i].peak) << i;
        ASSERT_EQ(a.ranked[i].chain.size(), b.ranked[i].chain.size()) << i;
        for (size_t k = 0; k < a.ranked[i].chain.size(); ++k) {
            EXPECT_EQ(a.ranked[i].chain[k].cutoff, b.ranked[i].chain[k].cutoff) << i;
            EXPECT_EQ(a.ranked[i].chain[k].q, b.ranked[i].chain[k].q) << i;
        }
    }
    EXPECT_EQ(a.ranked[0].truePeak, b.ranked[0].truePeak);
}

// --render reads a stream only once: from a pipe and from a FIFO it writes
// what the render command gives for the file; written to standard output, it
// is the same sound with the report kept out of it.
TEST(SuggestTool, RendersAStreamReadOnce) {
    const std::string dir = rendertest::scratchDir();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(kick(rate / 2))));
    const std::string in = quoted(dir + "/in.wav");
    // Opening a FIFO waits for the other end, so its row puts the writing cat in the background.
    // If the tool opened it a second time it would wait for a writer that has gone, and timeout
    // turns that hang into a failure.
    ASSERT_EQ(run("mkfifo " + quoted(dir + "/fifo")).status, 0);
    const struct {
        const char* name;
        std::string command;
    } rows[] = {
        {"pipe", "cat " + in + " | " + tool() + " peak - --json --render " + quoted(dir + "/out.wav")},
        {"fifo", "{ cat " + in + " > " + quoted(dir + "/fifo") + " & } ; timeout 120 " + tool() + " peak " +
                     quoted(dir + "/fifo") + " --json --render " + quoted(dir + "/out.wav")},
        // The sound on standard output, so the report goes to standard error.
        {"stdout", "{ " + tool() + " peak " + in + " --json --render - > " + quoted(dir + "/out.wav") + " 2> " +
                       quoted(dir + "/report.json") + " && cat " + quoted(dir + "/report.json") + "; }"},
    };
    for (const auto& row : rows) {
        // In the pipe and FIFO rows the shell's status is that of the tool, the last command to
        // run. In the stdout row the report is printed from its file afterwards, so the output
        // parsed below holds no sound.
        const rendertest::ToolRun r = run(row.command);
        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.output;
        const nlohmann::json j = jsonOf(r);
        ASSERT_FALSE(j.is_discarded()) << r.output;
        const rendertest::ToolRun rendered =
            run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " + in + " " +
                quoted(dir + "/rendered.wav") + " --chain " + j["best"]["chain_text"].get<std::string>() + " --quiet");
        ASSERT_EQ(rendered.status, 0) << rendered.output;
        const Sound a = rendertest::readSound(dir + "/rendered.wav");
        const Sound b = rendertest::readSound(dir + "/out.wav");
        ASSERT_EQ(a.samples.size(), b.samples.size()) << row.name;
        EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0) << row.name;
    }
}

// The true peak between samples: a quarter-rate sine at 45 degrees has
// every sample at 0.707 of its crest.
TEST(SuggestTool, MeasuresTheTruePeakBetweenSamples) {
    const std::string dir = rendertest::scratchDir();
    std::vector<float> x(rate / 4);
    for (size_t n = 0; n < x.size(); ++n) {
        // Faded in and out over 10 ms, so that its ends ring no higher.
        const double fade = std::fmin(1.0, std::fmin(static_cast<double>(n), static_cast<double>(x.size() - n)) / 480.0);
        // The phase runs 45, 135, 225 and 315 degrees, so away from the fades every sample is plus
        // or minus 0.5 × 0.707 = 0.354, while the wave between them reaches 0.5.
        x[n] = static_cast<float>(0.5 * fade * std::sin(suggestsignals::pi * (static_cast<double>(n) / 2.0 + 0.25)));
    }
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(x)));
    const rendertest::ToolRun r = run(tool() + " peak " + quoted(dir + "/in.wav") + " --json");
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = jsonOf(r);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    // About -9.03 dBFS for the samples against -6.02 for the true peak, a gap of 3 dB. The first
    // is read straight off the samples and gets a tight tolerance; the second comes from
    // interpolation and gets a wider one.
    EXPECT_NEAR(j["before"]["peak_dbfs"].get<double>(), 20.0 * std::log10(0.5 * std::sqrt(0.5)), 1e-4);
    EXPECT_NEAR(j["before"]["true_peak_dbtp"].get<double>(), 20.0 * std::log10(0.5), 0.05);
}

// --from/--to judge their part only, though the file is loud outside it;
// --channel judges its channel only and leaves the others as they are.
TEST(SuggestTool, JudgesThePartAndTheChannelAsked) {
    const std::string dir = rendertest::scratchDir();
    std::vector<float> x = kick(rate);
    const std::vector<float> quiet = buzz(rate);
    // Replaces the middle half, second kick included, with a buzz of at most 0.25 × 0.5 = 0.125.
    // The part judged below, 0.3 to 0.45 s, lies wholly inside it.
    for (size_t n = rate / 4; n < static_cast<size_t>(3 * rate / 4); ++n) x[n] = 0.25f * quiet[n];
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", mono(x)));
    const rendertest::ToolRun part = run(tool() + " peak " + quoted(dir + "/in.wav") + " --from 0.3 --to 0.45 --json");
    ASSERT_EQ(part.status, 0) << part.output;
    const nlohmann::json p = jsonOf(part);
    ASSERT_FALSE(p.is_discarded()) << part.output;
    // 0.15 s is 7200 frames. The peak limit of 0.13 after it sits just above the buzz and far
    // below the kick at the start of the file.
    EXPECT_EQ(p["frames"].get<int>(), static_cast<int>(0.15 * rate));
    EXPECT_LT(p["before"]["peak"].get<float>(), 0.13f);
    EXPECT_TRUE(p["worth_winning"].get<bool>()) << p["best"]["won_db"];

    Sound stereo = mono({});
    stereo.channels = 2;
    // Channel 1 is the buzz and channel 2 the signal from above. Channels count from 1 on the
    // command line, so --channel 2 means the odd indexes, 2n + 1.
    for (size_t n = 0; n < quiet.size(); ++n) {
        stereo.samples.push_back(0.9f * quiet[n]);
        stereo.samples.push_back(x[n]);
    }
    ASSERT_TRUE(rendertest::writeSound(dir + "/stereo.wav", stereo));
    const rendertest::ToolRun ch = run(tool() + " peak " + quoted(dir + "/stereo.wav") + " --channel 2 --json --render " +
                                       quoted(dir + "/out.wav"));
    ASSERT_EQ(ch.status, 0) << ch.output;
    const nlohmann::json c = jsonOf(ch);
    ASSERT_FALSE(c.is_discarded()) << ch.output;
    EXPECT_EQ(c["before"]["peak"].get<float>(), suggest::samplePeak(x.data(), static_cast<int64_t>(x.size())));
    // The printed command must name the channel too, or running it would filter the other one as
    // well.
    EXPECT_NE(c["render"].get<std::string>().find("--channel 2"), std::string::npos) << c["render"];
    const Sound out = rendertest::readSound(dir + "/out.wav");
    ASSERT_EQ(out.samples.size(), stereo.samples.size());
    float second = 0.0f;
    for (size_t n = 0; n < quiet.size(); ++n) {
        // The channel not asked for has to come through unchanged, not merely close.
        EXPECT_EQ(out.samples[2 * n], stereo.samples[2 * n]) << n;
        second = std::fmax(second, std::fabs(out.samples[2 * n + 1]));
    }
    // The reported peak is that of the filtered channel as it stands in the written file.
    EXPECT_EQ(second, c["best"]["peak"].get<float>());
}

}  // namespace
