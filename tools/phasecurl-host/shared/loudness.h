// Loudness and true peak as meters following ITU-R BS.1770 and EBU R 128
// measure them, by libebur128: the integrated loudness (LUFS), the loudness
// range (LU) of programmes long enough to have one, and the true peak
// (dBTP: the peak between the samples, oversampled four times below 96 kHz).
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <string>
#include <vector>

// The seconds of programme a loudness range needs: one short-term window.
constexpr double loudnessRangeSeconds = 3.0;

struct Loudness {
    double truePeak = 0.0;        // linear, over every channel
    double integrated = 0.0;      // LUFS; -inf when silent or shorter than one 400 ms block
    double range = 0.0;           // LU; NaN when the programme is shorter than loudnessRangeSeconds
};

class LoudnessMeter {
public:
    LoudnessMeter() = default;
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;
    ~LoudnessMeter();

    // Channels in libebur128's default order (left, right, centre, LFE
    // unweighted, surrounds); false with why when it cannot be made. Without
    // truePeak the result's true peak is 0: measured elsewhere (with
    // TruePeakMeter, a channel at a time, which can run in parallel).
    bool start(int channels, int rate, std::string* error, bool truePeak = true);
    // Interleaved frames; false when libebur128 runs out of memory.
    bool add(const float* interleaved, int64_t frames);
    Loudness result() const;
    bool started() const { return state_ != nullptr; }

private:
    ebur128_state* state_ = nullptr;
    int rate_ = 0;
    int64_t frames_ = 0;
    bool truePeak_ = true;
};

// The loudness of channel runs (each n frames) as one programme.
bool loudnessOf(const std::vector<const float*>& channels, int64_t n, int rate, Loudness* out, std::string* error);

// The true peak of one channel: of its samples in a row, fed a run at a
// time (add, peak), or of one run alone, as if silence came before and
// after it (alone).
class TruePeakMeter {
public:
    TruePeakMeter() = default;
    TruePeakMeter(const TruePeakMeter&) = delete;
    TruePeakMeter& operator=(const TruePeakMeter&) = delete;
    ~TruePeakMeter();

    bool start(int rate, std::string* error);
    bool add(const float* x, int64_t n);
    // Silence after the last sample added, so that the peak between the
    // last samples counts as it does in alone().
    bool addSilence();
    double peak() const;  // linear, of everything added
    // The true peak of x[0..n) alone (linear); -1 when libebur128 fails.
    double alone(const float* x, int64_t n);

private:
    ebur128_state* state_ = nullptr;
    std::vector<float> zeros_;
};

// dB of a linear level (dBFS, dBTP): -inf for 0.
double levelDb(double level);

// "-1.23 dBTP", "-14.20 LUFS", "5.1 LU" and their forms for the values
// that are not numbers ("-inf dBTP", "LUFS: too short").
std::string truePeakText(double level);
std::string loudnessText(const Loudness& l);
