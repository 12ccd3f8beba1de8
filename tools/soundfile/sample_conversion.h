// The conversions between floats and integer PCM that the sound files'
// reader and writer make themselves: reading 16 and 24-bit PCM from its
// bytes (to the bit as libsndfile reads it), and every float written to an
// integer format, rounded here the same way whichever way it is written.
#pragma once

#include <cstddef>
#include <cstdint>

// The PCM value of `bits` bits (8, 16, 24 or 32) for a float sample: the
// sample times 2^(bits-1), rounded to the nearest value (ties to even) and
// clipped to the width, so that full scale +1.0 and beyond (and +infinity)
// give the largest value, -1.0 and below the smallest; NaN gives 0.
int32_t pcmValueOf(float x, int bits);

// n samples as PCM values of `bits` bits (as pcmValueOf), each shifted to
// the top of an int32 (value << (32 - bits)): what libsndfile's int writing
// takes, and shifts back down without rounding.
void pcmIntsOf(const float* x, size_t n, int bits, int32_t* out);

// n samples as the little-endian bytes of 16 or 24-bit PCM (bytes 2 or 3),
// the values pcmValueOf gives.
void pcmBytesOf(const float* x, size_t n, int bytes, unsigned char* out);

// n samples of PCM of `bytes` (2 or 3) bytes each to floats (scaled by
// 2^-15 or 2^-23, exact in a float), into out.
void floatsOfPcm(const unsigned char* b, size_t n, int bytes, float* out);
