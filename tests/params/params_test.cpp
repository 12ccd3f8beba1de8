// The parameter tables and the three value rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "params/cr_math.h"
#include "params/params.h"
#include "reproducible/bits.h"

namespace {

using reproducible::bitsOf;

size_t textLength(const String128& s) {
    size_t n = 0;
    while (n < 128 && s[n] != 0) ++n;
    return n;
}

bool textIs(const String128& s, const char16_t* expected) {
    size_t n = 0;
    for (; expected[n] != 0; ++n) {
        if (s[n] != expected[n]) return false;
    }
    for (size_t i = n; i < 128; ++i) {
        if (s[i] != 0) return false;  // zero units all the way to the end
    }
    return true;
}

const ParameterData& cutoff = parameterInData[0];
const ParameterData& q = parameterInData[1];
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ParameterTables, InfoRecordsAsTheHostSeesThem) {
    const ParameterInfo& c = parameterInfo[0];
    EXPECT_EQ(c.id, 0x6A566FCDu);
    EXPECT_TRUE(textIs(c.title, u"Cutoff"));
    EXPECT_TRUE(textIs(c.shortTitle, u"Cutoff"));
    EXPECT_TRUE(textIs(c.units, u"Hz"));
    EXPECT_EQ(c.stepCount, 0);
    EXPECT_EQ(bitsOf(c.defaultNormalizedValue), 0x3FE21F521D3AC100u);
    EXPECT_EQ(c.unitId, kRootUnitId);
    EXPECT_EQ(c.flags, kCanAutomate);

    const ParameterInfo& qi = parameterInfo[1];
    EXPECT_EQ(qi.id, 113u);
    EXPECT_TRUE(textIs(qi.title, u"Q"));
    EXPECT_TRUE(textIs(qi.shortTitle, u"Q"));
    EXPECT_EQ(textLength(qi.units), 0u);
    EXPECT_TRUE(textIs(qi.units, u""));
    EXPECT_EQ(qi.stepCount, 0);
    EXPECT_EQ(bitsOf(qi.defaultNormalizedValue), 0u);
    EXPECT_EQ(qi.unitId, kRootUnitId);
    EXPECT_EQ(qi.flags, kCanAutomate);
}

TEST(ParameterTables, DataRows) {
    EXPECT_EQ(cutoff.index, 0u);
    EXPECT_EQ(cutoff.minValue, 20.0);
    EXPECT_EQ(cutoff.maxValue, 20000.0);
    EXPECT_EQ(cutoff.defaultValue, 1000.0);
    EXPECT_EQ(cutoff.flags, paramFlagLogScale);
    EXPECT_EQ(bitsOf(cutoff.logRange), 0x401BA18A998FFFA0u);

    EXPECT_EQ(q.index, 1u);
    EXPECT_EQ(q.minValue, 0.5);
    EXPECT_EQ(q.maxValue, 10.0);
    EXPECT_EQ(q.defaultValue, 0.5);
    EXPECT_EQ(q.flags, 0u);
    EXPECT_EQ(bitsOf(q.logRange), 0u);
}

TEST(ParameterTables, Invariants) {
    for (int i = 0; i < paramCount; ++i) {
        const ParameterData& row = parameterInData[parameterInfoToDataIndex[i]];
        SCOPED_TRACE(i);
        EXPECT_LT(row.minValue, row.maxValue);
        EXPECT_EQ(row.flags & ~0xFu, 0u);  // bits 4..31 unused
        // The row's number is the parameter index, and leads back to the row.
        EXPECT_EQ(row.index, static_cast<uint64_t>(i));
        EXPECT_EQ(&parameterInData[parameterInfoToDataIndex[row.index]], &row);
        // The default the host is told is the mapping of the plain default.
        EXPECT_EQ(bitsOf(parameterInfo[i].defaultNormalizedValue),
                  bitsOf(paramMapToNormalized(row, row.defaultValue)));
        if (row.flags & paramFlagLogScale) {
            EXPECT_GT(row.minValue, 0.0);
            EXPECT_EQ(bitsOf(row.logRange), bitsOf(crLog(row.maxValue / row.minValue)));
        } else {
            EXPECT_EQ(row.logRange, 0.0);
        }
        EXPECT_EQ(paramIndexFromId(parameterInfo[i].id), i);
    }
}

TEST(ParameterTables, IndexFromId) {
    EXPECT_EQ(paramIndexFromId(0x6A566FCD), 0);
    EXPECT_EQ(paramIndexFromId(113), 1);
    for (ParamID id : {0u, 1u, 114u, 0x6A566FCCu, 0xFFFFFFFFu}) {
        EXPECT_EQ(paramIndexFromId(id), -1) << id;
        EXPECT_EQ(paramRowFromId(id), nullptr) << id;
    }
    EXPECT_EQ(paramRowFromId(0x6A566FCD), &parameterInData[0]);
    EXPECT_EQ(paramRowFromId(113), &parameterInData[1]);
}

