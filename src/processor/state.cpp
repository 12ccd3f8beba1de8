#include <cstdlib>

#include "params/state_format.h"
#include "processor/plugin.h"
#include "processor/sync_lock.h"
#include "vst3/host.h"

tresult pluginGetState(IComponent* self, IBStream* stream) {
    if (stream == nullptr) return kResultFalse;
    Plugin* p = pluginFromComponent(self);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(stateSize));
    if (buffer == nullptr) return kResultFalse;

    syncLockTake(&p->syncLock);
    stateEncode(p->paramMirror, buffer);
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
    if (stateRead(stream, head, &length) != 0 || !stateLengthFitsProcessor(length)) return kResultFalse;
    double loaded[paramCount];
    if (!stateDecode(head, loaded)) return kResultFalse;

    syncLockTake(&p->syncLock);
    p->mirrorSynced = 0;
    for (int row = 0; row < paramCount; ++row) p->paramMirror[row] = static_cast<float>(loaded[row]);
    p->mirrorLoaded = 1;
    syncLockRelease(&p->syncLock);
    return kResultOk;
}
