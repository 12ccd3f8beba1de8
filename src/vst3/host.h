// Host objects that the module calls: streams and parameter-change lists.
#pragma once

#include "vst3/base.h"

// Describes the tables of the host's byte streams and parameter-change lists, which the module
// reaches through pointers it is given. A stream is read and written at a current position that
// seek moves. Parameter changes are nested: the list yields one queue by index, and a queue yields
// the parameter's id and its points by index.
constexpr int32_t kIBSeekSet = 0;
constexpr int32_t kIBSeekCur = 1;
constexpr int32_t kIBSeekEnd = 2;

struct IBStream;
struct IBStreamVtbl {
    VST3_FUNKNOWN_SLOTS(IBStream);
    // The count delivered comes back separately from the result code, so a caller that needs a
    // whole record must compare numBytesRead with numBytes as well.
    tresult (*read)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
    tresult (*write)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
    // mode picks the origin to which pos is added: start, current position or end. A signed pos
    // allows moving backwards.
    tresult (*seek)(IBStream* self, int64_t pos, int32_t mode, int64_t* result);
    tresult (*tell)(IBStream* self, int64_t* pos);
};
struct IBStream {
    const IBStreamVtbl* lpVtbl;
};
VST3_SLOT(IBStreamVtbl, read, 3);
VST3_SLOT(IBStreamVtbl, write, 4);
VST3_SLOT(IBStreamVtbl, seek, 5);
VST3_SLOT(IBStreamVtbl, tell, 6);

struct IParamValueQueue;
struct IParamValueQueueVtbl {
    VST3_FUNKNOWN_SLOTS(IParamValueQueue);
    ParamID (*getParameterId)(IParamValueQueue* self);
    int32_t (*getPointCount)(IParamValueQueue* self);
    // A point pairs a sample offset within the block with a normalized value.
    tresult (*getPoint)(IParamValueQueue* self, int32_t index, int32_t* sampleOffset, ParamValue* value);
    tresult (*addPoint)(IParamValueQueue* self, int32_t sampleOffset, ParamValue value, int32_t* index);
};
struct IParamValueQueue {
    const IParamValueQueueVtbl* lpVtbl;
};
VST3_SLOT(IParamValueQueueVtbl, getParameterId, 3);
VST3_SLOT(IParamValueQueueVtbl, getPointCount, 4);
VST3_SLOT(IParamValueQueueVtbl, getPoint, 5);
VST3_SLOT(IParamValueQueueVtbl, addPoint, 6);

struct IParameterChanges;
struct IParameterChangesVtbl {
    VST3_FUNKNOWN_SLOTS(IParameterChanges);
    int32_t (*getParameterCount)(IParameterChanges* self);
    IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32_t index);
    // Takes the id by address, unlike the other calls here that use a ParamID, and writes the
    // position of the queue to index.
    IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32_t* index);
};
struct IParameterChanges {
    const IParameterChangesVtbl* lpVtbl;
};
VST3_SLOT(IParameterChangesVtbl, getParameterCount, 3);
VST3_SLOT(IParameterChangesVtbl, getParameterData, 4);
VST3_SLOT(IParameterChangesVtbl, addParameterData, 5);
