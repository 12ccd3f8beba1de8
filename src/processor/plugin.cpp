#include "processor/plugin.h"

// Placeholder until the processor object exists.
tresult pluginCreateInstance(const char*, void**) {
    return kNoInterface;
}
