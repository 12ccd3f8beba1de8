// Measured and analytic responses as CSV: one header line, then one row per
// curve and frequency.
#pragma once

#include <string>

#include "measure/response_plot.h"

struct CurveSettings {
    double cutoffHz;
    double q;
    double rateHz;
};

// Appends the rows of curve number index (from 1) to csv; an empty csv gets
// the header first.
void appendResponseCsv(std::string& csv, int index, const CurveSettings& settings, const PlotCurve& curve);
