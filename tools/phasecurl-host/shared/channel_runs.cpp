/*
 * Moves samples between interleaved frames and one run per channel, and scans runs for their
 * largest magnitude or first non-finite value. Mono is a plain copy and stereo has a vector path;
 * other channel counts go through a loop that works on a limited block of frames at a time. Where
 * there is an SSE2 loop, the scalar loop after it continues from the same index, so it finishes
 * the remainder, or does all the work in a build without SSE2. The scans compare floats as
 * integers with the sign bit cleared, which is how peakOf notices an infinity or NaN before
 * choosing its method.
 */
#include "shared/channel_runs.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {

// Frames per pass of the general split and merge: the runs of every
// channel and the frames stay in the first-level cache together.
constexpr int64_t framesPerPass = 256;

// Clearing the sign bit makes x and -x compare equal: -1.0f is 0xbf800000 and becomes 0x3f800000.
// The memcpy reads the bits without breaking the aliasing rules.
uint32_t magnitudeBitsOf(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u & 0x7fffffffu;
}

}  // namespace

// stride counts floats, not bytes, and must be at least frames when there are several channels, or
// the runs overwrite each other. The two buffers must not overlap.
void splitChannels(const float* interleaved, int64_t frames, int channels, float* planar, size_t stride) {
    if (channels == 1) {
        std::memcpy(planar, interleaved, static_cast<size_t>(frames) * sizeof(float));
        return;
    }
    if (channels == 2) {
        float* left = planar;
        float* right = planar + stride;
        int64_t f = 0;
#if defined(__SSE2__)
        // With 10 frames this runs at f = 0 and 4, and the scalar loop takes frames 8 and 9. The
        // bound keeps the eight-float load inside the input.
        for (; f + 4 <= frames; f += 4) {
            const __m128 a = _mm_loadu_ps(interleaved + 2 * f);  // L0 R0 L1 R1
            const __m128 b = _mm_loadu_ps(interleaved + 2 * f + 4);
            // The even elements of a and b are L0 L1 L2 L3; the next line takes the odd ones, R0
            // to R3.
            _mm_storeu_ps(left + f, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + f, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
#endif
        for (; f < frames; ++f) {
            left[f] = interleaved[2 * f];
            right[f] = interleaved[2 * f + 1];
        }
        return;
    }
    const size_t n = static_cast<size_t>(channels);
    for (int64_t begin = 0; begin < frames; begin += framesPerPass) {
        // The last block is cut to what is left: 600 frames give blocks ending at 256, 512 and
        // 600.
        const int64_t end = frames - begin < framesPerPass ? frames : begin + framesPerPass;
        for (size_t c = 0; c < n; ++c) {
            float* run = planar + c * stride;
            for (int64_t f = begin; f < end; ++f) run[f] = interleaved[static_cast<size_t>(f) * n + c];
        }
    }
}

void mergeChannels(const float* planar, size_t stride, int64_t frames, int channels, float* interleaved) {
    if (channels == 1) {
        std::memcpy(interleaved, planar, static_cast<size_t>(frames) * sizeof(float));
        return;
    }
    if (channels == 2) {
        const float* left = planar;
        const float* right = planar + stride;
        int64_t f = 0;
#if defined(__SSE2__)
        for (; f + 4 <= frames; f += 4) {
            const __m128 l = _mm_loadu_ps(left + f);
            const __m128 r = _mm_loadu_ps(right + f);
            // The low halves interleave to L0 R0 L1 R1 and the high halves to L2 R2 L3 R3, undoing
            // the shuffles of splitChannels.
            _mm_storeu_ps(interleaved + 2 * f, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(interleaved + 2 * f + 4, _mm_unpackhi_ps(l, r));
        }
#endif
        for (; f < frames; ++f) {
            interleaved[2 * f] = left[f];
            interleaved[2 * f + 1] = right[f];
        }
        return;
    }
    const size_t n = static_cast<size_t>(channels);
    for (int64_t begin = 0; begin < frames; begin += framesPerPass) {
        const int64_t end = frames - begin < framesPerPass ? frames : begin + framesPerPass;
        for (size_t c = 0; c < n; ++c) {
            const float* run = planar + c * stride;
            for (int64_t f = begin; f < end; ++f) interleaved[static_cast<size_t>(f) * n + c] = run[f];
        }
    }
}

uint32_t largestMagnitudeBits(const float* x, int64_t n) {
    uint32_t largest = 0;
    int64_t i = 0;
#if defined(__SSE2__)
    // The masked bits are below 2^31, so the signed comparison orders them.
    const __m128i mask = _mm_set1_epi32(0x7fffffff);
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i u = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), mask);
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 4)), mask);
        const __m128i ua = _mm_cmpgt_epi32(u, a);
        const __m128i vb = _mm_cmpgt_epi32(v, b);
        // SSE2 has no 32-bit integer maximum, so the comparison mask picks the new value where it
        // is larger and keeps the old one elsewhere.
        a = _mm_or_si128(_mm_and_si128(ua, u), _mm_andnot_si128(ua, a));
        b = _mm_or_si128(_mm_and_si128(vb, v), _mm_andnot_si128(vb, b));
    }
    alignas(16) uint32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), b);
    // Each of the eight lanes holds the maximum of its own column. Below eight samples the lanes
    // are still zero, and the scalar loop decides the result.
    for (uint32_t lane : lanes) largest = lane > largest ? lane : largest;
#endif
    for (; i < n; ++i) {
        const uint32_t u = magnitudeBitsOf(x[i]);
        largest = u > largest ? u : largest;
    }
    return largest;
}

float magnitudeOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int64_t firstNonFinite(const float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // Infinity has exactly these bits and a NaN has larger ones, so one comparison catches
        // both.
        if (magnitudeBitsOf(x[i]) >= nonFiniteBits) return i;
    }
    return -1;
}

float peakOf(const float* x, int64_t n) {
    const uint32_t bits = largestMagnitudeBits(x, n);
    // A run of finite samples needs only the first scan. Otherwise the largest bits may belong to
    // a NaN, so the run is scanned again with fmax, which drops a NaN operand: 1, NaN, -3 gives 3,
    // and a run of NaNs gives 0.
    if (bits < nonFiniteBits) return magnitudeOfBits(bits);
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(x[i]));
    return peak;
}

}  // namespace render
