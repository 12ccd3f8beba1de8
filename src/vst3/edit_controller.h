// IEditController, IMidiMapping, the host's IComponentHandler and ParameterInfo.
#pragma once

#include "vst3/base.h"

// Lays out the function tables through which a host drives a plug-in's controller and its MIDI
// mapping, and the table of the host object handed to that controller. An object is visible here
// only as a pointer to its table, and the functions take that object as their first argument. The
// host brackets use with initialize and terminate, lists parameters by index through
// getParameterInfo, and from then on addresses them by the id found in the record. Compile-time
// checks pin field offsets and slot numbers, because separately built binaries must agree on both.
struct IBStream;

// Separate bits for ParameterInfo::flags, to be combined with | and tested with &. An automatable
// list, for example, is 1 | 8 = 9. The last two sit apart from the rest, at 32768 and 65536.
constexpr int32_t kCanAutomate = 1;
constexpr int32_t kIsReadOnly = 2;
constexpr int32_t kIsWrapAround = 4;
constexpr int32_t kIsList = 8;
constexpr int32_t kIsHidden = 16;
constexpr int32_t kIsProgramChange = 1 << 15;
constexpr int32_t kIsBypass = 1 << 16;

// Filled in place by getParameterInfo, so the layout is part of the binary contract. The three
// texts are inline arrays of 128 UTF-16 units, 256 bytes each, which puts stepCount at 4 + 3 * 256
// = 772.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;
    // The 8-byte alignment is met without padding, since stepCount ends at 776 = 97 * 8. A field
    // inserted before this one would shift the rest or open a gap.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};
static_assert(offsetof(ParameterInfo, id) == 0, "ParameterInfo::id");
static_assert(offsetof(ParameterInfo, title) == 4, "ParameterInfo::title");
static_assert(offsetof(ParameterInfo, shortTitle) == 260, "ParameterInfo::shortTitle");
static_assert(offsetof(ParameterInfo, units) == 516, "ParameterInfo::units");
static_assert(offsetof(ParameterInfo, stepCount) == 772, "ParameterInfo::stepCount");
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo::defaultNormalizedValue");
static_assert(offsetof(ParameterInfo, unitId) == 784, "ParameterInfo::unitId");
static_assert(offsetof(ParameterInfo, flags) == 788, "ParameterInfo::flags");
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8, "ParameterInfo");

// The host's object; the module calls only addRef and release on it.
struct IComponentHandler;
struct IComponentHandlerVtbl {
    VST3_FUNKNOWN_SLOTS(IComponentHandler);
    tresult (*beginEdit)(IComponentHandler* self, ParamID id);
    tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
    tresult (*endEdit)(IComponentHandler* self, ParamID id);
    tresult (*restartComponent)(IComponentHandler* self, int32_t flags);
};
struct IComponentHandler {
    const IComponentHandlerVtbl* lpVtbl;
};
// Numbering starts at 3 because the three FUnknown slots come first. The position is what a caller
// uses, so reordering members would silently call the wrong function without these checks.
VST3_SLOT(IComponentHandlerVtbl, beginEdit, 3);
VST3_SLOT(IComponentHandlerVtbl, performEdit, 4);
VST3_SLOT(IComponentHandlerVtbl, endEdit, 5);
VST3_SLOT(IComponentHandlerVtbl, restartComponent, 6);

struct IPlugView;

// [main thread] Every slot of the controller: the host calls it from its
// user-interface thread, one call at a time, so the controller takes no lock.
// Text and record pointers are the caller's, used during the call only.
struct IEditController;
struct IEditControllerVtbl {
    VST3_FUNKNOWN_SLOTS(IEditController);
    tresult (*initialize)(IEditController* self, FUnknown* context);
    tresult (*terminate)(IEditController* self);
    // state: the processor's state as the host saved it, read during the call.
    tresult (*setComponentState)(IEditController* self, IBStream* state);
    tresult (*setState)(IEditController* self, IBStream* state);
    tresult (*getState)(IEditController* self, IBStream* state);
    int32_t (*getParameterCount)(IEditController* self);
    tresult (*getParameterInfo)(IEditController* self, int32_t paramIndex, ParameterInfo* info);
    // No length is passed for string, so the callee has to rely on the caller having room for a
    // String128, 128 units with the terminator.
    tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized,
                                     TChar* string);
    tresult (*getParamValueByString)(IEditController* self, ParamID id, TChar* string,
                                     ParamValue* valueNormalized);
    // The three calls that return a ParamValue have no result code, so an unknown id or an
    // out-of-range value can't be reported as an error and still yields a number.
    ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue valueNormalized);
    ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
    ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
    tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
    // handler: referenced by the controller until the next call or its release.
    tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
    // The pointer is the whole answer: null means that there is no view.
    IPlugView* (*createView)(IEditController* self, FIDString name);
};
struct IEditController {
    const IEditControllerVtbl* lpVtbl;
};
VST3_SLOT(IEditControllerVtbl, initialize, 3);
VST3_SLOT(IEditControllerVtbl, terminate, 4);
VST3_SLOT(IEditControllerVtbl, setComponentState, 5);
VST3_SLOT(IEditControllerVtbl, setState, 6);
VST3_SLOT(IEditControllerVtbl, getState, 7);
VST3_SLOT(IEditControllerVtbl, getParameterCount, 8);
VST3_SLOT(IEditControllerVtbl, getParameterInfo, 9);
VST3_SLOT(IEditControllerVtbl, getParamStringByValue, 10);
VST3_SLOT(IEditControllerVtbl, getParamValueByString, 11);
VST3_SLOT(IEditControllerVtbl, normalizedParamToPlain, 12);
VST3_SLOT(IEditControllerVtbl, plainParamToNormalized, 13);
VST3_SLOT(IEditControllerVtbl, getParamNormalized, 14);
VST3_SLOT(IEditControllerVtbl, setParamNormalized, 15);
VST3_SLOT(IEditControllerVtbl, setComponentHandler, 16);
VST3_SLOT(IEditControllerVtbl, createView, 17);
// Catches a slot added at the end, which the numbered checks above would miss.
static_assert(sizeof(IEditControllerVtbl) == 18 * sizeof(void*), "IEditController has eighteen slots");

struct IMidiMapping;
// [main thread] As IEditController.
struct IMidiMappingVtbl {
    VST3_FUNKNOWN_SLOTS(IMidiMapping);
    // The assigned parameter comes back through id; the return value tells whether there is one.
    tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32_t busIndex, int16_t channel,
                                           CtrlNumber midiControllerNumber, ParamID* id);
};
struct IMidiMapping {
    const IMidiMappingVtbl* lpVtbl;
};
VST3_SLOT(IMidiMappingVtbl, getMidiControllerAssignment, 3);
static_assert(sizeof(IMidiMappingVtbl) == 4 * sizeof(void*), "IMidiMapping has four slots");
