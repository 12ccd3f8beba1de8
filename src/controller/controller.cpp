/*
 * Implements the edit controller's methods as free functions reached through two tables, one for
 * each interface of the same block. A method that needs the object first turns its interface
 * pointer back into the block's address. Values are kept in plain units by parameterInData row, so
 * IDs are translated to rows on the way in and normalized values are computed when asked for.
 * controllerCreateInstance builds the block with one reference, and the release that brings the
 * count to zero frees it.
 */
#include "controller/controller.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controller/param_text.h"
#include "objects/counted.h"
#include "params/params.h"
#include "params/state_format.h"
#include "vst3/host.h"
#include "vst3/iids.h"

namespace {

Controller* fromEditController(IEditController* self) {
    return counted_block_from<Controller>(self, 0);
}

// The second argument picks the table pointer the interface points at: 1 is midiMappingVtbl, so
// the block begins one pointer earlier.
Controller* fromMidiMapping(IMidiMapping* self) {
    return counted_block_from<Controller>(self, 1);
}

// The parameterInData row of an ID, or -1 when the ID names no parameter.
int rowOf(ParamID id) {
    // The ID first gives an index in parameterInfo order, the one the host sees; the table then
    // gives the row, since the two orders need not agree.
    const int32_t index = paramIndexFromId(id);
    if (index < 0) return -1;
    return static_cast<int>(parameterInfoToDataIndex[index]);
}

// Methods that answer with a value rather than a result code take an unknown
// ID as Cutoff.
int rowOrCutoff(ParamID id) {
    const int row = rowOf(id);
    return row < 0 ? static_cast<int>(parameterInfoToDataIndex[0]) : row;
}

void setDefaults(Controller* c) {
    for (int row = 0; row < paramCount; ++row) c->paramValues[row] = parameterInData[row].defaultValue;
}

// FUnknown, shared by both interfaces.

tresult queryInterface(Controller* c, const char* iid, void** obj) {
    if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_IPluginBase_iid) ||
        tuidEqual(iid, Steinberg_Vst_IEditController_iid)) {
        *obj = &c->editControllerVtbl;
    } else if (tuidEqual(iid, Steinberg_Vst_IMidiMapping_iid)) {
        *obj = &c->midiMappingVtbl;
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    // Both interfaces share one count, so a reference taken through one keeps the other alive; a
    // refused query leaves the count alone.
    counted_add_ref(&c->refCount);
    return kResultOk;
}

uint32_t release(Controller* c) {
    // The decision rests on the returned count: reading refCount again could see another thread's
    // change, or memory already freed.
    const uint32_t count = counted_release(&c->refCount);
    if (count == 0) {
        // The host expects its handler to be let go with the object.
        if (c->componentHandler != nullptr) c->componentHandler->lpVtbl->release(c->componentHandler);
        std::free(c);
    }
    return count;
}

tresult controllerIEditControllerQueryInterface(IEditController* self, const char* iid, void** obj) {
    return queryInterface(fromEditController(self), iid, obj);
}

uint32_t controllerIEditControllerAddRef(IEditController* self) {
    return counted_add_ref(&fromEditController(self)->refCount);
}

uint32_t controllerIEditControllerRelease(IEditController* self) {
    return release(fromEditController(self));
}

tresult controllerIMidiMappingQueryInterface(IMidiMapping* self, const char* iid, void** obj) {
    return queryInterface(fromMidiMapping(self), iid, obj);
}

uint32_t controllerIMidiMappingAddRef(IMidiMapping* self) {
    return counted_add_ref(&fromMidiMapping(self)->refCount);
}

uint32_t controllerIMidiMappingRelease(IMidiMapping* self) {
    return release(fromMidiMapping(self));
}

// IPluginBase.

tresult controllerInitialize(IEditController* self, FUnknown* context) {
    Controller* c = fromEditController(self);
    // A non-null context marks the controller as initialized, so a second initialize without a
    // terminate is refused and the current values survive.
    if (c->hostContext != nullptr) return kResultFalse;
    c->hostContext = context;
    setDefaults(c);
    return kResultOk;
}

tresult controllerTerminate(IEditController* self) {
    // Only the context is cleared: parameter values stay, and the component handler stays
    // referenced until it is replaced or the object is freed.
    fromEditController(self)->hostContext = nullptr;
    return kResultOk;
}

// IEditController.

// Takes the processor's state (the lengths it takes are set beside the
// layout, in state_format.h). Both values are checked before either is
// stored, so a refused state changes nothing.
tresult controllerSetComponentState(IEditController* self, IBStream* state) {
    Controller* c = fromEditController(self);
    if (state == nullptr) return kResultFalse;
    uint8_t head[stateHeadSize];
    int64_t length = 0;
    if (stateRead(state, head, &length) != 0 || !stateLengthFitsController(length)) return kResultFalse;
    double values[paramCount];
    if (!stateDecode(head, values)) return kResultFalse;
    // Decoded values are already plain and in row order, so they are stored without conversion.
    for (int row = 0; row < paramCount; ++row) c->paramValues[row] = values[row];
    return kResultOk;
}

// The controller keeps no state of its own.
tresult controllerSetState(IEditController*, IBStream*) {
    return kNotImplemented;
}

tresult controllerGetState(IEditController*, IBStream*) {
    return kNotImplemented;
}

