// The frequency response of a recorded impulse response: magnitude, phase and
// group delay at any frequency, from the response's own Fourier sums.
#pragma once

#include <vector>

struct ResponsePoint {
    double hz;
    double magnitude;    // |H|, 1 for an allpass
    double phaseDeg;     // unwrapped along the frequencies measured
    double delayMs;      // group delay
};

// count frequencies from lo to hi inclusive, evenly spaced on a log scale.
std::vector<double> logFrequencies(double lo, double hi, int count);

// The response of ir (sampled at rateHz) at each frequency, in the order
// given. The phase starts within (-180, 180] at the first frequency and is
// unwrapped from there with the group delay as a guide, so frequencies must
// rise and lie close enough that the phase moves less than half a turn more
// than the delay predicts between two neighbours.
std::vector<ResponsePoint> measureResponse(const std::vector<float>& ir, double rateHz,
                                           const std::vector<double>& hz);

// The frequency at which the unwrapped phase of the measured curve first
// reaches targetDeg, refined on ir itself between the two measured
// frequencies around it; NaN when the curve never reaches it.
double phaseCrossingHz(const std::vector<float>& ir, double rateHz, const std::vector<ResponsePoint>& curve,
                       double targetDeg);
