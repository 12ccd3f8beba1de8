// engineProcess at 48000 Hz in ns per sample, for blocks of 32 to 4096
// samples, with the settings at rest, with the cutoff gliding (a new target
// before every block) and with Q gliding; against the floor, the bare
// recurrence of the filter tick over the same buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dsp/engine.h"
#include "ratios.h"

namespace {

constexpr float sampleRate = 48000.0f;
constexpr int32_t samplesPerIteration = 4096;

enum class Regime { rest, cutoffGlide, qGlide };

std::vector<float> noise(size_t n) {
    std::vector<float> v(n);
    uint32_t s = 12345u;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    return v;
}

void startEngine(Engine* e) {
    *e = Engine{};
    engineInit(e);
    engineSetParameter(e, engineParamCutoff, 1000.0f);
    engineSetParameter(e, engineParamQ, 0.5f);
    engineSetSampleRate(e, sampleRate);
    engineReset(e);
}

void setCounters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(samplesPerIteration), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Each iteration filters the same 4096 samples in blocks of the given size.
void engineBench(benchmark::State& state, Regime regime) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    std::vector<float> x = noise(samplesPerIteration), y(samplesPerIteration);
    Engine e;
    startEngine(&e);
    uint32_t flip = 0;
    for (auto _ : state) {
        for (int32_t at = 0; at < samplesPerIteration; at += block) {
            if (regime == Regime::cutoffGlide) {
                engineSetParameter(&e, engineParamCutoff, (flip++ & 1u) ? 300.0f : 3000.0f);
            } else if (regime == Regime::qGlide) {
                engineSetParameter(&e, engineParamQ, (flip++ & 1u) ? 0.5f : 10.0f);
            }
            float* in[1] = {x.data() + at};
            float* out[1] = {y.data() + at};
            engineProcess(&e, in, out, block);
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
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

void BM_TickFloor(benchmark::State& state) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    std::vector<float> x = noise(samplesPerIteration), y(samplesPerIteration);
    Engine e;
    startEngine(&e);
    const qs_svf_control& c = e.allpassControl.svf_control;
    FloorState s{c.tan_per_hz, c.cutoff_smoothed, c.g, c.g_plus_damping, c.hp_gain, 0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        for (int32_t at = 0; at < samplesPerIteration; at += block) tickFloor(&s, x.data() + at, y.data() + at, block);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

void BM_EngineRest(benchmark::State& state) { engineBench(state, Regime::rest); }
void BM_EngineCutoffGlide(benchmark::State& state) { engineBench(state, Regime::cutoffGlide); }
void BM_EngineQGlide(benchmark::State& state) { engineBench(state, Regime::qGlide); }

BENCHMARK(BM_TickFloor)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_EngineRest)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_EngineCutoffGlide)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_EngineQGlide)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);

// At rest within 1.10x of the floor for blocks of 64 and more; cutoff gliding
// within 3.0x; Q gliding is reported without a target.
[[maybe_unused]] const bool ratiosRegistered =
    registerBenchRatio({"BM_EngineRest/32", "BM_TickFloor/32", 0.0}) &&
    registerBenchRatio({"BM_EngineRest/64", "BM_TickFloor/64", 1.10}) &&
    registerBenchRatio({"BM_EngineRest/512", "BM_TickFloor/512", 1.10}) &&
    registerBenchRatio({"BM_EngineRest/4096", "BM_TickFloor/4096", 1.10}) &&
    registerBenchRatio({"BM_EngineCutoffGlide/32", "BM_TickFloor/32", 3.0}) &&
    registerBenchRatio({"BM_EngineCutoffGlide/64", "BM_TickFloor/64", 3.0}) &&
    registerBenchRatio({"BM_EngineCutoffGlide/512", "BM_TickFloor/512", 3.0}) &&
    registerBenchRatio({"BM_EngineCutoffGlide/4096", "BM_TickFloor/4096", 3.0}) &&
    registerBenchRatio({"BM_EngineQGlide/32", "BM_TickFloor/32", 0.0}) &&
    registerBenchRatio({"BM_EngineQGlide/64", "BM_TickFloor/64", 0.0}) &&
    registerBenchRatio({"BM_EngineQGlide/512", "BM_TickFloor/512", 0.0}) &&
    registerBenchRatio({"BM_EngineQGlide/4096", "BM_TickFloor/4096", 0.0});

}  // namespace
