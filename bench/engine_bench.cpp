// engineProcess in ns per sample, for blocks of 32 to 4096 samples, with the
// settings at rest, with the cutoff, Q or both gliding (a new target before
// every block), against the floor: the bare recurrence of the filter tick over
// the same buffers. Blocks of up to 512 samples run at 48000 Hz, where a 5 ms
// glide between the targets used here outlasts the block; blocks of 4096 run
// at 192000 Hz, where it outlasts those too, so that every column measures a
// glide over the whole block. The counter "gliding" gives the share of the
// samples on which a smoothed value was still moving (1 for every glide case).
// The SSE2 cases run the glide on SSE2 where the engine would choose AVX2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "dsp/qs_allpass2_lanes.h"
#include "ratios.h"

namespace {

constexpr int32_t samplesPerIteration = 4096;

// The rate at which a block of the given size glides from start to end.
float rateFor(int32_t block) {
    return block > 512 ? 192000.0f : 48000.0f;
}

enum class Regime { rest, cutoffGlide, qGlide, bothGlide };

std::vector<float> noise(size_t n) {
    std::vector<float> v(n);
    uint32_t s = 12345u;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    return v;
}

void startEngine(Engine* e, float sampleRate) {
    *e = Engine{};
    engineInit(e);
    engineSetParameter(e, engineParamCutoff, 1000.0f);
    engineSetParameter(e, engineParamQ, 0.5f);
    engineSetSampleRate(e, sampleRate);
    engineReset(e);
}

// The targets for the next block: the cutoff between 300 and 3000 Hz, Q
// between 0.5 and 10, turn about.
void nextTargets(Engine* e, Regime regime, uint32_t& flip) {
    const bool odd = (flip++ & 1u) != 0;
    if (regime == Regime::cutoffGlide || regime == Regime::bothGlide) {
        engineSetParameter(e, engineParamCutoff, odd ? 300.0f : 3000.0f);
    }
    if (regime == Regime::qGlide || regime == Regime::bothGlide) {
        engineSetParameter(e, engineParamQ, odd ? 0.5f : 10.0f);
    }
}

// The share of samples of one iteration on which the update finds a smoothed
// value off its target, counted with the per-sample loop on a copy.
double glidingShare(const Engine& start, Regime regime, uint32_t flip, int32_t block, const std::vector<float>& x) {
    Engine e = start;
    qs_svf_control* c = &e.allpassControl.svf_control;
    int32_t gliding = 0;
    for (int32_t at = 0; at < samplesPerIteration; at += block) {
        nextTargets(&e, regime, flip);
        for (int32_t i = at; i < at + block; ++i) {
            const bool moving = c->cutoff != c->cutoff_smoothed || qs_svf_prewarp_target(c) != c->prewarp_smoothed ||
                                c->q != c->q_smoothed;
            gliding += moving ? 1 : 0;
            qs_svf_do_update_coeffs(c, false);
            qs_allpass2_tick(&e.allpassControl, &e.allpassMemory, x[static_cast<size_t>(i)]);
        }
    }
    return static_cast<double>(gliding) / samplesPerIteration;
}

struct FloorState {
    float tan_per_hz, cutoff_prev, g, g_plus_damping, hp_gain;
    float hp, lp, bp;
};

// The tick's seven multiplications and six additions with its loop-carried
// dependencies and nothing else (the multiplication that forms g_prev from
// constant operands is hoisted by the compiler, as it is off the recurrence).
__attribute__((noinline)) void tickFloor(FloorState* s, const float* x, float* y, int32_t n) {
    float hp = s->hp, lp = s->lp, bp = s->bp;
    const float tph = s->tan_per_hz, cprev = s->cutoff_prev, g = s->g, gpd = s->g_plus_damping, hpg = s->hp_gain;
    for (int32_t i = 0; i < n; ++i) {
        const float g_prev = tph * cprev;
        const float lp_half = lp + g_prev * bp;
        const float bp_half = bp + g_prev * hp;
        hp = ((x[i] - gpd * bp_half) - lp_half) * hpg;
        bp = bp_half + g * hp;
        lp = lp_half + g * bp;
        y[i] = lp;
    }
    s->hp = hp;
    s->lp = lp;
    s->bp = bp;
}

FloorState floorStateOf(const Engine& e) {
    const qs_svf_control& c = e.allpassControl.svf_control;
    return FloorState{c.tan_per_hz, c.cutoff_smoothed, c.g, c.g_plus_damping, c.hp_gain, 0.0f, 0.0f, 0.0f};
}

// Each iteration filters the same 4096 samples in blocks of the given size,
// then runs the floor over them in the same blocks; the two are timed apart,
// and the counter floor_ratio is their ratio. Taking turns within each
// iteration, both see the same state of a busy machine.
void engineBench(benchmark::State& state, Regime regime, bool sse2) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    // The three buffers in one allocation, at offsets whose distance is not
    // near a multiple of 4 KiB, so that loads of the input never wait on a
    // store to an output that the processor takes for the same address.
    const std::vector<float> input = noise(samplesPerIteration);
    constexpr size_t stride = samplesPerIteration + 160;
    std::vector<float> buffers(3 * stride);
    float* const xs = buffers.data();
    float* const ys = xs + stride;
    float* const floorYs = ys + stride;
    std::copy(input.begin(), input.end(), xs);
    Engine e;
    startEngine(&e, rateFor(block));
    FloorState floor = floorStateOf(e);
    uint32_t flip = 0;
    // One iteration's worth first, so that the counted one is like the timed ones.
    for (int32_t at = 0; at < samplesPerIteration; at += block) {
        nextTargets(&e, regime, flip);
        float* in[1] = {xs + at};
        float* out[1] = {ys + at};
        engineProcess(&e, in, out, block);
    }
    state.counters["gliding"] = glidingShare(e, regime, flip, block, input);
    using clock = std::chrono::steady_clock;
    clock::duration engineTime{}, floorTime{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int32_t at = 0; at < samplesPerIteration; at += block) {
            nextTargets(&e, regime, flip);
            if (sse2) {
                qs_allpass2_process_on(&e.allpassControl, &e.allpassMemory, xs + at, ys + at, block,
                                       qs_allpass2_lanes::sse2);
            } else {
                float* in[1] = {xs + at};
                float* out[1] = {ys + at};
                engineProcess(&e, in, out, block);
            }
        }
        benchmark::DoNotOptimize(ys);
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        for (int32_t at = 0; at < samplesPerIteration; at += block) {
            tickFloor(&floor, xs + at, floorYs + at, block);
        }
        benchmark::DoNotOptimize(floorYs);
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        engineTime += t1 - t0;
        floorTime += t2 - t1;
    }
    const double samples = static_cast<double>(state.iterations()) * samplesPerIteration;
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = std::chrono::duration<double, std::nano>(engineTime).count() / samples;
    state.counters["floor_ns_per_sample"] = std::chrono::duration<double, std::nano>(floorTime).count() / samples;
    state.counters["floor_ratio"] = std::chrono::duration<double>(engineTime).count() /
                                    std::chrono::duration<double>(floorTime).count();
}

