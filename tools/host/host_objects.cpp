/*
 * Implements the host's side of the interfaces that a module calls. Each constructor points its
 * object's interface at a constant table of functions, and those functions turn the interface
 * pointer back into the object to reach its data. The context and the component handler count
 * references, while the stream, the queues and the parameter changes do not. For each block the
 * host empties HostParameterChanges with clear and fills it with add; the module then asks
 * changesCount, takes each queue from changesData and reads its points.
 */
#include "host_objects.h"

#include <cstring>

#include "vst3/iids.h"

namespace {

// Each object begins with its interface, so the interface pointer is the
// object's address.
template <typename Object, typename Interface>
Object* objectOf(Interface* self) {
    // This holds only while base is the first member of each object; a member placed before it
    // would make these casts reach the wrong fields.
    return reinterpret_cast<Object*>(self);
}

// Whether iid names FUnknown or the object's own interface; writes the
// answer (the object itself, or null) into obj.
template <typename Interface>
bool matchQuery(Interface* self, const char* iid, void** obj, const Tuid& own) {
    // A failed query still writes null, so the caller is not left with an old pointer. iid is
    // tested for null before it is compared.
    const bool match = iid != nullptr && (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, own));
    *obj = match ? self : nullptr;
    return match;
}

// The query of a counted object that offers FUnknown and one interface.
template <typename Object, typename Interface>
tresult answerQuery(Interface* self, const char* iid, void** obj, const Tuid& own) {
    // This test must come before matchQuery, which writes through obj unchecked.
    if (obj == nullptr) return kInvalidArgument;
    if (!matchQuery(self, iid, obj, own)) return kNoInterface;
    // The pointer handed out is a new reference, which the module must balance with a release.
    ++objectOf<Object>(self)->refCount;
    return kResultOk;
}

// The same for an object that lives for one call and is not counted.
template <typename Interface>
tresult answerUncountedQuery(Interface* self, const char* iid, void** obj, const Tuid& own) {
    if (obj == nullptr) return kInvalidArgument;
    return matchQuery(self, iid, obj, own) ? kResultOk : kNoInterface;
}

// Serves as both the add and the release in the tables of uncounted objects: the answer stays 1,
// and the object's lifetime stays with the host.
template <typename Interface>
uint32_t uncountedRef(Interface*) {
    return 1;
}

// Counts start at 0 when the object is made, not at 1, so they hold just the references taken
// through the interface: one query and one add give 2.
template <typename Object, typename Interface>
uint32_t addRefOf(Interface* self) {
    return ++objectOf<Object>(self)->refCount;
}

template <typename Object, typename Interface>
uint32_t releaseOf(Interface* self) {
    Object* o = objectOf<Object>(self);
    // The count stops at 0 instead of wrapping round to 0xFFFFFFFF on a surplus release.
    if (o->refCount > 0) --o->refCount;
    return o->refCount;
}

// The host context.

tresult contextQuery(FUnknown* self, const char* iid, void** obj) {
    // FUnknown's identifier is passed as the object's own as well, so no other interface is ever
    // matched.
    return answerQuery<HostContext>(self, iid, obj, Steinberg_FUnknown_iid);
}

const FUnknownVtbl contextVtbl = {contextQuery, addRefOf<HostContext, FUnknown>, releaseOf<HostContext, FUnknown>};

// The component handler.

tresult handlerQuery(IComponentHandler* self, const char* iid, void** obj) {
    return answerQuery<HostComponentHandler>(self, iid, obj, Steinberg_Vst_IComponentHandler_iid);
}
// Fills two places in handlerVtbl, on either side of handlerPerformEdit: the beginning and the end
// of an edit have the same signature and the same answer.
tresult handlerEdit(IComponentHandler*, ParamID) {
    return kResultOk;
}
tresult handlerPerformEdit(IComponentHandler*, ParamID, ParamValue) {
    return kResultOk;
}
tresult handlerRestart(IComponentHandler*, int32_t) {
    return kResultOk;
}

const IComponentHandlerVtbl handlerVtbl = {handlerQuery,
                                           addRefOf<HostComponentHandler, IComponentHandler>,
                                           releaseOf<HostComponentHandler, IComponentHandler>,
                                           handlerEdit,
                                           handlerPerformEdit,
                                           handlerEdit,
                                           handlerRestart};

// The memory stream. It is not reference counted: it lives for one call.

tresult streamQuery(IBStream* self, const char* iid, void** obj) {
    return answerUncountedQuery(self, iid, obj, Steinberg_IBStream_iid);
}

tresult streamRead(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    MemoryStream* m = objectOf<MemoryStream>(self);
    // A null buffer is accepted when no bytes are asked for.
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
    // The bytes left are limited to the request, then raised to 0, as a seek may have put the
    // position past the end. With 10 bytes, position 8 and a request for 4, 2 are copied.
    int64_t count = static_cast<int64_t>(m->bytes.size()) - m->position;
    if (count > numBytes) count = numBytes;
    if (count < 0) count = 0;
    if (count > 0) std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(count));
    m->position += count;
    // A short read also returns kResultOk, so this count is how the module learns that the stream
    // has ended.
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(count);
    return kResultOk;
}