int32_t controllerGetParameterCount(IEditController*) {
    return paramCount;
}

tresult controllerGetParameterInfo(IEditController*, int32_t paramIndex, ParameterInfo* info) {
    // The unsigned comparison also refuses negative indexes: -1 becomes 4294967295.
    if (static_cast<uint32_t>(paramIndex) >= static_cast<uint32_t>(paramCount)) return kResultFalse;
    std::memcpy(info, &parameterInfo[paramIndex], sizeof(ParameterInfo));
    return kResultOk;
}

tresult controllerGetParamStringByValue(IEditController*, ParamID id, ParamValue valueNormalized, TChar* string) {
    return paramStringByValue(id, valueNormalized, string);
}

tresult controllerGetParamValueByString(IEditController*, ParamID id, TChar* string, ParamValue* valueNormalized) {
    return paramValueByString(id, string, valueNormalized);
}

ParamValue controllerNormalizedParamToPlain(IEditController*, ParamID id, ParamValue valueNormalized) {
    return paramMapToPlain(parameterInData[rowOrCutoff(id)], valueNormalized);
}

ParamValue controllerPlainParamToNormalized(IEditController*, ParamID id, ParamValue plainValue) {
    return paramMapToNormalized(parameterInData[rowOrCutoff(id)], plainValue);
}

ParamValue controllerGetParamNormalized(IEditController* self, ParamID id) {
    const int row = rowOrCutoff(id);
    // Only the plain value is stored, so the normalized one is worked out anew at each call and
    // may differ in its last bits from what was set.
    return paramMapToNormalized(parameterInData[row], fromEditController(self)->paramValues[row]);
}

// A NaN is refused rather than stored: it would answer NaN from then on and
// print as no number.
tresult controllerSetParamNormalized(IEditController* self, ParamID id, ParamValue value) {
    const int row = rowOf(id);
    if (row < 0) return kResultFalse;
    const ParameterData& data = parameterInData[row];
    // The NaN check below is made on the mapped value, the one that would be stored, not on the
    // argument.
    const double plain = paramStoredPlain(data, value);
    if (std::isnan(plain)) return kResultFalse;
    fromEditController(self)->paramValues[row] = plain;
    return kResultOk;
}

// Holds at most one reference: the new handler is referenced, the old one
// released; the same pointer again changes nothing.
tresult controllerSetComponentHandler(IEditController* self, IComponentHandler* handler) {
    Controller* c = fromEditController(self);
    // This test must come first: with the same pointer, releasing before referencing could drop
    // the handler's last reference.
    if (handler == c->componentHandler) return kResultOk;
    if (c->componentHandler != nullptr) c->componentHandler->lpVtbl->release(c->componentHandler);
    c->componentHandler = handler;
    if (handler != nullptr) handler->lpVtbl->addRef(handler);
    return kResultOk;
}

IPlugView* controllerCreateView(IEditController*, FIDString) {
    return nullptr;
}

// IMidiMapping: no MIDI controller is mapped to a parameter.
tresult controllerGetMidiControllerAssignment(IMidiMapping*, int32_t, int16_t, CtrlNumber, ParamID*) {
    return kInvalidArgument;
}

}  // namespace

// Entries are matched to the table's members by position, so their order must follow
// IEditControllerVtbl; a swap of two entries with the same signature would compile and misroute
// calls.
const IEditControllerVtbl controllerVtblIEditController = {
    controllerIEditControllerQueryInterface,
    controllerIEditControllerAddRef,
    controllerIEditControllerRelease,
    controllerInitialize,
    controllerTerminate,
    controllerSetComponentState,
    controllerSetState,
    controllerGetState,
    controllerGetParameterCount,
    controllerGetParameterInfo,
    controllerGetParamStringByValue,
    controllerGetParamValueByString,
    controllerNormalizedParamToPlain,
    controllerPlainParamToNormalized,
    controllerGetParamNormalized,
    controllerSetParamNormalized,
    controllerSetComponentHandler,
    controllerCreateView,
};

// The first three need their own functions because self here points one pointer into the block.
const IMidiMappingVtbl controllerVtblIMidiMapping = {
    controllerIMidiMappingQueryInterface,
    controllerIMidiMappingAddRef,
    controllerIMidiMappingRelease,
    controllerGetMidiControllerAssignment,
};

// IMidiMapping cannot be asked for here; a host gets it by queryInterface on the new controller.
tresult controllerCreateInstance(const char* iid, void** obj) {
    if (!tuidEqual(iid, Steinberg_FUnknown_iid) && !tuidEqual(iid, Steinberg_IPluginBase_iid) &&
        !tuidEqual(iid, Steinberg_Vst_IEditController_iid)) {
        return kNoInterface;
    }
    // malloc leaves the block uninitialized, so every field must be given a value below; release
    // returns the block with free.
    Controller* c = static_cast<Controller*>(std::malloc(sizeof(Controller)));
    if (c == nullptr) return kOutOfMemory;
    c->editControllerVtbl = &controllerVtblIEditController;
    c->midiMappingVtbl = &controllerVtblIMidiMapping;
    // This first reference belongs to the caller, so no addRef follows.
    c->refCount = 1;
    c->hostContext = nullptr;
    // The parameter methods answer with the defaults even before initialize.
    setDefaults(c);
    c->componentHandler = nullptr;
    *obj = c;
    return kResultOk;
}
