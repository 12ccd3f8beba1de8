// render's true peak (dBTP) and loudness (LUFS, LU) of input and output,
// against libebur128 called directly on the same files, on signals whose
// answers are known: a 997 Hz sine, a 6 kHz sine whose peaks fall between
// the samples, and stereo pink noise.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reproducible/noise.h"
#include "tools/phasecurl-host/render/render_files.h"

namespace {

using rendertest::quoted;
using rendertest::run;

constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;

struct Figures {
    double truePeakDb;
    double lufs;
    double rangeLu;  // NaN when not given
};

// libebur128 itself on a whole file.
Figures direct(const Sound& s) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(s.channels), static_cast<unsigned long>(s.rate),
                                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(st, nullptr);
    EXPECT_EQ(ebur128_add_frames_float(st, s.samples.data(), static_cast<size_t>(s.frames())), EBUR128_SUCCESS);
    double peak = 0.0, lufs = 0.0, range = 0.0;
    for (int c = 0; c < s.channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(st, static_cast<unsigned>(c), &p);
        peak = std::fmax(peak, p);
    }
    ebur128_loudness_global(st, &lufs);
    ebur128_loudness_range(st, &range);
    ebur128_destroy(&st);
    return {20.0 * std::log10(peak), lufs, range};
}

Sound sine(int channels, double hz, double amplitude, double phase, double seconds) {
    Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, channels, {}};
    const int64_t n = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * static_cast<double>(i) / rate + phase));
        for (int c = 0; c < channels; ++c) s.samples.push_back(v);
    }
    return s;
}

// White noise through Paul Kellet's three-pole pink filter, each channel its own.
Sound pinkNoise(double seconds) {
    const size_t n = static_cast<size_t>(seconds * rate);
    Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, std::vector<float>(2 * n)};
    for (int c = 0; c < 2; ++c) {
        std::vector<float> w(n);
        reproducible::fillNoise(w, 7 + static_cast<uint64_t>(c));
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        for (size_t i = 0; i < n; ++i) {
            b0 = 0.99765 * b0 + w[i] * 0.0990460;
            b1 = 0.96300 * b1 + w[i] * 0.2965164;
            b2 = 0.57000 * b2 + w[i] * 1.0526913;
            s.samples[2 * i + static_cast<size_t>(c)] = static_cast<float>(0.25 * (b0 + b1 + b2 + w[i] * 0.1848));
        }
    }
    return s;
}

// The figures of render's report line: "peak in X dBFS, ... true peak in
// X dBTP, out X dBTP; loudness in X LUFS[, range X LU], out X LUFS[, range
// X LU]".
struct Reported {
    double samplePeakIn = NAN, truePeakIn = NAN, truePeakOut = NAN, lufsIn = NAN, lufsOut = NAN;
    double rangeIn = NAN, rangeOut = NAN;
};

// The number right after `key`, found from *at on; *at moves past it.
bool numberAfter(const std::string& text, const std::string& key, size_t* at, double* out) {
    const size_t found = text.find(key, *at);
    if (found == std::string::npos) return false;
    const char* begin = text.c_str() + found + key.size();
    char* end = nullptr;
    *out = std::strtod(begin, &end);
    if (end == begin) return false;
    *at = static_cast<size_t>(end - text.c_str());
    return true;
}

// A loudness range right at *at (", range X LU"), if there is one.
void rangeAt(const std::string& text, size_t* at, double* out) {
    const std::string key = " LUFS, range ";
    if (text.compare(*at, key.size(), key) == 0) numberAfter(text, key, at, out);
}

bool parseReport(const std::string& text, Reported* r) {
    size_t at = 0;
    if (!numberAfter(text, "peak in ", &at, &r->samplePeakIn) ||
        !numberAfter(text, "true peak in ", &at, &r->truePeakIn) ||
        !numberAfter(text, " dBTP, out ", &at, &r->truePeakOut) ||
        !numberAfter(text, "; loudness in ", &at, &r->lufsIn)) {
        return false;
    }
    rangeAt(text, &at, &r->rangeIn);
    if (!numberAfter(text, ", out ", &at, &r->lufsOut)) return false;
    rangeAt(text, &at, &r->rangeOut);
    return true;
}

