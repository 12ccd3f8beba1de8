/*
 * Answers a plug-in's calls on the host's parameter lists through two static function tables,
 * which the constructors put into iface. Each table function casts the interface pointer back to
 * the ParamQueue or ParamChanges it belongs to and works on that object's fields. A plug-in goes
 * from the list to a queue by index and from there to its points; the host fills the same fields
 * through add and addPoint.
 */
#include "vst3host/param_changes.h"

#include "vst3/iids.h"

namespace host {

namespace {

template <typename Interface>
tresult answerQuery(Interface* self, const char* iid, void** obj, const Tuid& own) {
    // Without obj there is nowhere to put an answer. Otherwise *obj is written on both paths, and
    // is null when the interface is refused.
    if (obj == nullptr) return kInvalidArgument;
    if (iid != nullptr && (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, own))) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The lists live in the host's block records: not reference counted.
template <typename Interface>
uint32_t uncounted(Interface*) {
    return 1;
}

// The cast holds only while iface is the first member, so that both have the same address.
ParamQueue* queueOf(IParamValueQueue* q) {
    return reinterpret_cast<ParamQueue*>(q);
}

tresult queueQuery(IParamValueQueue* q, const char* iid, void** obj) {
    return answerQuery(q, iid, obj, Steinberg_Vst_IParamValueQueue_iid);
}
ParamID getParameterId(IParamValueQueue* q) {
    ++queueOf(q)->getIdCalls;
    return queueOf(q)->id;
}
int32_t getPointCount(IParamValueQueue* q) {
    return static_cast<int32_t>(queueOf(q)->points.size());
}
tresult getPoint(IParamValueQueue* q, int32_t index, int32_t* offset, ParamValue* value) {
    ParamQueue* m = queueOf(q);
    // Recording and the hook come before the range check, so requests for points that do not exist
    // are seen too.
    if (m->recordRequests) m->requested.push_back(index);
    if (m->onGetPoint) m->onGetPoint();
    if (index < 0 || index >= static_cast<int32_t>(m->points.size())) return kResultFalse;
    // Reached only for an existing point; a result set here leaves *offset and *value untouched.
    if (m->pointResult != kResultOk) return m->pointResult;
    if (offset == nullptr || value == nullptr) return kInvalidArgument;
    *offset = m->points[static_cast<size_t>(index)].offset;
    *value = m->points[static_cast<size_t>(index)].value;
    return kResultOk;
}
tresult addPoint(IParamValueQueue* q, int32_t offset, ParamValue value, int32_t* index) {
    ParamQueue* m = queueOf(q);
    // Points stay in the order they arrive, without sorting by offset; the third one added gets
    // index 2.
    m->points.push_back({offset, value});
    if (index != nullptr) *index = static_cast<int32_t>(m->points.size()) - 1;
    return kResultOk;
}

const IParamValueQueueVtbl queueVtbl = {
    queueQuery, uncounted<IParamValueQueue>, uncounted<IParamValueQueue>, getParameterId, getPointCount, getPoint,
    addPoint};

ParamChanges* changesOf(IParameterChanges* c) {
    return reinterpret_cast<ParamChanges*>(c);
}

tresult changesQuery(IParameterChanges* c, const char* iid, void** obj) {
    return answerQuery(c, iid, obj, Steinberg_Vst_IParameterChanges_iid);
}
int32_t getParameterCount(IParameterChanges* c) {
    ParamChanges* m = changesOf(c);
    ++m->countCalls;
    // An overridden count may differ from the real number of queues; getParameterData still checks
    // its index against the real one.
    return m->overrideCount ? m->countOverride : static_cast<int32_t>(m->queues.size());
}
IParamValueQueue* getParameterData(IParameterChanges* c, int32_t index) {
    ParamChanges* m = changesOf(c);
    if (index == m->nullAt) return nullptr;
    if (index < 0 || index >= static_cast<int32_t>(m->queues.size())) return nullptr;
    return m->queues[static_cast<size_t>(index)].queue();
}
IParamValueQueue* addParameterData(IParameterChanges* c, const ParamID* id, int32_t* index) {
    ParamChanges* m = changesOf(c);
    if (id == nullptr) return nullptr;
    // An ID already listed gets its existing queue. With queues for 5 and 7, asking for 7 gives
    // index 1, while asking for 9 appends an empty queue at index 2.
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

const IParameterChangesVtbl changesVtbl = {
    changesQuery,    uncounted<IParameterChanges>, uncounted<IParameterChanges>, getParameterCount, getParameterData,
    addParameterData};

}  // namespace

ParamQueue::ParamQueue() : iface{&queueVtbl} {}

ParamQueue::ParamQueue(ParamID pid, std::vector<ParamPoint> pts) : iface{&queueVtbl}, id(pid), points(std::move(pts)) {}

ParamChanges::ParamChanges() : iface{&changesVtbl} {}

// Does not look for an existing queue: two calls with one ID make two queues, and addPoint then
// extends the first of them.
ParamQueue& ParamChanges::add(ParamID id, std::vector<ParamPoint> points) {
    queues.emplace_back(id, std::move(points));
    return queues.back();
}

ParamQueue& ParamChanges::addPoint(ParamID id, int32_t offset, ParamValue value) {
    for (ParamQueue& q : queues) {
        if (q.id == id) {
            q.points.push_back({offset, value});
            return q;
        }
    }
    return add(id, {{offset, value}});
}

}  // namespace host
