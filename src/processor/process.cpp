#include <cstring>

#include "processor/mxcsr.h"
#include "processor/plugin.h"
#include "processor/sync_lock.h"

namespace {

// The first channel pointer that the buses bring, or null when they bring
// none. Further channels do not fit the one-channel arrays and are not taken.
float* firstChannel(const AudioBusBuffers* buses, int32_t numBuses) {
    if (buses == nullptr) return nullptr;
    for (int32_t b = 0; b < numBuses; ++b) {
        if (buses[b].numChannels > 0 && buses[b].channelBuffers32 != nullptr) {
            return buses[b].channelBuffers32[0];
        }
    }
    return nullptr;
}

// Zeros numSamples samples of every output channel that the host gives.
void writeSilence(const ProcessData* data) {
    if (data->outputs == nullptr) return;
    const size_t bytes = static_cast<size_t>(data->numSamples) * sizeof(float);
    for (int32_t b = 0; b < data->numOutputs; ++b) {
        const AudioBusBuffers& bus = data->outputs[b];
        if (bus.channelBuffers32 == nullptr) continue;
        for (int32_t c = 0; c < bus.numChannels; ++c) {
            if (bus.channelBuffers32[c] != nullptr) std::memset(bus.channelBuffers32[c], 0, bytes);
        }
    }
}

}  // namespace

tresult pluginSetActive(IComponent* self, TBool state) {
    if (!state) return kResultOk;
    Plugin* p = pluginFromComponent(self);
    p->busesActive = (p->inputBusActive != 0 && p->outputBusActive != 0) ? 1 : 0;
    // A state loaded before activation (the usual order when a project
    // opens) reaches the engine now, so the reset below starts the filter on
    // the loaded values instead of gliding to them from the old ones.
    syncLockTake(&p->syncLock);
    pluginCatchUp(p);
    syncLockRelease(&p->syncLock);
    engineSetSampleRate(&p->engine, p->sampleRate);
    engineReset(&p->engine);
    return kResultOk;
}

tresult pluginProcess(IAudioProcessor* self, ProcessData* data) {
    Plugin* p = pluginFromAudioProcessor(self);
    // Subnormal inputs read as zero and subnormal results flush to zero for the
    // whole block, so a silent tail decays to exact zeros.
    const uint32_t savedMode = mxcsrEnterFlushToZero();

    processParams(p, data, true);

    // A block of no samples (or a negative count) reads and writes none.
    if (data->numSamples > 0) {
        if (p->busesActive) {
            p->inputChannels[0] = firstChannel(data->inputs, data->numInputs);
            p->outputChannels[0] = firstChannel(data->outputs, data->numOutputs);
            if (p->inputChannels[0] != nullptr && p->outputChannels[0] != nullptr) {
                engineProcess(&p->engine, p->inputChannels, p->outputChannels, data->numSamples);
            } else {
                // Nothing to filter from or into: whatever outputs there are stay silent.
                writeSilence(data);
            }
            // The host's buffers belong to this block only.
            p->inputChannels[0] = nullptr;
            p->outputChannels[0] = nullptr;
        } else {
            writeSilence(data);
        }
    }

    processParams(p, data, false);

    mxcsrRestore(savedMode);
    return kResultOk;
}
