// Runs every registered benchmark, then prints the registered ratios between
// them (the smallest time of each benchmark over its repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ratios.h"

namespace {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bestTime;  // real time per iteration, ns

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double ns = run.GetAdjustedRealTime() * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            const std::string name = run.benchmark_name();
            auto it = bestTime.find(name);
            if (it == bestTime.end() || ns < it->second) bestTime[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool header = false;
    for (const BenchRatio& r : benchRatios()) {
        auto num = reporter.bestTime.find(r.numerator);
        auto den = reporter.bestTime.find(r.denominator);
        if (num == reporter.bestTime.end() || den == reporter.bestTime.end() || den->second <= 0.0) continue;
        if (!header) {
            std::printf("\n%-40s %-32s %8s %8s\n", "benchmark", "relative to", "ratio", "target");
            header = true;
        }
        const double ratio = num->second / den->second;
        if (r.target > 0.0) {
            std::printf("%-40s %-32s %8.3f %8.2f %s\n", r.numerator, r.denominator, ratio, r.target,
                        ratio <= r.target ? "met" : "MISSED");
        } else {
            std::printf("%-40s %-32s %8.3f %8s\n", r.numerator, r.denominator, ratio, "-");
        }
    }
    return 0;
}
