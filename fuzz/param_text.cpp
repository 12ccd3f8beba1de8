// Parameter text on arbitrary input: the number reader (exported as
// TCharToD) and getParamValueByString on zero-terminated UTF-16 text of any
// length (in a heap block of exactly that many units, so a read past the
// terminator is caught), and
// getParamStringByValue on arbitrary normalized values (into a heap block of
// exactly 128 units, so a write past the host's String128 is caught).
//
// Invariants: an ID that names no parameter gets kResultFalse and leaves the
// output alone; the written text ends within its 128 units and, for every
// double, is "nan", "inf", "-inf" or a number that the module's own reader
// reads back within the two decimals it shows, or within the three digits of
// the exponent form.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controller/param_text.h"
#include "fuzz_input.h"
#include "fuzz_objects.h"
#include "params/params.h"

namespace {

std::string asciiOf(const TChar* text) {
    std::string out;
    for (int i = 0; i < paramTextUnits && text[i] != 0; ++i) out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    return out;
}

bool digitsOnly(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The text of every plain value is "nan", "inf", "-inf" or a number that the
// module's own reader gives back: the digit form within its two decimals
// (cut, so at most 0.01 below), the exponent form "d.dde<n>" within its three
// digits, its mantissa and exponent each read by the same reader. The
// relative slack covers the rounding of the reader's and the writer's own
// steps in doubles; the digit form's integer digits must moreover be exact.
void checkText(const TChar* units, double plain) {
    FUZZ_CHECK(units[0] != 0);
    const std::string text = asciiOf(units);
    FUZZ_CHECK(text.size() < static_cast<size_t>(paramTextUnits));
    if (std::isnan(plain)) {
        FUZZ_CHECK(text == "nan");
        return;
    }
    if (std::isinf(plain)) {
        FUZZ_CHECK(text == (plain > 0 ? "inf" : "-inf"));
        return;
    }
    const bool negative = text[0] == '-';
    FUZZ_CHECK(negative == (plain < 0.0));
    const size_t start = negative ? 1 : 0;
    const double magnitude = std::fabs(plain);
    const size_t e = text.find('e');
    double shown = 0.0;
    paramTextRead(units + start, &shown);
    if (e == std::string::npos) {
        FUZZ_CHECK(text.size() >= start + 4);
        const size_t point = text.size() - 3;
        FUZZ_CHECK(text.find('.') == point && digitsOnly(text, start, point) && digitsOnly(text, point + 1, text.size()));
        const double slack = magnitude * 1e-14;
        FUZZ_CHECK(shown <= magnitude + slack && magnitude - shown < 0.0101 + slack);
        // Beyond what the reader can tell apart: the integer digits are
        // exactly the value's (the C library prints a double's integer part
        // exactly), and the decimals are its fraction cut to two places.
        char exact[400];
        std::snprintf(exact, sizeof exact, "%.0f", std::floor(magnitude));
        FUZZ_CHECK(text.compare(start, point - start, exact) == 0);
        const double fraction = magnitude - std::floor(magnitude);
        const double decimals = (text[point + 1] - '0') / 10.0 + (text[point + 2] - '0') / 100.0;
        FUZZ_CHECK(decimals <= fraction + 1e-9 && fraction - decimals < 0.0101);
        return;
    }
    FUZZ_CHECK(e == start + 4 && text[start + 1] == '.' && digitsOnly(text, start, start + 1) &&
               digitsOnly(text, start + 2, e) && digitsOnly(text, e + 1, text.size()));
    double exponent = -1.0;
    paramTextRead(units + e + 1, &exponent);
    FUZZ_CHECK(exponent >= 0.0 && exponent <= 308.0);
    const double scaled = magnitude / std::pow(10.0, exponent);
    const double slack = scaled * 1e-13;
    FUZZ_CHECK(shown >= 1.0 && shown <= scaled + slack && scaled - shown < 0.0101 + slack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ParamID otherId = in.take<uint32_t>();
    const double normalized = in.awkwardDouble();
    const uint8_t which = in.byte();
    const ParamID ids[3] = {paramIdCutoff, paramIdQ, otherId};
    const ParamID id = ids[which % 3];
    const bool known = paramIndexFromId(id) >= 0;

    // The rest is the text, as UTF-16 units, then the terminator.
    const size_t units = in.remaining() / 2;
    std::vector<TChar> text(units + 1, 0);
    std::memcpy(text.data(), in.rest(), units * 2);
    text[units] = 0;
    TChar* heapText = new TChar[units + 1];
    std::memcpy(heapText, text.data(), (units + 1) * 2);

    double v = 12345.0;
    paramTextRead(heapText, &v);
    FUZZ_CHECK(!std::isnan(v));

    FuzzController c;
    IEditController* ec = c.controller;
    double out = -7.0;
    const tresult r = ec->lpVtbl->getParamValueByString(ec, id, heapText, &out);
    FUZZ_CHECK(r == kResultOk || r == kResultFalse);
    if (!known) FUZZ_CHECK(r == kResultFalse && out == -7.0);
    delete[] heapText;

    TChar* string = new TChar[paramTextUnits];
    for (int i = 0; i < paramTextUnits; ++i) string[i] = u'#';
    const tresult w = ec->lpVtbl->getParamStringByValue(ec, id, normalized, string);
    if (!known) {
        FUZZ_CHECK(w == kResultFalse);
        for (int i = 0; i < paramTextUnits; ++i) FUZZ_CHECK(string[i] == u'#');
    } else {
        FUZZ_CHECK(w == kResultOk);
        const ParameterData& row = parameterInData[parameterInfoToDataIndex[paramIndexFromId(id)]];
        checkText(string, paramMapToPlain(row, normalized));
    }
    delete[] string;

    // The writer itself, on the raw double.
    TChar direct[paramTextUnits];
    paramTextWrite(normalized, direct);
    checkText(direct, normalized);
    return 0;
}
