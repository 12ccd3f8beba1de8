// The conversions between floats and the bytes of 16 and 24-bit PCM that
// the reader and writer make themselves instead of libsndfile.
#include "soundfile/sample_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>

// libsndfile's conversion of floats to 16 or 24-bit PCM with clipping: the
// sample scaled to 32 bits, 2^31 and beyond (and infinity) to the largest
// value, -2^31 and below to the smallest, else rounded to the nearest
// (lrintf, as the floating-point unit rounds; NaN gives the smallest) and
// the top bytes kept, which rounds down. The bytes in little-endian order.
// Only where the 32-bit conversion of SSE2 is what libsndfile's lrintf is.
#if defined(__SSE2__)
void pcmBytesOf(const float* x, size_t n, int bytes, unsigned char* out) {
    size_t i = 0;
    const __m128 scale = _mm_set1_ps(2147483648.0f);
    const __m128 top = _mm_set1_ps(2147483648.0f);
    const __m128 bottom = _mm_set1_ps(-2147483648.0f);
    const __m128i largest = _mm_set1_epi32(0x7fffffff);
    const __m128i smallest = _mm_set1_epi32(static_cast<int>(0x80000000u));
    alignas(16) int32_t v[4];
    for (; i + 4 <= n; i += 4) {
        const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(x + i), scale);
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(scaled, top));
        const __m128i low = _mm_castps_si128(_mm_cmple_ps(scaled, bottom));
        __m128i r = _mm_cvtps_epi32(scaled);
        r = _mm_or_si128(_mm_andnot_si128(high, r), _mm_and_si128(high, largest));
        r = _mm_or_si128(_mm_andnot_si128(low, r), _mm_and_si128(low, smallest));
        _mm_store_si128(reinterpret_cast<__m128i*>(v), r);
        for (int k = 0; k < 4; ++k) {
            const uint32_t u = static_cast<uint32_t>(v[k]);
            unsigned char* o = out + (i + static_cast<size_t>(k)) * static_cast<size_t>(bytes);
            if (bytes == 3) *o++ = static_cast<unsigned char>(u >> 8);
            o[0] = static_cast<unsigned char>(u >> 16);
            o[1] = static_cast<unsigned char>(u >> 24);
        }
    }
    for (; i < n; ++i) {
        const float scaled = x[i] * 2147483648.0f;
        uint32_t u;
        if (scaled >= 2147483648.0f) {
            u = 0x7fffffffu;
        } else if (scaled <= -2147483648.0f) {
            u = 0x80000000u;
        } else {
            // The 32-bit conversion, as in the vector loop: NaN gives the
            // smallest value.
            u = static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(scaled)));
        }
        unsigned char* o = out + i * static_cast<size_t>(bytes);
        if (bytes == 3) *o++ = static_cast<unsigned char>(u >> 8);
        o[0] = static_cast<unsigned char>(u >> 16);
        o[1] = static_cast<unsigned char>(u >> 24);
    }
}
#endif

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
