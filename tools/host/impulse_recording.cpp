/*
 * Plays a unit impulse through a freshly created plug-in instance, in place and block by block, so
 * that the buffer which carries the input ends up holding the response.
 */
#include "impulse_recording.h"

#include <algorithm>
#include <cstdint>

#include "host_objects.h"
#include "plugin_instance.h"

namespace {

constexpr int32_t blockSize = 4096;

}  // namespace

bool recordImpulseResponse(IPluginFactory3* factory, const std::vector<double>& plain, double sampleRate,
                           size_t length, std::vector<float>& ir, std::string& error) {
    PluginInstance instance;
    if (!instance.create(factory) || !instance.startWith(plain) || !instance.activate(sampleRate, blockSize)) {
        error = instance.error();
        return false;
    }
    ir.assign(length, 0.0f);
    if (length > 0) ir[0] = 1.0f;
    HostParameterChanges noChanges;
    for (size_t start = 0; start < length; start += blockSize) {
        // The last block may be shorter: a length of 10000 runs as blocks of 4096, 4096 and 1808
        // samples.
        const size_t n = std::min(length - start, static_cast<size_t>(blockSize));
        if (!instance.process(ir.data() + start, static_cast<int32_t>(n), noChanges)) {
            error = instance.error();
            return false;
        }
    }
    if (!instance.finish()) {
        error = instance.error();
        return false;
    }
    return true;
}
