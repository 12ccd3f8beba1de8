// A host stream built from fuzz input: a fault byte, then a claimed-length
// error, then the stream's bytes.
#pragma once

#include <vector>

#include "fuzz_input.h"
#include "vst3host/memory_stream.h"
#include "params/state_format.h"

using host::MemoryStream;

// Fault byte: bit 0 the seek to the end fails, bit 1 tell fails, bit 2
// reads come up short, bit 3 reads answer kResultFalse (the count still
// counts), bit 4 the end lies elsewhere than the last byte, bit 5 reads
// report one byte more than they delivered, bit 6 the seek to the start
// fails.
inline void streamFromInput(FuzzInput& in, MemoryStream* s) {
    const uint8_t faults = in.byte();
    const int32_t lie = in.take<int32_t>();
    s->seekEndResult = (faults & 1) ? kResultFalse : kResultOk;
    s->tellResult = (faults & 2) ? kResultFalse : kResultOk;
    s->readShortBy = (faults & 4) ? 1 + (faults >> 7) : 0;
    s->readResult = (faults & 8) ? kResultFalse : kResultOk;
    // A stream may claim any length the lie reaches, far past the reader's limit.
    s->tellOffset = (faults & 16) ? lie : 0;
    s->readReportExtra = (faults & 32) ? 1 : 0;
    s->seekSetResult = (faults & 64) ? kInvalidArgument : kResultOk;
    s->bytes.assign(in.rest(), in.rest() + in.remaining());
}

// What a reader that seeks to the end, asks tell for the length, seeks back,
// refuses a length above stateReadLimit and reads the rest in as many reads as
// it likes, each of which must report the count it asked for, gets from the
// stream.
enum class Seen {
    Nothing,  // a seek or tell failed, the length is above the limit, or a read's count differs from what was asked
    Bytes,    // every count matched: *seen holds the bytes (none for a claim of 0 or less)
    Unknown,  // the counts may have matched but the stream reports bytes it did not deliver:
              // *seen has the claimed length, its content is not known
};

inline Seen streamSeenByReader(const MemoryStream& s, std::vector<uint8_t>* seen) {
    seen->clear();
    if (s.seekEndResult != kResultOk || s.tellResult != kResultOk || s.seekSetResult != kResultOk) {
        return Seen::Nothing;
    }
    const int64_t claimed = static_cast<int64_t>(s.bytes.size()) + s.tellOffset;
    if (claimed > stateReadLimit) return Seen::Nothing;
    if (claimed <= 0) return Seen::Bytes;
    if (s.readReportExtra != 0) {
        // Whether each count matches depends on how the reader splits the
        // reads; what it gets is in any case not what the stream holds.
        seen->resize(static_cast<size_t>(claimed), 0);
        return Seen::Unknown;
    }
    // Honest counts: every read matches exactly when nothing is held back
    // and the stream holds at least the claimed length, however it is split.
    if (s.readShortBy != 0 || claimed > static_cast<int64_t>(s.bytes.size())) return Seen::Nothing;
    seen->assign(s.bytes.begin(), s.bytes.begin() + claimed);
    return Seen::Bytes;
}
