/*
 * Feeds samples to libebur128 and turns its answers into plain numbers and text. LoudnessMeter
 * takes interleaved frames and counts them, because result needs the programme's length to decide
 * whether a range is reported. TruePeakMeter takes one channel and keeps a block of zeros to flush
 * the interpolator. In both, a successful start must come before samples are added, since the
 * state is passed on unchecked; result and peak also accept a meter that was not started.
 * loudnessOf runs a whole LoudnessMeter over separate channel runs.
 */
#include "shared/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The interpolator of libebur128's true peak is shorter than this many
// input samples at every rate: zeros of this length before a run clear what
// came before it, and after it give the points past its last sample.
constexpr int64_t interpolatorSpan = 64;

}  // namespace

LoudnessMeter::~LoudnessMeter() {
    if (state_ != nullptr) ebur128_destroy(&state_);
}

// Starting again discards the earlier measurement, so a meter can be reused. After a failure
// state_ is null and started() answers false.
bool LoudnessMeter::start(int channels, int rate, std::string* error, bool truePeak) {
    if (state_ != nullptr) ebur128_destroy(&state_);
    frames_ = 0;
    rate_ = rate;
    truePeak_ = truePeak;
    state_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                          EBUR128_MODE_I | EBUR128_MODE_LRA | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
    if (state_ == nullptr) {
        *error = "libebur128 cannot measure " + std::to_string(channels) + " channels at " + std::to_string(rate) +
                 " Hz";
        return false;
    }
    return true;
}

bool LoudnessMeter::add(const float* interleaved, int64_t frames) {
    frames_ += frames;
    return ebur128_add_frames_float(state_, interleaved, static_cast<size_t>(frames)) == EBUR128_SUCCESS;
}

Loudness LoudnessMeter::result() const {
    Loudness l;
    if (state_ == nullptr) return l;
    // The flag is part of the loop condition because a state made without the true peak mode has
    // no peaks to ask for; the result then keeps its 0.
    for (unsigned c = 0; truePeak_ && c < state_->channels; ++c) {
        double peak = 0.0;
        if (ebur128_true_peak(state_, c, &peak) == EBUR128_SUCCESS) l.truePeak = std::max(l.truePeak, peak);
    }
    if (ebur128_loudness_global(state_, &l.integrated) != EBUR128_SUCCESS) l.integrated = -INFINITY;
    // At 48000 Hz the range needs 144000 frames; one fewer gives NaN, which loudnessText takes as
    // no range, unlike a measured range of 0.
    if (static_cast<double>(frames_) < loudnessRangeSeconds * rate_ ||
        ebur128_loudness_range(state_, &l.range) != EBUR128_SUCCESS) {
        l.range = NAN;
    }
    return l;
}

bool loudnessOf(const std::vector<const float*>& channels, int64_t n, int rate, Loudness* out, std::string* error) {
    LoudnessMeter meter;
    if (!meter.start(static_cast<int>(channels.size()), rate, error)) return false;
    // A piece at a time, interleaved for libebur128.
    constexpr int64_t piece = 8192;
    // One buffer serves every piece: 20000 frames go in as 8192, 8192 and 3616. With n = 0 nothing
    // is fed and the call still succeeds.
    std::vector<float> frames(static_cast<size_t>(piece) * channels.size());
    for (int64_t at = 0; at < n; at += piece) {
        const int64_t m = std::min(piece, n - at);
        for (int64_t f = 0; f < m; ++f) {
            for (size_t c = 0; c < channels.size(); ++c) {
                frames[static_cast<size_t>(f) * channels.size() + c] = channels[c][at + f];
            }
        }
        if (!meter.add(frames.data(), m)) {
            *error = "libebur128 ran out of memory";
            return false;
        }
    }
    *out = meter.result();
    return true;
}

TruePeakMeter::~TruePeakMeter() {
    if (state_ != nullptr) ebur128_destroy(&state_);
}

bool TruePeakMeter::start(int rate, std::string* error) {
    if (state_ != nullptr) ebur128_destroy(&state_);
    state_ = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    zeros_.assign(static_cast<size_t>(interpolatorSpan), 0.0f);
    if (state_ == nullptr) {
        *error = "libebur128 cannot measure a true peak at " + std::to_string(rate) + " Hz";
        return false;
    }
    return true;
}

bool TruePeakMeter::add(const float* x, int64_t n) {
    return ebur128_add_frames_float(state_, x, static_cast<size_t>(n)) == EBUR128_SUCCESS;
}

bool TruePeakMeter::addSilence() {
    return ebur128_add_frames_float(state_, zeros_.data(), zeros_.size()) == EBUR128_SUCCESS;
}

double TruePeakMeter::peak() const {
    double p = 0.0;
    // A meter that was not started, or a failed query, reads as 0, the same as silence.
    return state_ != nullptr && ebur128_true_peak(state_, 0, &p) == EBUR128_SUCCESS ? p : 0.0;
}

// The order of the calls matters, as ebur128_prev_true_peak covers only the latest add. The first
// zeros push out what an earlier run left in the interpolator, peak is then read for x itself, and
// tail for the closing zeros, during which the points around the last samples still come out.
// These samples also count towards peak(). A real peak is at least 0, so -1 can only mean failure.
double TruePeakMeter::alone(const float* x, int64_t n) {
    double peak = 0.0, tail = 0.0;
    if (ebur128_add_frames_float(state_, zeros_.data(), zeros_.size()) != EBUR128_SUCCESS ||
        ebur128_add_frames_float(state_, x, static_cast<size_t>(n)) != EBUR128_SUCCESS ||
        ebur128_prev_true_peak(state_, 0, &peak) != EBUR128_SUCCESS ||
        ebur128_add_frames_float(state_, zeros_.data(), zeros_.size()) != EBUR128_SUCCESS ||
        ebur128_prev_true_peak(state_, 0, &tail) != EBUR128_SUCCESS) {
        return -1.0;
    }
    return std::max(peak, tail);
}

double levelDb(double level) {
    // A level of 1 is 0 dB and 0.5 is about -6.02 dB. Testing for greater than 0 also sends
    // negative levels and NaN to -inf.
    return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY;
}

std::string truePeakText(double level) {
    if (level <= 0.0) return "-inf dBTP";
    char t[32];
    std::snprintf(t, sizeof t, "%.2f dBTP", levelDb(level));
    return t;
}

std::string loudnessText(const Loudness& l) {
    char t[96];
    if (std::isinf(l.integrated)) {
        std::snprintf(t, sizeof t, "-inf LUFS");
    } else {
        std::snprintf(t, sizeof t, "%.2f LUFS", l.integrated);
    }
    // s copies the text before t is reused for the range: -14.2 and 5.13 give "-14.20 LUFS, range
    // 5.1 LU".
    std::string s = t;
    if (!std::isnan(l.range)) {
        std::snprintf(t, sizeof t, ", range %.1f LU", l.range);
        s += t;
    }
    return s;
}
