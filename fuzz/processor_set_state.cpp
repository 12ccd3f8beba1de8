// The processor's setState on arbitrary stream bytes and stream faults.
// It accepts exactly the readable eight-byte states without a NaN; a refused
// state changes nothing, and after an accepted one getState writes the two
// values clamped to their ranges.
#include <cmath>

#include "fuzz_input.h"
#include "fuzz_objects.h"
#include "vst3host/state_bytes.h"
#include "stream_faults.h"

namespace {

using host::stateFloat;

std::vector<uint8_t> saved(IComponent* c) {
    MemoryStream out;
    FUZZ_CHECK(c->lpVtbl->getState(c, out.stream()) == kResultOk);
    FUZZ_CHECK(out.bytes.size() == 8);
    return out.bytes;
}

float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    FuzzProcessor p;
    const std::vector<uint8_t> before = saved(p.component);
    MemoryStream stream;
    streamFromInput(in, &stream);
    const tresult r = p.component->lpVtbl->setState(p.component, stream.stream());
    FUZZ_CHECK(r == kResultOk || r == kResultFalse);
    const std::vector<uint8_t> after = saved(p.component);
    std::vector<uint8_t> seen;
    const Seen how = streamSeenByReader(stream, &seen);
    if (how == Seen::Unknown) {
        // The stream's count said all bytes came: accepted or not, the
        // processor holds either the old values or two in range.
        FUZZ_CHECK(r == kResultFalse || seen.size() == 8);
        if (r == kResultFalse) FUZZ_CHECK(after == before);
        FUZZ_CHECK(stateFloat(after, 0) >= 20.0f && stateFloat(after, 0) <= 20000.0f);
        FUZZ_CHECK(stateFloat(after, 4) >= 0.5f && stateFloat(after, 4) <= 10.0f);
        return 0;
    }
    const bool valid =
        how == Seen::Bytes && seen.size() == 8 && !std::isnan(stateFloat(seen, 0)) && !std::isnan(stateFloat(seen, 4));
    FUZZ_CHECK((r == kResultOk) == valid);
    if (r == kResultFalse) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    const float cutoff = stateFloat(seen, 0), q = stateFloat(seen, 4);
    FUZZ_CHECK(stateFloat(after, 0) == clamp(cutoff, 20.0f, 20000.0f));
    FUZZ_CHECK(stateFloat(after, 4) == clamp(q, 0.5f, 10.0f));
    return 0;
}
