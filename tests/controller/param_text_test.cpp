// Parameter values as text: the writer, the number reader and the two
// controller methods built on them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "controller/controller.h"
#include "controller/param_text.h"
#include "params/params.h"
#include "reproducible/bits.h"
#include "vst3/iids.h"

namespace {

using reproducible::bitsOf;

std::string ascii(const TChar* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A String128 with guard units behind it, to see that nothing is written past it.
struct GuardedText {
    static constexpr TChar fill = 0xBEEF;
    TChar units[paramTextUnits + 8];
    GuardedText() {
        for (TChar& u : units) u = fill;
    }
    bool untouched() const {
        for (TChar u : units)
            if (u != fill) return false;
        return true;
    }
    bool guardsIntact() const {
        for (int i = paramTextUnits; i < paramTextUnits + 8; ++i)
            if (units[i] != fill) return false;
        return true;
    }
    // The text ends with a zero unit inside the 128 units.
    bool terminated() const {
        for (int i = 0; i < paramTextUnits; ++i)
            if (units[i] == 0) return true;
        return false;
    }
};

class ParamTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        void* obj = nullptr;
        ASSERT_EQ(controllerCreateInstance(Steinberg_Vst_IEditController_iid.bytes, &obj), kResultOk);
        ec = static_cast<IEditController*>(obj);
    }
    void TearDown() override { ec->lpVtbl->release(ec); }
    std::string stringByValue(ParamID id, double normalized) {
        GuardedText t;
        EXPECT_EQ(ec->lpVtbl->getParamStringByValue(ec, id, normalized, t.units), kResultOk);
        EXPECT_TRUE(t.terminated());
        EXPECT_TRUE(t.guardsIntact());
        return ascii(t.units);
    }
    IEditController* ec = nullptr;
};

std::string written(double plain) {
    GuardedText t;
    paramTextWrite(plain, t.units);
    EXPECT_TRUE(t.terminated()) << plain;
    EXPECT_TRUE(t.guardsIntact()) << plain;
    return ascii(t.units);
}

TEST_F(ParamTextTest, WriterCutsToTwoDecimals) {
    struct FromNormalized {
        ParamID id;
        double normalized;
        const char* text;
    };
    const FromNormalized fromNormalized[] = {
        {paramIdCutoff, 0.0, "20.00"},
        {paramIdCutoff, 0.5, "632.45"},
        {paramIdCutoff, 0.5663233347786729, "999.99"},
        {paramIdCutoff, 1.0, "19999.99"},
        {paramIdQ, 0.0, "0.50"},
        {paramIdQ, 0.5, "5.24"},
        {paramIdQ, 1.0, "10.00"},
        {paramIdQ, -0.5, "-4.24"},
        {paramIdQ, 2.0, "19.50"},  // not clamped
    };
    for (const FromNormalized& k : fromNormalized) {
        EXPECT_EQ(stringByValue(k.id, k.normalized), k.text) << k.id << " " << k.normalized;
    }

    struct FromPlain {
        double plain;
        const char* text;
    };
    const FromPlain fromPlain[] = {
        {0.0, "0.00"},          {0.01, "0.00"},           {0.3, "0.29"},           {0.5, "0.50"},
        {1.0, "1.00"},          {19.99, "19.98"},         {1000.0, "1000.00"},     {12345.678, "12345.67"},
        {19999.999, "19999.99"}, {100000.0, "100000.00"}, {-0.5, "-0.50"},         {-0.0, "0.00"},
        {5.25, "5.24"},
    };
    for (const FromPlain& k : fromPlain) EXPECT_EQ(written(k.plain), k.text) << k.plain;
}

