#include "processor/state_read.h"

#include <cstring>

namespace {

// The size of each read after the head; small enough for the caller's stack.
constexpr int32_t pieceSize = 4096;

// One read of exactly n bytes into out; only the count tells whether it
// worked, since hosts differ in the result code.
bool readExactly(IBStream* stream, uint8_t* out, int32_t n) {
    int32_t got = 0;
    stream->lpVtbl->read(stream, out, n, &got);
    return got == n;
}

}  // namespace

int stateRead(IBStream* stream, uint8_t head[stateHeadSize], int64_t* length) {
    std::memset(head, 0, stateHeadSize);
    *length = 0;
    int64_t size = 0;
    if (stream->lpVtbl->seek(stream, 0, kIBSeekEnd, nullptr) != kResultOk) return -1;
    if (stream->lpVtbl->tell(stream, &size) != kResultOk) return -1;
    if (stream->lpVtbl->seek(stream, 0, kIBSeekSet, nullptr) != kResultOk) return -1;
    if (size > stateReadLimit) return -1;
    if (size <= 0) {
        *length = size;
        return 0;
    }
    const int32_t headBytes = size < stateHeadSize ? static_cast<int32_t>(size) : stateHeadSize;
    if (!readExactly(stream, head, headBytes)) return -1;
    // The rest is read only to find out whether the stream holds what it
    // claims; a stream that cannot deliver it is not taken.
    uint8_t piece[pieceSize];
    for (int64_t offset = headBytes; offset < size;) {
        const int64_t missing = size - offset;
        const int32_t n = missing < pieceSize ? static_cast<int32_t>(missing) : pieceSize;
        if (!readExactly(stream, piece, n)) return -1;
        offset += n;
    }
    *length = size;
    return 0;
}
