#include "dsp/qs_allpass2.h"

void qs_allpass2_init(qs_allpass2_control* c) {
    qs_svf_init(&c->svf_control);
}

void qs_allpass2_set_sample_rate(qs_allpass2_control* c, float sample_rate) {
    qs_svf_set_sample_rate(&c->svf_control, sample_rate);
}

void qs_allpass2_reset(qs_allpass2_control* c, qs_allpass2_memory* m) {
    qs_svf_reset(&c->svf_control, &m->svf_memory);
}

void qs_allpass2_process(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        qs_svf_do_update_coeffs(&c->svf_control, false);
        y[i] = qs_allpass2_tick(c, m, x[i]);
    }
}
