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

// Threads and the lock. The host calls the processor on two threads: the
// main thread (initialize, set-up, bus and activation calls, terminate) and
// the audio thread (process, between setActive(true) and setActive(false));
// by the host's contract those two never overlap on one object. State calls
// (setState, getState) may come on either, or on a third, while process
// runs. The fields below are grouped by who owns them.
//
// syncLock is the one lock. A state call takes it by spinning (syncLockTake)
// and works only on paramMirror and the two flags: getState copies the mirror
// out and clears mirrorSynced; setState writes the loaded values into the
// mirror and sets mirrorLoaded. Neither touches the engine or paramValues,
// which the audio thread owns. The intake at each end of process tries the
// lock once and never waits: with it, it first catches up (a loaded state
// goes from the mirror to paramValues and the engine; otherwise values taken
// in without the lock go to the mirror), then takes the block's changes into
// paramValues, the mirror and the engine alike; without it, it takes them
// into paramValues only, and the next intake that gets the lock hands them on.
// setActive(true) takes the lock on the main thread and catches up the same
// way, so that a state loaded before activation is in the engine when the
// filter is reset.
struct Plugin {
    // [any thread] The object's address is IComponent (and FUnknown and
    // IPluginBase); the count is shared by all three interfaces and changed
    // atomically (objects/counted.h).
    const IComponentVtbl* componentVtbl;
    const IAudioProcessorVtbl* audioProcessorVtbl;
    const IProcessContextRequirementsVtbl* processContextRequirementsVtbl;
    uint32_t refCount;

    // [main thread, inactive] Written by initialize, terminate,
    // setupProcessing, activateBus and setActive; process only reads
    // busesActive.
    FUnknown* hostContext;   // the context of initialize, not counted; null: not initialized
    float sampleRate;        // Hz, from the last setupProcessing (44100 before it)
    uint8_t inputBusActive;  // last activateBus state of the input bus
    uint8_t outputBusActive; // last activateBus state of the output bus
    uint8_t busesActive;     // both buses were active at the last activation

    // [audio thread, active] Owned by process; initialize and setActive set
    // them up on the main thread while no block runs.
    Engine engine;
    float paramValues[paramCount];        // plain values last taken in, by parameterInData row
    double intakeNormalized[paramCount];  // the normalized value the intake last mapped, by row (NaN: none)
    double intakePlain[paramCount];       // its plain value, rounded and clamped
    // The channels of the block being processed. The host's buffers belong
    // to that one call: both are null again before process returns.
    float* inputChannels[1];
    float* outputChannels[1];

    // [any thread, under syncLock] syncLock itself is taken and released
    // atomically (processor/sync_lock.h): 0 free, 1 held.
    uint8_t syncLock;
    float paramMirror[paramCount];  // plain values that the component state saves and loads
    uint8_t mirrorSynced;           // the last intake with the lock left all copies agreeing
    uint8_t mirrorLoaded;           // setState put values into paramMirror not yet taken in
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

// [any thread] Creates a processor and writes the interface pointer that iid
// asks for. kNoInterface for an interface the processor does not offer (nothing
// allocated, output untouched), kOutOfMemory when the block cannot be had.
tresult pluginCreateInstance(const char* iid, void** obj);

// [any thread] The one query routine behind all three queryInterface slots.
tresult pluginQueryInterface(Plugin* plugin, const char* iid, void** obj);

// Activation and the block (process.cpp).
// [main thread, no block running; takes syncLock when activating]
tresult pluginSetActive(IComponent* self, TBool state);
// [audio thread, active; tries syncLock, never waits] The buffers of data
// are used during this call only.
tresult pluginProcess(IAudioProcessor* self, ProcessData* data);

// The component state (state.cpp).
// [any thread, also while processing; takes syncLock]
tresult pluginSetState(IComponent* self, IBStream* state);
tresult pluginGetState(IComponent* self, IBStream* state);

// [audio thread, inside process; tries syncLock once, never waits] Takes in
// the host's parameter changes of one block: beforeBlock true for the points
// at the block's first sample, false for the last point of each parameter
// inside the block (intake.cpp).
void processParams(Plugin* plugin, const ProcessData* data, bool beforeBlock);

// [the caller holds syncLock; audio thread, or main thread with no block
// running] Brings paramValues, paramMirror and the engine into agreement
// after a state call (intake.cpp).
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
