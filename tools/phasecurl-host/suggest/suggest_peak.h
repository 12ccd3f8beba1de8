// The settings that make a sound's peak lowest: the search over stretches
// around the loudest parts of the input, checked on the whole part judged
// through the plug-in (streamed, a chunk at a time); where the whole part
// peaks outside the stretches, that place becomes a stretch too and the
// search runs again. For more stages the search goes up one stage count at
// a time, each started from the best answer so far with near transparent
// stages added, and the answer for more stages is kept only when it peaks
// lower on the whole part than the best for fewer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shared/loudness.h"
#include "shared/worker_pool.h"
#include "suggest/suggest_input.h"
#include "suggest/suggest_measure.h"

namespace suggest {

// Less headroom than this is not worth a filter: the search finds about as
// much on symmetric noise, by chance.
constexpr double worthWinningDb = 0.5;

// What is made lowest: the largest sample, or the true peak between the
// samples as BS.1770 meters measure it (libebur128).
enum class PeakTarget { SamplePeak, TruePeak };

// What a search runs on, and whom it tells how far it has got: the stage
// count being searched, the round (one more for each new stretch found)
// and the best figure so far.
struct SearchContext {
    IPluginFactory3* factory = nullptr;
    WorkerPool* pool = nullptr;
    std::function<void(int stages, int round, double best)> progress;
};

struct PeakFigures {
    Chain chain;
    float peak = 0.0f;       // sample peak of the output over the judged part
    double truePeak = 0.0;   // true peak (linear) of the output over the judged part
    Loudness loudness;       // of the output over the judged part (the best only)
};

struct PeakReport {
    PeakTarget target = PeakTarget::SamplePeak;
    float peakBefore = 0.0f;
    double truePeakBefore = 0.0;
    Loudness loudnessBefore;
    // The best first (it may use fewer stages than asked, when more win
    // nothing), then the clearly different ones that also win at least
    // worthWinningDb, each measured on the whole part.
    std::vector<PeakFigures> ranked;
    // The lowest target peak (sample or true) found with at most 1, 2, ...
    // stages: never higher for more.
    std::vector<float> peakByStages;
    int rounds = 0;          // searches run
    int64_t runs = 0;        // runs of the plug-in
    int64_t samplesRun = 0;  // samples through an instance, search and measurement
};

// The level of the report's target: the sample or the true peak.
double targetLevel(const PeakReport& report, const PeakFigures& figures);
double targetLevelBefore(const PeakReport& report);

bool findPeakSettings(const Input& in, const SearchContext& context, int stages, PeakTarget target, PeakReport* report,
                      std::string* error);

}  // namespace suggest
