// The objects a host hands to a module: its context object, a component
// handler, a memory stream for component state, and the parameter changes
// of one block. They live on the host's stack or in its records; their
// reference counts are kept so that the host can see whether the module
// let go of them, but reaching zero frees nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/edit_controller.h"
#include "vst3/host.h"

// The context given to initialize: answers FUnknown and nothing else.
struct HostContext {
    FUnknown base;
    uint32_t refCount = 0;

    HostContext();
    FUnknown* unknown() { return &base; }
};

// A component handler for the controller; it takes edits and ignores them.
struct HostComponentHandler {
    IComponentHandler base;
    uint32_t refCount = 0;

    HostComponentHandler();
    IComponentHandler* handler() { return &base; }
};

// A stream over a byte vector: writes grow it, reads stop at its end.
struct MemoryStream {
    IBStream base;
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    MemoryStream();
    IBStream* stream() { return &base; }
};

// One parameter's timed points within a block.
struct HostValueQueue {
    struct Point {
        int32_t offset;
        ParamValue value;
    };
    IParamValueQueue base;
    ParamID id = 0;
    std::vector<Point> points;

    HostValueQueue();
};

// The parameter changes of one block: a queue per parameter that changes.
// Queues are kept in a fixed array so that the pointers handed out stay
// valid while the block is processed.
struct HostParameterChanges {
    static constexpr int32_t maxQueues = 8;
    IParameterChanges base;
    HostValueQueue queues[maxQueues];
    int32_t count = 0;

    HostParameterChanges();
    IParameterChanges* changes() { return &base; }
    // Empties every queue for the next block.
    void clear();
    // Adds a point to the queue of id, opening the queue if needed; false
    // when all queues are taken.
    bool add(ParamID id, int32_t offset, ParamValue value);
};
