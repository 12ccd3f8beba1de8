// A processor brought to the point where it filters, the way a host does it:
// initialize, 32-bit realtime set-up, both buses on, setActive. Free of
// GoogleTest, for the benchmarks as for the tests.
#pragma once

#include <cstdint>

#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/iids.h"

namespace testsupport {

// The IAudioProcessor of component (one reference, or null if it has none).
inline IAudioProcessor* audioProcessorOf(IComponent* component) {
    void* obj = nullptr;
    component->lpVtbl->queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.bytes, &obj);
    return static_cast<IAudioProcessor*>(obj);
}

// The calls' results go unchecked: callers that need the processor running
// see it in what processing gives.
inline void startProcessor(IComponent* component, IAudioProcessor* processor, FUnknown* context, int32_t maxBlock,
                           double sampleRate) {
    component->lpVtbl->initialize(component, context);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    processor->lpVtbl->setupProcessing(processor, &setup);
    component->lpVtbl->activateBus(component, kAudio, kInput, 0, 1);
    component->lpVtbl->activateBus(component, kAudio, kOutput, 0, 1);
    component->lpVtbl->setActive(component, 1);
}

}  // namespace testsupport
