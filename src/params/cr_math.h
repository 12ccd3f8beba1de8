// Correctly rounded exponential and natural logarithm in double precision.
//
// Both give the double nearest the exact result (ties cannot occur) for every
// argument, using only IEEE double additions and multiplications and integer
// arithmetic, so the same argument gives the same bits on every platform, in
// every host, whatever the C runtime or the x87 control word. Nothing here
// allocates, locks or calls the C runtime; the audio thread may use both.
//
// Each first evaluates in double-double arithmetic and checks that the error
// bound of that evaluation cannot reach a rounding boundary; in the rare case
// that it can, it evaluates again in 256-bit fixed point.
#pragma once

// e^x. NaN gives NaN, +inf gives +inf, -inf gives +0; results above the
// largest double give +inf, results below half the smallest subnormal give +0.
double crExp(double x);

// ln x. NaN and negative arguments (-inf included) give NaN, +-0 gives -inf,
// +inf gives +inf, 1 gives +0.
double crLog(double x);
