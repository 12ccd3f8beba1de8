// Host parameter-change lists (IParameterChanges, IParamValueQueue) for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "vst3/host.h"
#include "vst3/iids.h"

namespace testsupport {

// Nothing sorts or checks the points: they are answered in the order given, with any offset, so a
// test can build a list no orderly host would send.
struct ParamPoint {
    int32_t offset;
    ParamValue value;
};

// One queue of timed points for one parameter. Reading a point neither
// allocates nor changes the queue, so a queue can be used on an audio thread.
struct ParamQueue {
    // self() turns the interface pointer back into the ParamQueue by a plain cast, which holds
    // only while both have the same address.
    IParamValueQueue iface{&vtbl};  // must stay first
    ParamID id = 0;
    std::vector<ParamPoint> points;
    tresult pointResult = kResultOk;   // what getPoint answers
    std::function<void()> onGetPoint;  // called inside getPoint (set it before the audio thread runs)
    // Growing this vector can allocate, so recording stays off unless a test turns it on.
    std::vector<int32_t> requested;    // the point indices asked for, when recordRequests is set
    bool recordRequests = false;
    int getIdCalls = 0;

    ParamQueue() = default;
    ParamQueue(ParamID pid, std::vector<ParamPoint> pts) : id(pid), points(std::move(pts)) {}
    // Pointers from queue() point into the object, so a copy would leave them on the old one.
    ParamQueue(const ParamQueue&) = delete;
    ParamQueue& operator=(const ParamQueue&) = delete;

    IParamValueQueue* queue() { return &iface; }
    static ParamQueue* self(IParamValueQueue* q) { return reinterpret_cast<ParamQueue*>(q); }

    // Both known ids give back the same pointer without counting a reference; any other id sets
    // *obj to null.
    static tresult queryInterface(IParamValueQueue* q, const char* iid, void** obj) {
        if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_Vst_IParamValueQueue_iid)) {
            *obj = q;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is constant and release deletes nothing: the queue lives as long as the C++ object
    // that holds it.
    static uint32_t addRef(IParamValueQueue*) { return 1; }
    static uint32_t release(IParamValueQueue*) { return 1; }
    static ParamID getParameterId(IParamValueQueue* q) {
        ++self(q)->getIdCalls;
        return self(q)->id;
    }
    static int32_t getPointCount(IParamValueQueue* q) { return static_cast<int32_t>(self(q)->points.size()); }
    // The order of the steps matters: the request is recorded and the callback run before the
    // index check, so both see out-of-range requests too. A bad index answers kResultFalse
    // whatever pointResult holds, and on either failure offset and value stay untouched.
    static tresult getPoint(IParamValueQueue* q, int32_t index, int32_t* offset, ParamValue* value) {
        ParamQueue* m = self(q);
        if (m->recordRequests) m->requested.push_back(index);
        if (m->onGetPoint) m->onGetPoint();
        if (index < 0 || index >= static_cast<int32_t>(m->points.size())) return kResultFalse;
        if (m->pointResult != kResultOk) return m->pointResult;
        *offset = m->points[static_cast<size_t>(index)].offset;
        *value = m->points[static_cast<size_t>(index)].value;
        return kResultOk;
    }
    // Appends without sorting by offset. The index reported is that of the new point, so the third
    // point answers 2; a null index is allowed.
    static tresult addPoint(IParamValueQueue* q, int32_t offset, ParamValue value, int32_t* index) {
        ParamQueue* m = self(q);
        m->points.push_back({offset, value});
        if (index != nullptr) *index = static_cast<int32_t>(m->points.size()) - 1;
        return kResultOk;
    }

    // The entries are positional, so their order must follow the fields of the vtable struct.
    static constexpr IParamValueQueueVtbl vtbl = {queryInterface, addRef,   release, getParameterId,
                                                  getPointCount,  getPoint, addPoint};
};

// A list of queues. nullAt makes getParameterData answer null for one index;
// countOverride makes getParameterCount answer a given number.
struct ParamChanges {
    IParameterChanges iface{&vtbl};  // must stay first
    // A deque constructs queues in place and never moves them when it grows at the end, so
    // references from add() and interface pointers already handed out stay valid. ParamQueue
    // cannot be moved, which rules out a growing vector.
    std::deque<ParamQueue> queues;
    int32_t nullAt = -1;
    // A flag of its own lets the override be any number, 0 and negatives included. With two queues
    // and an override of 5, getParameterData still answers null for indices 2 to 4.
    bool overrideCount = false;
    int32_t countOverride = 0;
    int countCalls = 0;

    ParamChanges() = default;
    ParamChanges(const ParamChanges&) = delete;
    ParamChanges& operator=(const ParamChanges&) = delete;

    IParameterChanges* changes() { return &iface; }
    // Makes a new queue even when id already has one, so a test can build a list with duplicate
    // ids; addPoint then extends the first of them.
    ParamQueue& add(ParamID id, std::vector<ParamPoint> points) {
        queues.emplace_back(id, std::move(points));
        return queues.back();
    }
    // Appends one point to the queue of id, adding that queue when there is none yet.
    ParamQueue& addPoint(ParamID id, int32_t offset, ParamValue value) {
        for (ParamQueue& q : queues) {
            if (q.id == id) {
                q.points.push_back({offset, value});
                return q;
            }
        }
        return add(id, {{offset, value}});
    }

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
        ParamChanges* m = self(c);
        ++m->countCalls;
        return m->overrideCount ? m->countOverride : static_cast<int32_t>(m->queues.size());
    }
    static IParamValueQueue* getParameterData(IParameterChanges* c, int32_t index) {
        ParamChanges* m = self(c);
        if (index == m->nullAt) return nullptr;
        if (index < 0 || index >= static_cast<int32_t>(m->queues.size())) return nullptr;
        return m->queues[static_cast<size_t>(index)].queue();
    }
    // Finds or creates: with queues for ids 7 and 9, asking for 9 gives the existing queue and
    // index 1, its points kept, while asking for 4 appends an empty queue at index 2.
    static IParamValueQueue* addParameterData(IParameterChanges* c, const ParamID* id, int32_t* index) {
        ParamChanges* m = self(c);
        for (size_t i = 0; i < m->queues.size(); ++i) {
            if (m->queues[i].id == *id) {
                if (index != nullptr) *index = static_cast<int32_t>(i);
                return m->queues[i].queue();
            }
        }
        m->queues.emplace_back(*id, std::vector<ParamPoint>{});
        if (index != nullptr) *index = static_cast<int32_t>(m->queues.size()) - 1;
        return m->queues.back().queue();
    }

    static constexpr IParameterChangesVtbl vtbl = {queryInterface, addRef, release, getParameterCount,
                                                   getParameterData, addParameterData};
};

}  // namespace testsupport
