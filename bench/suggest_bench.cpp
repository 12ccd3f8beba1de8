// phasecurl-host suggest as it runs on a user's file, and judged against the
// dense grid (Cutoff every 1/24 octave from 20 Hz to 20 kHz, Q at 40 values
// from 0.5 to 10: 9600 settings) run through the module.
// BM_SuggestPeak/STAGES/THREADS searches a 3-minute stereo 48 kHz song-like
// file (kick, bass and a buzz of changing pitch) on that many threads;
// its counters give the seconds and the headroom won. BM_SuggestAlign/THREADS
// does the same for align, with IN the song through an allpass, turned over
// and 40 samples late. BM_SuggestQuality/SIGNAL runs the dense grid itself on
// one second of each test signal: short_of_grid_db is how far the one-stage
// answer lies above the grid's best. The targets are printed after the run,
// met or not: on 4 threads 1 stage within 2 s, 4 stages within 10 s, align
// within 2 s; on 1 thread 1 stage within 8 s; 0.05 dB of the grid or better.
// Pin the run to 4 cores (taskset) so that the thread counts mean cores.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "vst3host/module.h"
#include "ratios.h"
#include "shared/worker_pool.h"
#include "suggest/suggest_align.h"
#include "suggest/suggest_input.h"
#include "suggest/suggest_measure.h"
#include "suggest/suggest_peak.h"
#include "tools/phasecurl-host/suggest/suggest_signals.h"

namespace {

constexpr int rate = 48000;
constexpr int songSeconds = 180;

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
std::vector<std::vector<float>> song(int seconds) {
    const int64_t frames = static_cast<int64_t>(seconds) * rate;
    const std::vector<float> kick = suggestsignals::kick(rate);
    const std::vector<float> bass = suggestsignals::bass(rate);
    std::vector<std::vector<float>> channels;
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
        channels.push_back(std::move(x));
    }
    return channels;
}

const std::vector<std::vector<float>>& theSong() {
    static const std::vector<std::vector<float>> s = song(songSeconds);
    return s;
}

suggest::Input inputOf(suggest::Samples& samples) {
    suggest::Input in;
    in.samples = &samples;
    in.rate = rate;
    in.end = samples.frames();
    return in;
}

void BM_SuggestPeak(benchmark::State& state) {
    suggest::MemorySamples samples(theSong());
    const suggest::Input in = inputOf(samples);
    WorkerPool pool(static_cast<int>(state.range(1)));
    suggest::SearchContext context;
    context.factory = factory();
    context.pool = &pool;
    suggest::PeakReport report;
    std::string error;
    double seconds = 0.0;
    for (auto _ : state) {
        report = suggest::PeakReport{};
        const auto start = std::chrono::steady_clock::now();
        if (!suggest::findPeakSettings(in, context, static_cast<int>(state.range(0)), suggest::PeakTarget::SamplePeak,
                                       &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(report.ranked[0].peak);
    // The headroom won with at most 1, 2, ... stages: never falling.
    for (size_t n = 0; n < report.peakByStages.size(); ++n) {
        state.counters["won_db_" + std::to_string(n + 1)] =
            suggest::decibels(report.peakBefore) - suggest::decibels(report.peakByStages[n]);
    }
    state.counters["rounds"] = report.rounds;
    state.counters["seconds"] = seconds;
}

void BM_SuggestAlign(benchmark::State& state) {
    std::vector<std::vector<float>> refChannels = theSong();
    std::vector<std::vector<float>> inChannels = refChannels;
    std::string error;
    // IN: REF through 250 Hz at Q 0.8, turned over and 40 samples late.
    {
        suggest::ChainRunner runner;
        runner.open(factory(), 1, rate, &error);
        for (std::vector<float>& c : inChannels) {
            std::vector<float> y(c.size());
            runner.run({{250.0f, 0.8f}}, c.data(), y.data(), static_cast<int64_t>(c.size()), &error);
            for (size_t n = 0; n < c.size(); ++n) c[n] = n < 40 ? 0.0f : -y[n - 40];
        }
    }
    suggest::MemorySamples refSamples(std::move(refChannels)), inSamples(std::move(inChannels));
    const suggest::Input ref = inputOf(refSamples), in = inputOf(inSamples);
    WorkerPool pool(static_cast<int>(state.range(0)));
    suggest::SearchContext context;
    context.factory = factory();
    context.pool = &pool;
    suggest::AlignReport report;
    double seconds = 0.0;
    for (auto _ : state) {
        report = suggest::AlignReport{};
        const auto start = std::chrono::steady_clock::now();
        if (!suggest::findAlignSettings(ref, in, context, 1, &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lag"] = static_cast<double>(report.lag);
    state.counters["fuller_db"] = report.ranked[0].sumDb - report.beforeDb;
    state.counters["seconds"] = seconds;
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
    suggest::MemorySamples samples({s.make(rate)});
    const suggest::Input in = inputOf(samples);
    WorkerPool pool(1);
    suggest::SearchContext context;
    context.factory = factory();
    context.pool = &pool;
    suggest::PeakReport report;
    std::string error;
    for (auto _ : state) {
        report = suggest::PeakReport{};
        if (!suggest::findPeakSettings(in, context, 1, suggest::PeakTarget::SamplePeak, &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const float grid = suggestsignals::denseGridBest(factory(), samples.held()[0], &error).peak;
    state.SetLabel(s.name);
    state.counters["won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(report.ranked[0].peak);
    state.counters["grid_won_db"] = suggest::decibels(report.peakBefore) - suggest::decibels(grid);
    state.counters["short_of_grid_db"] = suggest::decibels(report.ranked[0].peak) - suggest::decibels(grid);
}

}  // namespace

BENCHMARK(BM_SuggestPeak)
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({4, 4})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SuggestAlign)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SuggestQuality)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

namespace {
const bool registered =
    registerBenchRatio({"BM_SuggestPeak/1/1/iterations:1/real_time", "seconds, 1 stage, 1 thread", 8.0, "seconds"}) &&
    registerBenchRatio({"BM_SuggestPeak/1/4/iterations:1/real_time", "seconds, 1 stage, 4 threads", 2.0, "seconds"}) &&
    registerBenchRatio({"BM_SuggestPeak/4/4/iterations:1/real_time", "seconds, 4 stages, 4 threads", 10.0, "seconds"}) &&
    registerBenchRatio({"BM_SuggestAlign/4/iterations:1/real_time", "seconds, align, 4 threads", 2.0, "seconds"}) &&
    registerBenchRatio({"BM_SuggestQuality/0/iterations:1/real_time", "dB above the grid, buzz", 0.05,
                        "short_of_grid_db"}) &&
    registerBenchRatio({"BM_SuggestQuality/1/iterations:1/real_time", "dB above the grid, kick", 0.05,
                        "short_of_grid_db"}) &&
    registerBenchRatio({"BM_SuggestQuality/2/iterations:1/real_time", "dB above the grid, bass", 0.05,
                        "short_of_grid_db"}) &&
    registerBenchRatio({"BM_SuggestQuality/3/iterations:1/real_time", "dB above the grid, noise", 0.05,
                        "short_of_grid_db"});
}  // namespace
