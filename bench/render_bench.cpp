// phasecurl-host render as a batch runs it: a float WAV file read, run
// through the bundle (one instance per channel) and written, in-process.
// items_per_second counts samples (frames x channels); with -j 1 that is
// the speed of one core, which should stay above 20 million per second so
// that rendering is never what a batch waits for.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "sound_file.h"
#include "reproducible/noise.h"

namespace {

constexpr int rate = 48000;
constexpr int seconds = 10;

char madeDir[] = "/tmp/phasecurl-render-bench-XXXXXX";

void removeMadeDir() {
    std::system((std::string("rm -rf '") + madeDir + "'").c_str());
}

// A folder in /tmp with four stereo float WAV files of noise, made once and
// removed at exit.
const std::string& workDir() {
    static const std::string dir = [] {
        if (mkdtemp(madeDir) == nullptr) return std::string("/tmp");
        const std::string d = madeDir;
        std::atexit(removeMadeDir);
        Sound noise;
        noise.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        noise.rate = rate;
        noise.channels = 2;
        noise.samples.resize(static_cast<size_t>(rate) * seconds * 2);
        reproducible::fillNoise(noise.samples, 1);
        std::string error;
        for (int i = 0; i < 4; ++i) writeSound(d + "/in" + std::to_string(i) + ".wav", noise, &error);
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
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--cutoff", "500", "--q", "2", "-j", "1"}, 1);
}

void BM_RenderFloatWavRamp(benchmark::State& state) {
    const std::string& d = workDir();
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--ramp", "cutoff=100:10000", "-j", "1"}, 1);
}

void BM_RenderFloatWavBothChannelsAtOnce(benchmark::State& state) {
    const std::string& d = workDir();
    renderWith(state, {d + "/in0.wav", d + "/out.wav", "--cutoff", "500", "-j", "2"}, 1);
}

void BM_RenderFourFilesAtOnce(benchmark::State& state) {
    const std::string& d = workDir();
    mkdir((d + "/out").c_str(), 0755);
    renderWith(state,
               {"--out-dir", d + "/out", d + "/in0.wav", d + "/in1.wav", d + "/in2.wav", d + "/in3.wav", "--cutoff",
                "500", "-j", "4"},
               4);
}

BENCHMARK(BM_RenderFloatWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFloatWavRamp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFloatWavBothChannelsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFourFilesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
