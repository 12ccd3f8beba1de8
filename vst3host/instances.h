// A processor and a controller as a host holds them: created from a factory,
// initialized, and given back (terminate, release) in reverse order, on every
// path. Failures name the call that failed and its result.
#pragma once

#include <string>

#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"

namespace host {

// The processor component and its IAudioProcessor.
struct Processor {
    IComponent* component = nullptr;
    IAudioProcessor* audio = nullptr;
    bool initialized = false;

    Processor() = default;
    ~Processor() { release(); }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // createInstance of cid for IComponent, the query for IAudioProcessor,
    // then initialize with context (when context is not null). On failure
    // *error (if given) names the call; what was got is released.
    bool create(IPluginFactory3* f, const Tuid& cid, FUnknown* context, std::string* error = nullptr);
    // terminate (if initialized) and both references given back. Returns the
    // count the component's last release answered (0 when it was freed).
    uint32_t release();
};

// The edit controller.
struct Controller {
    IEditController* controller = nullptr;
    bool initialized = false;
    bool handlerSet = false;

    Controller() = default;
    ~Controller() { release(); }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // createInstance of cid for IEditController, initialize with context
    // (when not null) and setComponentHandler (when handler is not null).
    bool create(IPluginFactory3* f, const Tuid& cid, FUnknown* context, IComponentHandler* handler = nullptr,
                std::string* error = nullptr);
    // The handler taken back, terminate, release; returns the release's count.
    uint32_t release();
};

// The IAudioProcessor of component (one reference, or null if it has none).
IAudioProcessor* audioProcessorOf(IComponent* component);

// Records the failure of a call in *error (when given); true when r is
// kResultOk.
bool checkCall(tresult r, const std::string& what, std::string* error);

}  // namespace host
