// Parameter text on arbitrary input: TCharToD and getParamValueByString on
// zero-terminated UTF-16 text of any length (in a heap block of exactly that
// many units, so a read past the terminator is caught), and
// getParamStringByValue on arbitrary normalized values (into a heap block of
// exactly 128 units, so a write past the host's String128 is caught).
//
// Invariants: an ID that names no parameter gets kResultFalse and leaves the
// output alone; the written text ends within its 128 units, and for a plain
// value of at most 123 integer digits it holds only "-", "." and digits; for
// a normalized value in 0..1 the text read back is the plain value cut (not
// rounded) to two decimals.
#include <cmath>
#include <cstring>
#include <vector>

#include "controller/param_text.h"
#include "fuzz_input.h"
#include "fuzz_objects.h"
#include "params/params.h"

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
    TCharToD(heapText, &v);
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
        const double plain = paramMapToPlain(row, normalized);
        // Plain values with at most 123 integer digits are written as digits;
        // what NaN, infinities and larger magnitudes give is the writer's own.
        const bool digitForm = std::isfinite(plain) && std::fabs(plain) < 1e123;
        int end = 0;
        while (end < paramTextUnits && string[end] != 0) {
            const TChar u = string[end];
            if (digitForm) FUZZ_CHECK(u == u'-' || u == u'.' || (u >= u'0' && u <= u'9'));
            ++end;
        }
        FUZZ_CHECK(end < paramTextUnits);
        if (normalized >= 0.0 && normalized <= 1.0) {
            double back = -1.0;
            TCharToD(string, &back);
            // Cut to two decimals, in double steps that may undershoot by a little.
            FUZZ_CHECK(back <= plain + 1e-9 && plain - back < 0.0101 + plain * 1e-12);
        }
    }
    delete[] string;
    return 0;
}
