#include "vst3host/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "vst3/iids.h"

namespace host {

namespace {

MemoryStream* self(IBStream* s) {
    return reinterpret_cast<MemoryStream*>(s);
}

tresult queryInterface(IBStream* s, const char* iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (iid != nullptr && (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_IBStream_iid))) {
        *obj = s;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
uint32_t addRef(IBStream*) {
    return 1;
}
uint32_t release(IBStream*) {
    return 1;
}

tresult read(IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    MemoryStream* m = self(s);
    ++m->reads;
    if (numBytes > 0 && buffer == nullptr) return kInvalidArgument;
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

tresult write(IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    MemoryStream* m = self(s);
    ++m->writes;
    if (m->position < 0) return kInvalidArgument;  // before the start: nothing is written
    if (numBytes > 0 && buffer == nullptr) return kInvalidArgument;
    int32_t n = numBytes < 0 ? 0 : numBytes;
    if (m->writeLimit >= 0 && n > m->writeLimit) n = m->writeLimit;
    const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(n);
    if (m->bytes.size() < end) m->bytes.resize(end);
    if (n > 0) std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(n));
    m->position += n;
    if (numBytesWritten != nullptr) *numBytesWritten = n;
    return m->writeResult;
}

tresult seek(IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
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

tresult tell(IBStream* s, int64_t* pos) {
    MemoryStream* m = self(s);
    ++m->tells;
    if (m->tellResult != kResultOk) return m->tellResult;
    if (pos == nullptr) return kInvalidArgument;
    *pos = m->position;
    return kResultOk;
}

const IBStreamVtbl streamVtbl = {queryInterface, addRef, release, read, write, seek, tell};

}  // namespace

MemoryStream::MemoryStream() : iface{&streamVtbl} {}

MemoryStream::MemoryStream(std::vector<uint8_t> content) : iface{&streamVtbl}, bytes(std::move(content)) {}

}  // namespace host
