// phasecurl-host suggest, timed on one core as it runs on a user's file, and
// judged against the dense grid (Cutoff every 1/24 octave from 20 Hz to
// 20 kHz, Q at 40 values from 0.5 to 10: 9600 settings) run through the
// module. BM_SuggestPeak/STAGES/SECONDS searches a stereo 48 kHz song-like
// file (kick, bass and a buzz of changing pitch); its counters give the
// headroom won, the time a dense grid would take on the same file (9600 runs
// of it through the module, from one timed run) and the ratio of the two.
// BM_SuggestAlign does the same for align with IN a filtered, flipped and
// late copy of REF. BM_SuggestQuality/SIGNAL runs the dense grid itself on
// one second of each test signal: short_of_grid_db is how far the answer
// lies above the grid's best (the target is 0.1 dB or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "vst3host/module.h"
#include "ratios.h"
#include "suggest/suggest_align.h"
#include "suggest/suggest_measure.h"
#include "suggest/suggest_peak.h"
#include "tools/phasecurl-host/suggest/suggest_signals.h"

namespace {

constexpr int rate = 48000;
constexpr int gridSettings = 240 * 40;

IPluginFactory3* factory() {
    static host::Module module;
    static IPluginFactory3* f = [] {
        std::string error;
        return module.openBundle(PHASECURL_BUNDLE_DIR, &error) ? module.factory() : nullptr;
    }();
    return f;
}

// A song-like stereo file: a kick every half second, a bass note under it
// and a voice-like buzz whose pitch changes every second, the two sides
// mixed a little differently.
suggest::Input song(int seconds) {
    const int64_t frames = static_cast<int64_t>(seconds) * rate;
    suggest::Input in;
    in.rate = rate;
    in.begin = 0;
    in.end = frames;
    const std::vector<float> kick = suggestsignals::kick(rate);
    const std::vector<float> bass = suggestsignals::bass(rate);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> x(static_cast<size_t>(frames));
        for (int64_t n = 0; n < frames; ++n) {
            const int64_t second = n / rate, within = n % rate;
            const double f0 = 120.0 + 20.0 * static_cast<double>((second * 7) % 6);
            const double t = static_cast<double>(n) / rate;
            double buzz = 0.0;
            for (int k = 1; k <= 12; ++k) buzz += std::cos(2.0 * suggestsignals::pi * k * f0 * t) / k;
            x[static_cast<size_t>(n)] = static_cast<float>(0.5 * kick[static_cast<size_t>(within)] +
                                                            (0.4 + 0.1 * c) * bass[static_cast<size_t>(within)] +
                                                            (0.05 - 0.01 * c) * buzz);
        }
        in.channels.push_back(std::move(x));
    }
    return in;
}

// Seconds of one run of the whole file through one instance, per channel.
double oneRunSeconds(const suggest::Input& in) {
    suggest::ChainRunner runner;
    std::string error;
    runner.open(factory(), 1, in.rate, &error);
    std::vector<std::vector<float>> y;
    const auto start = std::chrono::steady_clock::now();
    suggest::renderChannels(runner, {{1000.0f, 0.5f}}, in, in.end, &y, &error);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void gridCounters(benchmark::State& state, const suggest::Input& in, double seconds) {
    const double grid = gridSettings * oneRunSeconds(in);
    state.counters["seconds"] = seconds;
    state.counters["dense_grid_s"] = grid;
    state.counters["grid_over_suggest"] = grid / seconds;
}

void BM_SuggestPeak(benchmark::State& state) {
    const suggest::Input in = song(static_cast<int>(state.range(1)));
    suggest::PeakReport report;
    std::string error;
    double seconds = 0.0;
    for (auto _ : state) {
        report = suggest::PeakReport{};
        const auto start = std::chrono::steady_clock::now();
        if (!suggest::findPeakSettings(in, factory(), static_cast<int>(state.range(0)), suggest::PeakTarget::SamplePeak,
                                       &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(report.ranked[0].peak);
    state.counters["rounds"] = report.rounds;
    gridCounters(state, in, seconds);
}

void BM_SuggestAlign(benchmark::State& state) {
    const suggest::Input ref = song(static_cast<int>(state.range(0)));
    // IN: REF through 250 Hz at Q 0.8, turned over and 40 samples late.
    suggest::Input in = ref;
    std::string error;
    {
        suggest::ChainRunner runner;
        runner.open(factory(), 1, rate, &error);
        std::vector<std::vector<float>> y;
        suggest::renderChannels(runner, {{250.0f, 0.8f}}, ref, ref.end, &y, &error);
        for (size_t c = 0; c < y.size(); ++c) {
            for (int64_t n = 0; n < ref.end; ++n) {
                in.channels[c][static_cast<size_t>(n)] = n < 40 ? 0.0f : -y[c][static_cast<size_t>(n - 40)];
            }
        }
    }
    suggest::AlignReport report;
    double seconds = 0.0;
    for (auto _ : state) {
        report = suggest::AlignReport{};
        const auto start = std::chrono::steady_clock::now();
        if (!suggest::findAlignSettings(ref, in, factory(), 1, &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["offset"] = static_cast<double>(report.offset);
    state.counters["fuller_db"] = report.ranked[0].sumDb - report.beforeDb;
    gridCounters(state, in, seconds);
}

struct Signal {
    const char* name;
    std::vector<float> (*make)(int);
};
const Signal signals[] = {{"buzz", suggestsignals::buzz},
                          {"kick", suggestsignals::kick},
                          {"bass", suggestsignals::bass},
                          {"noise", suggestsignals::noise}};

void BM_SuggestQuality(benchmark::State& state) {
    const Signal& s = signals[state.range(0)];
    suggest::Input in;
    in.rate = rate;
    in.channels = {s.make(rate)};
    in.end = rate;
    suggest::PeakReport report;
    std::string error;
    for (auto _ : state) {
        report = suggest::PeakReport{};
        if (!suggest::findPeakSettings(in, factory(), 1, suggest::PeakTarget::SamplePeak, &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const float grid = suggestsignals::denseGridBest(factory(), in.channels[0], &error).peak;
    state.SetLabel(s.name);
    state.counters["won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(report.ranked[0].peak);
    state.counters["grid_won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(grid);
    state.counters["short_of_grid_db"] = suggest::decibels(report.ranked[0].peak) - suggest::decibels(grid);
}

}  // namespace

BENCHMARK(BM_SuggestPeak)
    ->ArgsProduct({{1}, {30, 60, 120, 180}})
    ->Args({2, 180})
    ->Args({3, 180})
    ->Args({4, 180})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SuggestAlign)->Arg(180)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SuggestQuality)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

namespace {
const bool registered = registerBenchRatio({"BM_SuggestPeak/1/180/iterations:1/real_time", "seconds, one stage", 10.0,
                                            "seconds"}) &&
                        registerBenchRatio({"BM_SuggestQuality/0/iterations:1/real_time", "dB above the grid, buzz",
                                            0.1, "short_of_grid_db"}) &&
                        registerBenchRatio({"BM_SuggestQuality/1/iterations:1/real_time", "dB above the grid, kick",
                                            0.1, "short_of_grid_db"}) &&
                        registerBenchRatio({"BM_SuggestQuality/2/iterations:1/real_time", "dB above the grid, bass",
                                            0.1, "short_of_grid_db"}) &&
                        registerBenchRatio({"BM_SuggestQuality/3/iterations:1/real_time", "dB above the grid, noise",
                                            0.1, "short_of_grid_db"});
}  // namespace
