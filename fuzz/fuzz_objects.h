// The module's objects as the fuzz targets use them: made through the
// module's factory and initialized, released at the end of the scope.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "host/host_context.h"
#include "host/instances.h"
#include "module/class_ids.h"
#include "module/factory.h"

// An invariant of the module did not hold: stop with a report.
#define FUZZ_CHECK(cond)                                                        \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

// A processor made through the module's factory and initialized; its last
// release must free it.
struct FuzzProcessor {
    host::HostContext context;
    host::Processor p;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;

    FuzzProcessor() {
        FUZZ_CHECK(p.create(&factory, dataPluginCID, context.unknown()));
        component = p.component;
        processor = p.audio;
    }
    ~FuzzProcessor() { FUZZ_CHECK(p.release() == 0); }
    FuzzProcessor(const FuzzProcessor&) = delete;
    FuzzProcessor& operator=(const FuzzProcessor&) = delete;
};

// A controller made and initialized the same way.
struct FuzzController {
    host::HostContext context;
    host::Controller c;
    IEditController* controller = nullptr;

    FuzzController() {
        FUZZ_CHECK(c.create(&factory, dataControllerCID, context.unknown()));
        controller = c.controller;
    }
    ~FuzzController() { FUZZ_CHECK(c.release() == 0); }
    FuzzController(const FuzzController&) = delete;
    FuzzController& operator=(const FuzzController&) = delete;
};
