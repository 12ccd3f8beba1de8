// Host parameter-change lists (IParameterChanges) and queues
// (IParamValueQueue): any number of queues and points, offsets anywhere.
// Reading a point neither allocates nor changes a queue, so the lists can be
// read on an audio thread (recordRequests, off by default, does allocate).
// The fault fields make single calls misbehave.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "vst3/host.h"

namespace host {

struct ParamPoint {
    int32_t offset;
    ParamValue value;
};

// One queue of timed points for one parameter.
struct ParamQueue {
    IParamValueQueue iface;  // must stay first: the interface pointer is the object's address
    ParamID id = 0;
    std::vector<ParamPoint> points;
    tresult pointResult = kResultOk;   // what getPoint answers for a point that exists
    std::function<void()> onGetPoint;  // called inside getPoint (set it before the audio thread runs)
    std::vector<int32_t> requested;    // the point indices asked for, when recordRequests is set
    bool recordRequests = false;
    int getIdCalls = 0;

    ParamQueue();
    ParamQueue(ParamID pid, std::vector<ParamPoint> pts);
    ParamQueue(const ParamQueue&) = delete;
    ParamQueue& operator=(const ParamQueue&) = delete;

    IParamValueQueue* queue() { return &iface; }
};

// A list of queues. The queues live in a deque, so the pointers handed out
// stay valid while queues are added. nullAt makes getParameterData answer
// null for one index; overrideCount makes getParameterCount answer
// countOverride.
struct ParamChanges {
    IParameterChanges iface;  // must stay first
    std::deque<ParamQueue> queues;
    int32_t nullAt = -1;
    bool overrideCount = false;
    int32_t countOverride = 0;
    int countCalls = 0;

    ParamChanges();
    ParamChanges(const ParamChanges&) = delete;
    ParamChanges& operator=(const ParamChanges&) = delete;

    IParameterChanges* changes() { return &iface; }
    // A new queue for id with the given points.
    ParamQueue& add(ParamID id, std::vector<ParamPoint> points);
    // Appends one point to the queue of id, adding that queue when there is none yet.
    ParamQueue& addPoint(ParamID id, int32_t offset, ParamValue value);
    // No queues, for the next block.
    void clear() { queues.clear(); }
};

}  // namespace host
