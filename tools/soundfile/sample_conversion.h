// The conversions between floats and the bytes of 16 and 24-bit PCM
// (little-endian) that the sound files' reader and writer make themselves,
// to the bit as libsndfile makes them.
#pragma once

#include <cstddef>

// n samples to PCM of `bytes` (2 or 3) bytes each, into out.
#if defined(__SSE2__)
void pcmBytesOf(const float* x, size_t n, int bytes, unsigned char* out);
#endif

// n samples of PCM of `bytes` (2 or 3) bytes each to floats (scaled by
// 2^-15 or 2^-23, exact in a float), into out.
void floatsOfPcm(const unsigned char* b, size_t n, int bytes, float* out);
