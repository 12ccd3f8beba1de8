// The textbook second-order allpass that the measured response is compared
// with: the analog allpass (s^2 - s w0/Q + w0^2) / (s^2 + s w0/Q + w0^2)
// taken to the sample domain by the bilinear transform, prewarped so that its
// -180 degree point lies exactly at the cutoff, as the analog one does.
#pragma once

struct AllpassModel {
    double cutoffHz;
    double q;
    double rateHz;
};

// Phase in degrees, unwrapped: 0 at 0 Hz, -180 at the cutoff, -360 at Nyquist.
double modelPhaseDegrees(const AllpassModel& m, double hz);

// Group delay in milliseconds.
double modelDelayMs(const AllpassModel& m, double hz);

// The radius of the model's larger pole: how fast its impulse response dies.
double modelPoleRadius(const AllpassModel& m);
