// The host's parameter changes of one block: queues of (offset, value)
// points, each queue for one ParamID.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/host.h"
#include "vst3/iids.h"

// Plays the host's side of a block's parameter changes by filling C-style interface tables with
// static functions that read plain, directly editable fields. A caller gets the outer interface
// pointer from changes(), asks it for the number of queues, fetches each queue by index, then
// reads that queue's points by index. Interface pointers are cast back to the objects that contain
// them, so both objects must outlive their use. Further fields make single answers fail, come back
// null or report a wrong count.
struct ParamQueue {
    // Must stay first: self() casts the interface pointer straight back to the whole object.
    IParamValueQueue iface;
    ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;
    // Any value but kResultOk makes getPoint fail for every valid index, while getPointCount still
    // reports the full count.
    tresult pointResult = kResultOk;

    ParamQueue() : iface{&vtbl} {}
    ParamQueue(ParamID i, std::vector<std::pair<int32_t, double>> p) : iface{&vtbl}, id(i), points(std::move(p)) {}
    ParamQueue(const ParamQueue& o) : iface{&vtbl}, id(o.id), points(o.points), pointResult(o.pointResult) {}
    ParamQueue& operator=(const ParamQueue& o) {
        id = o.id;
        points = o.points;
        pointResult = o.pointResult;
        return *this;
    }

private:
    static ParamQueue* self(IParamValueQueue* q) { return reinterpret_cast<ParamQueue*>(q); }
    static tresult queryInterface(IParamValueQueue* q, const char* iid, void** obj) {
        if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_Vst_IParamValueQueue_iid)) {
            *obj = q;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // No references are counted: lifetime belongs to whoever holds the object, and release never
    // frees it.
    static uint32_t addRef(IParamValueQueue*) { return 1; }
    static uint32_t release(IParamValueQueue*) { return 1; }
    static ParamID getParameterId(IParamValueQueue* q) { return self(q)->id; }
    static int32_t getPointCount(IParamValueQueue* q) { return static_cast<int32_t>(self(q)->points.size()); }
    static tresult getPoint(IParamValueQueue* q, int32_t index, int32_t* offset, ParamValue* value) {
        ParamQueue* p = self(q);
        // The range check comes before the injected result, so a bad index gives kInvalidArgument
        // whatever pointResult says. Neither failure writes offset or value.
        if (index < 0 || static_cast<size_t>(index) >= p->points.size()) return kInvalidArgument;
        if (p->pointResult != kResultOk) return p->pointResult;
        *offset = p->points[static_cast<size_t>(index)].first;
        *value = p->points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    static tresult addPoint(IParamValueQueue*, int32_t, ParamValue, int32_t*) { return kResultFalse; }

    // Entries are matched by position; addRef and release share a signature, so swapping them
    // would still compile.
    static constexpr IParamValueQueueVtbl vtbl = {queryInterface, addRef,   release, getParameterId,
                                                  getPointCount,  getPoint, addPoint};
};

struct ParamChanges {
    IParameterChanges iface;
    std::vector<ParamQueue> queues;
    std::vector<bool> nullQueue;  // getParameterData gives null for these indices
    int32_t countOverride = -1;   // when >= 0, getParameterCount reports this instead

    ParamChanges() : iface{&vtbl} {}
    // Not copyable, so the address handed out by changes() keeps standing for this one object.
    ParamChanges(const ParamChanges&) = delete;
    ParamChanges& operator=(const ParamChanges&) = delete;

    IParameterChanges* changes() { return &iface; }

private:
    static ParamChanges* self(IParameterChanges* c) { return reinterpret_cast<ParamChanges*>(c); }
    static tresult queryInterface(IParameterChanges* c, const char* iid, void** obj) {
        if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_Vst_IParameterChanges_iid)) {
            *obj = c;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IParameterChanges*) { return 1; }
    static uint32_t release(IParameterChanges*) { return 1; }
    static int32_t getParameterCount(IParameterChanges* c) {
        ParamChanges* p = self(c);
        // An override of 0 counts too and hides all queues. With 2 queues and an override of 5,
        // indices 2 to 4 are announced but getParameterData returns null for them.
        return p->countOverride >= 0 ? p->countOverride : static_cast<int32_t>(p->queues.size());
    }
    static IParamValueQueue* getParameterData(IParameterChanges* c, int32_t index) {
        ParamChanges* p = self(c);
        if (index < 0 || static_cast<size_t>(index) >= p->queues.size()) return nullptr;
        // nullQueue may be shorter than queues: with 3 queues and {false, true}, index 1 gives
        // null and index 2 still gives its queue.
        if (static_cast<size_t>(index) < p->nullQueue.size() && p->nullQueue[static_cast<size_t>(index)]) return nullptr;
        // Points into the vector, so adding or clearing queues can invalidate pointers fetched
        // earlier.
        return &p->queues[static_cast<size_t>(index)].iface;
    }
    static IParamValueQueue* addParameterData(IParameterChanges*, const ParamID*, int32_t* index) {
        if (index) *index = -1;
        return nullptr;
    }

    static constexpr IParameterChangesVtbl vtbl = {queryInterface, addRef, release, getParameterCount,
                                                   getParameterData, addParameterData};
};
