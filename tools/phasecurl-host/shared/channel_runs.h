// Samples of a chunk between the file's interleaved frames and one run per
// channel, and the scans the render makes of each run: its peak and its
// first sample that is not a finite number. Each is one pass over the
// samples, written so that it runs four samples at a time on SSE2.
//
// [any thread] Each touches only the buffers it is given and keeps no
// state, so each stage of the render calls them on buffers of its own: the
// reading stage splits and scans its chunk, the filter's tasks scan their
// channel's run, the writing stage merges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace render {

// Copies channel c of `frames` interleaved frames to planar + c * stride.
void splitChannels(const float* interleaved, int64_t frames, int channels, float* planar, size_t stride);

// The other way round: channel c from planar + c * stride into the frames.
void mergeChannels(const float* planar, size_t stride, int64_t frames, int channels, float* interleaved);

// The bits of the largest magnitude in x[0..n) (0 for none). Magnitudes of
// finite floats order as their bits; the result is at least nonFiniteBits
// when some sample is infinite or NaN.
uint32_t largestMagnitudeBits(const float* x, int64_t n);
constexpr uint32_t nonFiniteBits = 0x7f800000;

// The float of those bits, for a finite one.
float magnitudeOfBits(uint32_t bits);

// The index of the first sample that is not finite, or -1.
int64_t firstNonFinite(const float* x, int64_t n);

// The peak magnitude of x[0..n) as std::fmax takes it: NaN is passed over,
// an infinity counts.
float peakOf(const float* x, int64_t n);

}  // namespace render
