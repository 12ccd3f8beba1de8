/*
 * Renders a signal through an engine built fresh for each call. Table defaults go in first, the
 * two requested values replace those of rows 0 and 1 before or after the reset, and the whole
 * input is processed as one block.
 */
#include "reference.h"

#include "dsp/engine.h"
#include "host/mxcsr.h"
#include "params/params.h"

float plainFromNormalized(int row, double normalized) {
    const ParameterData& data = parameterInData[row];
    return static_cast<float>(paramRoundAndClamp(data, paramMapToPlain(data, normalized)));
}

std::vector<float> renderReference(const std::vector<float>& input, const RenderSettings& settings) {
    Engine engine;
    engineInit(&engine);
    for (int row = 0; row < paramCount; ++row) {
        engineSetParameter(&engine, parameterInData[row].index, static_cast<float>(parameterInData[row].defaultValue));
    }
    // Cutoff and q are found by position in parameterInData, so reordering its first two rows
    // breaks this.
    const float cutoff = plainFromNormalized(0, settings.cutoffNormalized);
    const float q = plainFromNormalized(1, settings.qNormalized);
    if (settings.arrival == Arrival::BeforeActivation) {
        engineSetParameter(&engine, parameterInData[0].index, cutoff);
        engineSetParameter(&engine, parameterInData[1].index, q);
    }
    engineSetSampleRate(&engine, settings.sampleRate);
    engineReset(&engine);

    // Held until the return, so it also covers the FirstBlock parameter changes; the setup above
    // runs in the caller's mode.
    const host::MxcsrScope flushing(host::mxcsrFlushing());  // as in the process call
    if (settings.arrival == Arrival::FirstBlock) {
        engineSetParameter(&engine, parameterInData[0].index, cutoff);
        engineSetParameter(&engine, parameterInData[1].index, q);
    }
    std::vector<float> output(input.size());
    float* in[1] = {const_cast<float*>(input.data())};
    float* out[1] = {output.data()};
    engineProcess(&engine, in, out, static_cast<int32_t>(input.size()));
    return output;
}