// Values with no digit form get a short text inside the buffer; no NaN or
// huge value is converted to an integer on the way (a build with
// PHASECURL_SANITIZE=undefined,float-cast-overflow checks that).
TEST_F(ParamTextTest, WriterGivesShortTextsForValuesWithoutDigitForm) {
    struct Case {
        double plain;
        const char* text;
    };
    const Case cases[] = {
        {nan, "nan"},         {-nan, "nan"},          {inf, "inf"},          {-inf, "-inf"},
        {1e123, "1.00e123"},  {-1e123, "-1.00e123"},  {1e200, "1.00e200"},   {DBL_MAX, "1.79e308"},
        {-DBL_MAX, "-1.79e308"},
        // From 5e22 on, where the digit form's arithmetic stops being exact
        // (it wrote "7000000000000000(-((*0(.00" for 7e22 and
        // "099999999999999976631753.44" for 1e23).
        {5e22, "5.00e22"},    {7e22, "7.00e22"},      {1e23, "1.00e23"},     {-1e23, "-1.00e23"},
    };
    for (const Case& k : cases) EXPECT_EQ(written(k.plain), k.text) << k.plain;

    // Just below that the digit form is still exact, sign included.
    EXPECT_EQ(written(-std::nextafter(5e22, 0.0)), "-49999999999999987417088.00");
    EXPECT_EQ(written(4.5e22), "44999999999999997902848.00");
    EXPECT_EQ(written(1e22), "10000000000000000000000.00");

    // Through the controller: Cutoff beyond about 102.3 is infinite, Q of NaN is NaN.
    EXPECT_EQ(stringByValue(paramIdCutoff, 200.0), "inf");
    EXPECT_EQ(stringByValue(paramIdCutoff, 50.0).find('e'), 4u);
    EXPECT_EQ(stringByValue(paramIdQ, 7.3684210526315788e21), "7.00e22");
    EXPECT_EQ(stringByValue(paramIdQ, nan), "nan");
    EXPECT_EQ(stringByValue(paramIdQ, -inf), "-inf");
}

// Across the whole normalized range the text is digits, a point and two
// decimals, and reads back at most two hundredths below the plain value.
TEST_F(ParamTextTest, WriterTextsReadBackCloseBelowTheValue) {
    for (ParamID id : {paramIdCutoff, paramIdQ}) {
        const ParameterData& row = *paramRowFromId(id);
        for (int k = 0; k <= 4096; ++k) {
            const double plain = paramMapToPlain(row, k / 4096.0);
            const std::string text = written(plain);
            ASSERT_LE(text.size(), 9u);
            const size_t point = text.find('.');
            ASSERT_EQ(point, text.size() - 3) << text;
            for (size_t i = 0; i < text.size(); ++i) {
                if (i != point) {
                    ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
                }
            }
            std::u16string units(text.begin(), text.end());
            double back = -1.0;
            paramTextRead(units.c_str(), &back);
            ASSERT_LE(back, plain) << text;
            ASSERT_GT(back, plain - 0.02) << text << " for " << plain;
        }
    }
}