tresult streamWrite(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    MemoryStream* m = objectOf<MemoryStream>(self);
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
    // Writing past the end fills the gap with zeros: 4 bytes, position 6 and a write of 2 give 8
    // bytes, with bytes 4 and 5 zero. A write inside the stream overwrites and does not shorten
    // it.
    const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(numBytes);
    if (m->bytes.size() < end) m->bytes.resize(end);
    if (numBytes > 0) std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(numBytes));
    m->position = static_cast<int64_t>(end);
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult streamSeek(IBStream* self, int64_t pos, int32_t mode, int64_t* result) {
    MemoryStream* m = objectOf<MemoryStream>(self);
    int64_t from = 0;
    if (mode == kIBSeekCur) {
        from = m->position;
    } else if (mode == kIBSeekEnd) {
        from = static_cast<int64_t>(m->bytes.size());
    } else if (mode != kIBSeekSet) {
        return kInvalidArgument;
    }
    // A target before the start is refused and the position kept: from 5, -5 reaches 0 and -6
    // fails. A target past the end is allowed, and the next read or write copes with it.
    if (pos < -from) return kResultFalse;
    m->position = from + pos;
    if (result != nullptr) *result = m->position;
    return kResultOk;
}

tresult streamTell(IBStream* self, int64_t* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = objectOf<MemoryStream>(self)->position;
    return kResultOk;
}

const IBStreamVtbl streamVtbl = {
    streamQuery,
    uncountedRef<IBStream>,
    uncountedRef<IBStream>,
    streamRead,
    streamWrite,
    streamSeek,
    streamTell,
};

// The parameter changes and their queues: owned by the host's block record,
// so not reference counted either.

tresult queueQuery(IParamValueQueue* self, const char* iid, void** obj) {
    return answerUncountedQuery(self, iid, obj, Steinberg_Vst_IParamValueQueue_iid);
}
ParamID queueParameterId(IParamValueQueue* self) {
    return objectOf<HostValueQueue>(self)->id;
}
int32_t queuePointCount(IParamValueQueue* self) {
    return static_cast<int32_t>(objectOf<HostValueQueue>(self)->points.size());
}
tresult queueGetPoint(IParamValueQueue* self, int32_t index, int32_t* sampleOffset, ParamValue* value) {
    const HostValueQueue* q = objectOf<HostValueQueue>(self);
    // Everything is checked before either output is written, so a refused call changes neither.
    if (index < 0 || index >= static_cast<int32_t>(q->points.size()) || sampleOffset == nullptr || value == nullptr) {
        return kInvalidArgument;
    }
    *sampleOffset = q->points[static_cast<size_t>(index)].offset;
    *value = q->points[static_cast<size_t>(index)].value;
    return kResultOk;
}
// The module only reads the host's queues; it has no points to add.
tresult queueAddPoint(IParamValueQueue*, int32_t, ParamValue, int32_t*) {
    return kResultFalse;
}

const IParamValueQueueVtbl queueVtbl = {
    queueQuery,
    uncountedRef<IParamValueQueue>,
    uncountedRef<IParamValueQueue>,
    queueParameterId,
    queuePointCount,
    queueGetPoint,
    queueAddPoint,
};

tresult changesQuery(IParameterChanges* self, const char* iid, void** obj) {
    return answerUncountedQuery(self, iid, obj, Steinberg_Vst_IParameterChanges_iid);
}
int32_t changesCount(IParameterChanges* self) {
    // Only the open queues are counted. Those from count on may still hold the id of an earlier
    // block, and changesData refuses their indices.
    return objectOf<HostParameterChanges>(self)->count;
}
IParamValueQueue* changesData(IParameterChanges* self, int32_t index) {
    HostParameterChanges* c = objectOf<HostParameterChanges>(self);
    if (index < 0 || index >= c->count) return nullptr;
    return &c->queues[index].base;
}
// The host builds its own lists; the module gets nothing to add to.
IParamValueQueue* changesAddData(IParameterChanges*, const ParamID*, int32_t* index) {
    if (index != nullptr) *index = -1;
    return nullptr;
}

const IParameterChangesVtbl changesVtbl = {
    changesQuery,
    uncountedRef<IParameterChanges>,
    uncountedRef<IParameterChanges>,
    changesCount,
    changesData,
    changesAddData,
};

}  // namespace

HostContext::HostContext() : base{&contextVtbl} {}

HostComponentHandler::HostComponentHandler() : base{&handlerVtbl} {}

MemoryStream::MemoryStream() : base{&streamVtbl} {}

HostValueQueue::HostValueQueue() : base{&queueVtbl} {}

HostParameterChanges::HostParameterChanges() : base{&changesVtbl} {}

void HostParameterChanges::clear() {
    // Clearing a vector keeps its capacity, so later blocks can reuse the memory.
    for (HostValueQueue& q : queues) q.points.clear();
    count = 0;
}

bool HostParameterChanges::add(ParamID id, int32_t offset, ParamValue value) {
    for (int32_t i = 0; i < count; ++i) {
        // A known id gets its point at the end of its queue. Points are not sorted, so their order
        // in time is that of the caller's calls.
        if (queues[i].id == id) {
            queues[i].points.push_back({offset, value});
            return true;
        }
    }
    // A full array turns away new ids only; the ids already open were served by the loop above.
    if (count == maxQueues) return false;
    HostValueQueue& q = queues[count++];
    q.id = id;
    // assign replaces the contents, so the queue starts with exactly this point.
    q.points.assign(1, {offset, value});
    return true;
}
