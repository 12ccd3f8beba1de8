// Host objects for driving the loaded module as a host does: a growable
// memory stream and a parameter-change list with one queue per parameter.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/host.h"

// A stream over a byte vector that can be written and read back.
struct MemoryStream {
    // Has to stay the first member: stream() hands out its address, and of() casts that address
    // back to the whole object. A member placed before it would make each callback work on the
    // wrong memory.
    IBStream base;
    std::vector<uint8_t> bytes;
    // Shared by reading and writing, so what was just written is read back only after a seek to
    // its start.
    int64_t position = 0;

    MemoryStream() : base{&vtbl} {}
    IBStream* stream() { return &base; }

    static MemoryStream* of(IBStream* s) { return reinterpret_cast<MemoryStream*>(s); }
    // Offers no other interface: each request gets a null pointer and kNoInterface, whatever id is
    // asked for.
    static tresult queryInterface(IBStream*, const char*, void** obj) {
        *obj = nullptr;
        return kNoInterface;
    }
    // Nothing is counted and release frees nothing. The object lives as long as the test code that
    // owns it, which must outlast the module's use of the pointer.
    static uint32_t addRef(IBStream*) { return 1; }
    static uint32_t release(IBStream*) { return 1; }
    static tresult read(IBStream* s, void* buffer, int32_t n, int32_t* got) {
        MemoryStream* m = of(s);
        int64_t count = static_cast<int64_t>(m->bytes.size()) - m->position;
        // A short read still succeeds: with 10 bytes, position 8 and n = 4, two bytes are copied,
        // *got is 2 and the position becomes 10.
        if (count > n) count = n;
        // Catches a negative n and a position that seek has put past the end; both then read as
        // zero bytes.
        if (count < 0) count = 0;
        std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(count));
        m->position += count;
        if (got != nullptr) *got = static_cast<int32_t>(count);
        return kResultOk;
    }
    static tresult write(IBStream* s, void* buffer, int32_t n, int32_t* written) {
        MemoryStream* m = of(s);
        // Has to come before the cast below, which would turn a negative length into a huge size.
        if (n < 0) return kInvalidArgument;
        const size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(n);
        // Grows but never truncates: 4 bytes written at position 8 of 10 make 12, while a write in
        // the middle keeps what follows it. A gap left by seeking past the end is filled with
        // zeros.
        if (m->bytes.size() < end) m->bytes.resize(end);
        std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(n));
        m->position = static_cast<int64_t>(end);
        if (written != nullptr) *written = n;
        return kResultOk;
    }
    static tresult seek(IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
        MemoryStream* m = of(s);
        // Modes other than end and current count from the start. With 10 bytes, -4 from the end
        // gives position 6.
        const int64_t from = mode == kIBSeekEnd ? static_cast<int64_t>(m->bytes.size())
                             : mode == kIBSeekCur ? m->position
                                                  : 0;
        // A target before the start is refused and the position stays put; one past the end is
        // accepted.
        if (from + pos < 0) return kResultFalse;
        m->position = from + pos;
        if (result != nullptr) *result = m->position;
        return kResultOk;
    }
    static tresult tell(IBStream* s, int64_t* pos) {
        *pos = of(s)->position;
        return kResultOk;
    }
    // Filled by position, so the order has to match the fields of IBStreamVtbl. All streams share
    // this one table.
    static constexpr IBStreamVtbl vtbl = {queryInterface, addRef, release, read, write, seek, tell};
};

// One parameter's timed points within a block.
struct ValueQueue {
    // First member for the same reason as in MemoryStream: of() casts its address to the queue.
    IParamValueQueue base;
    ParamID id;
    std::vector<std::pair<int32_t, double>> points;

    explicit ValueQueue(ParamID pid) : base{&vtbl}, id(pid) {}

    static ValueQueue* of(IParamValueQueue* q) { return reinterpret_cast<ValueQueue*>(q); }
    static tresult queryInterface(IParamValueQueue*, const char*, void** obj) {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IParamValueQueue*) { return 1; }
    static uint32_t release(IParamValueQueue*) { return 1; }
    static ParamID getParameterId(IParamValueQueue* q) { return of(q)->id; }
    static int32_t getPointCount(IParamValueQueue* q) { return static_cast<int32_t>(of(q)->points.size()); }
    static tresult getPoint(IParamValueQueue* q, int32_t index, int32_t* offset, double* value) {
        ValueQueue* v = of(q);
        // On a refused index, offset and value are left unwritten.
        if (index < 0 || index >= static_cast<int32_t>(v->points.size())) return kInvalidArgument;
        *offset = v->points[static_cast<size_t>(index)].first;
        *value = v->points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    static tresult addPoint(IParamValueQueue* q, int32_t offset, double value, int32_t* index) {
        ValueQueue* v = of(q);
        // Points keep the order of the calls and aren't sorted by offset, so the caller must add
        // them in time order if the reader relies on it.
        v->points.emplace_back(offset, value);
        if (index != nullptr) *index = static_cast<int32_t>(v->points.size()) - 1;
        return kResultOk;
    }
    static constexpr IParamValueQueueVtbl vtbl = {queryInterface, addRef,   release, getParameterId,
                                                  getPointCount,  getPoint, addPoint};
};

// The changes of one block: a queue per parameter that changes in it.
struct ParameterChanges {
    IParameterChanges base;
    std::vector<ValueQueue> queues;

    // Pointers to queues are handed out from inside the vector. Room for eight lets that many be
    // added without moving them; growth past the capacity invalidates the pointers given out
    // before.
    ParameterChanges() : base{&vtbl} { queues.reserve(8); }
    IParameterChanges* changes() { return &base; }
    // Keeps one queue per id: add(7, 0, 0.1), add(3, 0, 0.5), add(7, 64, 0.9) leaves two queues,
    // the one for 7 first and holding two points.
    void add(ParamID id, int32_t offset, double value) {
        for (ValueQueue& q : queues) {
            if (q.id == id) {
                q.points.emplace_back(offset, value);
                return;
            }
        }
        queues.emplace_back(id);
        queues.back().points.emplace_back(offset, value);
    }

    static ParameterChanges* of(IParameterChanges* c) { return reinterpret_cast<ParameterChanges*>(c); }
    static tresult queryInterface(IParameterChanges*, const char*, void** obj) {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IParameterChanges*) { return 1; }
    static uint32_t release(IParameterChanges*) { return 1; }
    static int32_t getParameterCount(IParameterChanges* c) { return static_cast<int32_t>(of(c)->queues.size()); }
    static IParamValueQueue* getParameterData(IParameterChanges* c, int32_t index) {
        ParameterChanges* p = of(c);
        if (index < 0 || index >= static_cast<int32_t>(p->queues.size())) return nullptr;
        // The queue stays owned by this list, so the pointer is good only while the list lives and
        // its vector doesn't reallocate.
        return &p->queues[static_cast<size_t>(index)].base;
    }
    static IParamValueQueue* addParameterData(IParameterChanges* c, const ParamID* id, int32_t* index) {
        ParameterChanges* p = of(c);
        p->queues.emplace_back(*id);
        if (index != nullptr) *index = static_cast<int32_t>(p->queues.size()) - 1;
        // The new queue starts empty; the caller fills it through the addPoint of its table.
        return &p->queues.back().base;
    }
    static constexpr IParameterChangesVtbl vtbl = {queryInterface, addRef, release, getParameterCount,
                                                   getParameterData, addParameterData};
};
