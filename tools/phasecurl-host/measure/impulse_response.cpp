#include "measure/impulse_response.h"

#include <cmath>
#include <complex>
#include <cstddef>

namespace {

constexpr double pi = 3.14159265358979323846;

// H(w) = sum h[n] e^-jwn and its derivative's companion sum n h[n] e^-jwn,
// from which the group delay is Re(sum n h e^-jwn / H) samples exactly.
struct FourierSums {
    std::complex<double> h;
    std::complex<double> nh;
};

FourierSums fourierSums(const std::vector<float>& ir, double rateHz, double hz) {
    const double w = 2.0 * pi * hz / rateHz;
    const std::complex<double> step = std::polar(1.0, -w);
    // The rotating phasor is set afresh every so often so that its rounding
    // does not build up over a long response.
    constexpr size_t reseed = 1024;
    std::complex<double> sumH = 0.0;
    std::complex<double> sumNH = 0.0;
    std::complex<double> phasor = 1.0;
    for (size_t n = 0; n < ir.size(); ++n) {
        if (n % reseed == 0) phasor = std::polar(1.0, -w * static_cast<double>(n));
        const std::complex<double> term = static_cast<double>(ir[n]) * phasor;
        sumH += term;
        sumNH += static_cast<double>(n) * term;
        phasor *= step;
    }
    return {sumH, sumNH};
}

double degrees(double radians) { return radians * (180.0 / pi); }

// The phase of h in degrees, on the branch nearest to guessDeg.
double phaseNear(std::complex<double> h, double guessDeg) {
    const double wrapped = degrees(std::arg(h));
    return wrapped + 360.0 * std::round((guessDeg - wrapped) / 360.0);
}

ResponsePoint pointAt(const FourierSums& s, double rateHz, double hz, double phaseDeg) {
    const double samples = (s.nh / s.h).real();
    return {hz, std::abs(s.h), phaseDeg, samples / rateHz * 1000.0};
}

}  // namespace

std::vector<double> logFrequencies(double lo, double hi, int count) {
    std::vector<double> out;
    if (count < 1) return out;
    if (count == 1) return {lo};
    const double span = std::log(hi / lo);
    for (int i = 0; i < count; ++i) {
        out.push_back(i == count - 1 ? hi : lo * std::exp(span * i / (count - 1)));
    }
    return out;
}

std::vector<ResponsePoint> measureResponse(const std::vector<float>& ir, double rateHz,
                                           const std::vector<double>& hz) {
    std::vector<ResponsePoint> out;
    out.reserve(hz.size());
    for (size_t i = 0; i < hz.size(); ++i) {
        const FourierSums s = fourierSums(ir, rateHz, hz[i]);
        double guess = 0.0;
        if (i > 0) {
            // The phase falls by 360 degrees per cycle of delay: predict it
            // from the previous point's delay and this one's.
            const ResponsePoint& prev = out.back();
            const double delayS = 0.5 * (prev.delayMs + pointAt(s, rateHz, hz[i], 0.0).delayMs) / 1000.0;
            guess = prev.phaseDeg - 360.0 * delayS * (hz[i] - prev.hz);
        }
        out.push_back(pointAt(s, rateHz, hz[i], phaseNear(s.h, guess)));
    }
    return out;
}

double phaseCrossingHz(const std::vector<float>& ir, double rateHz, const std::vector<ResponsePoint>& curve,
                       double targetDeg) {
    for (size_t i = 1; i < curve.size(); ++i) {
        const ResponsePoint& a0 = curve[i - 1];
        const ResponsePoint& b0 = curve[i];
        if (!(a0.phaseDeg >= targetDeg && b0.phaseDeg < targetDeg)) continue;
        // Bisection on log frequency between the two points, with the phase
        // of each new frequency taken on the branch of the target.
        double loHz = a0.hz;
        double hiHz = b0.hz;
        double hz = std::sqrt(loHz * hiHz);
        while (hiHz / loHz - 1.0 > 1e-10) {
            hz = std::sqrt(loHz * hiHz);
            const double deg = phaseNear(fourierSums(ir, rateHz, hz).h, targetDeg);
            (deg >= targetDeg ? loHz : hiHz) = hz;
        }
        return hz;
    }
    return NAN;
}
