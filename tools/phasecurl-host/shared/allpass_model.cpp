#include "shared/allpass_model.h"

#include <cmath>
#include <complex>

namespace {

constexpr double pi = 3.14159265358979323846;

// The denominator 1 + a1 z^-1 + a2 z^-2; the numerator is the same
// polynomial reversed, which is what makes the filter an allpass.
struct Denominator {
    double a1;
    double a2;
};

Denominator denominatorOf(const AllpassModel& m) {
    const double t = std::tan(pi * m.cutoffHz / m.rateHz);
    const double k = 1.0 / m.q;
    const double a0 = 1.0 + k * t + t * t;
    return {2.0 * (t * t - 1.0) / a0, (1.0 - k * t + t * t) / a0};
}

}  // namespace

double modelPhaseDegrees(const AllpassModel& m, double hz) {
    // The prewarped analog frequency, relative to the cutoff: u = 1 at the
    // cutoff, infinite at Nyquist. The phase is -2 atan2(u/Q, 1 - u^2), which
    // runs from 0 to -2 pi without a jump because u/Q stays positive.
    // Below, u = s/c with s = sin(theta) and c = cos(theta) tan(pi fc/fs), and
    // both arguments of atan2 are multiplied by c^2 so that nothing is divided
    // by c, which is near 0 at Nyquist. The angle is kept at or below pi/2,
    // where c stays positive, so that the rounding of pi f/fs cannot flip a sign.
    const double theta = std::fmin(pi * hz / m.rateHz, pi / 2);
    const double t0 = std::tan(pi * m.cutoffHz / m.rateHz);
    const double s = std::sin(theta);
    const double c = std::cos(theta) * t0;
    return -2.0 * std::atan2(s * c / m.q, c * c - s * s) * (180.0 / pi);
}

double modelDelayMs(const AllpassModel& m, double hz) {
    // With D(w) = 1 + a1 e^-jw + a2 e^-2jw the response is e^-2jw conj(D)/D,
    // so its delay in samples is 2 - 2 Re(D'/D), D' = a1 e^-jw + 2 a2 e^-2jw.
    const Denominator d = denominatorOf(m);
    const double w = 2.0 * pi * hz / m.rateHz;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> den = 1.0 + d.a1 * z1 + d.a2 * z2;
    const std::complex<double> weighted = d.a1 * z1 + 2.0 * d.a2 * z2;
    const double samples = 2.0 - 2.0 * (weighted / den).real();
    return samples / m.rateHz * 1000.0;
}

double modelPoleRadius(const AllpassModel& m) {
    const Denominator d = denominatorOf(m);
    const double disc = d.a1 * d.a1 - 4.0 * d.a2;
    if (disc < 0.0) return std::sqrt(d.a2);
    const double root = std::sqrt(disc);
    return std::fmax(std::fabs(-d.a1 + root), std::fabs(-d.a1 - root)) / 2.0;
}
