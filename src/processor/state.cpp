#include <cmath>
#include <cstdlib>
#include <cstring>

#include "processor/plugin.h"
#include "processor/state_read.h"
#include "processor/sync_lock.h"
#include "vst3/host.h"

namespace {

// The component state: the plain values of the parameterInData rows in row
// order, each a little-endian IEEE 754 single.
constexpr int32_t stateSize = 4 * paramCount;
static_assert(stateSize == 8, "the state is two floats");
static_assert(stateSize <= stateHeadSize, "the whole state is read into the head");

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

tresult pluginGetState(IComponent* self, IBStream* stream) {
    if (stream == nullptr) return kResultFalse;
    Plugin* p = pluginFromComponent(self);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(stateSize));
    if (buffer == nullptr) return kResultFalse;

    syncLockTake(&p->syncLock);
    for (int row = 0; row < paramCount; ++row) putFloat(buffer + 4 * row, p->paramMirror[row]);
    // The next intake that gets the lock hands the mirror any value taken in
    // while this call held it, so that the next save has it.
    p->mirrorSynced = 0;
    syncLockRelease(&p->syncLock);

    int32_t written = 0;
    // Only the count tells whether the write worked; hosts differ in the code.
    stream->lpVtbl->write(stream, buffer, stateSize, &written);
    std::free(buffer);
    return written == stateSize ? kResultOk : kResultFalse;
}

tresult pluginSetState(IComponent* self, IBStream* stream) {
    if (stream == nullptr) return kResultFalse;
    Plugin* p = pluginFromComponent(self);
    uint8_t head[stateHeadSize];
    int64_t length = 0;
    if (stateRead(stream, head, &length) != 0 || length != stateSize) return kResultFalse;
    float loaded[paramCount];
    for (int i = 0; i < paramCount; ++i) {
        loaded[i] = getFloat(head + 4 * i);
        if (std::isnan(loaded[i])) return kResultFalse;
    }

    syncLockTake(&p->syncLock);
    p->mirrorSynced = 0;
    for (int i = 0; i < paramCount; ++i) {
        // Float i belongs to the row of the parameter that row i names.
        const int row = static_cast<int>(parameterInfoToDataIndex[parameterInData[i].index]);
        p->paramMirror[row] =
            static_cast<float>(paramRoundAndClamp(parameterInData[row], static_cast<double>(loaded[i])));
    }
    p->mirrorLoaded = 1;
    syncLockRelease(&p->syncLock);
    return kResultOk;
}
