// A host stream in memory (IBStream) with fault injection, for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/host.h"
#include "vst3/iids.h"

namespace testsupport {

// Reads and writes at its position like a host's memory stream. The fault
// fields make single operations misbehave; the counters tell what was called.
struct MemoryStream {
    IBStream iface{&vtbl};  // must stay first: the interface pointer is the object's address
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    // Faults. A non-ok result is returned and nothing is done.
    tresult seekEndResult = kResultOk;
    tresult seekSetResult = kResultOk;
    tresult tellResult = kResultOk;
    int64_t tellOffset = 0;        // added to the length that tell reports after a seek to the end
    int32_t readShortBy = 0;       // each read delivers this many bytes fewer than it could
    int32_t readReportExtra = 0;   // each read reports this many bytes more than it delivered
    tresult readResult = kResultOk;
    int32_t writeLimit = -1;       // at most this many bytes per write (-1: no limit)
    tresult writeResult = kResultOk;

    int reads = 0;
    int writes = 0;
    int seeks = 0;
    int tells = 0;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> content) : bytes(std::move(content)) {}
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    IBStream* stream() { return &iface; }
    // All calls through the interface but addRef and release.
    int calls() const { return reads + writes + seeks + tells; }

    static MemoryStream* self(IBStream* s) { return reinterpret_cast<MemoryStream*>(s); }

    static tresult queryInterface(IBStream* s, const char* iid, void** obj) {
        if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_IBStream_iid)) {
            *obj = s;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IBStream*) { return 1; }
    static uint32_t release(IBStream*) { return 1; }

    static tresult read(IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
        MemoryStream* m = self(s);
        ++m->reads;
        // Nothing can be read before the start (a seek may go there) or past the end.
        int64_t available = m->position < 0 ? 0 : static_cast<int64_t>(m->bytes.size()) - m->position;
        if (available < 0) available = 0;
        int64_t n = std::min<int64_t>(numBytes < 0 ? 0 : numBytes, available) - m->readShortBy;
        if (n < 0) n = 0;
        if (n > 0) std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(n));
        m->position += n;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(n) + m->readReportExtra;
        return m->readResult;
    }

    static tresult write(IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
        MemoryStream* m = self(s);
        ++m->writes;
        if (m->position < 0) return kInvalidArgument;  // before the start: nothing is written
        int32_t n = numBytes < 0 ? 0 : numBytes;
        if (m->writeLimit >= 0 && n > m->writeLimit) n = m->writeLimit;
        const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(n);
        if (m->bytes.size() < end) m->bytes.resize(end);
        if (n > 0) std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(n));
        m->position += n;
        if (numBytesWritten != nullptr) *numBytesWritten = n;
        return m->writeResult;
    }

    static tresult seek(IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
        MemoryStream* m = self(s);
        ++m->seeks;
        int64_t base = 0;
        if (mode == kIBSeekSet) {
            if (m->seekSetResult != kResultOk) return m->seekSetResult;
        } else if (mode == kIBSeekCur) {
            base = m->position;
        } else if (mode == kIBSeekEnd) {
            if (m->seekEndResult != kResultOk) return m->seekEndResult;
            base = static_cast<int64_t>(m->bytes.size()) + m->tellOffset;
        } else {
            return kInvalidArgument;
        }
        m->position = base + pos;
        if (result != nullptr) *result = m->position;
        return kResultOk;
    }

    static tresult tell(IBStream* s, int64_t* pos) {
        MemoryStream* m = self(s);
        ++m->tells;
        if (m->tellResult != kResultOk) return m->tellResult;
        *pos = m->position;
        return kResultOk;
    }

    static constexpr IBStreamVtbl vtbl = {queryInterface, addRef, release, read, write, seek, tell};
};

}  // namespace testsupport
