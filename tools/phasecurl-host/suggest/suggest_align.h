// The settings that line up a second microphone with a first: the Cutoff and
// Q (and the polarity) for IN that make the sum REF + IN fullest, the level of
// the sum over the judged part at its largest. When the two are further apart
// in time than an allpass can make up, the time offset is found first (the
// track delay a DAW would set) and the settings are those for the two after
// that delay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suggest/suggest_measure.h"

namespace suggest {

struct AlignFigures {
    Chain chain;
    bool flip = false;  // IN's polarity turned over after the filter
    double sumDb = 0.0; // level (RMS, dBFS) of the sum over the judged part
};

struct AlignReport {
    // IN is `offset` frames later than REF (earlier when negative); the
    // figures after the filter are for IN moved earlier by as much.
    int64_t offset = 0;
    bool delayed = false;       // an allpass alone could not line them up
    double beforeDb = 0.0;      // REF + IN as they are
    double flipDb = 0.0;        // REF - IN, after the delay if any
    double delayedDb = 0.0;     // REF + IN after the delay alone
    std::vector<AlignFigures> ranked;  // best first, then clearly different ones
    int64_t runs = 0;
    int64_t samplesRun = 0;  // samples through an instance, search and measurement
};

// Frames of offset that count as lined up already: an allpass turns the
// phase by as much.
constexpr int64_t alignedWithin = 4;

bool findAlignSettings(const Input& ref, const Input& in, IPluginFactory3* factory, int stages, AlignReport* report,
                       std::string* error);

// The level (RMS over every channel and judged frame, in dBFS) of
// ref + sign * y[n + offset], with y zero outside its frames.
double sumLevel(const Input& ref, const std::vector<std::vector<float>>& y, int64_t offset, double sign);

}  // namespace suggest
