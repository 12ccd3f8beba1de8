// phasecurl-host render against the tools a user would pick instead: sox's
// and ffmpeg's allpass at the same setting (Cutoff 500 Hz, Q 2), each run
// as a program on the same ten minutes of stereo 48 kHz noise, as float WAV
// and as 24-bit WAV, written to a RAM disk (/dev/shm) so that the disk does
// not decide. Each case is timed from start to exit of the program.
//
// all_cores: the render with its default -j, the peers as they run by
// default, on every core the benchmark may use; one_core: each pinned to
// the first of them, the render with -j 1. A peer that is not installed is
// left out with a message; with neither, the case gives the render's time
// alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ratios.h"
#include "reproducible/noise.h"
#include "soundfile/sound_file.h"

namespace {

constexpr int rate = 48000;
constexpr int minutes = 10;

char madeDir[] = "/dev/shm/phasecurl-render-peers-XXXXXX";

void removeMadeDir() {
    std::system((std::string("rm -rf '") + madeDir + "'").c_str());
}

struct Input {
    const char* name;  // as in the case names
    int format;
    const char* ffmpegCodec;
};
const Input inputs[] = {
    {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "pcm_f32le"},
    {"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "pcm_s24le"},
};

// The folder on the RAM disk with both inputs, made once and removed at
// exit; "" when it cannot be made.
const std::string& ramDir() {
    static const std::string dir = [] {
        if (mkdtemp(madeDir) == nullptr) {
            std::fprintf(stderr, "render peers: cannot make a folder in /dev/shm; the cases are skipped\n");
            return std::string();
        }
        std::atexit(removeMadeDir);
        Sound noise;
        noise.rate = rate;
        noise.channels = 2;
        noise.samples.resize(static_cast<size_t>(rate) * 60 * minutes * 2);
        reproducible::fillNoise(noise.samples, 3);
        std::string error;
        for (const Input& in : inputs) {
            noise.format = in.format;
            if (!writeSound(std::string(madeDir) + "/" + in.name + ".wav", noise, &error)) {
                std::fprintf(stderr, "render peers: %s\n", error.c_str());
                return std::string();
            }
        }
        return std::string(madeDir);
    }();
    return dir;
}

// The first core this process may run on.
int firstCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) return c;
    }
    return 0;
}

// Runs the program (looked up in PATH) with its output thrown away, pinned
// to one core when asked; its wall time in seconds, or -1 when it failed.
double timedRun(const std::vector<std::string>& words, bool oneCore) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const int core = firstCore();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return -1.0;
    if (child == 0) {
        if (oneCore) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1.0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

bool installed(const char* program) {
    return timedRun({program, program[0] == 's' ? "--version" : "-version"}, false) >= 0.0;
}

// Each iteration runs the render, sox and ffmpeg in turn on the same file,
// so that load from elsewhere on the machine falls on all three alike. The
// iteration time is the render's; the counters are each program's best
// time, and to_faster_peer is the render's best over the faster peer's.
void besidePeers(benchmark::State& state, const Input& in, bool oneCore) {
    static const bool haveSox = installed("sox");
    static const bool haveFfmpeg = installed("ffmpeg");
    static const bool told = [] {
        if (!haveSox) std::fprintf(stderr, "render peers: sox is not installed; it is left out\n");
        if (!haveFfmpeg) std::fprintf(stderr, "render peers: ffmpeg is not installed; it is left out\n");
        return true;
    }();
    (void)told;
    const std::string& dir = ramDir();
    if (dir.empty()) {
        state.SkipWithError("no input files on the RAM disk");
        return;
    }
    const std::string input = dir + "/" + in.name + ".wav";
    std::vector<std::string> render = {PHASECURL_HOST_TOOL, "render", PHASECURL_BUNDLE_DIR, input,
                                       dir + "/out-render.wav", "--cutoff", "500", "--q", "2", "--quiet"};
    if (oneCore) render.insert(render.end(), {"-j", "1"});
    // sox keeps the input's format; -D: no dither, as the render adds none.
    const std::vector<std::string> sox = {"sox", "-D", input, dir + "/out-sox.wav", "allpass", "500", "2q"};
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", input, "-af",
                                             "allpass=f=500:width_type=q:width=2", "-c:a", in.ffmpegCodec,
                                             dir + "/out-ffmpeg.wav"};
    constexpr double none = 1e30;
    double renderBest = none, soxBest = none, ffmpegBest = none;
    for (auto _ : state) {
        const double r = timedRun(render, oneCore);
        const double s = haveSox ? timedRun(sox, oneCore) : none;
        const double f = haveFfmpeg ? timedRun(ffmpeg, oneCore) : none;
        if (r < 0.0 || s < 0.0 || f < 0.0) {
            state.SkipWithError(r < 0.0 ? "phasecurl-host render failed" : s < 0.0 ? "sox failed" : "ffmpeg failed");
            return;
        }
        renderBest = std::min(renderBest, r);
        soxBest = std::min(soxBest, s);
        ffmpegBest = std::min(ffmpegBest, f);
        state.SetIterationTime(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{rate} * 60 * minutes * 2);
    state.counters["render_s"] = renderBest;
    if (haveSox) state.counters["sox_s"] = soxBest;
    if (haveFfmpeg) state.counters["ffmpeg_s"] = ffmpegBest;
    if (haveSox || haveFfmpeg) state.counters["to_faster_peer"] = renderBest / std::min(soxBest, ffmpegBest);
}

bool registerPeerCases() {
    for (const Input& in : inputs) {
        for (const bool oneCore : {false, true}) {
            const std::string name =
                std::string("BM_RenderBesidePeers/") + in.name + (oneCore ? "/one_core" : "/all_cores");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&in, oneCore](benchmark::State& s) { besidePeers(s, in, oneCore); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return true;
}

[[maybe_unused]] const bool casesRegistered = registerPeerCases();

// With the cores to spread over, the render must take at most 0.6 of the
// faster peer's time; on one core, where the filter's recurrence costs
// about twice their biquad, at most as long.
[[maybe_unused]] const bool ratiosRegistered =
    registerBenchRatio({"BM_RenderBesidePeers/float/all_cores/iterations:3/manual_time", "the faster peer", 0.6,
                        "to_faster_peer"}) &&
    registerBenchRatio({"BM_RenderBesidePeers/pcm24/all_cores/iterations:3/manual_time", "the faster peer", 0.6,
                        "to_faster_peer"}) &&
    registerBenchRatio({"BM_RenderBesidePeers/float/one_core/iterations:3/manual_time", "the faster peer", 1.0,
                        "to_faster_peer"}) &&
    registerBenchRatio({"BM_RenderBesidePeers/pcm24/one_core/iterations:3/manual_time", "the faster peer", 1.0,
                        "to_faster_peer"});

}  // namespace
