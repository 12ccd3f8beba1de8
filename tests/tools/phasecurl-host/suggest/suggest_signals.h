// Short generated signals with the shapes the settings finder is for
// (lopsided buzz, kick and bass) and one it can do nothing for (symmetric
// noise), peaking at 0.5; shared by its tests and its benchmark.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "reproducible/noise.h"
#include "suggest/suggest_measure.h"

namespace suggestsignals {

constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;

// Scaled to a peak of 0.5.
inline std::vector<float> normalized(std::vector<double> x) {
    double peak = 0.0;
    for (double v : x) peak = std::fmax(peak, std::fabs(v));
    std::vector<float> out;
    for (double v : x) out.push_back(static_cast<float>(0.5 * v / peak));
    return out;
}

// A voice-like buzz: every harmonic of 140 Hz in cosine phase, shaped by
// formants at 700 and 1200 Hz, so that its peaks point one way.
inline std::vector<float> buzz(int frames) {
    std::vector<double> x(frames);
    for (int k = 1; 140.0 * k < 8000.0; ++k) {
        const double f = 140.0 * k;
        const double a = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) +
                         0.5 / (1.0 + std::pow((f - 1200.0) / 200.0, 2)) + 0.05 / k;
        for (int n = 0; n < frames; ++n) x[n] += a * std::cos(2.0 * pi * f * n / rate);
    }
    return normalized(x);
}

// Two kicks: a falling sine with a one-sided click.
inline std::vector<float> kick(int frames) {
    std::vector<double> x(frames);
    for (int start : {0, frames / 2}) {
        double phase = 0.0;
        for (int n = start; n < frames; ++n) {
            const double t = static_cast<double>(n - start) / rate;
            phase += 2.0 * pi * (50.0 + 100.0 * std::exp(-t / 0.04)) / rate;
            x[n] += std::exp(-t / 0.15) * std::sin(phase) + 0.6 * std::exp(-t / 0.004);
        }
    }
    return normalized(x);
}

// A bass note at 55 Hz whose harmonics add up on one side.
inline std::vector<float> bass(int frames) {
    std::vector<double> x(frames);
    for (int n = 0; n < frames; ++n) {
        const double w = 2.0 * pi * 55.0 * n / rate;
        const double envelope = std::fmin(1.0, n / 480.0) * std::exp(-static_cast<double>(n) / rate);
        x[n] = envelope * (std::cos(w) + 0.5 * std::cos(2 * w) + 0.33 * std::cos(3 * w) + 0.25 * std::cos(4 * w));
    }
    return normalized(x);
}

// A loop of a kick and a bass note under it.
inline std::vector<float> loop(int frames) {
    const std::vector<float> k = kick(frames), b = bass(frames);
    std::vector<double> x(static_cast<size_t>(frames));
    for (size_t n = 0; n < x.size(); ++n) x[n] = k[n] + 0.8 * b[n];
    return normalized(x);
}

// Symmetric noise.
inline std::vector<float> noise(int frames) {
    std::vector<float> x(static_cast<size_t>(frames));
    reproducible::fillNoise(x, 7);
    return x;
}


// The setting of the dense grid (Cutoff every 1/24 octave from 20 Hz, 240
// values; Q at 40 values evenly spaced in its logarithm from 0.5 to 10)
// whose output of x, run from silence through the module, peaks lowest.
struct GridBest {
    float peak = INFINITY;
    suggest::Stage stage{};
};

inline GridBest denseGridBest(IPluginFactory3* factory, const std::vector<float>& x, std::string* error) {
    suggest::ChainRunner runner;
    GridBest best;
    if (!runner.open(factory, 1, rate, error)) return best;
    std::vector<float> y(x.size());
    for (int i = 0; i < 240; ++i) {
        for (int j = 0; j < 40; ++j) {
            const suggest::Stage s{static_cast<float>(20.0 * std::exp2(i / 24.0)),
                                   static_cast<float>(0.5 * std::pow(20.0, j / 39.0))};
            if (!runner.run({s}, x.data(), y.data(), static_cast<int64_t>(x.size()), error)) return GridBest{};
            const float peak = suggest::samplePeak(y.data(), static_cast<int64_t>(y.size()));
            if (peak < best.peak) best = {peak, s};
        }
    }
    return best;
}

}  // namespace suggestsignals
