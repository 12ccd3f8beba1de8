#include "suggest/suggest_peak.h"

#include <algorithm>
#include <cmath>

#include "suggest/suggest_search.h"

namespace suggest {

namespace {

constexpr int initialStretches = 32;
constexpr int stretchesAddedPerRound = 8;
constexpr int maxRounds = 6;
constexpr int alternatives = 3;

// The largest magnitude of each frame of `frame` samples, over [begin, end).
struct LoudFrame {
    int channel;
    int64_t at;  // the loudest sample of the frame
    float peak;
};

void loudFrames(const std::vector<float>& x, int channel, int64_t begin, int64_t end, int64_t frame,
                std::vector<LoudFrame>* out) {
    for (int64_t f = begin; f < end; f += frame) {
        LoudFrame l{channel, f, 0.0f};
        for (int64_t i = f; i < std::min(end, f + frame); ++i) {
            const float m = std::fabs(x[static_cast<size_t>(i)]);
            if (m > l.peak) {
                l.peak = m;
                l.at = i;
            }
        }
        out->push_back(l);
    }
}

// The judged frames around a loud sample: a little before it and more after,
// where the filter's delay moves the peak.
Stretch around(const LoudFrame& l, const Input& in) {
    const int64_t before = static_cast<int64_t>(0.01 * in.rate);
    const int64_t after = static_cast<int64_t>(0.04 * in.rate);
    return {l.channel, std::max(in.begin, l.at - before), std::min(in.end, l.at + after)};
}

bool covered(const std::vector<Stretch>& list, int channel, int64_t at) {
    for (const Stretch& s : list) {
        if (s.channel == channel && at >= s.judgeBegin && at < s.judgeEnd) return true;
    }
    return false;
}

// Adds the stretches around the loudest of `frames` (not yet covered), at
// most `count`, each one apart from the others.
void addLoudest(std::vector<LoudFrame> frames, const Input& in, int count, float above, std::vector<Stretch>* list) {
    std::sort(frames.begin(), frames.end(), [](const LoudFrame& a, const LoudFrame& b) { return a.peak > b.peak; });
    int added = 0;
    for (const LoudFrame& f : frames) {
        if (added == count || f.peak <= above) break;
        if (covered(*list, f.channel, f.at)) continue;
        list->push_back(around(f, in));
        ++added;
    }
}

class PeakJudge : public Judge {
public:
    void reset() override { peak_ = 0.0f; }
    void add(size_t, const float* y, int64_t n) override { peak_ = std::fmax(peak_, samplePeak(y, n)); }
    double score() const override { return peak_; }

private:
    float peak_ = 0.0f;
};

// Each stretch's true peak on its own, as if silence came before and after.
class TruePeakJudge : public Judge {
public:
    bool start(double rate, std::string* error) { return meter_.start(static_cast<int>(rate), error); }
    void reset() override { peak_ = 0.0; }
    void add(size_t, const float* y, int64_t n) override {
        const double p = meter_.alone(y, n);
        peak_ = p < 0.0 ? NAN : std::fmax(peak_, p);
    }
    double score() const override { return peak_; }

private:
    TruePeakMeter meter_;
    double peak_ = 0.0;
};

// The true peak over every channel of y in in's judged frames; -1 when
// libebur128 fails.
double judgedTruePeak(TruePeakMeter& meter, const std::vector<std::vector<float>>& y, const Input& in) {
    double peak = 0.0;
    for (const std::vector<float>& c : y) {
        const double p = meter.alone(c.data() + in.begin, in.end - in.begin);
        if (p < 0.0) return -1.0;
        peak = std::fmax(peak, p);
    }
    return peak;
}

// The loudness of y's judged frames, its channels as one programme.
bool judgedLoudness(const std::vector<std::vector<float>>& y, const Input& in, Loudness* out, std::string* error) {
    std::vector<const float*> runs;
    for (const std::vector<float>& c : y) runs.push_back(c.data() + in.begin);
    return loudnessOf(runs, in.end - in.begin, static_cast<int>(in.rate), out, error);
}

}  // namespace

double targetLevel(const PeakReport& report, const PeakFigures& figures) {
    return report.target == PeakTarget::TruePeak ? figures.truePeak : figures.peak;
}

double targetLevelBefore(const PeakReport& report) {
    return report.target == PeakTarget::TruePeak ? report.truePeakBefore : report.peakBefore;
}

bool findPeakSettings(const Input& in, IPluginFactory3* factory, int stages, PeakTarget target, PeakReport* report,
                      std::string* error) {
    ChainRunner runner;
    if (!runner.open(factory, stages, in.rate, error)) return false;
    TruePeakMeter meter;
    if (!meter.start(static_cast<int>(in.rate), error)) return false;
    const auto measured = [&](const std::vector<std::vector<float>>& y, PeakFigures* f) {
        f->peak = judgedPeak(y, in);
        f->truePeak = judgedTruePeak(meter, y, in);
        if (f->truePeak >= 0.0) return true;
        *error = "libebur128 failed to measure a true peak";
        return false;
    };
    const auto level = [&](const PeakFigures& f) { return target == PeakTarget::TruePeak ? f.truePeak : f.peak; };
    report->target = target;
    const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(0.01 * in.rate));
    std::vector<LoudFrame> inputFrames;
    for (size_t c = 0; c < in.channels.size(); ++c) {
        loudFrames(in.channels[c], static_cast<int>(c), in.begin, in.end, frame, &inputFrames);
    }
    PeakFigures before;
    if (!measured(in.channels, &before) || !judgedLoudness(in.channels, in, &report->loudnessBefore, error)) {
        return false;
    }
    report->peakBefore = before.peak;
    report->truePeakBefore = before.truePeak;
    Stretches stretches(in.channels, runner, in.rate);
    addLoudest(inputFrames, in, initialStretches, 0.0f, &stretches.list);

