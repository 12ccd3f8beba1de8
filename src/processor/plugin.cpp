#include "processor/plugin.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "objects/class_ids.h"
#include "processor/sync_lock.h"
#include "vst3/iids.h"

namespace {

// The sample rate in force until the host's first setupProcessing, so that an
// early activation or block works on a defined rate.
constexpr float defaultSampleRate = 44100.0f;

// The lowest sample rate taken, in Hz. Below one sample a second no rate is an
// audio rate; the smallest positive numbers would make the filter's
// coefficients infinite.
constexpr double lowestSampleRate = 1.0;

const BusInfo busInfoAudioInput = {kAudio, kInput, 1, u"Input", kMain, kDefaultActive};
const BusInfo busInfoAudioOutput = {kAudio, kOutput, 1, u"Output", kMain, kDefaultActive};

// The parameter defaults into paramValues, paramMirror and the engine, and the
// lock and its flags into their free, agreeing state.
void pluginTakeDefaults(Plugin* p) {
    engineInit(&p->engine);
    for (int row = 0; row < paramCount; ++row) {
        const float value = static_cast<float>(parameterInData[row].defaultValue);
        p->paramValues[row] = value;
        engineSetParameter(&p->engine, parameterInData[row].index, value);
    }
    for (int row = 0; row < paramCount; ++row) p->paramMirror[row] = p->paramValues[row];
    for (int row = 0; row < paramCount; ++row) {
        p->intakeNormalized[row] = std::numeric_limits<double>::quiet_NaN();
        p->intakePlain[row] = 0.0;
    }
    syncLockRelease(&p->syncLock);
    p->mirrorSynced = 1;
    p->mirrorLoaded = 0;
    p->busesActive = 0;
    p->inputBusActive = 0;
    p->outputBusActive = 0;
}

// The audio buses: kAudio with index 0, input or output.
const BusInfo* audioBus(MediaType type, BusDirection dir, int32_t index) {
    if (type != kAudio || index != 0) return nullptr;
    if (dir == kInput) return &busInfoAudioInput;
    if (dir == kOutput) return &busInfoAudioOutput;
    return nullptr;
}

uint32_t pluginAddRef(Plugin* p) {
    return counted_add_ref(&p->refCount);
}

uint32_t pluginRelease(Plugin* p) {
    const uint32_t count = counted_release(&p->refCount);
    if (count == 0) std::free(p);
    return count;
}

// IComponent

tresult pluginIComponentQueryInterface(IComponent* self, const char* iid, void** obj) {
    return pluginQueryInterface(pluginFromComponent(self), iid, obj);
}

uint32_t pluginIComponentAddRef(IComponent* self) {
    return pluginAddRef(pluginFromComponent(self));
}

uint32_t pluginIComponentRelease(IComponent* self) {
    return pluginRelease(pluginFromComponent(self));
}

tresult pluginInitialize(IComponent* self, FUnknown* context) {
    Plugin* p = pluginFromComponent(self);
    if (p->hostContext != nullptr) return kResultFalse;
    p->hostContext = context;
    pluginTakeDefaults(p);
    return kResultOk;
}

tresult pluginTerminate(IComponent* self) {
    pluginFromComponent(self)->hostContext = nullptr;
    return kResultOk;
}

tresult pluginGetControllerClassId(IComponent*, char* classId) {
    if (classId == nullptr) return kResultFalse;
    std::memcpy(classId, dataControllerCID.bytes, sizeof dataControllerCID.bytes);
    return kResultOk;
}

tresult pluginSetIoMode(IComponent*, IoMode) {
    return kNotImplemented;
}

int32_t pluginGetBusCount(IComponent*, MediaType type, BusDirection dir) {
    return audioBus(type, dir, 0) != nullptr ? 1 : 0;
}

tresult pluginGetBusInfo(IComponent*, MediaType type, BusDirection dir, int32_t index, BusInfo* bus) {
    const BusInfo* info = audioBus(type, dir, index);
    if (info == nullptr) return kInvalidArgument;
    std::memcpy(bus, info, sizeof(BusInfo));
    return kResultOk;
}

tresult pluginGetRoutingInfo(IComponent*, RoutingInfo*, RoutingInfo*) {
    return kNotImplemented;
}

tresult pluginActivateBus(IComponent* self, MediaType type, BusDirection dir, int32_t index, TBool state) {
    if (audioBus(type, dir, index) == nullptr) return kInvalidArgument;
    Plugin* p = pluginFromComponent(self);
    if (dir == kInput) {
        p->inputBusActive = state;
    } else {
        p->outputBusActive = state;
    }
    return kResultOk;
}

// IAudioProcessor

tresult pluginIAudioProcessorQueryInterface(IAudioProcessor* self, const char* iid, void** obj) {
    return pluginQueryInterface(pluginFromAudioProcessor(self), iid, obj);
}

uint32_t pluginIAudioProcessorAddRef(IAudioProcessor* self) {
    return pluginAddRef(pluginFromAudioProcessor(self));
}

uint32_t pluginIAudioProcessorRelease(IAudioProcessor* self) {
    return pluginRelease(pluginFromAudioProcessor(self));
}

tresult pluginSetBusArrangements(IAudioProcessor*, SpeakerArrangement* inputs, int32_t numIns,
                                 SpeakerArrangement* outputs, int32_t numOuts) {
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    if (numIns != 1 || numOuts != 1) return kResultFalse;
    if (inputs == nullptr || outputs == nullptr) return kResultFalse;
    if (inputs[0] != kSpeakerM) return kResultFalse;
    if (outputs[0] != kSpeakerM) return kResultFalse;
    return kResultOk;
}

tresult pluginGetBusArrangement(IAudioProcessor*, BusDirection dir, int32_t index, SpeakerArrangement* arr) {
    if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
    *arr = kSpeakerM;
    return kResultOk;
}

tresult pluginCanProcessSampleSize(IAudioProcessor*, int32_t symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultOk : kNotImplemented;
}

uint32_t pluginGetLatencySamples(IAudioProcessor*) {
    return 0;
}

// A rate is taken when it is at least lowestSampleRate and fits a finite
// float; anything else (0, a NaN, an infinity, a negative rate) is refused
// and the rate in force stays, so that the next activation runs on the last
// good one instead of filling the output with NaN or a growing signal.
tresult pluginSetupProcessing(IAudioProcessor* self, ProcessSetup* setup) {
    if (setup == nullptr) return kInvalidArgument;
    const double rate = setup->sampleRate;
    // Written so that a NaN fails too; checked before narrowing, which is
    // undefined for a double beyond the float range.
    if (!(rate >= lowestSampleRate && rate <= static_cast<double>(FLT_MAX))) return kInvalidArgument;
    pluginFromAudioProcessor(self)->sampleRate = static_cast<float>(rate);
    return kResultOk;
}

tresult pluginSetProcessing(IAudioProcessor*, TBool) {
    return kNotImplemented;
}

uint32_t pluginGetTailSamples(IAudioProcessor*) {
    return 0;
}

// IProcessContextRequirements

tresult pluginIProcessContextRequirementsQueryInterface(IProcessContextRequirements* self, const char* iid,
                                                        void** obj) {
    return pluginQueryInterface(pluginFromProcessContextRequirements(self), iid, obj);
}

uint32_t pluginIProcessContextRequirementsAddRef(IProcessContextRequirements* self) {
    return pluginAddRef(pluginFromProcessContextRequirements(self));
}

uint32_t pluginIProcessContextRequirementsRelease(IProcessContextRequirements* self) {
    return pluginRelease(pluginFromProcessContextRequirements(self));
}

uint32_t pluginGetProcessContextRequirements(IProcessContextRequirements*) {
    return 0;
}

// Which interface slot an identifier asks for, or -1.
int pluginSlotFor(const char* iid) {
    if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_IPluginBase_iid) ||
        tuidEqual(iid, Steinberg_Vst_IComponent_iid)) {
        return pluginSlotComponent;
    }
    if (tuidEqual(iid, Steinberg_Vst_IAudioProcessor_iid)) return pluginSlotAudioProcessor;
    if (tuidEqual(iid, Steinberg_Vst_IProcessContextRequirements_iid)) {
        return pluginSlotProcessContextRequirements;
    }
    return -1;
}

