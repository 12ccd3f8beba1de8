// The audio processor component: one counted heap block reached through
// IComponent, IAudioProcessor and IProcessContextRequirements.
#pragma once

#include <cstdint>

#include "dsp/engine.h"
#include "objects/counted.h"
#include "params/params.h"
#include "vst3/audio_processor.h"
#include "vst3/base.h"
#include "vst3/component.h"

struct Plugin {
    const IComponentVtbl* componentVtbl;  // the object's address: IComponent, FUnknown, IPluginBase
    const IAudioProcessorVtbl* audioProcessorVtbl;
    const IProcessContextRequirementsVtbl* processContextRequirementsVtbl;
    uint32_t refCount;     // shared by all three interfaces; changed atomically
    FUnknown* hostContext;  // the context of initialize, not counted; null: not initialized
    Engine engine;
    float sampleRate;                  // Hz, from the last setupProcessing (44100 before it)
    float paramValues[paramCount];     // plain values last taken in, by parameterInData row
    float paramMirror[paramCount];     // plain values that the component state saves and loads
    double intakeNormalized[paramCount];  // the normalized value the intake last mapped, by row (NaN: none)
    double intakePlain[paramCount];       // its plain value, rounded and clamped
    uint8_t syncLock;                  // 0 free, 1 held; guards paramMirror and the two flags
    uint8_t mirrorSynced;              // the last intake with the lock left all copies agreeing
    uint8_t mirrorLoaded;              // setState put values into paramMirror not yet taken in
    float* inputChannels[1];           // the input channel of the block being processed
    float* outputChannels[1];          // the output channel of the block being processed
    uint8_t busesActive;               // both buses were active at the last activation
    uint8_t inputBusActive;            // last activateBus state of the input bus
    uint8_t outputBusActive;           // last activateBus state of the output bus
};

// Interface k of the block lies k pointer widths past its start.
constexpr int pluginSlotComponent = 0;
constexpr int pluginSlotAudioProcessor = 1;
constexpr int pluginSlotProcessContextRequirements = 2;
static_assert(offsetof(Plugin, componentVtbl) == pluginSlotComponent * sizeof(void*), "IComponent first");
static_assert(offsetof(Plugin, audioProcessorVtbl) == pluginSlotAudioProcessor * sizeof(void*),
              "IAudioProcessor second");
static_assert(offsetof(Plugin, processContextRequirementsVtbl) ==
                  pluginSlotProcessContextRequirements * sizeof(void*),
              "IProcessContextRequirements third");
static_assert(offsetof(Plugin, refCount) == 3 * sizeof(void*), "the count follows the table pointers");

extern const IComponentVtbl pluginVtblIComponent;
extern const IAudioProcessorVtbl pluginVtblIAudioProcessor;
extern const IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements;

// Creates a processor and writes the interface pointer that iid asks for.
// kNoInterface for an interface the processor does not offer (nothing
// allocated, output untouched), kOutOfMemory when the block cannot be had.
tresult pluginCreateInstance(const char* iid, void** obj);

// The one query routine behind all three queryInterface slots.
tresult pluginQueryInterface(Plugin* plugin, const char* iid, void** obj);

// Activation and the block (process.cpp).
tresult pluginSetActive(IComponent* self, TBool state);
tresult pluginProcess(IAudioProcessor* self, ProcessData* data);

// The component state (state.cpp).
tresult pluginSetState(IComponent* self, IBStream* state);
tresult pluginGetState(IComponent* self, IBStream* state);

// Takes in the host's parameter changes of one block: beforeBlock true for
// the points at the block's first sample, false for the last point of each
// parameter inside the block (intake.cpp). Audio thread; never waits.
void processParams(Plugin* plugin, const ProcessData* data, bool beforeBlock);

// Brings paramValues, paramMirror and the engine into agreement after a
// state call (intake.cpp). The caller holds syncLock.
void pluginCatchUp(Plugin* plugin);

// Each method steps back from the interface pointer it was called through
// to the start of the block.
inline Plugin* pluginFromComponent(IComponent* self) {
    return counted_block_from<Plugin>(self, pluginSlotComponent);
}
inline Plugin* pluginFromAudioProcessor(IAudioProcessor* self) {
    return counted_block_from<Plugin>(self, pluginSlotAudioProcessor);
}
inline Plugin* pluginFromProcessContextRequirements(IProcessContextRequirements* self) {
    return counted_block_from<Plugin>(self, pluginSlotProcessContextRequirements);
}