void BM_EngineRest(benchmark::State& state) { engineBench(state, Regime::rest, false); }
void BM_EngineCutoffGlide(benchmark::State& state) { engineBench(state, Regime::cutoffGlide, false); }
void BM_EngineQGlide(benchmark::State& state) { engineBench(state, Regime::qGlide, false); }
void BM_EngineBothGlide(benchmark::State& state) { engineBench(state, Regime::bothGlide, false); }
void BM_EngineCutoffGlideSse2(benchmark::State& state) { engineBench(state, Regime::cutoffGlide, true); }
void BM_EngineBothGlideSse2(benchmark::State& state) { engineBench(state, Regime::bothGlide, true); }

BENCHMARK(BM_EngineRest)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);
BENCHMARK(BM_EngineCutoffGlide)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);
BENCHMARK(BM_EngineQGlide)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);
BENCHMARK(BM_EngineBothGlide)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);
BENCHMARK(BM_EngineCutoffGlideSse2)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);
BENCHMARK(BM_EngineBothGlideSse2)->Arg(32)->Arg(64)->Arg(512)->Arg(4096)->Repetitions(3);

// The targets by case and block size (32; 64 to 512; 4096); the SSE2 cases
// are reported without one. Each ratio is the best of three repetitions, so
// that a burst of load from elsewhere on the machine does not decide it.
struct EngineTarget {
    const char* name;
    double block32, block64to512, block4096;
};
constexpr EngineTarget engineTargets[] = {
    {"BM_EngineRest", 1.05, 1.05, 1.05},
    {"BM_EngineCutoffGlide", 1.6, 1.5, 1.4},
    {"BM_EngineQGlide", 1.4, 1.3, 1.3},
    {"BM_EngineBothGlide", 1.7, 1.6, 1.5},
    {"BM_EngineCutoffGlideSse2", 0.0, 0.0, 0.0},
    {"BM_EngineBothGlideSse2", 0.0, 0.0, 0.0},
};

bool registerEngineRatios() {
    // The registry keeps pointers to the names; a deque never moves its elements.
    static std::deque<std::string> names;
    const int blocks[] = {32, 64, 512, 4096};
    for (const EngineTarget& t : engineTargets) {
        for (int block : blocks) {
            const double target = block == 32 ? t.block32 : block == 4096 ? t.block4096 : t.block64to512;
            names.push_back(std::string(t.name) + "/" + std::to_string(block) + "/repeats:3");
            registerBenchRatio({names.back().c_str(), "the floor, same iterations", target, "floor_ratio"});
        }
    }
    return true;
}

[[maybe_unused]] const bool ratiosRegistered = registerEngineRatios();

}  // namespace