TEST(ParamTextReader, ReadsSignDigitsAndFractionOnly) {
    struct Case {
        const char16_t* text;
        double value;
        bool digits;
    };
    const Case cases[] = {
        {u"1000", 1000.0, true},
        {u"0.5", 0.5, true},
        {u"0.3", 0.30000000000000004, true},
        {u"632.45", 632.4499999999999, true},
        // Each decimal digit times its own step, 0.1 times the step before
        // (never divided by 10): the bits are those of 5 * (0.1 * 0.1), not
        // of the double nearest 0.05.
        {u"0.05", 0x1.999999999999bp-5, true},
        {u"0.01", 0x1.47ae147ae147cp-7, true},
        {u"0.001", 0x1.0624dd2f1a9fdp-10, true},
        {u".5", 0.5, true},
        {u"5.", 5.0, true},
        {u"12abc", 12.0, true},
        {u"1.5 Hz", 1.5, true},
        {u"1.2.3", 1.2, true},
        {u"1e3", 1.0, true},
        {u"1,5", 1.0, true},
        {u"-5", -5.0, true},
        {u"-.5", -0.5, true},
        {u"\u0665", 0.0, false},  // an Arabic-Indic five is no digit here
        {u"", 0.0, false},
        {u"abc", 0.0, false},
        {u"+5", 0.0, false},
        {u" 5", 0.0, false},
        {u".", 0.0, false},
        {u"-", -0.0, false},  // negative zero
        {u"--5", -0.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(ascii(reinterpret_cast<const TChar*>(k.text)));
        double value = 99.0;
        EXPECT_EQ(paramTextRead(k.text, &value), k.digits);
        EXPECT_EQ(bitsOf(value), bitsOf(k.value));
    }
    // Every digit is taken in, however many.
    std::u16string many(400, u'9');
    double value = 0.0;
    paramTextRead(many.c_str(), &value);
    EXPECT_EQ(value, inf);
}

TEST_F(ParamTextTest, ValueByStringGivesUnclampedNormalizedValues) {
    struct Case {
        ParamID id;
        const char16_t* text;
        tresult result;
        double normalized;  // when accepted
    };
    const Case cases[] = {
        {paramIdCutoff, u"1000", kResultOk, 0.5663233347786729},
        {paramIdCutoff, u"20", kResultOk, 0.0},
        {paramIdCutoff, u"20000", kResultOk, 1.0},
        {paramIdCutoff, u"0", kResultOk, -inf},
        {paramIdCutoff, u"-0", kResultOk, -inf},
        {paramIdCutoff, u"40000 Hz", kResultOk, std::log(2000.0) / std::log(1000.0)},
        {paramIdQ, u"5.25", kResultOk, 0.5},
        {paramIdQ, u"10", kResultOk, 1.0},
        {paramIdQ, u"0.5", kResultOk, 0.0},
        {paramIdQ, u"-.5", kResultOk, -1.0 / 9.5},
        {paramIdQ, u"5.", kResultOk, 4.5 / 9.5},
        {paramIdQ, u"20", kResultOk, 19.5 / 9.5},
        // No digit read: refused.
        {paramIdCutoff, u"abc", kResultFalse, 0},
        {paramIdCutoff, u"", kResultFalse, 0},
        {paramIdQ, u"-", kResultFalse, 0},
        {paramIdQ, u"+5", kResultFalse, 0},
        {paramIdQ, u" 5", kResultFalse, 0},
        {paramIdQ, u".", kResultFalse, 0},
        // A negative Cutoff has no normalized value.
        {paramIdCutoff, u"-5", kResultFalse, 0},
        // No parameter.
        {114, u"1000", kResultFalse, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.id << " " << ascii(reinterpret_cast<const TChar*>(k.text)));
        std::u16string text(k.text);
        double out = 42.0;
        EXPECT_EQ(ec->lpVtbl->getParamValueByString(ec, k.id, text.data(), &out), k.result);
        EXPECT_EQ(bitsOf(out), bitsOf(k.result == kResultOk ? k.normalized : 42.0));
    }
}

TEST_F(ParamTextTest, UnknownIdsTouchNeitherBufferNorOutput) {
    GuardedText t;
    EXPECT_EQ(ec->lpVtbl->getParamStringByValue(ec, 114, 0.5, t.units), kResultFalse);
    EXPECT_TRUE(t.untouched());
    double out = 42.0;
    EXPECT_EQ(ec->lpVtbl->getParamValueByString(ec, 114, nullptr, &out), kResultFalse);  // text not read
    EXPECT_EQ(out, 42.0);
}

// The text methods neither read nor change the stored values.
TEST_F(ParamTextTest, TextMethodsLeaveStoredValuesAlone) {
    ASSERT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdQ, 1.0), kResultOk);
    std::u16string text = u"0.5";
    double out = 0.0;
    ASSERT_EQ(ec->lpVtbl->getParamValueByString(ec, paramIdQ, text.data(), &out), kResultOk);
    EXPECT_EQ(stringByValue(paramIdQ, 0.0), "0.50");
    EXPECT_EQ(ec->lpVtbl->getParamNormalized(ec, paramIdQ), 1.0);
}

}  // namespace
