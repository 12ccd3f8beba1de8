/*
 * Runs the calls that take a processor from initialized to processing and back. startProcessing
 * stops at the first call that fails, while stopProcessing makes both its calls whatever the first
 * one gives. startProcessor is a separate short way that also initializes the component.
 */
#include "vst3host/processor_start.h"

#include "vst3host/instances.h"

namespace host {

bool startProcessing(IComponent* c, IAudioProcessor* a, const ProcessSetup& setup, std::string* error) {
    // Asked before anything is changed, so a processor without these buses is left untouched.
    if (c->lpVtbl->getBusCount(c, kAudio, kInput) < 1 || c->lpVtbl->getBusCount(c, kAudio, kOutput) < 1) {
        if (error != nullptr) *error = "the processor has no audio input or no audio output bus";
        return false;
    }
    SpeakerArrangement in = kSpeakerM;
    SpeakerArrangement out = kSpeakerM;
    if (!checkCall(a->lpVtbl->setBusArrangements(a, &in, 1, &out, 1), "setBusArrangements mono to mono", error) ||
        !checkCall(a->lpVtbl->canProcessSampleSize(a, setup.symbolicSampleSize), "canProcessSampleSize", error)) {
        return false;
    }
    // setupProcessing takes a pointer to a set-up it could write to, so it gets a copy of the
    // caller's.
    ProcessSetup s = setup;
    // The set-up and the buses come before setActive, since VST 3 wants setupProcessing called
    // while the component is inactive.
    if (!checkCall(a->lpVtbl->setupProcessing(a, &s), "setupProcessing", error) ||
        !checkCall(c->lpVtbl->activateBus(c, kAudio, kInput, 0, 1), "activateBus of the audio input", error) ||
        !checkCall(c->lpVtbl->activateBus(c, kAudio, kOutput, 0, 1), "activateBus of the audio output", error) ||
        !checkCall(c->lpVtbl->setActive(c, 1), "setActive(true)", error)) {
        return false;
    }
    const tresult r = a->lpVtbl->setProcessing(a, 1);
    return r == kNotImplemented || checkCall(r, "setProcessing(true)", error);
}

bool stopProcessing(IComponent* c, IAudioProcessor* a, std::string* error) {
    const tresult r = a->lpVtbl->setProcessing(a, 0);
    const bool processingStopped = r == kNotImplemented || checkCall(r, "setProcessing(false)", error);
    // Called even when setProcessing(false) failed; its own error is then held back, so *error
    // keeps the first failure.
    const bool inactive =
        checkCall(c->lpVtbl->setActive(c, 0), "setActive(false)", processingStopped ? error : nullptr);
    return processingStopped && inactive;
}

// Takes a component that is not initialized yet. There is no bus arrangement and no setProcessing
// call, so the processor keeps the arrangement it has by itself.
void startProcessor(IComponent* component, IAudioProcessor* processor, FUnknown* context, int32_t maxBlock,
                    double sampleRate) {
    component->lpVtbl->initialize(component, context);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    processor->lpVtbl->setupProcessing(processor, &setup);
    component->lpVtbl->activateBus(component, kAudio, kInput, 0, 1);
    component->lpVtbl->activateBus(component, kAudio, kOutput, 0, 1);
    component->lpVtbl->setActive(component, 1);
}

}  // namespace host
