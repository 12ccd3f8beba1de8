// phasecurl-host render as a batch runs it: a float WAV file read, run
// through the bundle (one instance per channel) and written, in-process.
// items_per_second counts samples (frames x channels); with -j 1 that is
// the speed of one core, which should stay above 20 million per second so
// that rendering is never what a batch waits for. BM_RenderMonoOneCore
// also gives the share of its time that the module's process takes.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "vst3host/module.h"
#include "shared/plugin_instance.h"
#include "soundfile/sound_file.h"
#include "reproducible/noise.h"

namespace {

constexpr int rate = 48000;
constexpr int seconds = 10;
constexpr int monoSeconds = 60;

char madeDir[] = "/tmp/phasecurl-render-bench-XXXXXX";

void removeMadeDir() {
    std::system((std::string("rm -rf '") + madeDir + "'").c_str());
}

// A folder in /tmp with four stereo float WAV files of noise and a longer
// mono one, made once and removed at exit; "" (with the reason on stderr)
// when they cannot be made, and the cases are then skipped.
const std::string& workDir() {
    static const std::string dir = [] {
        if (mkdtemp(madeDir) == nullptr) {
            std::fprintf(stderr, "render bench: cannot make a folder in /tmp; the cases are skipped\n");
            return std::string();
        }
        const std::string d = madeDir;
        std::atexit(removeMadeDir);
        Sound noise;
        noise.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        noise.rate = rate;
        noise.channels = 2;
        noise.samples.resize(static_cast<size_t>(rate) * seconds * 2);
        reproducible::fillNoise(noise.samples, 1);
        std::string error;
        bool written = true;
        for (int i = 0; i < 4 && written; ++i) {
            written = writeSound(d + "/in" + std::to_string(i) + ".wav", noise, &error);
        }
        noise.channels = 1;
        noise.samples.resize(static_cast<size_t>(rate) * monoSeconds);
        if (written) written = writeSound(d + "/mono.wav", noise, &error);
        if (!written) {
            std::fprintf(stderr, "render bench: %s; the cases are skipped\n", error.c_str());
            return std::string();
        }
        return d;
    }();
    return dir;
}

void renderWith(benchmark::State& state, std::vector<std::string> words, int files) {
    words.insert(words.begin(), PHASECURL_BUNDLE_DIR);
    words.push_back("--quiet");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    for (auto _ : state) {
        if (renderCommand(static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError("render failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{rate} * seconds * 2 * files);
}

void BM_RenderFloatWav(benchmark::State& state) {
    const std::string& d = workDir();
    if (d.empty()) {
        state.SkipWithError("no input files");
        return;
    }
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--cutoff", "500", "--q", "2", "-j", "1"}, 1);
}

void BM_RenderFloatWavRamp(benchmark::State& state) {
    const std::string& d = workDir();
    if (d.empty()) {
        state.SkipWithError("no input files");
        return;
    }
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--ramp", "cutoff=100:10000", "-j", "1"}, 1);
}

void BM_RenderFloatWavBothChannelsAtOnce(benchmark::State& state) {
    const std::string& d = workDir();
    if (d.empty()) {
        state.SkipWithError("no input files");
        return;
    }
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--cutoff", "500", "-j", "2"}, 1);
}

void BM_RenderFourFilesAtOnce(benchmark::State& state) {
    const std::string& d = workDir();
    if (d.empty()) {
        state.SkipWithError("no input files");
        return;
    }
    mkdir((d + "/out").c_str(), 0755);
    renderWith(state,
               {"--out-dir", d + "/out", d + "/in0.wav", d + "/in1.wav", d + "/in2.wav", d + "/in3.wav", "--cutoff",
                "500", "-j", "4"},
               4);
}

// One core (the first this process may use, for the render's threads as
// well) rendering a minute of mono float WAV with -j 1. Each iteration also
// runs the same samples through one instance of the plug-in alone, in the
// render's 512-sample blocks; process_share is that time over the
// render's: what the module's process takes of the whole.
void BM_RenderMonoOneCore(benchmark::State& state) {
    const std::string& d = workDir();
    if (d.empty()) {
        state.SkipWithError("no input files");
        return;
    }
    cpu_set_t was, one;
    CPU_ZERO(&was);
    CPU_ZERO(&one);
    sched_getaffinity(0, sizeof was, &was);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &was)) {
            CPU_SET(c, &one);
            break;
        }
    }
    sched_setaffinity(0, sizeof one, &one);
    std::string error;
    host::Module loaded;
    PluginInstance alone;
    Sound mono;
    host::ParamChanges noChanges;
    if (!loaded.openBundle(PHASECURL_BUNDLE_DIR, &error) || !alone.create(loaded.factory()) ||
        !alone.startWith(500.0, 2.0) || !alone.activate(rate, 512) || !readSound(d + "/mono.wav", &mono, &error)) {
        state.SkipWithError(error.empty() ? alone.error().c_str() : error.c_str());
        sched_setaffinity(0, sizeof was, &was);
        return;
    }
    std::vector<std::string> words = {PHASECURL_BUNDLE_DIR, d + "/mono.wav", d + "/mono-out.wav", "--cutoff",
                                      "500", "--q", "2", "-j", "1", "--quiet"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    std::vector<float> samples(mono.samples.size());
    using clock = std::chrono::steady_clock;
    clock::duration rendering{}, processing{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (renderCommand(static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError("render failed");
            break;
        }
        const auto t1 = clock::now();
        samples = mono.samples;
        const auto t2 = clock::now();
        for (size_t at = 0; at < samples.size(); at += 512) {
            const size_t n = samples.size() - at < 512 ? samples.size() - at : 512;
            alone.process(samples.data() + at, static_cast<int32_t>(n), noChanges);
        }
        const auto t3 = clock::now();
        benchmark::DoNotOptimize(samples.data());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rendering += t1 - t0;
        processing += t3 - t2;
    }
    alone.finish();
    sched_setaffinity(0, sizeof was, &was);
    state.SetItemsProcessed(state.iterations() * int64_t{rate} * monoSeconds);
    state.counters["process_share"] =
        std::chrono::duration<double>(processing).count() / std::chrono::duration<double>(rendering).count();
}

BENCHMARK(BM_RenderFloatWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMonoOneCore)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);
BENCHMARK(BM_RenderFloatWavRamp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFloatWavBothChannelsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFourFilesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
