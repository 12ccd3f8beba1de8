/*
 * Passes each engine operation straight on to the allpass, handing over its control and its memory
 * together where a call needs both.
 */
#include "dsp/engine.h"

void engineInit(Engine* e) {
    qs_allpass2_init(&e->allpassControl);
}

void engineSetSampleRate(Engine* e, float sampleRate) {
    qs_allpass2_set_sample_rate(&e->allpassControl, sampleRate);
}

void engineReset(Engine* e) {
    qs_allpass2_reset(&e->allpassControl, &e->allpassMemory);
}

// A number other than the two known ones is ignored without a report.
void engineSetParameter(Engine* e, uint64_t number, float value) {
    if (number == engineParamCutoff) {
        qs_allpass2_set_cutoff(&e->allpassControl, value);
    } else if (number == engineParamQ) {
        qs_allpass2_set_q(&e->allpassControl, value);
    }
}

void engineProcess(Engine* e, float* const* inputs, float* const* outputs, int32_t n) {
    if (n <= 0) return;
    qs_allpass2_process(&e->allpassControl, &e->allpassMemory, inputs[0], outputs[0], n);
}
