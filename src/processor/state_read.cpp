#include "processor/state_read.h"

#include <cstdlib>

int stateRead(IBStream* stream, uint8_t** buffer, int64_t* length) {
    *buffer = nullptr;
    *length = 0;
    int64_t size = 0;
    if (stream->lpVtbl->seek(stream, 0, kIBSeekEnd, nullptr) != kResultOk) return -1;
    if (stream->lpVtbl->tell(stream, &size) != kResultOk) return -1;
    if (stream->lpVtbl->seek(stream, 0, kIBSeekSet, nullptr) != kResultOk) return -1;
    if (size <= 0) {
        *length = size;
        return 0;
    }
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(SIZE_MAX)) return -1;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (data == nullptr) return -1;
    int64_t offset = 0;
    while (offset < size) {
        const int64_t missing = size - offset;
        const int32_t chunk = missing < 2147483647 ? static_cast<int32_t>(missing) : 2147483647;
        int32_t got = 0;
        // Only the count tells whether the read worked; hosts differ in the code.
        stream->lpVtbl->read(stream, data + offset, chunk, &got);
        if (got != chunk) {
            std::free(data);
            return -1;
        }
        offset += chunk;
    }
    *buffer = data;
    *length = size;
    return 0;
}
