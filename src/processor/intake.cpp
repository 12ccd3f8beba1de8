#include <cmath>
#include <cstring>

#include "processor/plugin.h"
#include "processor/sync_lock.h"
#include "vst3/host.h"

namespace {

// Hands a value to the engine under the number of its parameterInData row.
void engineTake(Plugin* p, int row, float value) {
    engineSetParameter(&p->engine, parameterInData[row].index, value);
}

// The point of a queue that this call takes in: before the block the first
// point if it lies at offset 0; after it the last point if it lies past 0.
bool pickPoint(IParamValueQueue* queue, bool beforeBlock, ParamValue* value) {
    const int32_t n = queue->lpVtbl->getPointCount(queue);
    if (n <= 0) return false;
    int32_t offset = 0;
    if (beforeBlock) {
        if (queue->lpVtbl->getPoint(queue, 0, &offset, value) != kResultOk) return false;
        return offset == 0;
    }
    if (queue->lpVtbl->getPoint(queue, n - 1, &offset, value) != kResultOk) return false;
    return offset > 0;
}

// The copying part of the catch-up: a loaded state goes from the mirror to
// the values and the engine; otherwise values that an intake took in without
// the lock go to the mirror and the engine.
void catchUpCopies(Plugin* p) {
    if (p->mirrorLoaded) {
        for (int row = 0; row < paramCount; ++row) {
            p->paramValues[row] = p->paramMirror[row];
            engineTake(p, row, p->paramValues[row]);
        }
    } else {
        for (int row = 0; row < paramCount; ++row) {
            // != also holds when either side is a NaN.
            if (p->paramValues[row] != p->paramMirror[row]) {
                p->paramMirror[row] = p->paramValues[row];
                engineTake(p, row, p->paramValues[row]);
            }
        }
    }
}

// Brings paramValues, paramMirror and the engine into agreement after a state
// call. Small enough to inline, so that an intake with no state call since
// the last one only sets the flags.
inline void catchUp(Plugin* p) {
    if (!p->mirrorSynced) catchUpCopies(p);
    p->mirrorSynced = 1;
    p->mirrorLoaded = 0;
}

// The rounded and clamped plain value of a normalized one. Hosts resend
// unchanged values every block, so the last mapping of each row is kept and
// reused for the same normalized bits; the mapping is a pure function, so the
// result is the one mapping again would give, without its exponential.
double plainFor(Plugin* p, int row, double normalized) {
    if (std::memcmp(&normalized, &p->intakeNormalized[row], sizeof normalized) == 0) return p->intakePlain[row];
    const double plain = paramStoredPlain(parameterInData[row], normalized);
    p->intakeNormalized[row] = normalized;
    p->intakePlain[row] = plain;
    return plain;
}

// Takes in the queues of a list that holds count > 0 of them. Out of line,
// so that a block without changes does not pay for its set-up.
__attribute__((noinline)) void takeQueues(Plugin* p, IParameterChanges* changes, int32_t count, bool beforeBlock,
                                          bool locked) {
    for (int32_t i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->lpVtbl->getParameterData(changes, i);
        if (queue == nullptr) continue;
        ParamValue normalized = 0.0;
        if (!pickPoint(queue, beforeBlock, &normalized)) continue;
        // A queue for an ID that names no parameter is not ours to take.
        const int32_t index = paramIndexFromId(queue->lpVtbl->getParameterId(queue));
        if (index < 0) continue;
        // A NaN would poison the filter and the saved state; it is no value.
        if (std::isnan(normalized)) continue;
        const int row = static_cast<int>(parameterInfoToDataIndex[index]);
        const double plain = plainFor(p, row, normalized);
        if (static_cast<double>(p->paramValues[row]) == plain) continue;
        const float value = static_cast<float>(plain);
        p->paramValues[row] = value;
        if (locked) {
            p->paramMirror[row] = value;
            engineTake(p, row, value);
        }
    }
}

}  // namespace

void pluginCatchUp(Plugin* p) {
    catchUp(p);
}

void processParams(Plugin* p, const ProcessData* data, bool beforeBlock) {
    const bool locked = syncLockTry(&p->syncLock);
    if (locked) catchUp(p);

    IParameterChanges* changes = data->inputParameterChanges;
    const int32_t count = changes != nullptr ? changes->lpVtbl->getParameterCount(changes) : 0;
    if (count > 0) takeQueues(p, changes, count, beforeBlock, locked);

    if (locked) syncLockRelease(&p->syncLock);
}
