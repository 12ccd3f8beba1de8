// Bit patterns of the division-free approximations, and the properties that
// the filter relies on (floor exact, reciprocal and sine within their bounds).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

// Calls the scalar approximations through their call_ wrappers, first against a table of exact bit
// patterns and then against the standard library over seeded random arguments. The table holds
// what the approximations return, which is often not the correctly rounded result, so a change in
// the arithmetic shows even when the error bounds still hold.
class FastMath : public DspVariantTest {};

struct UnaryCase {
    const char* name;
    float (*fn)(float);
    float arg;
    // Kept as bits because +0 and -0 compare equal as floats.
    uint32_t expected;
};

// The reciprocal of 1 is 0x3F7FFF35, which is 203 steps of 2^-24 below 1, or about 1.2e-5 low. The
// sine is not exactly odd either: the results for 0.1 and -0.1 differ in their last bits.
const UnaryCase unaryCases[] = {
    {"reciprocal(3)", call_reciprocal, 3.0f, 0x3EAAAA97u},
    {"reciprocal(0.5)", call_reciprocal, 0.5f, 0x3FFFFF35u},
    {"reciprocal(1000)", call_reciprocal, 1000.0f, 0x3A83120Du},
    {"reciprocal(-4)", call_reciprocal, -4.0f, 0xBE7FFF35u},
    {"reciprocal(1)", call_reciprocal, 1.0f, 0x3F7FFF35u},
    {"reciprocal(+0)", call_reciprocal, 0.0f, 0x7F800000u},
    {"reciprocal(-0)", call_reciprocal, -0.0f, 0xFF800000u},
    {"floor(8388609)", call_floor, 8388609.0f, 0x4B000001u},
    {"floor(-0.25)", call_floor, -0.25f, 0xBF800000u},
    {"floor(-1.5)", call_floor, -1.5f, 0xC0000000u},
    {"floor(-3)", call_floor, -3.0f, 0xC0400000u},
    {"floor(2.75)", call_floor, 2.75f, 0x40000000u},
    {"floor(-0)", call_floor, -0.0f, 0x80000000u},
    {"abs(-2.5)", call_abs, -2.5f, 0x40200000u},
    {"abs(-0)", call_abs, -0.0f, 0x00000000u},
    {"sin_turns(0)", call_sin_turns, 0.0f, 0x00000000u},
    {"sin_turns(0.25)", call_sin_turns, 0.25f, 0x3F800000u},
    {"sin_turns(0.5)", call_sin_turns, 0.5f, 0x80000000u},
    {"sin_turns(0.75)", call_sin_turns, 0.75f, 0xBF800000u},
    {"sin_turns(0.125)", call_sin_turns, 0.125f, 0x3F3243F7u},
    {"sin_turns(0.1)", call_sin_turns, 0.1f, 0x3F140490u},
    {"sin_turns(-0.1)", call_sin_turns, -0.1f, 0xBF140494u},
    {"cos_turns(0.125)", call_cos_turns, 0.125f, 0x3F3243F7u},
    {"tan(0.1)", call_tan, 0.1f, 0x3DCC8EBEu},
    {"tan(pi/4)", call_tan, 0.7853982f, 0x3F7FFFDFu},
};

TEST_F(FastMath, BitPatterns) {
    for (const UnaryCase& c : unaryCases) {
        EXPECT_EQ(bitsOf(c.fn(c.arg)), c.expected) << c.name;
    }
}

// A comparison with NaN is false, and the result is then the second argument, whichever side the
// NaN is on. Swapping the arguments at a call would change what happens to NaN.
TEST_F(FastMath, MinTakesSecondOnNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bitsOf(call_min(nan, 2.0f)), bitsOf(2.0f));
    EXPECT_TRUE(std::isnan(call_min(2.0f, nan)));
    EXPECT_EQ(call_min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(call_min(2.0f, 1.0f), 1.0f);
}

// The masked floor agrees with the exact floor, sign of zero included, over
// fractions, whole numbers, negatives and values beyond 2^23.
TEST_F(FastMath, FloorIsExact) {
    TestRng rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Exponents run from -20 to 39, so the values include ones beyond the range of a 32-bit
        // integer.
        const float scale = std::ldexp(1.0f, static_cast<int>(rng.below(60)) - 20);
        const float x = rng.signedUnit() * scale;
        ASSERT_EQ(bitsOf(call_floor(x)), bitsOf(std::floor(x))) << x;
    }
}

TEST_F(FastMath, ReciprocalAndSineStayWithinTheirBounds) {
    TestRng rng(11);
    for (int i = 0; i < 100000; ++i) {
        const float x = std::ldexp(1.0f + rng.unit(), static_cast<int>(rng.below(200)) - 100);
        const double r = call_reciprocal(x);
        // The product is formed in double, so its rounding does not blur the relative error. The
        // bound lies just above the 1.21e-5 seen at powers of two.
        ASSERT_LT(std::fabs(r * x - 1.0), 1.3e-5) << x;
        // Up to four turns either way, so the reduction to one turn is tested too; the sine bound
        // is absolute, not relative.
        const float t = rng.signedUnit() * 4.0f;
        ASSERT_LT(std::fabs(call_sin_turns(t) - std::sin(2.0 * M_PI * t)), 0.011) << t;
    }
}

}  // namespace
