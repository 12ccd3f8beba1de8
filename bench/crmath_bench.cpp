// crExp and crLog against the C library's exp and log, in ns per call, over
// 1024 arguments of the Cutoff mapping (exp of normalized value times
// logRange, ln of plain value over minValue), each call depending on the one
// before so that the calls cannot overlap. Also the mapping paramMapToPlain
// itself, as the processor calls it for each parameter change.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "params/cr_accurate.h"
#include "params/cr_math.h"
#include "params/params.h"
#include "ratios.h"

namespace {

constexpr int argumentCount = 1024;

std::vector<double> arguments(bool forLog) {
    std::vector<double> v(argumentCount);
    uint64_t s = 0x243F6A8885A308D3ull;
    const ParameterData& cutoff = parameterInData[0];
    for (double& x : v) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(s >> 11) * 0x1p-53;
        x = forLog ? (cutoff.minValue + u * (cutoff.maxValue - cutoff.minValue)) / cutoff.minValue
                   : u * cutoff.logRange;
    }
    return v;
}

// Adds 0 * (previous result) to each argument: a dependency without changing
// the argument (the results are finite).
template <double (*F)(double)>
void callChain(benchmark::State& state, bool forLog) {
    const std::vector<double> args = arguments(forLog);
    double carry = 0.0;
    for (auto _ : state) {
        for (double x : args) {
            carry = F(x + carry * 0.0);
        }
        benchmark::DoNotOptimize(carry);
    }
    state.SetItemsProcessed(state.iterations() * argumentCount);
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(argumentCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double libExp(double x) { return std::exp(x); }
double libLog(double x) { return std::log(x); }
double mapToPlain(double x) { return paramMapToPlain(parameterInData[0], x / parameterInData[0].logRange); }

void BM_CrExp(benchmark::State& state) { callChain<crExp>(state, false); }
void BM_LibExp(benchmark::State& state) { callChain<libExp>(state, false); }
void BM_CrLog(benchmark::State& state) { callChain<crLog>(state, true); }
void BM_LibLog(benchmark::State& state) { callChain<libLog>(state, true); }
void BM_MapToPlain(benchmark::State& state) { callChain<mapToPlain>(state, false); }
// The accurate evaluations alone, which the fast ones fall back on for a few
// arguments in a thousand.
void BM_CrExpAccurate(benchmark::State& state) { callChain<crmath::expAccurate>(state, false); }
void BM_CrLogAccurate(benchmark::State& state) { callChain<crmath::logAccurate>(state, true); }

BENCHMARK(BM_CrExp)->Repetitions(3);
BENCHMARK(BM_LibExp)->Repetitions(3);
BENCHMARK(BM_CrLog)->Repetitions(3);
BENCHMARK(BM_LibLog)->Repetitions(3);
BENCHMARK(BM_MapToPlain)->Repetitions(3);
BENCHMARK(BM_CrExpAccurate);
BENCHMARK(BM_CrLogAccurate);

// crExp is correctly rounded and the same on every platform, which the C
// library's exp is not; within 1.30x of its time is the price set for that.
const bool registered =
    registerBenchRatio({"BM_CrExp/repeats:3", "BM_LibExp/repeats:3", 1.30}) &&
    registerBenchRatio({"BM_CrLog/repeats:3", "BM_LibExp/repeats:3", 0.0}) &&
    registerBenchRatio({"BM_CrLog/repeats:3", "BM_LibLog/repeats:3", 0.0});

}  // namespace
