#include "params/state_format.h"

#include <cmath>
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

void putFloat(uint8_t* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(bits >> (8 * b));
}

float getFloat(const uint8_t* in) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(in[b]) << (8 * b);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void stateEncode(const float plain[paramCount], uint8_t bytes[stateSize]) {
    for (int row = 0; row < paramCount; ++row) putFloat(bytes + 4 * row, plain[row]);
}

bool stateDecode(const uint8_t bytes[stateSize], double plain[paramCount]) {
    float loaded[paramCount];
    for (int row = 0; row < paramCount; ++row) {
        loaded[row] = getFloat(bytes + 4 * row);
        if (std::isnan(loaded[row])) return false;
    }
    // Float i is the value of the parameter that row i names (its index),
    // and goes to that parameter's row, under that row's rules.
    for (int i = 0; i < paramCount; ++i) {
        const int row = static_cast<int>(parameterInfoToDataIndex[parameterInData[i].index]);
        plain[row] = paramRoundAndClamp(parameterInData[row], static_cast<double>(loaded[i]));
    }
    return true;
}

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
