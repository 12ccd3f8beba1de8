#include "vst3host/mono_block.h"

#include "vst3host/mxcsr.h"

namespace host {

MonoBuses::MonoBuses(float* in, float* out, int32_t numSamples, IParameterChanges* changes, int32_t processMode) {
    inputPtrs[0] = in;
    outputPtrs[0] = out;
    inputBus.numChannels = 1;
    inputBus.channelBuffers32 = inputPtrs;
    outputBus.numChannels = 1;
    outputBus.channelBuffers32 = outputPtrs;
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
}

MonoBlock::MonoBlock(int32_t n, IParameterChanges* changes)
    : MonoBuffers{std::vector<float>(static_cast<size_t>(n > 0 ? n : 1), 0.0f),
                  std::vector<float>(static_cast<size_t>(n > 0 ? n : 1), 0.0f)},
      MonoBuses(input.data(), output.data(), n, changes) {}

tresult runBlock(IAudioProcessor* processor, ProcessData& data, const BlockRun& run) {
    const uint32_t host = mxcsrGet();
    if (run.setMxcsr) mxcsrSet(run.mxcsr);
    const tresult r = processor->lpVtbl->process(processor, &data);
    if (run.mxcsrOnReturn != nullptr) *run.mxcsrOnReturn = mxcsrGet();
    mxcsrSet(host);
    return r;
}

tresult processMono(IAudioProcessor* processor, float* in, float* out, int32_t n, IParameterChanges* changes,
                    int32_t processMode, const BlockRun& run) {
    MonoBuses buses(in, out, n, changes, processMode);
    return runBlock(processor, buses.data, run);
}

}  // namespace host
