// A host stream built from fuzz input: a fault byte, then a claimed-length
// error, then the stream's bytes.
#pragma once

#include <vector>

#include "fuzz_input.h"
#include "reliability/memory_stream.h"

// Fault byte: bit 0 seek fails, bit 1 tell fails, bit 2 reads come up short,
// bit 3 reads report kResultFalse (the count still counts), bit 4 tell lies
// about the length.
inline void streamFromInput(FuzzInput& in, MemoryStream* s) {
    const uint8_t faults = in.byte();
    const int32_t lie = in.take<int32_t>();
    s->failSeek = faults & 1;
    s->failTell = faults & 2;
    s->readShortBy = (faults & 4) ? 1 + (faults >> 5) : 0;
    s->readResult = (faults & 8) ? kResultFalse : kResultOk;
    // A stream may claim any length; the bound keeps the reader's allocation
    // (which follows the claim) within the fuzzer's memory limit.
    s->lengthLie = (faults & 16) ? (lie % (1 << 24)) : 0;
    s->bytes.assign(in.rest(), in.rest() + in.remaining());
}

// What a reader that seeks to the end, asks tell for the length, seeks back
// and reads that many bytes gets from the stream: false when it cannot get
// them (a failed seek or tell, a read short of the claimed length), else
// true with the bytes in *seen (none for a claimed length of 0 or less).
inline bool streamSeenByReader(const MemoryStream& s, std::vector<uint8_t>* seen) {
    seen->clear();
    if (s.failSeek || s.failTell) return false;
    const int64_t claimed = static_cast<int64_t>(s.bytes.size()) + s.lengthLie;
    if (claimed <= 0) return true;
    if (claimed > static_cast<int64_t>(s.bytes.size()) || s.readShortBy > 0) return false;
    seen->assign(s.bytes.begin(), s.bytes.begin() + claimed);
    return true;
}