void* pluginInterface(Plugin* p, int slot) {
    return reinterpret_cast<char*>(p) + slot * static_cast<int>(sizeof(void*));
}

}  // namespace

const IComponentVtbl pluginVtblIComponent = {
    pluginIComponentQueryInterface,
    pluginIComponentAddRef,
    pluginIComponentRelease,
    pluginInitialize,
    pluginTerminate,
    pluginGetControllerClassId,
    pluginSetIoMode,
    pluginGetBusCount,
    pluginGetBusInfo,
    pluginGetRoutingInfo,
    pluginActivateBus,
    pluginSetActive,
    pluginSetState,
    pluginGetState,
};

const IAudioProcessorVtbl pluginVtblIAudioProcessor = {
    pluginIAudioProcessorQueryInterface,
    pluginIAudioProcessorAddRef,
    pluginIAudioProcessorRelease,
    pluginSetBusArrangements,
    pluginGetBusArrangement,
    pluginCanProcessSampleSize,
    pluginGetLatencySamples,
    pluginSetupProcessing,
    pluginSetProcessing,
    pluginProcess,
    pluginGetTailSamples,
};

const IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements = {
    pluginIProcessContextRequirementsQueryInterface,
    pluginIProcessContextRequirementsAddRef,
    pluginIProcessContextRequirementsRelease,
    pluginGetProcessContextRequirements,
};

tresult pluginQueryInterface(Plugin* p, const char* iid, void** obj) {
    const int slot = pluginSlotFor(iid);
    if (slot < 0) {
        *obj = nullptr;
        return kNoInterface;
    }
    *obj = pluginInterface(p, slot);
    counted_add_ref(&p->refCount);
    return kResultOk;
}

tresult pluginCreateInstance(const char* iid, void** obj) {
    const int slot = pluginSlotFor(iid);
    if (slot < 0) return kNoInterface;
    Plugin* p = static_cast<Plugin*>(std::malloc(sizeof(Plugin)));
    if (p == nullptr) return kOutOfMemory;
    // Every field gets a value now, so no order of host calls reads an unset
    // one: the defaults of initialize, the default sample rate, and an engine
    // that is set to that rate and reset, ready for a block even before the
    // first activation.
    std::memset(static_cast<void*>(p), 0, sizeof(Plugin));
    p->componentVtbl = &pluginVtblIComponent;
    p->audioProcessorVtbl = &pluginVtblIAudioProcessor;
    p->processContextRequirementsVtbl = &pluginVtblIProcessContextRequirements;
    p->refCount = 1;
    p->hostContext = nullptr;
    p->sampleRate = defaultSampleRate;
    pluginTakeDefaults(p);
    engineSetSampleRate(&p->engine, p->sampleRate);
    engineReset(&p->engine);
    p->inputChannels[0] = nullptr;
    p->outputChannels[0] = nullptr;
    *obj = pluginInterface(p, slot);
    return kResultOk;
}
