#include "controller/param_text.h"

#include <cmath>

#include "params/params.h"

namespace {

// The steps of the decimal part, each a double of its own.
constexpr double tenth = 0.1;                         // bits 0x3FB999999999999A
constexpr double hundredth = 0x1.47AE147AE147Cp-7;    // 0.010000000000000002, bits 0x3F847AE147AE147C
static_assert(tenth * tenth == hundredth, "the second decimal's step is the double nearest 0.1 * 0.1");

// Room for the integer digits: a sign, the digits, ".", two decimals and the
// terminating zero must fit the host's buffer.
constexpr int maxIntegerDigits = paramTextUnits - 5;
// From here on a magnitude is written in the exponent form. Below it every
// power of ten the writer steps through is exact (up to 1e22) and so is each
// digit's product with it, so the integer digits are those of the value. The
// double 5e22 (49999999999999995805696) is the first whose quotient by 1e22
// rounds up to the next digit; beyond it digits go wrong and the remainder
// turns negative ("7000000000000000(-((*0(.00" for 7e22).
constexpr double digitFormLimit = 5e22;

struct TextSink {
    TChar* out;
    int n;
    void put(char c) { out[n++] = static_cast<TChar>(c); }
    void put(const char* s) {
        while (*s != 0) put(*s++);
    }
    void digit(int d) { put(static_cast<char>('0' + d)); }
    void end() { out[n] = 0; }
};

// A decimal digit of a value known to lie near 0..10; never converts a value
// outside the int range.
int cutDigit(double x) {
    if (!(x >= 0.0)) return 0;
    if (x >= 9.0) return 9;
    return static_cast<int>(x);
}

// A finite magnitude too large for the digit form: "d.dde" and the decimal
// exponent, digits cut like the ordinary text (1e123 gives "1.00e123").
void writeScientific(TextSink& s, double v) {
    int exponent = 0;
    while (v >= 10.0) {
        v = v / 10.0;
        ++exponent;
    }
    int d = cutDigit(v);
    s.digit(d);
    s.put('.');
    double f = v - d;
    for (int i = 0; i < 2; ++i) {
        f = f * 10.0;
        d = cutDigit(f);
        s.digit(d);
        f = f - d;
    }
    s.put('e');
    char reversed[4];
    int k = 0;
    do {
        reversed[k++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent > 0);
    while (k > 0) s.put(reversed[--k]);
}

}  // namespace

// The text of a plain value. Digits come from repeated division by powers of
// ten computed in doubles and are cut, never rounded, so the last decimal is
// often one below the decimal reading (0.3 gives "0.29", 5.25 gives "5.24").
//
// Values that have no such text are written so that the text stays short and
// inside the buffer, and no NaN or out-of-range double is ever converted to an
// integer:
//   - a NaN gives "nan";
//   - an infinity gives "inf" or "-inf";
//   - a finite magnitude of digitFormLimit or more, where the digits would no
//     longer be exact, gives the sign, "d.dd", "e" and the decimal exponent,
//     digits cut as well ("1.00e23", "1.00e200", "-1.79e308").
void paramTextWrite(double v, TChar* out) {
    TextSink s{out, 0};
    if (std::isnan(v)) {
        s.put("nan");
        s.end();
        return;
    }
    if (v < 0.0) {
        s.put('-');
        v = -v;
    }
    if (std::isinf(v)) {
        s.put("inf");
        s.end();
        return;
    }
    if (v >= digitFormLimit) {
        writeScientific(s, v);
        s.end();
        return;
    }
    if (v < 1.0) {
        s.put('0');
    } else {
        // p becomes the first power of ten (as computed) that exceeds v.
        double p = 1.0;
        int digits = 0;
        while (p <= v) {
            p = p * 10.0;
            ++digits;
        }
        if (digits > maxIntegerDigits) {  // not reached below digitFormLimit (23 digits); guards the buffer
            writeScientific(s, v);
            s.end();
            return;
        }
        // At most `digits` digits follow: p is near 10^(digits-1) and falls
        // below 1 after that many steps.
        p = p * tenth;
        while (p >= 1.0) {
            const int d = static_cast<int>(v / p);
            s.digit(d);
            v = v - d * p;
            p = p * tenth;
        }
    }
    s.put('.');
    int d = static_cast<int>(v / tenth);
    s.digit(d);
    v = v - d * tenth;
    d = static_cast<int>(v / hundredth);
    s.digit(d);
    s.end();
}

bool paramTextRead(const TChar* text, double* value) {
    const TChar* c = text;
    bool negative = false;
    bool sawDigit = false;
    if (*c == u'-') {
        negative = true;
        ++c;
    }
    double magnitude = 0.0;
    while (*c >= u'0' && *c <= u'9') {
        magnitude = magnitude * 10.0;
        magnitude = magnitude + static_cast<double>(*c - u'0');
        sawDigit = true;
        ++c;
    }
    if (c[0] == u'.' && c[1] >= u'0' && c[1] <= u'9') {
        ++c;
        double p = 1.0;
        while (*c >= u'0' && *c <= u'9') {
            p = p * tenth;
            const double part = static_cast<double>(*c - u'0') * p;
            magnitude = magnitude + part;
            sawDigit = true;
            ++c;
        }
    }
    *value = negative ? -magnitude : magnitude;
    return sawDigit;
}

tresult paramStringByValue(ParamID id, ParamValue normalized, TChar* out) {
    const ParameterData* row = paramRowFromId(id);
    if (row == nullptr) return kResultFalse;
    paramTextWrite(paramMapToPlain(*row, normalized), out);
    return kResultOk;
}

tresult paramValueByString(ParamID id, const TChar* text, ParamValue* normalized) {
    const ParameterData* row = paramRowFromId(id);
    if (row == nullptr) return kResultFalse;
    double plain = 0.0;
    if (!paramTextRead(text, &plain)) return kResultFalse;
    const double result = paramMapToNormalized(*row, plain);
    if (std::isnan(result)) return kResultFalse;
    *normalized = result;
    return kResultOk;
}