struct LoudnessCase {
    const char* name;
    Sound (*make)();
    double truePeakDb;  // the known answers of the input; NaN where there is none
    double lufs;
    double tolerance;
    double samplePeakDb;  // the input's sample peak, where it shows the true peak is not it
};

class RenderLoudness : public ::testing::TestWithParam<LoudnessCase> {};

TEST_P(RenderLoudness, InputAndOutputAsLibebur128MeasuresThem) {
    const LoudnessCase& c = GetParam();
    const std::string dir = rendertest::scratchDir();
    const Sound in = c.make();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", in));
    const rendertest::ToolRun r = run(std::string(PHASECURL_HOST_TOOL) + " render " + quoted(PHASECURL_BUNDLE_DIR) +
                                      " " + quoted(dir + "/in.wav") + " " + quoted(dir + "/out.wav") +
                                      " --cutoff 3000 --q 2");
    ASSERT_EQ(r.status, 0) << r.output;
    Reported got;
    ASSERT_TRUE(parseReport(r.output, &got)) << r.output;
    const Figures wantIn = direct(in), wantOut = direct(rendertest::readSound(dir + "/out.wav"));
    EXPECT_NEAR(got.truePeakIn, wantIn.truePeakDb, 0.02) << r.output;
    EXPECT_NEAR(got.truePeakOut, wantOut.truePeakDb, 0.02) << r.output;
    EXPECT_NEAR(got.lufsIn, wantIn.lufs, 0.02) << r.output;
    EXPECT_NEAR(got.lufsOut, wantOut.lufs, 0.02) << r.output;
    const bool longEnough = in.frames() >= 3 * rate;
    ASSERT_EQ(!std::isnan(got.rangeIn), longEnough) << r.output;
    if (longEnough) {
        EXPECT_NEAR(got.rangeIn, wantIn.rangeLu, 0.05) << r.output;
        EXPECT_NEAR(got.rangeOut, wantOut.rangeLu, 0.05) << r.output;
    }
    if (!std::isnan(c.samplePeakDb)) {
        EXPECT_NEAR(got.samplePeakIn, c.samplePeakDb, 0.01) << r.output;
    }
    // The known answers (where there are), which show the meter is the standard's.
    if (!std::isnan(c.truePeakDb)) {
        EXPECT_NEAR(wantIn.truePeakDb, c.truePeakDb, c.tolerance);
    }
    if (!std::isnan(c.lufs)) {
        EXPECT_NEAR(wantIn.lufs, c.lufs, c.tolerance);
    }
}

using rendertest::operator<<;
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderLoudness,
    ::testing::Values(
        // Stereo at -20 dBFS: -20 LUFS, as BS.1770 calibrates it (-3.01 for one channel at 0 dBFS).
        LoudnessCase{"Sine997", [] { return sine(2, 997.0, 0.1, 0.0, 5.0); }, -20.0, -20.0, 0.05, NAN},
        // Eight samples a cycle, the crests halfway between two: the samples
        // reach 0.69 dB below the amplitude (-6.71 dBFS), the true peak the
        // amplitude (-6.02 dBTP; libebur128's interpolator reads 0.08 dB
        // over it); 2 s, too short for a loudness range.
        LoudnessCase{"Sine6kBetweenSamples", [] { return sine(1, 6000.0, 0.5, pi / 8.0, 2.0); }, -6.02, NAN, 0.1,
                     -6.71},
        LoudnessCase{"StereoPinkNoise", [] { return pinkNoise(10.0); }, NAN, NAN, 0.0, NAN}),
    rendertest::caseName);

}  // namespace
