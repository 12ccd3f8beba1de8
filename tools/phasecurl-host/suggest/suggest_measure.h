// What the settings finder measures, always through the plug-in loaded from
// its bundle: a chain of 1 to 4 instances in a row run over a channel from
// silence, as the render tool runs them (over a short stretch, or streamed
// over the whole file a chunk at a time), and the levels taken of the
// results (the sample peak and the level of a sum; the true peak is
// libebur128's, from shared/loudness.h). A run that starts at the first frame gives bit for bit what the
// render tool writes for that channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/plugin_instance.h"

namespace suggest {

// One instance's settings, as the 32-bit floats that its component state
// holds: what the plug-in really runs with.
struct Stage {
    float cutoff;
    float q;
};
using Chain = std::vector<Stage>;

// Frames after which the chain's response to an impulse has died away to a
// thousandth of its start, with some margin: the lead-in a stretch needs so
// that starting it from silence changes its output by no more than that.
int64_t settleFrames(const Chain& chain, double rate);

// Up to four instances of the plug-in, kept open and restarted on new
// settings for every run.
class ChainRunner {
public:
    // Creates `stages` instances from factory for the given rate.
    bool open(IPluginFactory3* factory, int stages, double rate, std::string* error);
    // Starts the chain (as many stages as it has, at most those opened),
    // each instance afresh on its settings, for feed() to run samples
    // through in pieces of any length.
    bool start(const Chain& chain, std::string* error);
    bool feed(float* y, int64_t n, std::string* error);
    // x[0..n) through the chain from silence, into y (which may be x).
    bool run(const Chain& chain, const float* x, float* y, int64_t n, std::string* error);
    // Runs started since open, and the samples that went through an
    // instance in them.
    int64_t runs() const { return runs_; }
    int64_t samples() const { return samples_; }

private:
    std::vector<std::unique_ptr<PluginInstance>> instances_;
    std::vector<char> active_;
    size_t started_ = 0;
    double rate_ = 0.0;
    int64_t runs_ = 0;
    int64_t samples_ = 0;
};

// Largest magnitude of x[0..n).
float samplePeak(const float* x, int64_t n);

// 20 log10 of a linear level; -inf for 0.
double decibels(double level);

}  // namespace suggest
