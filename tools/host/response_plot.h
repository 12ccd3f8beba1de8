// A frequency-response plot as one self-contained SVG document (no scripts,
// fonts or links): phase over a log-frequency axis above group delay over the
// same axis, measured curves solid and analytic ones dashed.
#pragma once

#include <string>
#include <vector>

#include "impulse_response.h"

struct PlotCurve {
    std::string label;                    // for the legend, e.g. "Cutoff 1000 Hz, Q 0.5"
    std::vector<ResponsePoint> measured;  // rising frequencies
    std::vector<ResponsePoint> model;     // same frequencies
};

std::string responsePlotSvg(const std::string& title, double loHz, double hiHz, const std::vector<PlotCurve>& curves);
