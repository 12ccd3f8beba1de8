/*
 * Turns a curve's measured and analytic points into CSV text, appended to one growing string so
 * that several curves can share a single header.
 */
#include "measure/response_csv.h"

#include <cmath>
#include <cstdio>

void appendResponseCsv(std::string& csv, int index, const CurveSettings& s, const PlotCurve& curve) {
    if (csv.empty()) {
        csv += "curve,cutoff_hz,q,rate_hz,frequency_hz,magnitude,magnitude_db,phase_deg,phase_analytic_deg,"
               "delay_ms,delay_analytic_ms\n";
    }
    char row[512];
    // Points pair up by index, so the rows end with the shorter list.
    for (size_t i = 0; i < curve.measured.size() && i < curve.model.size(); ++i) {
        const ResponsePoint& m = curve.measured[i];
        const ResponsePoint& a = curve.model[i];
        std::snprintf(row, sizeof row, "%d,%.9g,%.9g,%.9g,%.12g,%.12g,%.6e,%.10g,%.10g,%.10g,%.10g\n", index, s.cutoffHz,
                      s.q, s.rateHz, m.hz, m.magnitude, 20.0 * std::log10(m.magnitude), m.phaseDeg, a.phaseDeg,
                      m.delayMs, a.delayMs);
        csv += row;
    }
}
