// suggest peak's true peak and loudness figures against libebur128 called
// directly, and --target true-peak: the settings it finds lower the true
// peak of the render they print at least as far as those for the sample peak.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "tools/phasecurl-host/render/render_files.h"

namespace {

using rendertest::quoted;
using rendertest::run;

constexpr int rate = 48000;

struct Figures {
    double truePeakDb;
    double lufs;
};

Figures direct(const Sound& s) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(s.channels), static_cast<unsigned long>(s.rate),
                                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(st, nullptr);
    ebur128_add_frames_float(st, s.samples.data(), static_cast<size_t>(s.frames()));
    double peak = 0.0, lufs = 0.0;
    for (int c = 0; c < s.channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(st, static_cast<unsigned>(c), &p);
        peak = std::fmax(peak, p);
    }
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return {20.0 * std::log10(peak), lufs};
}

// A sawtooth of 220 Hz, not band-limited: at each fall the signal between
// the samples overshoots them, so the true peak lies above the sample peak.
Sound sawtooth() {
    Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, {}};
    for (int i = 0; i < rate; ++i) {
        const double phase = std::fmod(220.0 * i / rate, 1.0);
        s.samples.push_back(static_cast<float>(0.5 * (2.0 * phase - 1.0)));
    }
    return s;
}

TEST(SuggestLoudness, FiguresAsLibebur128AndTheTruePeakTarget) {
    const std::string dir = rendertest::scratchDir();
    const Sound in = sawtooth();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", in));
    const Figures before = direct(in);
    double truePeakOf[2] = {0.0, 0.0};
    const char* targets[2] = {"sample-peak", "true-peak"};
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(targets[t]);
        const std::string out = dir + "/out-" + targets[t] + ".wav";
        const rendertest::ToolRun r =
            run(std::string(PHASECURL_HOST_TOOL) + " suggest " + quoted(PHASECURL_BUNDLE_DIR) + " peak " +
                quoted(dir + "/in.wav") + " --json --target " + targets[t] + " --render " + quoted(out));
        ASSERT_EQ(r.status, 0) << r.output;
        const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.output;
        EXPECT_EQ(j["target"], targets[t]);
        EXPECT_NEAR(j["before"]["true_peak_dbtp"].get<double>(), before.truePeakDb, 0.02);
        EXPECT_NEAR(j["before"]["loudness_lufs"].get<double>(), before.lufs, 0.02);
        EXPECT_TRUE(j["before"]["loudness_range_lu"].is_null());  // 1 s: too short for a range
        const Figures after = direct(rendertest::readSound(out));
        EXPECT_NEAR(j["best"]["true_peak_dbtp"].get<double>(), after.truePeakDb, 0.02);
        EXPECT_NEAR(j["best"]["loudness_lufs"].get<double>(), after.lufs, 0.02);
        truePeakOf[t] = after.truePeakDb;
    }
    EXPECT_LT(truePeakOf[1], before.truePeakDb - 0.5);
    EXPECT_LE(truePeakOf[1], truePeakOf[0] + 0.01);
}

}  // namespace
