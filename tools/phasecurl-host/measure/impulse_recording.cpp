/*
 * Records a plug-in's impulse response by running a new processor offline over one buffer, which
 * starts as the impulse and ends as the response. Each step depends on the one before it: find the
 * class, create, set the state, start, process block by block, stop.
 */
#include "measure/impulse_recording.h"

#include <algorithm>
#include <cstdint>

#include "vst3host/factory_classes.h"
#include "vst3host/host_context.h"
#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/mono_block.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"

namespace {

// Both the block size announced in the setup and the loop's step, so no process call exceeds what
// was announced.
constexpr int32_t blockSize = 4096;

}  // namespace

bool recordImpulseResponse(IPluginFactory3* factory, float cutoff, float q, double sampleRate, size_t length,
                           std::vector<float>& ir, std::string& error) {
    Tuid cid{};
    if (!host::findClass(factory, host::audioModuleClass, &cid)) {
        error = std::string("the factory lists no \"") + host::audioModuleClass + "\"";
        return false;
    }
    // Declared before the processor, so it is destroyed after it.
    host::HostContext context;
    host::Processor processor;
    if (!processor.create(factory, cid, context.unknown(), &error)) return false;
    host::MemoryStream state(host::stateBytes(cutoff, q));
    if (!host::checkCall(processor.component->lpVtbl->setState(processor.component, state.stream()), "setState",
                         &error)) {
        return false;
    }
    const ProcessSetup setup{kOffline, kSample32, blockSize, sampleRate};
    if (!host::startProcessing(processor.component, processor.audio, setup, &error)) return false;
    ir.assign(length, 0.0f);
    // A zero length leaves ir empty, and the loop below is then skipped.
    if (length > 0) ir[0] = 1.0f;
    for (size_t start = 0; start < length; start += blockSize) {
        // The last block takes what remains: a length of 10000 runs as 4096, 4096 and 1808
        // samples.
        const int32_t n = static_cast<int32_t>(std::min(length - start, static_cast<size_t>(blockSize)));
        float* samples = ir.data() + start;
        // Input and output are the same samples, so each block's zeros (and the first block's
        // impulse) are replaced by the response.
        if (!host::checkCall(host::processMono(processor.audio, samples, samples, n, nullptr, kOffline), "process",
                             &error)) {
            return false;
        }
    }
    return host::stopProcessing(processor.component, processor.audio, &error);
}
