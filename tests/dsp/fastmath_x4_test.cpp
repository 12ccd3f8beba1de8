// The lane forms of the approximations, four lanes of SSE2 (x86-64) or NEON
// (AArch64) and eight of AVX2, give lane by lane the bits of the scalar ones
// (NaN results only need to be NaN), over one table of arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

class FastMathX4 : public DspVariantTest {};

std::vector<float> testValues() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.75f, 0.125f, -0.1f, 0.1f,
                            8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 8388609.0f, 16777216.0f,
                            2147483648.0f, -2147483648.0f, 3e9f, -3e9f, 1e30f, -1e30f, inf, -inf,
                            1e-40f, -1e-40f, std::numeric_limits<float>::min(), 0.7853982f, 1.5676f};
    TestRng rng(17);
    for (int i = 0; i < 40000; ++i) {
        const float scale = std::ldexp(1.0f, static_cast<int>(rng.below(70)) - 30);
        v.push_back(rng.signedUnit() * scale);
    }
    for (int i = 0; i < 10000; ++i) v.push_back(floatOf(rng.next()));  // any bit pattern
    while (v.size() % 4) v.push_back(1.0f);
    // Whole groups of four inside the first three quarter turns, where the
    // tangent skips the floor, and groups that straddle its edges (0 and
    // 0.75 turns, about 4.712389 radians).
    for (int i = 0; i < 20000; ++i) v.push_back(4.712388f * rng.unit());
    const float edges[] = {0.0f, 1e-30f, 1e-40f, 4.7123885f, 4.712389f, 4.71239f, -1e-30f, 0.0001f};
    for (float a : edges) {
        for (float b : {0.5f, 4.7f}) v.insert(v.end(), {b, a, b, b});
    }
    return v;
}

void expectSameAsScalar(const char* name, void (*lanes)(const float*, float*), float (*scalar)(float),
                        size_t width = 4) {
    std::vector<float> v = testValues();
    while (v.size() % width) v.push_back(1.0f);
    for (size_t i = 0; i < v.size(); i += width) {
        float out[8];
        lanes(&v[i], out);
        for (size_t k = 0; k < width; ++k) {
            const float expected = scalar(v[i + k]);
            if (std::isnan(expected)) {
                ASSERT_TRUE(std::isnan(out[k])) << name << " of " << v[i + k];
            } else {
                ASSERT_EQ(bitsOf(out[k]), bitsOf(expected)) << name << " of " << v[i + k] << " (bits 0x" << std::hex
                                                            << bitsOf(v[i + k]) << ")";
            }
        }
    }
}

TEST_F(FastMathX4, LanesMatchTheScalarFunctions) {
    RecordProperty("instruction_set", call_x4_instruction_set());
    std::printf("four lanes of %s\n", call_x4_instruction_set());
    expectSameAsScalar("reciprocal", call_x4_reciprocal, call_reciprocal);
    expectSameAsScalar("floor", call_x4_floor, call_floor);
    expectSameAsScalar("sin_turns", call_x4_sin_turns, call_sin_turns);
    expectSameAsScalar("tan", call_x4_tan, call_tan);
}

TEST_F(FastMathX4, EightLanesMatchTheScalarFunctions) {
    if (!call_x8_usable()) GTEST_SKIP() << "no AVX2 lanes in this build or on this processor";
    expectSameAsScalar("reciprocal", call_x8_reciprocal, call_reciprocal, 8);
    expectSameAsScalar("floor", call_x8_floor, call_floor, 8);
    expectSameAsScalar("sin_turns", call_x8_sin_turns, call_sin_turns, 8);
    expectSameAsScalar("tan", call_x8_tan, call_tan, 8);
}

}  // namespace
