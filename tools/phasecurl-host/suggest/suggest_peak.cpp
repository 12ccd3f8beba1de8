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

}  // namespace

bool findPeakSettings(const Input& in, IPluginFactory3* factory, int stages, PeakReport* report, std::string* error) {
    ChainRunner runner;
    if (!runner.open(factory, stages, in.rate, error)) return false;
    const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(0.01 * in.rate));
    std::vector<LoudFrame> inputFrames;
    for (size_t c = 0; c < in.channels.size(); ++c) {
        loudFrames(in.channels[c], static_cast<int>(c), in.begin, in.end, frame, &inputFrames);
        report->truePeakBefore =
            std::fmax(report->truePeakBefore, truePeak(in.channels[c].data() + in.begin, in.end - in.begin));
    }
    report->peakBefore = judgedPeak(in.channels, in);
    Stretches stretches(in.channels, runner, in.rate);
    addLoudest(inputFrames, in, initialStretches, 0.0f, &stretches.list);

    PeakJudge judge;
    SearchOptions opts;
    opts.stages = stages;
    opts.rate = in.rate;
    opts.others = alternatives;
    std::vector<Ranked> found;
    std::vector<Chain> from;
    PeakFigures best;
    best.peak = INFINITY;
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
        const float whole = judgedPeak(y, in);
        if (whole < best.peak) {
            best = {found[0].chain, whole, 0.0};
            bestY = y;
        }
        // Done when the stretches held the whole part's peak.
        if (whole <= static_cast<float>(found[0].score)) break;
        std::vector<LoudFrame> outputFrames;
        for (size_t c = 0; c < y.size(); ++c) loudFrames(y[c], static_cast<int>(c), in.begin, in.end, frame, &outputFrames);
        const size_t before = stretches.list.size();
        addLoudest(outputFrames, in, stretchesAddedPerRound, static_cast<float>(found[0].score), &stretches.list);
        if (stretches.list.size() == before) break;
    }
    for (const std::vector<float>& c : bestY) {
        best.truePeak = std::fmax(best.truePeak, truePeak(c.data() + in.begin, in.end - in.begin));
    }
    report->ranked = {best};
    std::vector<PeakFigures> others;
    for (size_t i = 1; i < found.size(); ++i) {
        if (!renderChannels(runner, found[i].chain, in, in.end, &y, error)) return false;
        const float peak = judgedPeak(y, in);
        if (decibels(report->peakBefore) - decibels(peak) >= worthWinningDb && peak >= best.peak) {
            others.push_back({found[i].chain, peak, 0.0});
        }
    }
    std::sort(others.begin(), others.end(), [](const PeakFigures& a, const PeakFigures& b) { return a.peak < b.peak; });
    report->ranked.insert(report->ranked.end(), others.begin(), others.end());
    report->runs = runner.runs();
    report->samplesRun = runner.samples();
    return true;
}

}  // namespace suggest
