// The module's objects as the fuzz targets use them: made through the
// module's factory and initialized, released at the end of the scope.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "module/class_ids.h"
#include "module/factory.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/iids.h"

// An invariant of the module did not hold: stop with a report.
#define FUZZ_CHECK(cond)                                                        \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

struct FuzzProcessor {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    FUnknown context{nullptr};

    FuzzProcessor() {
        void* obj = nullptr;
        FUZZ_CHECK(factory.lpVtbl->createInstance(&factory, dataPluginCID.bytes, Steinberg_Vst_IComponent_iid.bytes,
                                                  &obj) == kResultOk);
        component = static_cast<IComponent*>(obj);
        FUZZ_CHECK(component->lpVtbl->queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.bytes, &obj) ==
                   kResultOk);
        processor = static_cast<IAudioProcessor*>(obj);
        FUZZ_CHECK(component->lpVtbl->initialize(component, &context) == kResultOk);
    }
    ~FuzzProcessor() {
        component->lpVtbl->terminate(component);
        processor->lpVtbl->release(processor);
        FUZZ_CHECK(component->lpVtbl->release(component) == 0);
    }
    FuzzProcessor(const FuzzProcessor&) = delete;
    FuzzProcessor& operator=(const FuzzProcessor&) = delete;
};

struct FuzzController {
    IEditController* controller = nullptr;
    FUnknown context{nullptr};

    FuzzController() {
        void* obj = nullptr;
        FUZZ_CHECK(factory.lpVtbl->createInstance(&factory, dataControllerCID.bytes,
                                                  Steinberg_Vst_IEditController_iid.bytes, &obj) == kResultOk);
        controller = static_cast<IEditController*>(obj);
        FUZZ_CHECK(controller->lpVtbl->initialize(controller, &context) == kResultOk);
    }
    ~FuzzController() {
        controller->lpVtbl->terminate(controller);
        FUZZ_CHECK(controller->lpVtbl->release(controller) == 0);
    }
    FuzzController(const FuzzController&) = delete;
    FuzzController& operator=(const FuzzController&) = delete;
};
