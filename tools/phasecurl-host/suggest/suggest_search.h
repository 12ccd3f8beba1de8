// The search of the settings finder: which Cutoff and Q (for each of 1 to 4
// instances in a row) make a figure of the output best. It runs the plug-in
// itself, but only over short stretches of the input (around its loudest
// parts), each started from silence a little before the part that is judged
// so that the filter has settled; what it finds is then measured on the whole
// input by the caller. Over a stretch every stage but the one being searched
// is run once, so that trying a setting costs one instance's run. The
// settings tried together (a grid, the steps around a point) are run over
// the stretches on every thread of a pool, each run on its own instances,
// and their scores put together in a fixed order: the answer is the same
// bit for bit on any number of threads.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/worker_pool.h"
#include "suggest/suggest_measure.h"

namespace suggest {

// Frames [judgeBegin, judgeEnd) of one channel of the input, whose output is
// judged; `held` holds the input's frames from heldBegin up to judgeEnd at
// least, and the run starts within them, from silence, to let the filter
// settle.
struct Stretch {
    int channel;
    int64_t judgeBegin;
    int64_t judgeEnd;
    const float* held;
    int64_t heldBegin;
};

// What one stretch's output adds to a score.
struct Partial {
    double a = 0.0;
    double b = 0.0;
};

// What the search makes small: measure() takes the output of stretch i over
// its judged frames (from any thread), score() puts the stretches' parts
// together, in the order of the stretches.
class Judge {
public:
    virtual ~Judge() = default;
    virtual Partial measure(size_t stretch, const float* y, int64_t n) const = 0;
    virtual double score(const std::vector<Partial>& parts) const = 0;
    // What the score is at least, given one stretch's part.
    virtual double atLeast(const Partial& part) const = 0;
};

// Instances for every thread of a pool: each task takes a runner of its
// own and gives it back.
class Runners {
public:
    bool open(IPluginFactory3* factory, int stages, double rate, int count, std::string* error);
    ChainRunner* take();
    void give(ChainRunner* r);
    int64_t runs() const;
    int64_t samples() const;

private:
    std::vector<std::unique_ptr<ChainRunner>> all_;
    std::vector<ChainRunner*> free_;
    std::mutex mutex_;
};

// Runs tasks 0..count-1 on the pool and gives the first failure's reason
// in the tasks' order (running out of memory is a failure too).
bool runParallel(WorkerPool& pool, int count, const std::function<bool(int, std::string*)>& task, std::string* error);

// The same, each task with a runner of its own.
bool runTasks(WorkerPool& pool, Runners& runners, int count,
              const std::function<bool(int, ChainRunner&, std::string*)>& task, std::string* error);

// The stretches of the input and their runs through the plug-in.
class Stretches {
public:
    Stretches(Runners& runners, WorkerPool& pool, double rate) : runners_(runners), pool_(pool), rate_(rate) {}
    std::vector<Stretch> list;

    // Runs `rest` (the stages not searched; may be empty) over every
    // stretch, with a lead-in long enough for them and for any one stage
    // more, as far as the held frames reach.
    bool prepare(const Chain& rest, std::string* error);
    // One more stage after the prepared ones over every stretch, for each
    // of `stages`: the judge's scores, in order.
    // A lead-in of at most `longestLead` frames for the stage tried (the
    // grid's rough look takes less than the settings' full settling time).
    // A setting that a stretch shows to score `worseThan` or more is not
    // run over the rest: its score is then only at least that (and its
    // entry in *exact false), which is all a comparison with it needs.
    bool score(const std::vector<Stage>& stages, const Judge& judge, std::vector<double>* scores,
               std::vector<char>* exact, std::string* error, int64_t longestLead = INT64_MAX,
               double worseThan = INFINITY);
    // Called after each batch of settings with the best score so far.
    std::function<void(double)> onBatch;

private:
    Runners& runners_;
    WorkerPool& pool_;
    double rate_;
    // The stretches in the order they are run for a setting: those where
    // the last best setting scored most first, which most often shows a
    // worse setting worse at once.
    std::vector<size_t> order_;
    std::vector<std::vector<float>> prepared_;
    std::vector<const float*> preparedAt_;
    std::vector<int64_t> preparedBegin_;
};

// A chain and the score the search gave it.
struct Ranked {
    Chain chain;
    double score;
};

struct SearchOptions {
    int stages = 1;
    double rate = 48000.0;
    // Go on refining down to the last bit of the 32-bit values (for a score
    // that has an exact best, like the difference of two signals).
    bool toLastBit = false;
    // How many clearly different settings to give after the best.
    int others = 3;
    // When refining earlier answers of more than one stage: search each
    // stage from the grid again too (a single stage never needs it), or
    // only the stage of this place when it is 0 or more (the one added).
    bool gridAgain = true;
    int gridStage = -1;
    // The pattern search's first and finest steps, in octaves (a start
    // known to be near its answer needs neither long steps nor the last
    // bit).
    double firstStep = 1.0 / 12.0;
    double finestStep = 1.0 / 1024.0;
    // The fine grid around the best before its last refinement.
    bool polish = true;
    // With starts given, the grid looks only at settings that score below
    // this many times the best start (INFINITY: at every setting).
    double gridWithin = INFINITY;
};

// The chain of opts.stages that makes judge's score smallest over the
// stretches, first in *out, then up to opts.others chains that differ
// clearly from it and from each other (another region of the settings: an
// octave of Cutoff or a factor of 2 of Q apart, or more). Given earlier
// answers (best first, each of opts.stages stages), it refines them instead
// of starting from the grid, and never returns worse than the first.
bool searchChain(Stretches& stretches, const Judge& judge, const SearchOptions& opts, const std::vector<Chain>& from,
                 std::vector<Ranked>* out, std::string* error);

// The lowest and highest Cutoff searched at a rate: 20 Hz up to 20 kHz or
// just below half the rate. None can be searched when the highest is below
// the lowest.
constexpr double lowestCutoff = 20.0;
double highestCutoff(double rate);

// Stages that change a sound least, to fill the stages not yet used: each
// turns the phase only in a narrow band at an end of the range.
std::vector<Stage> transparentStages(double rate);

// How far apart two chains are: the largest distance, in octaves of Cutoff
// or of Q, between stages in the same place.
double chainDistance(const Chain& a, const Chain& b);

}  // namespace suggest
