// The start sequence of a processor as hosts run it: mono arrangements, the
// sample size, setupProcessing, both audio buses on, setActive(true) and
// setProcessing(true); and the stop in reverse.
#pragma once

#include <cstdint>
#include <string>

#include "vst3host/instances.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"

namespace host {

// Brings an initialized processor to processing with setup. On failure
// *error (if given) names the failing call; the processor is left as far as
// it got (stopProcessor undoes any of it). setProcessing is optional for a
// processor: kNotImplemented is no failure.
bool startProcessing(IComponent* component, IAudioProcessor* processor, const ProcessSetup& setup,
                     std::string* error = nullptr);

// setProcessing(false) and setActive(false); false (with *error) on failure.
bool stopProcessing(IComponent* component, IAudioProcessor* processor, std::string* error = nullptr);

// initialize with context, 32-bit realtime set-up, both buses on, setActive:
// the short sequence of tests and benchmarks. The results go unchecked:
// callers that need the processor running see it in what processing gives.
void startProcessor(IComponent* component, IAudioProcessor* processor, FUnknown* context, int32_t maxBlock,
                    double sampleRate);

}  // namespace host
