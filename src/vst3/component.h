// IComponent (with IPluginBase), its bus records and constants.
#pragma once

#include "vst3/base.h"

struct IBStream;

constexpr MediaType kAudio = 0;
constexpr MediaType kEvent = 1;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;
constexpr BusType kMain = 0;
constexpr BusType kAux = 1;
constexpr uint32_t kDefaultActive = 1;

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};
static_assert(offsetof(BusInfo, mediaType) == 0, "BusInfo::mediaType");
static_assert(offsetof(BusInfo, direction) == 4, "BusInfo::direction");
static_assert(offsetof(BusInfo, channelCount) == 8, "BusInfo::channelCount");
static_assert(offsetof(BusInfo, name) == 12, "BusInfo::name");
static_assert(offsetof(BusInfo, busType) == 268, "BusInfo::busType");
static_assert(offsetof(BusInfo, flags) == 272, "BusInfo::flags");
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4, "BusInfo");

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};
static_assert(offsetof(RoutingInfo, mediaType) == 0, "RoutingInfo::mediaType");
static_assert(offsetof(RoutingInfo, busIndex) == 4, "RoutingInfo::busIndex");
static_assert(offsetof(RoutingInfo, channel) == 8, "RoutingInfo::channel");
static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4, "RoutingInfo");

// The tags give the thread a host calls each slot on and the state the object
// must be in, under the VST 3 threading rules: the main thread is the one
// that created the object; the audio thread runs process only. "inactive"
// is between initialize and setActive(true), or after setActive(false).
struct IComponent;
struct IComponentVtbl {
    VST3_FUNKNOWN_SLOTS(IComponent);
    // [main thread, first call after creation] context: the host's, not
    // referenced by the module, valid until terminate.
    tresult (*initialize)(IComponent* self, FUnknown* context);
    // [main thread, inactive] The last call before the final release.
    tresult (*terminate)(IComponent* self);
    // [main thread] classId: 16 bytes to fill.
    tresult (*getControllerClassId)(IComponent* self, char* classId);
    // [main thread, inactive]
    tresult (*setIoMode)(IComponent* self, IoMode mode);
    // [main thread]
    int32_t (*getBusCount)(IComponent* self, MediaType type, BusDirection dir);
    // [main thread] bus: a record to fill, the caller's.
    tresult (*getBusInfo)(IComponent* self, MediaType type, BusDirection dir, int32_t index, BusInfo* bus);
    // [main thread]
    tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    // [main thread, inactive]
    tresult (*activateBus)(IComponent* self, MediaType type, BusDirection dir, int32_t index, TBool state);
    // [main thread, never during process] The processor takes syncLock when
    // activating.
    tresult (*setActive)(IComponent* self, TBool state);
    // [any thread, also while process runs; the processor takes syncLock]
    // state: the host's stream, used during the call only.
    tresult (*setState)(IComponent* self, IBStream* state);
    tresult (*getState)(IComponent* self, IBStream* state);
};
struct IComponent {
    const IComponentVtbl* lpVtbl;
};
VST3_SLOT(IComponentVtbl, initialize, 3);
VST3_SLOT(IComponentVtbl, terminate, 4);
VST3_SLOT(IComponentVtbl, getControllerClassId, 5);
VST3_SLOT(IComponentVtbl, setIoMode, 6);
VST3_SLOT(IComponentVtbl, getBusCount, 7);
VST3_SLOT(IComponentVtbl, getBusInfo, 8);
VST3_SLOT(IComponentVtbl, getRoutingInfo, 9);
VST3_SLOT(IComponentVtbl, activateBus, 10);
VST3_SLOT(IComponentVtbl, setActive, 11);
VST3_SLOT(IComponentVtbl, setState, 12);
VST3_SLOT(IComponentVtbl, getState, 13);
static_assert(sizeof(IComponentVtbl) == 14 * sizeof(void*), "IComponent has fourteen slots");
