// The settings that line up a second microphone with a first: the Cutoff and
// Q (and the polarity) for IN that make the sum REF + IN fullest, the level of
// the sum over the judged part at its largest; and, when the evidence says
// so, a time offset (the track delay a DAW would set). Every whole-sample
// offset up to the search bound either way is weighed, small ones first, by
// the level of the sum it gives with the settings found for it: the offset
// is chosen together with the settings, and given only when the two make a
// fuller sum than the best settings without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suggest/suggest_input.h"
#include "suggest/suggest_measure.h"
#include "suggest/suggest_peak.h"

namespace suggest {

struct AlignFigures {
    Chain chain;
    bool flip = false;  // IN's polarity turned over after the filter
    double sumDb = 0.0; // level (RMS, dBFS) of the sum over the judged part
};

struct AlignReport {
    // IN is `lag` frames later than REF (earlier when negative); the
    // figures after the filter are for IN moved earlier by as much. 0 when
    // no offset makes the sum fuller than the best settings without one.
    int64_t lag = 0;
    double beforeDb = 0.0;   // REF + IN as they are
    double flipDb = 0.0;     // REF - IN as they are
    double zeroLagDb = 0.0;  // the best settings without an offset
    std::vector<AlignFigures> ranked;  // best first, then clearly different ones
    int lagsSearched = 0;    // offsets whose settings were searched
    int64_t runs = 0;
    int64_t samplesRun = 0;  // samples through an instance, search and measurement
};

// The furthest offset weighed, either way: 50 ms (17 m of sound).
constexpr double furthestLagSeconds = 0.05;

bool findAlignSettings(const Input& ref, const Input& in, const SearchContext& context, int stages,
                       AlignReport* report, std::string* error);

}  // namespace suggest
