// What sox users reach for, one row each: the output format from OUT's
// extension, --gain before the filter with the clip count of integer output,
// --dither, --invert and --mix.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "reproducible/bits.h"
#include "tools/phasecurl-host/render/render_files.h"

namespace {

using namespace rendertest;
using reproducible::bitsOf;

constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;

std::string render(const std::string& in, const std::string& out, const std::string& args) {
    return quoted(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " + quoted(in) + " " +
           quoted(out) + " " + args;
}

Sound sineAt(double hz) {
    Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, {}};
    for (int i = 0; i < rate; ++i) s.samples.push_back(static_cast<float>(0.5 * std::sin(2.0 * pi * hz * i / rate)));
    return s;
}

bool sameBits(const Sound& a, const Sound& b) {
    if (a.samples.size() != b.samples.size()) return false;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        if (bitsOf(a.samples[i]) != bitsOf(b.samples[i])) return false;
    }
    return true;
}

double rms(const Sound& s, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < s.samples.size(); ++i) sum += static_cast<double>(s.samples[i]) * s.samples[i];
    return std::sqrt(sum / static_cast<double>(s.samples.size() - from));
}

// What a row checks, given the scratch folder, the input, the run and the
// output's path.
using Check = std::function<void(const std::string& dir, const Sound& in, const ToolRun& r, const std::string& out)>;

struct HabitCase {
    const char* name;
    std::function<Sound()> input;
    const char* outName;
    const char* args;
    int status;
    Check check;
};

class RenderHabits : public ::testing::TestWithParam<HabitCase> {};

TEST_P(RenderHabits, DoWhatSoxDoes) {
    const HabitCase& c = GetParam();
    const std::string dir = scratchDir();
    const Sound in = c.input();
    ASSERT_TRUE(writeSound(dir + "/in", in));
    const std::string out = dir + "/" + c.outName;
    const ToolRun r = run(render(dir + "/in", out, c.args));
    ASSERT_EQ(r.status, c.status) << r.output;
    c.check(dir, in, r, out);
}

Check formatIs(int format, const char* said) {
    return [format, said](const std::string&, const Sound& in, const ToolRun& r, const std::string& out) {
        const Sound got = readSound(out);
        EXPECT_EQ(got.format, format);
        EXPECT_EQ(got.frames(), in.frames());
        EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
    };
}

// The same input rendered again with other options (or its samples
// changed first) must give the same output bit for bit, or its negative.
Check sameAs(const char* args, float inputScale, float outputSign) {
    return [=](const std::string& dir, const Sound& in, const ToolRun&, const std::string& out) {
        Sound changed = in;
        for (float& x : changed.samples) x *= inputScale;
        ASSERT_TRUE(writeSound(dir + "/other-in.wav", changed));
        const ToolRun again = run(render(dir + "/other-in.wav", dir + "/other.wav", args));
        ASSERT_EQ(again.status, 0) << again.output;
        Sound expected = readSound(dir + "/other.wav");
        for (float& y : expected.samples) y *= outputSign;
        EXPECT_TRUE(sameBits(expected, readSound(out)));
    };
}

Sound floatNoise() {
    return noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, 20000);
}

// Ten samples at 1.5 and -1.5 in noise that stays within 0.5.
Sound beyondFullScale() {
    Sound s = floatNoise();
    for (int k = 0; k < 10; ++k) s.samples[static_cast<size_t>(1000 * k + 1)] = k % 2 == 0 ? 1.5f : -1.5f;
    return s;
}

// Silence a third of a 16-bit step above zero, as floats.
Sound nearSilence() {
    return Sound{SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, std::vector<float>(rate, 1.0f / 98304.0f)};
}

// TPDF dither of one step, then rounding to nearest: the output's mean is the
// input's (no offset), its values lie within one step of it and spread over
// them, and the same render gives the same file.
void ditherStatistics(const std::string& dir, const Sound&, const ToolRun&, const std::string& out) {
    const Sound got = readSound(out);
    double sum = 0.0;
    int nonZero = 0;
    for (float y : got.samples) {
        const double steps = static_cast<double>(y) * 32768.0;
        EXPECT_TRUE(steps == -1.0 || steps == 0.0 || steps == 1.0 || steps == 2.0) << steps;
        sum += steps;
        nonZero += steps != 0.0 ? 1 : 0;
    }
    EXPECT_NEAR(sum / static_cast<double>(got.samples.size()), 1.0 / 3.0, 0.02);  // the input, a third of a step
    EXPECT_GT(nonZero, static_cast<int>(got.samples.size()) / 5);
    const ToolRun again = run(render(dir + "/in", dir + "/again.wav", "--cutoff 500 --mix 0 --format wav-16 --dither"));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(sameBits(got, readSound(dir + "/again.wav")));
    // Without --dither every sample rounds to zero.
    ASSERT_EQ(run(render(dir + "/in", dir + "/plain.wav", "--mix 0 --format wav-16")).status, 0);
    for (float y : readSound(dir + "/plain.wav").samples) ASSERT_EQ(y, 0.0f);
}

