// A host stream built from fuzz input: a fault byte, then a claimed-length
// error, then the stream's bytes.
#pragma once

#include <vector>

#include "fuzz_input.h"
#include "host/memory_stream.h"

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
    // A stream may claim any length; the bound keeps the reader's allocation
    // (which follows the claim) within the fuzzer's memory limit.
    s->tellOffset = (faults & 16) ? (lie % (1 << 24)) : 0;
    s->readReportExtra = (faults & 32) ? 1 : 0;
    s->seekSetResult = (faults & 64) ? kInvalidArgument : kResultOk;
    s->bytes.assign(in.rest(), in.rest() + in.remaining());
}

// What a reader that seeks to the end, asks tell for the length, seeks back
// and reads that many bytes (in one read, as the claims here stay below
// 2^31) gets from the stream.
enum class Seen {
    Nothing,  // a seek or tell failed, or the read's count differs from the claim
    Bytes,    // the read's count matched: *seen holds the bytes (none for a claim of 0 or less)
    Unknown,  // the count matched but the stream delivered fewer bytes than it reported:
              // *seen has the claimed length, its tail is whatever the reader's buffer held
};

inline Seen streamSeenByReader(const MemoryStream& s, std::vector<uint8_t>* seen) {
    seen->clear();
    if (s.seekEndResult != kResultOk || s.tellResult != kResultOk || s.seekSetResult != kResultOk) {
        return Seen::Nothing;
    }
    const int64_t claimed = static_cast<int64_t>(s.bytes.size()) + s.tellOffset;
    if (claimed <= 0) return Seen::Bytes;
    int64_t delivered = (claimed < static_cast<int64_t>(s.bytes.size()) ? claimed : s.bytes.size()) - s.readShortBy;
    if (delivered < 0) delivered = 0;
    if (delivered + s.readReportExtra != claimed) return Seen::Nothing;
    seen->assign(s.bytes.begin(), s.bytes.begin() + delivered);
    seen->resize(static_cast<size_t>(claimed), 0);
    return delivered == claimed ? Seen::Bytes : Seen::Unknown;
}
