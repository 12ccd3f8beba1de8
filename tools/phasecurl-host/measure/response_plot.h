// A frequency-response plot as one self-contained SVG document (no scripts,
// fonts or links), over one log-frequency axis: the level in dB (where the
// allpass property shows), the phase with each curve's set Cutoff and its
// measured -180 degree point marked, the group delay in ms and in samples,
// and the measured minus the analytic phase, one strip with its own scale
// per curve. Measured curves solid, analytic ones dashed.
#pragma once

#include <string>
#include <vector>

#include "measure/impulse_response.h"

struct PlotCurve {
    std::string label;                    // for the legend, e.g. "Cutoff 1000 Hz, Q 0.5"
    std::vector<ResponsePoint> measured;  // rising frequencies
    std::vector<ResponsePoint> model;     // same frequencies
    double cutoffHz = 0.0;                // the Cutoff set, where the analytic phase is -180 degrees
    double crossingHz = 0.0;              // where the measured phase is; NaN when it never is
};

std::string responsePlotSvg(const std::string& title, double loHz, double hiHz, double rateHz,
                            const std::vector<PlotCurve>& curves);