Check says(const char* message) {
    return [message](const std::string&, const Sound&, const ToolRun& r, const std::string& out) {
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
        if (r.status != 0) {
            EXPECT_FALSE(exists(out));
        }
    };
}

using rendertest::operator<<;
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHabits,
    ::testing::Values(
        HabitCase{"flac_by_name_at_the_inputs_24_bits",
                  [] { return noise(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, rate, 3000); }, "out.flac", "", 0,
                  formatIs(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac-24 from the name's extension")},
        HabitCase{"flac_by_name_from_float_at_24_bits", floatNoise, "out.flac", "", 0,
                  formatIs(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac-24 from the name's extension")},
        HabitCase{"aiff_by_name_from_16_bits", [] { return noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, 3000); },
                  "out.aiff", "", 0, formatIs(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff-16 from the name's extension")},
        HabitCase{"wav_by_name_from_flac", [] { return noise(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, rate, 3000); },
                  "out.wav", "", 0, formatIs(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav-16 from the name's extension")},
        HabitCase{"ogg_by_name", [] { return noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, 3000); }, "out.ogg", "",
                  0, formatIs(SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg from the name's extension")},
        HabitCase{"mp3_by_name", [] { return noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4608); }, "out.mp3",
                  "", 0, formatIs(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3 from the name's extension")},
        HabitCase{"format_overrides_the_name",
                  [] { return noise(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, rate, 3000); }, "out.flac",
                  "--format flac-16", 0,
                  [](const std::string&, const Sound&, const ToolRun& r, const std::string& out) {
                      EXPECT_EQ(readSound(out).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
                      EXPECT_EQ(r.output.find("from the name's extension"), std::string::npos) << r.output;
                  }},
        HabitCase{"extension_of_no_format_refused", floatNoise, "out.caf", "", 1,
                  says("out.caf does not name a wav-float file; give a name that fits it")},
        // 20 log10(0.5): the input halved exactly, before the filter.
        HabitCase{"gain_before_the_filter", floatNoise, "out.wav", "--cutoff 700 --q 3 --gain -6.020599913279624", 0,
                  sameAs("--cutoff 700 --q 3", 0.5f, 1.0f)},
        HabitCase{"clip_count_with_advice", beyondFullScale, "out.wav", "--mix 0 --format wav-16", 0,
                  says("10 samples clipped in the integer output; lower the gain: --gain -3.7 keeps it within "
                       "full scale")},
        HabitCase{"no_clip_count_for_float_output", beyondFullScale, "out.wav", "--mix 0", 0,
                  [](const std::string&, const Sound&, const ToolRun& r, const std::string&) {
                      EXPECT_EQ(r.output.find("clipped"), std::string::npos) << r.output;
                  }},
        // Lossy output holds samples beyond full scale; it is not integer
        // output, so it gets no count, only the remark that a player clips it.
        HabitCase{"lossy_output_beyond_full_scale", beyondFullScale, "out.ogg", "--mix 0", 0,
                  [](const std::string&, const Sound&, const ToolRun& r, const std::string&) {
                      EXPECT_EQ(r.output.find("integer output"), std::string::npos) << r.output;
                      EXPECT_NE(r.output.find("beyond full scale: a player clips it"), std::string::npos) << r.output;
                  }},
        HabitCase{"dither_tpdf_seeded", nearSilence, "out.wav", "--cutoff 500 --mix 0 --format wav-16 --dither", 0,
                  ditherStatistics},
        HabitCase{"dither_refused_for_float_output", floatNoise, "out.wav", "--dither", 1,
                  says("--dither is for integer output (wav-16, flac-24, ...);")},
        HabitCase{"invert_turns_the_polarity", floatNoise, "out.wav", "--cutoff 300 --invert", 0,
                  sameAs("--cutoff 300", 1.0f, -1.0f)},
        HabitCase{"mix_zero_is_the_input", floatNoise, "out.wav", "--cutoff 300 --mix 0", 0,
                  [](const std::string&, const Sound& in, const ToolRun&, const std::string& out) {
                      EXPECT_TRUE(sameBits(in, readSound(out)));
                  }},
        // The plug-in turns the phase by half a turn at 996.78 Hz for a Cutoff
        // of 1000 Hz at 48 kHz (its tangent approximation): half of it and
        // half of the input cancel there.
        HabitCase{"mix_half_notches_the_cutoff", [] { return sineAt(996.78); }, "out.wav", "--cutoff 1000 --mix 0.5",
                  0,
                  [](const std::string&, const Sound& in, const ToolRun&, const std::string& out) {
                      const size_t settled = rate / 2;
                      EXPECT_LT(20.0 * std::log10(rms(readSound(out), settled) / rms(in, settled)), -60.0);
                  }},
        HabitCase{"mix_out_of_range_refused", floatNoise, "out.wav", "--mix 1.5", 2,
                  says("--mix goes from 0 (the input alone) to 1 (the filter alone), not 1.5")}),
    caseName);

}  // namespace