// Bit patterns of the correctly rounded mapping (the values one ulp below 1000
// and 20000 at 0.566... and 1.0 are the true nearest).
TEST(ValueMapping, WorkedValuesToPlain) {
    struct Case {
        const ParameterData* row;
        double normalized;
        uint64_t plainBits;
    };
    const Case cases[] = {
        {&cutoff, 0.0, 0x4034000000000000u},                  // 20
        {&cutoff, 0.5, 0x4083C3A4EDFA9758u},                  // 632.4555320336758
        {&cutoff, 0x1.21F521D3AC100p-1, 0x408F3FFFFFFFFFFFu}, // 999.9999999999999
        {&cutoff, 1.0, 0x40D387FFFFFFFFFFu},                  // 19999.999999999996
        {&q, 0.0, 0x3FE0000000000000u},                       // 0.5
        {&q, 0.5, 0x4015000000000000u},                       // 5.25
        {&q, 1.0, 0x4024000000000000u},                       // 10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(paramMapToPlain(*c.row, c.normalized)), c.plainBits) << c.normalized;
    }
    // Where 20 e^x lands on a tie between two floats, the stored float follows
    // the correctly rounded exp, on every platform (the C library's exp of
    // glibc is one ulp high here and gives 0x4525BB5B).
    const double tie = reproducible::doubleOf(0x3FE6A3D438095039u);
    EXPECT_EQ(bitsOf(static_cast<float>(paramRoundAndClamp(cutoff, paramMapToPlain(cutoff, tie)))), 0x4525BB5Au);
    // Outside 0..1 nothing limits the result.
    EXPECT_EQ(paramMapToPlain(q, 2.0), 19.5);
    EXPECT_LT(paramMapToPlain(cutoff, -1.0), 20.0);
}

TEST(ValueMapping, WorkedValuesToNormalized) {
    EXPECT_EQ(bitsOf(paramMapToNormalized(cutoff, 1000.0)), 0x3FE21F521D3AC100u);
    EXPECT_EQ(paramMapToNormalized(cutoff, 20000.0), 1.0);
    EXPECT_EQ(paramMapToNormalized(cutoff, 20.0), 0.0);
    EXPECT_EQ(paramMapToNormalized(q, 10.0), 1.0);
    EXPECT_EQ(paramMapToNormalized(q, 0.5), 0.0);
    // No clamping.
    EXPECT_EQ(paramMapToNormalized(cutoff, 0.0), -inf);
    EXPECT_TRUE(std::isnan(paramMapToNormalized(cutoff, -1.0)));
    EXPECT_EQ(paramMapToNormalized(q, 0.0), -0.5 / 9.5);
}

TEST(ValueMapping, RoundAndClampOnShippedRows) {
    // 19999.999999999996 lies inside the range and stays.
    EXPECT_EQ(bitsOf(paramRoundAndClamp(cutoff, paramMapToPlain(cutoff, 1.0))), 0x40D387FFFFFFFFFFu);
    EXPECT_EQ(paramRoundAndClamp(cutoff, 25000.0), 20000.0);
    EXPECT_EQ(paramRoundAndClamp(cutoff, 5.0), 20.0);
    EXPECT_EQ(paramRoundAndClamp(cutoff, inf), 20000.0);
    EXPECT_EQ(paramRoundAndClamp(cutoff, -inf), 20.0);
    EXPECT_TRUE(std::isnan(paramRoundAndClamp(cutoff, nan)));
    EXPECT_EQ(paramRoundAndClamp(q, 0.25), 0.5);
    EXPECT_EQ(paramRoundAndClamp(q, 12.0), 10.0);
    EXPECT_EQ(paramRoundAndClamp(q, 2.4999), 2.4999);  // no rounding without the bit
}

// Rows that only tests have: the snap and rounding bits with a wide range, so
// the clamp shows separately.
ParameterData testRow(uint32_t flags, double minValue, double maxValue) {
    return ParameterData{7, minValue, maxValue, 0.0, flags, 0.0};
}

TEST(ValueMapping, OnOffAndWholeNumberRules) {
    struct Case {
        uint32_t flags;
        double minValue, maxValue, in, out;
    };
    const Case cases[] = {
        // Either on/off bit snaps to 0 or 1, then the clamp applies.
        {0x1, -10, 10, 0.49, 0.0},
        {0x1, -10, 10, 0.5, 1.0},
        {0x1, -10, 10, 7.0, 1.0},
        {0x2, -10, 10, 0.49, 0.0},
        {0x2, -10, 10, 0.5, 1.0},
        {0x2, -10, 10, -3.0, 0.0},
        {0x1, -10, 10, nan, 0.0},
        {0x1, 0.25, 0.75, 7.0, 0.75},  // 1, then clamped
        {0x3, 0.25, 0.75, 0.0, 0.25},
        // With an on/off bit the whole-number rule has no effect.
        {0x5, -10, 10, 0.5, 1.0},
        {0x5, -10, 10, 2.5, 1.0},
        {0x6, -10, 10, 0.49, 0.0},
        // Whole numbers, halves away from zero, before the clamp.
        {0x4, -10, 10, 2.5, 3.0},
        {0x4, -10, 10, -2.5, -3.0},
        {0x4, -10, 10, 2.4999, 2.0},
        {0x4, -10, 10, -2.4999, -2.0},
        {0x4, -10, 10, 0.0, 0.0},
        {0x4, 0, 2, 2.5, 2.0},
        {0x4, -1e10, 1e10, 2147483646.5, 2147483647.0},
        {0x4, -1e10, 1e10, -2147483647.5, -2147483648.0},
    };
    for (const Case& c : cases) {
        const ParameterData row = testRow(c.flags, c.minValue, c.maxValue);
        EXPECT_EQ(paramRoundAndClamp(row, c.in), c.out) << "flags " << c.flags << " in " << c.in;
    }
    EXPECT_TRUE(std::isnan(paramRoundAndClamp(testRow(0x4, -10, 10), nan)));
}

}  // namespace
