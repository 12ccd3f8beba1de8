// Floats to integer PCM and 16 and 24-bit PCM to floats. The rounding is
// the floating-point unit's to nearest, ties to even (the mode programs
// start in and the tools never change): std::nearbyint one at a time, the
// 32-bit conversion of SSE2 four at a time; both give the same values.
#include "soundfile/sample_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>

namespace {

// The scaled samples at or above `high` give the largest value: for up to
// 24 bits the largest value plus one half (which rounds up past it, a tie
// going to the even value above), for 32 bits 2^31 (no float lies between
// the largest value and 2^31). At or below -2^(bits-1) the smallest.
struct Range {
    float scale;
    float high;
    float low;
    int32_t largest;
    int32_t smallest;
};

Range rangeOf(int bits) {
    const float full = std::ldexp(1.0f, bits - 1);
    const int32_t largest = bits == 32 ? INT32_MAX : static_cast<int32_t>(full) - 1;
    return {full, bits == 32 ? full : static_cast<float>(largest) + 0.5f, -full, largest,
            bits == 32 ? INT32_MIN : -static_cast<int32_t>(full)};
}

int32_t valueIn(float x, const Range& r) {
    const float scaled = x * r.scale;
    if (scaled >= r.high) return r.largest;
    if (scaled <= r.low) return r.smallest;
    if (scaled != scaled) return 0;
    return static_cast<int32_t>(std::nearbyint(scaled));
}

// The values of n samples into out, four at a time where SSE2 is at hand;
// returns how many it converted (a multiple of four), the rest left to
// valueIn.
size_t valuesOf(const float* x, size_t n, const Range& r, int32_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(r.scale), high = _mm_set1_ps(r.high), low = _mm_set1_ps(r.low);
    const __m128i largest = _mm_set1_epi32(r.largest), smallest = _mm_set1_epi32(r.smallest);
    for (; i + 4 <= n; i += 4) {
        const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(x + i), scale);
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(scaled, high));
        const __m128i below = _mm_castps_si128(_mm_cmple_ps(scaled, low));
        const __m128i number = _mm_castps_si128(_mm_cmpord_ps(scaled, scaled));
        __m128i v = _mm_and_si128(_mm_cvtps_epi32(scaled), number);
        v = _mm_or_si128(_mm_andnot_si128(above, v), _mm_and_si128(above, largest));
        v = _mm_or_si128(_mm_andnot_si128(below, v), _mm_and_si128(below, smallest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
#else
    (void)x;
    (void)n;
    (void)r;
    (void)out;
#endif
    return i;
}

}  // namespace

int32_t pcmValueOf(float x, int bits) {
    return valueIn(x, rangeOf(bits));
}

void pcmIntsOf(const float* x, size_t n, int bits, int32_t* out) {
    const Range r = rangeOf(bits);
    const int shift = 32 - bits;
    size_t i = valuesOf(x, n, r, out);
    for (; i < n; ++i) out[i] = valueIn(x[i], r);
    // (through unsigned: a negative value shifts as its bits)
    if (shift > 0) {
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<int32_t>(static_cast<uint32_t>(out[k]) << shift);
    }
}

void pcmBytesOf(const float* x, size_t n, int bytes, unsigned char* out) {
    const Range r = rangeOf(8 * bytes);
    int32_t v[64];
    for (size_t at = 0; at < n; at += 64) {
        const size_t m = n - at < 64 ? n - at : 64;
        size_t i = valuesOf(x + at, m, r, v);
        for (; i < m; ++i) v[i] = valueIn(x[at + i], r);
        unsigned char* o = out + at * static_cast<size_t>(bytes);
        for (size_t k = 0; k < m; ++k) {
            const uint32_t u = static_cast<uint32_t>(v[k]);
            *o++ = static_cast<unsigned char>(u);
            *o++ = static_cast<unsigned char>(u >> 8);
            if (bytes == 3) *o++ = static_cast<unsigned char>(u >> 16);
        }
    }
}

void floatsOfPcm(const unsigned char* b, size_t n, int bytes, float* out) {
    if (bytes == 2) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = (b[2 * i] | b[2 * i + 1] << 8) - ((b[2 * i + 1] & 0x80) << 9);
            out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = (b[3 * i] | b[3 * i + 1] << 8 | b[3 * i + 2] << 16) - ((b[3 * i + 2] & 0x80) << 17);
            out[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
        }
    }
}
