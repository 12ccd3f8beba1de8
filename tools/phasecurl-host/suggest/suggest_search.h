// The search of the settings finder: which Cutoff and Q (for each of 1 to 4
// instances in a row) make a figure of the output best. It runs the plug-in
// itself, but only over short stretches of the file (around its loudest
// parts), each started from silence a little before the part that is judged
// so that the filter has settled; what it finds is then measured on the whole
// file by the caller. Over a stretch every stage but the one being searched is
// run once, so that trying a setting costs one instance's run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "suggest/suggest_measure.h"

namespace suggest {

// Frames [judgeBegin, judgeEnd) of one channel of the input, whose output is
// judged; the run starts earlier, from silence, to let the filter settle.
struct Stretch {
    int channel;
    int64_t judgeBegin;
    int64_t judgeEnd;
};

// What the search makes small. reset() starts a setting's score, add() takes
// the output of stretch i over its judged frames, score() gives the result.
class Judge {
public:
    virtual ~Judge() = default;
    virtual void reset() = 0;
    virtual void add(size_t stretch, const float* y, int64_t n) = 0;
    virtual double score() const = 0;
};

// The stretches of the input and their runs through the plug-in.
class Stretches {
public:
    Stretches(const std::vector<std::vector<float>>& input, ChainRunner& runner, double rate)
        : input_(input), runner_(runner), rate_(rate) {}
    std::vector<Stretch> list;

    // Runs `rest` (the stages not searched; may be empty) over every
    // stretch, with a lead-in long enough for them and for any one stage
    // more.
    bool prepare(const Chain& rest, std::string* error);
    // One more stage after the prepared ones over every stretch; the judge
    // gets each output. Returns the judge's score, NaN on failure.
    double run(Stage stage, Judge& judge, std::string* error);

private:
    const std::vector<std::vector<float>>& input_;
    ChainRunner& runner_;
    double rate_;
    std::vector<std::vector<float>> prepared_;
    std::vector<int64_t> preparedBegin_;
    std::vector<float> scratch_;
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
    // stage from the grid again too (a single stage never needs it).
    bool gridAgain = true;
};

// The chain of opts.stages that makes judge's score smallest over the
// stretches, first in *out, then up to opts.others chains that differ
// clearly from it and from each other (another region of the settings: an
// octave of Cutoff or a factor of 2 of Q apart, or more). Given earlier
// answers (best first), it refines them instead of starting from the grid.
bool searchChain(Stretches& stretches, Judge& judge, const SearchOptions& opts, const std::vector<Chain>& from,
                 std::vector<Ranked>* out, std::string* error);

// The highest cutoff searched at a rate: 20 kHz, or just below Nyquist.
double highestCutoff(double rate);

}  // namespace suggest
