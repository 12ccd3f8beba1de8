// The scans the render makes of each run of samples, four and eight at a
// time: a NaN or an infinity, and separately the loudest sample, is found
// wherever it lies in a block of vectors or in the tail after them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/channel_runs.h"

namespace {

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Quiet samples of both signs, none above 0.5.
std::vector<float> quiet(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = (i % 2 == 0 ? 0.5f : -0.25f) * static_cast<float>(n - i) / static_cast<float>(n);
    return x;
}

// Runs of 16 (two blocks of eight) and of 19 (a tail of three after them).
TEST(RunScans, FindANonFiniteSampleAndTheLoudestAtEveryPlace) {
    for (const size_t n : {size_t{16}, size_t{19}}) {
        for (size_t at = 0; at < n; ++at) {
            for (const float bad : {NAN, INFINITY, -INFINITY}) {
                std::vector<float> x = quiet(n);
                x[at] = bad;
                const int64_t size = static_cast<int64_t>(n);
                EXPECT_GE(render::largestMagnitudeBits(x.data(), size), render::nonFiniteBits) << n << " " << at;
                EXPECT_EQ(render::firstNonFinite(x.data(), size), static_cast<int64_t>(at)) << n << " " << at;
                // NaN is passed over, an infinity counts.
                float rest = 0.0f;
                for (size_t i = 0; i < n; ++i) rest = i == at ? rest : std::fmax(rest, std::fabs(x[i]));
                const float peak = std::isnan(bad) ? rest : INFINITY;
                EXPECT_EQ(bitsOf(render::peakOf(x.data(), size)), bitsOf(peak)) << n << " " << at << " " << bad;
            }
            std::vector<float> x = quiet(n);
            x[at] = -0.875f;
            EXPECT_EQ(render::largestMagnitudeBits(x.data(), static_cast<int64_t>(n)), bitsOf(0.875f)) << n << " " << at;
            EXPECT_EQ(render::firstNonFinite(x.data(), static_cast<int64_t>(n)), -1) << n << " " << at;
            EXPECT_EQ(render::peakOf(x.data(), static_cast<int64_t>(n)), 0.875f) << n << " " << at;
        }
    }
}

}  // namespace
