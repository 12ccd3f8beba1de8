// A host stream over a byte vector, with the faults a host stream can have:
// seek or tell failing, tell claiming a length other than the real one, and
// read or write delivering fewer bytes than asked.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/host.h"
#include "vst3/iids.h"

struct MemoryStream {
    IBStream iface;
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    bool failSeek = false;
    bool failTell = false;
    int64_t lengthLie = 0;        // added to the length that tell reports after a seek to the end
    int32_t readShortBy = 0;      // each read delivers this many bytes fewer (at least 0)
    int32_t writeLimit = -1;      // each write takes at most this many bytes (-1: no limit)
    tresult readResult = kResultOk;
    int32_t reads = 0;
    bool atEndClaim = false;      // the last seek was relative to the end

    MemoryStream() : iface{&vtbl} {}
    explicit MemoryStream(std::vector<uint8_t> b) : iface{&vtbl}, bytes(std::move(b)) {}
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    IBStream* stream() { return &iface; }

private:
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

    static tresult read(IBStream* s, void* buffer, int32_t n, int32_t* got) {
        MemoryStream* m = self(s);
        ++m->reads;
        int64_t avail = static_cast<int64_t>(m->bytes.size()) - m->position;
        if (avail < 0) avail = 0;
        int64_t take = n < 0 ? 0 : n;
        if (take > avail) take = avail;
        take -= m->readShortBy;
        if (take < 0) take = 0;
        if (take > 0) std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(take));
        m->position += take;
        if (got) *got = static_cast<int32_t>(take);
        return m->readResult;
    }

    static tresult write(IBStream* s, void* buffer, int32_t n, int32_t* put) {
        MemoryStream* m = self(s);
        int32_t take = n < 0 ? 0 : n;
        if (m->writeLimit >= 0 && take > m->writeLimit) take = m->writeLimit;
        if (m->position < 0) m->position = 0;
        const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(take);
        if (end > m->bytes.size()) m->bytes.resize(end);
        if (take > 0) std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(take));
        m->position += take;
        if (put) *put = take;
        return kResultOk;
    }

    static tresult seek(IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
        MemoryStream* m = self(s);
        if (m->failSeek) return kResultFalse;
        int64_t base = 0;
        if (mode == kIBSeekCur) base = m->position;
        if (mode == kIBSeekEnd) base = static_cast<int64_t>(m->bytes.size());
        if (mode < kIBSeekSet || mode > kIBSeekEnd) return kInvalidArgument;
        m->position = base + pos;
        m->atEndClaim = mode == kIBSeekEnd;
        if (result) *result = m->position;
        return kResultOk;
    }

    static tresult tell(IBStream* s, int64_t* pos) {
        MemoryStream* m = self(s);
        if (m->failTell) return kResultFalse;
        if (pos) *pos = m->position + (m->atEndClaim ? m->lengthLie : 0);
        return kResultOk;
    }

    static constexpr IBStreamVtbl vtbl = {queryInterface, addRef, release, read, write, seek, tell};
};
