// The module's objects as the fuzz targets use them: made through the
// module's factory and initialized, released at the end of the scope.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "vst3host/host_context.h"
#include "vst3host/instances.h"
#include "objects/class_ids.h"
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
struct FuzzProcessor : host::Processor {
    host::HostContext context;

    FuzzProcessor() { FUZZ_CHECK(create(&factory, dataPluginCID, context.unknown())); }
    ~FuzzProcessor() { FUZZ_CHECK(release() == 0); }
};

// A controller made and initialized the same way.
struct FuzzController : host::Controller {
    host::HostContext context;

    FuzzController() { FUZZ_CHECK(create(&factory, dataControllerCID, context.unknown())); }
    ~FuzzController() { FUZZ_CHECK(release() == 0); }
};
