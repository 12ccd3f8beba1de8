// A host stream in memory (IBStream) with fault injection: reads and writes
// at its position like a host's memory stream; the fault fields make single
// operations misbehave (fail, come up short, lie about counts or the
// length), and the counters tell what was called. It is not reference
// counted: it lives in the host's records for the length of one call.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/host.h"

namespace host {

struct MemoryStream {
    IBStream iface;  // must stay first: the interface pointer is the object's address
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    // Faults. A non-ok result is returned and nothing is done, except for
    // readResult and writeResult, which are answered after the transfer.
    tresult seekEndResult = kResultOk;
    tresult seekSetResult = kResultOk;
    tresult tellResult = kResultOk;
    int64_t tellOffset = 0;       // added to the length that a seek to the end finds (a lying length)
    int32_t readShortBy = 0;      // each read delivers this many bytes fewer than it could
    int32_t readReportExtra = 0;  // each read reports this many bytes more than it delivered
    tresult readResult = kResultOk;
    int32_t writeLimit = -1;  // at most this many bytes per write (-1: no limit)
    tresult writeResult = kResultOk;

    int reads = 0;
    int writes = 0;
    int seeks = 0;
    int tells = 0;

    MemoryStream();
    explicit MemoryStream(std::vector<uint8_t> content);
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    IBStream* stream() { return &iface; }
    // All calls through the interface but addRef and release.
    int calls() const { return reads + writes + seeks + tells; }
    // Back to the first byte, for handing what was written to a reader.
    void rewind() { position = 0; }
};

}  // namespace host
