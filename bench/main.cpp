// Runs every registered benchmark, then prints the registered ratios between
// them (the smallest time of each benchmark over its repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ratios.h"

namespace {

// Prints as usual while keeping the lowest time and counter values over repetitions, for main to
// read once the run ends.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bestTime;  // real time per iteration, ns
    std::map<std::string, double> bestCounter;  // by benchmark name, a newline and the counter's name

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as mean and stddev arrive as runs too; they and failed runs leave no
            // entry here.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The adjusted time is in the run's own unit: 2.5 ms becomes 2.5 * (1e9 / 1e3) =
            // 2500000 ns.
            const double ns = run.GetAdjustedRealTime() * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            const std::string name = run.benchmark_name();
            auto it = bestTime.find(name);
            if (it == bestTime.end() || ns < it->second) bestTime[name] = ns;
            for (const auto& [counterName, counter] : run.counters) {
                // main must build the same key to find the counter.
                const std::string key = name + "\n" + counterName;
                auto c = bestCounter.find(key);
                if (c == bestCounter.end() || counter.value < c->second) bestCounter[key] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool header = false;
    for (const BenchRatio& r : benchRatios()) {
        double ratio = 0.0;
        if (r.counter != nullptr) {
            auto c = reporter.bestCounter.find(std::string(r.numerator) + "\n" + r.counter);
            // A benchmark that was filtered out or failed has no entry, and its ratio is skipped.
            if (c == reporter.bestCounter.end()) continue;
            ratio = c->second;
        } else {
            auto num = reporter.bestTime.find(r.numerator);
            auto den = reporter.bestTime.find(r.denominator);
            if (num == reporter.bestTime.end() || den == reporter.bestTime.end() || den->second <= 0.0) continue;
            ratio = num->second / den->second;
        }
        // Printed with the first ratio found, so a run without any shows no empty table.
        if (!header) {
            std::printf("\n%-40s %-32s %8s %8s\n", "benchmark", "relative to", "ratio", "target");
            header = true;
        }
        // With a target of 1.30, a ratio of 1.25 is met and 1.35 is missed.
        if (r.target > 0.0) {
            std::printf("%-40s %-32s %8.3f %8.2f %s\n", r.numerator, r.denominator, ratio, r.target,
                        ratio <= r.target ? "met" : "MISSED");
        } else {
            std::printf("%-40s %-32s %8.3f %8s\n", r.numerator, r.denominator, ratio, "-");
        }
    }
    // A missed target is only printed; the exit status stays 0.
    return 0;
}