    PeakJudge sampleJudge;
    TruePeakJudge trueJudge;
    if (target == PeakTarget::TruePeak && !trueJudge.start(in.rate, error)) return false;
    Judge& judge = target == PeakTarget::TruePeak ? static_cast<Judge&>(trueJudge) : sampleJudge;
    SearchOptions opts;
    opts.stages = stages;
    opts.rate = in.rate;
    opts.others = alternatives;
    std::vector<Ranked> found;
    std::vector<Chain> from;
    PeakFigures best;
    best.peak = INFINITY;
    best.truePeak = INFINITY;
    std::vector<std::vector<float>> y, bestY;
    for (int round = 0; round < maxRounds; ++round) {
        report->rounds = round + 1;
        // The grid again once with the first stretches found outside; after
        // that the answers are refined only, which keeps many stages fast.
        opts.gridAgain = round <= 1;
        if (!searchChain(stretches, judge, opts, from, &found, error)) return false;
        from.clear();
        for (const Ranked& f : found) from.push_back(f.chain);
        if (!renderChannels(runner, found[0].chain, in, in.end, &y, error)) return false;
        PeakFigures whole;
        whole.chain = found[0].chain;
        if (!measured(y, &whole)) return false;
        if (level(whole) < level(best)) {
            best = whole;
            bestY = y;
        }
        // Done when the stretches held the whole part's peak.
        if (target == PeakTarget::TruePeak ? whole.truePeak <= found[0].score
                                           : whole.peak <= static_cast<float>(found[0].score)) {
            break;
        }
        std::vector<LoudFrame> outputFrames;
        for (size_t c = 0; c < y.size(); ++c) loudFrames(y[c], static_cast<int>(c), in.begin, in.end, frame, &outputFrames);
        const size_t before = stretches.list.size();
        addLoudest(outputFrames, in, stretchesAddedPerRound, static_cast<float>(found[0].score), &stretches.list);
        if (stretches.list.size() == before) break;
    }
    if (!judgedLoudness(bestY, in, &best.loudness, error)) return false;
    report->ranked = {best};
    std::vector<PeakFigures> others;
    for (size_t i = 1; i < found.size(); ++i) {
        if (!renderChannels(runner, found[i].chain, in, in.end, &y, error)) return false;
        PeakFigures other;
        other.chain = found[i].chain;
        if (!measured(y, &other)) return false;
        if (decibels(level(before)) - decibels(level(other)) >= worthWinningDb && level(other) >= level(best)) {
            others.push_back(other);
        }
    }
    std::sort(others.begin(), others.end(),
              [&](const PeakFigures& a, const PeakFigures& b) { return level(a) < level(b); });
    report->ranked.insert(report->ranked.end(), others.begin(), others.end());
    report->runs = runner.runs();
    report->samplesRun = runner.samples();
    return true;
}

}  // namespace suggest
