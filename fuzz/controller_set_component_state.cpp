// The controller's setComponentState on arbitrary stream bytes and stream
// faults. It accepts exactly the readable states of eight bytes or more
// whose first two floats are not NaN; a refused state changes nothing, and
// after an accepted one the controller's values are those two floats clamped
// to their ranges.
#include <cmath>
#include <cstring>

#include "fuzz_input.h"
#include "fuzz_objects.h"
#include "vst3host/state_bytes.h"
#include "params/params.h"
#include "stream_faults.h"

namespace {

struct Values {
    double cutoff, q;
    bool operator==(const Values& o) const {
        return std::memcmp(&cutoff, &o.cutoff, 8) == 0 && std::memcmp(&q, &o.q, 8) == 0;
    }
};

Values normalizedValues(IEditController* c) {
    return {c->lpVtbl->getParamNormalized(c, paramIdCutoff), c->lpVtbl->getParamNormalized(c, paramIdQ)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    FuzzController c;
    // Start away from the defaults so that a stray reset would show.
    c.controller->lpVtbl->setParamNormalized(c.controller, paramIdCutoff, 0.25);
    c.controller->lpVtbl->setParamNormalized(c.controller, paramIdQ, 0.75);
    const Values before = normalizedValues(c.controller);
    MemoryStream stream;
    streamFromInput(in, &stream);
    const tresult r = c.controller->lpVtbl->setComponentState(c.controller, stream.stream());
    FUZZ_CHECK(r == kResultOk || r == kResultFalse);
    const Values after = normalizedValues(c.controller);
    std::vector<uint8_t> seen;
    float cutoff = 0.0f, q = 0.0f;
    const Seen how = streamSeenByReader(stream, &seen);
    if (how == Seen::Unknown) {
        // The stream's count said all bytes came: accepted or not, the
        // controller holds either the old values or two in range.
        FUZZ_CHECK(r == kResultFalse || seen.size() >= 8);
        if (r == kResultFalse) FUZZ_CHECK(after == before);
        FUZZ_CHECK(after.cutoff >= 0.0 && after.cutoff <= 1.0 && after.q >= 0.0 && after.q <= 1.0);
        return 0;
    }
    const bool readable = how == Seen::Bytes && seen.size() >= 8;
    if (readable) {
        cutoff = host::stateFloat(seen, host::stateCutoffOffset);
        q = host::stateFloat(seen, host::stateQOffset);
    }
    FUZZ_CHECK((r == kResultOk) == (readable && !std::isnan(cutoff) && !std::isnan(q)));
    if (r == kResultFalse) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    const Values want = {paramMapToNormalized(parameterInData[0], paramRoundAndClamp(parameterInData[0], cutoff)),
                         paramMapToNormalized(parameterInData[1], paramRoundAndClamp(parameterInData[1], q))};
    FUZZ_CHECK(after == want);
    FUZZ_CHECK(after.cutoff >= 0.0 && after.cutoff <= 1.0 && after.q >= 0.0 && after.q <= 1.0);
    return 0;
}
