/*
 * Runs samples through a row of plug-in instances and takes levels of the result. open() must come
 * first, as it creates the instances and keeps the rate; start() then restarts them on a chain's
 * settings, and feed() filters a buffer in place, as often as needed. run() does both for one
 * stretch.
 */
#include "suggest/suggest_measure.h"

#include <algorithm>
#include <cmath>

#include "shared/allpass_model.h"
#include "vst3host/param_changes.h"

namespace suggest {

namespace {

// The block size given to activate(), and so the most that feed() passes to process() at once.
constexpr int32_t blockFrames = 4096;

}  // namespace

int64_t settleFrames(const Chain& chain, double rate) {
    double frames = 0.0;
    for (const Stage& s : chain) {
        const AllpassModel m{std::fmin(static_cast<double>(s.cutoff), 0.45 * rate), static_cast<double>(s.q), rate};
        const double r = modelPoleRadius(m);
        // A double pole (Q 0.5) dies as n r^n: half as long again covers it.
        frames += r <= 0.0 || r >= 1.0 ? 0.0 : 1.5 * std::log(1e-3) / std::log(r) + 32.0;
    }
    return static_cast<int64_t>(std::ceil(frames));
}

bool ChainRunner::open(IPluginFactory3* factory, int stages, double rate, std::string* error) {
    rate_ = rate;
    for (int k = 0; k < stages; ++k) {
        instances_.push_back(std::make_unique<PluginInstance>());
        active_.push_back(0);
        if (!instances_.back()->create(factory)) {
            *error = instances_.back()->error();
            return false;
        }
    }
    return true;
}

bool ChainRunner::start(const Chain& chain, std::string* error) {
    ++runs_;
    started_ = std::min(chain.size(), instances_.size());
    for (size_t k = 0; k < started_; ++k) {
        PluginInstance& p = *instances_[k];
        // A running instance must finish before it takes new settings. Its flag is cleared until
        // activation succeeds, so a failed start isn't finished twice.
        if (active_[k] && !p.finish()) {
            *error = p.error();
            return false;
        }
        active_[k] = 0;
        if (!p.startWith(chain[k].cutoff, chain[k].q) || !p.activate(rate_, blockFrames)) {
            *error = p.error();
            return false;
        }
        active_[k] = 1;
    }
    return true;
}

bool ChainRunner::feed(float* y, int64_t n, std::string* error) {
    host::ParamChanges none;
    // Each instance filters the whole buffer before the next, which takes that output as its
    // input.
    for (size_t k = 0; k < started_; ++k) {
        PluginInstance& p = *instances_[k];
        // Counted per instance: 1000 frames through 3 stages add 3000.
        samples_ += n;
        for (int64_t at = 0; at < n; at += blockFrames) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(blockFrames, n - at));
            if (!p.process(y + at, count, none)) {
                *error = p.error();
                return false;
            }
        }
    }
    return true;
}

bool ChainRunner::run(const Chain& chain, const float* x, float* y, int64_t n, std::string* error) {
    // An empty stretch succeeds without starting or counting a run.
    if (n <= 0) return true;
    if (y != x) std::copy(x, x + n, y);
    return start(chain, error) && feed(y, n, error);
}

float samplePeak(const float* x, int64_t n) {
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        const float m = std::fabs(x[i]);
        // A NaN compares false and leaves the peak unchanged.
        peak = m > peak ? m : peak;
    }
    return peak;
}

double decibels(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY;
}

}  // namespace suggest
