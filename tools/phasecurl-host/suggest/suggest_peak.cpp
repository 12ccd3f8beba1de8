#include "suggest/suggest_peak.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "suggest/suggest_search.h"

namespace suggest {

namespace {

constexpr int initialStretches = 32;
constexpr int stretchesAddedPerRound = 16;
constexpr int maxRounds = 6;
// For a stage more, fewer: the stages before were searched with most of
// the stretches already.
constexpr int maxRoundsMoreStages = 3;
constexpr int alternatives = 3;
// The most lead-in held before a stretch: enough for the filter to settle
// at all but the narrowest settings at the lowest Cutoff, which the check
// on the whole part then judges.
constexpr double longestLeadSeconds = 2.0;

// The largest magnitude of a frame of the judged part (10 ms), and where.
struct LoudFrame {
    int channel;
    int64_t at;  // the loudest sample of the frame
    float peak;
};

// The loud frames of one channel, taken a chunk at a time.
class LoudScan {
public:
    LoudScan(int channel, int64_t begin, int64_t end, int64_t frame)
        : channel_(channel), begin_(begin), end_(end), frame_(frame) {}
    // Frames [at, at + n) of the channel.
    void add(int64_t at, const float* x, int64_t n) {
        const int64_t b = std::max(at, begin_), e = std::min(at + n, end_);
        for (int64_t i = b; i < e; ++i) {
            const int64_t f = (i - begin_) / frame_;
            if (f != current_) {
                if (current_ >= 0) frames.push_back(loudest_);
                current_ = f;
                loudest_ = {channel_, i, 0.0f};
            }
            const float m = std::fabs(x[i - at]);
            if (m > loudest_.peak) loudest_ = {channel_, i, m};
        }
    }
    void finish() {
        if (current_ >= 0) frames.push_back(loudest_);
        current_ = -1;
    }
    std::vector<LoudFrame> frames;

private:
    int channel_;
    int64_t begin_, end_, frame_;
    int64_t current_ = -1;
    LoudFrame loudest_{0, 0, 0.0f};
};

// The judged frames around a loud sample: a little before it and more after,
// where the filter's delay moves the peak.
struct Wanted {
    int channel;
    int64_t judgeBegin;
    int64_t judgeEnd;
};

Wanted around(const LoudFrame& l, const Input& in) {
    const int64_t before = static_cast<int64_t>(0.01 * in.rate);
    const int64_t after = static_cast<int64_t>(0.04 * in.rate);
    return {l.channel, std::max(in.begin, l.at - before), std::min(in.end, std::max(l.at + 1, l.at + after))};
}

bool covered(const std::vector<Stretch>& list, const std::vector<Wanted>& more, int channel, int64_t at) {
    for (const Stretch& s : list) {
        if (s.channel == channel && at >= s.judgeBegin && at < s.judgeEnd) return true;
    }
    for (const Wanted& s : more) {
        if (s.channel == channel && at >= s.judgeBegin && at < s.judgeEnd) return true;
    }
    return false;
}

// The stretches around the loudest of `frames` (not yet covered) above
// `above`, at most `count`, each one apart from the others.
std::vector<Wanted> loudest(std::vector<LoudFrame> frames, const Input& in, int count, float above,
                            const std::vector<Stretch>& list) {
    std::stable_sort(frames.begin(), frames.end(),
                     [](const LoudFrame& a, const LoudFrame& b) { return a.peak > b.peak; });
    std::vector<Wanted> added;
    for (const LoudFrame& f : frames) {
        if (static_cast<int>(added.size()) == count || f.peak <= above) break;
        if (covered(list, added, f.channel, f.at)) continue;
        added.push_back(around(f, in));
    }
    return added;
}

class PeakJudge : public Judge {
public:
    Partial measure(size_t, const float* y, int64_t n) const override {
        return {static_cast<double>(samplePeak(y, n)), 0.0};
    }
    double score(const std::vector<Partial>& parts) const override {
        double peak = 0.0;
        for (const Partial& p : parts) peak = std::fmax(peak, p.a);
        return peak;
    }
    double atLeast(const Partial& part) const override { return part.a; }
};

// What a pass over the whole input measures of each chain: the sample peak
// of its output over the judged part, and for the first chain, when asked,
// the output's loud frames and its true peak.
struct Measured {
    float peak = 0.0f;
    double truePeak = 0.0;
    std::vector<LoudFrame> frames;
};

bool measureChains(const Input& in, const SearchContext& context, const std::vector<Chain>& chains, bool loudFrames,
                   bool truePeakOfFirst, std::vector<Measured>* out, int64_t* runs, int64_t* samples,
                   std::string* error) {
    const int channels = in.channels();
    const size_t count = chains.size() * static_cast<size_t>(channels);
    std::vector<ChainRunner> runners(count);
    std::vector<std::vector<float>> buffers(count);
    std::vector<float> peaks(count, 0.0f);
    std::vector<TruePeakMeter> meters(static_cast<size_t>(channels));
    const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(0.01 * in.rate));
    std::vector<LoudScan> scans;
    for (int c = 0; c < channels; ++c) scans.emplace_back(c, in.begin, in.end, frame);
    size_t stages = 1;
    for (const Chain& c : chains) stages = std::max(stages, c.size());
    for (size_t t = 0; t < count; ++t) {
        if (!runners[t].open(context.factory, static_cast<int>(stages), in.rate, error) ||
            !runners[t].start(chains[t / static_cast<size_t>(channels)], error)) {
            return false;
        }
    }
    const bool streamed = eachChunk(
        *in.samples,
        [&](int64_t at, const std::vector<const float*>& runs, int64_t n, std::string* e) {
            return runParallel(
                *context.pool, static_cast<int>(count),
                [&](int task, std::string* te) {
                    const size_t t = static_cast<size_t>(task);
                    const int c = static_cast<int>(t % static_cast<size_t>(channels));
                    std::vector<float>& y = buffers[t];
                    y.assign(runs[static_cast<size_t>(c)], runs[static_cast<size_t>(c)] + n);
                    if (!runners[t].feed(y.data(), n, te)) return false;
                    const int64_t b = std::max(at, in.begin), end = std::min(at + n, in.end);
                    if (b < end) {
                        peaks[t] = std::fmax(peaks[t], samplePeak(y.data() + (b - at), end - b));
                        if (t < static_cast<size_t>(channels) && truePeakOfFirst) {
                            meters[t].add(y.data() + (b - at), end - b);
                        }
                    }
                    if (t < static_cast<size_t>(channels) && loudFrames) scans[t].add(at, y.data(), n);
                    return true;
                },
                e);
        },
        error);
    if (!streamed) return false;
    out->assign(chains.size(), Measured{});
    for (size_t t = 0; t < count; ++t) {
        Measured& m = (*out)[t / static_cast<size_t>(channels)];
        m.peak = std::fmax(m.peak, peaks[t]);
        *runs += runners[t].runs();
        *samples += runners[t].samples();
    }
    for (int c = 0; c < channels; ++c) {
        if (truePeakOfFirst) (*out)[0].truePeak = std::fmax((*out)[0].truePeak, meters[static_cast<size_t>(c)].finish());
        if (loudFrames) {
            scans[static_cast<size_t>(c)].finish();
            (*out)[0].frames.insert((*out)[0].frames.end(), scans[static_cast<size_t>(c)].frames.begin(),
                                    scans[static_cast<size_t>(c)].frames.end());
        }
    }
    return true;
}

// The input's own figures over the judged part, and its loud frames.
bool measureInput(const Input& in, const SearchContext& context, PeakReport* report, std::vector<LoudFrame>* frames,
                  std::string* error) {
    const int channels = in.channels();
    const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(0.01 * in.rate));
    std::vector<LoudScan> scans;
    for (int c = 0; c < channels; ++c) scans.emplace_back(c, in.begin, in.end, frame);
    std::vector<TruePeakMeter> meters(static_cast<size_t>(channels));
    std::vector<float> peaks(static_cast<size_t>(channels), 0.0f);
    const bool read = eachChunk(
        *in.samples,
        [&](int64_t at, const std::vector<const float*>& runs, int64_t n, std::string* e) {
            return runParallel(
                *context.pool, channels,
                [&](int c, std::string*) {
                    const size_t i = static_cast<size_t>(c);
                    scans[i].add(at, runs[i], n);
                    const int64_t b = std::max(at, in.begin), end = std::min(at + n, in.end);
                    if (b < end) {
                        peaks[i] = std::fmax(peaks[i], samplePeak(runs[i] + (b - at), end - b));
                        meters[i].add(runs[i] + (b - at), end - b);
                    }
                    return true;
                },
                e);
        },
        error);
    if (!read) return false;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
        scans[c].finish();
        frames->insert(frames->end(), scans[c].frames.begin(), scans[c].frames.end());
        report->peakBefore = std::fmax(report->peakBefore, peaks[c]);
        report->truePeakBefore = std::fmax(report->truePeakBefore, meters[c].finish());
    }
    return true;
}

// The stretches' input frames, with as much lead-in before each as the
// filter needs to settle (up to longestLeadSeconds), kept in `held`.
bool addStretches(const Input& in, const std::vector<Wanted>& wanted, int stages,
                  std::deque<std::vector<float>>* held, std::vector<Stretch>* list, std::string* error) {
    if (wanted.empty()) return true;
    const Stage slowest{static_cast<float>(lowestCutoff), 10.0f};
    const int64_t lead = std::min<int64_t>(settleFrames(Chain(static_cast<size_t>(stages + 1), slowest), in.rate),
                                           static_cast<int64_t>(longestLeadSeconds * in.rate));
    std::vector<Piece> pieces;
    std::vector<Stretch> added;
    for (const Wanted& w : wanted) {
        held->emplace_back();
        const int64_t from = std::max<int64_t>(0, w.judgeBegin - lead);
        pieces.push_back({w.channel, from, w.judgeEnd, &held->back()});
        added.push_back({w.channel, w.judgeBegin, w.judgeEnd, nullptr, from});
    }
    if (!readPieces(*in.samples, pieces, error)) return false;
    for (size_t i = 0; i < added.size(); ++i) {
        added[i].held = pieces[i].into->data();
        list->push_back(added[i]);
    }
    return true;
}

// Chain with stages added at its end, each a near transparent one.
std::vector<Chain> padded(const Chain& chain, int stages, double rate) {
    std::vector<Chain> out;
    for (const Stage& t : transparentStages(rate)) {
        Chain c = chain;
        c.resize(static_cast<size_t>(stages), t);
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool findPeakSettings(const Input& in, const SearchContext& context, int stages, PeakReport* report,
                      std::string* error) {
    Runners runners;
    if (!runners.open(context.factory, stages, in.rate, context.pool->threads(), error)) return false;
    std::vector<LoudFrame> inputFrames;
    if (!measureInput(in, context, report, &inputFrames, error)) return false;
    Stretches stretches(runners, *context.pool, in.rate);
    std::deque<std::vector<float>> held;
    if (!addStretches(in, loudest(inputFrames, in, initialStretches, 0.0f, stretches.list), stages, &held,
                      &stretches.list, error)) {
        return false;
    }
    inputFrames = {};

    PeakJudge judge;
    int64_t runs = 0, samples = 0;
    PeakFigures best;
    best.peak = INFINITY;
    std::vector<Chain> others;  // the last search's clearly different answers
    int roundShown = 0, stagesShown = 1;
    double shown = INFINITY;
    stretches.onBatch = [&](double score) {
        shown = std::fmin(shown, score);
        if (context.progress) context.progress(stagesShown, roundShown, std::fmin(shown, best.peak));
    };
    for (int n = 1; n <= stages; ++n) {
        SearchOptions opts;
        opts.stages = n;
        opts.rate = in.rate;
        opts.others = alternatives;
        // Peaks more than 0.4 dB above the chain so far seed nothing.
        opts.gridWithin = 1.05;
        std::vector<Chain> from = n == 1 ? std::vector<Chain>{} : padded(best.chain, n, in.rate);
        std::vector<Ranked> found;
        stagesShown = n;
        for (int round = 0; round < (n == 1 ? maxRounds : maxRoundsMoreStages); ++round) {
            report->rounds += 1;
            roundShown = round + 1;
            // One stage: the grid again once with the first stretches found
            // outside. More: the grid for the stage added, in the first
            // round. After that the answers are refined only, which keeps
            // many stages fast.
            opts.gridAgain = n == 1 ? round <= 1 : round == 0;
            opts.gridStage = n == 1 ? -1 : n - 1;
            if (!searchChain(stretches, judge, opts, from, &found, error)) return false;
            std::vector<Measured> whole;
            if (!measureChains(in, context, {found[0].chain}, true, false, &whole, &runs, &samples, error)) {
                return false;
            }
            if (whole[0].peak < best.peak) best = {found[0].chain, whole[0].peak, 0.0};
            // More stages: later rounds refine the best only (its others
            // are the first round's).
            if (round == 0 || n == 1) {
                others.clear();
                for (size_t i = 1; i < found.size(); ++i) others.push_back(found[i].chain);
            }
            from = {found[0].chain};
            if (n == 1) from.insert(from.end(), others.begin(), others.end());
            // Done when the stretches held the whole part's peak.
            if (whole[0].peak <= static_cast<float>(found[0].score)) break;
            const std::vector<Wanted> more =
                loudest(whole[0].frames, in, stretchesAddedPerRound, static_cast<float>(found[0].score), stretches.list);
            if (more.empty()) break;
            if (!addStretches(in, more, stages, &held, &stretches.list, error)) return false;
        }
        report->peakByStages.push_back(best.peak);
    }
    // The true peak of the best, and the others measured in the same pass.
    std::vector<Chain> chains = {best.chain};
    chains.insert(chains.end(), others.begin(), others.end());
    std::vector<Measured> final;
    if (!measureChains(in, context, chains, false, true, &final, &runs, &samples, error)) return false;
    best.truePeak = final[0].truePeak;
    std::vector<PeakFigures> ranked;
    for (size_t i = 1; i < chains.size(); ++i) ranked.push_back({chains[i], final[i].peak, 0.0});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const PeakFigures& a, const PeakFigures& b) { return a.peak < b.peak; });
    // An alternative that peaks lower on the whole part than the best is
    // the best (measured once more for its true peak).
    if (!ranked.empty() && ranked[0].peak < best.peak) {
        std::swap(ranked[0], best);
        if (!measureChains(in, context, {best.chain}, false, true, &final, &runs, &samples, error)) return false;
        best.truePeak = final[0].truePeak;
        report->peakByStages.back() = best.peak;
    }
    report->ranked = {best};
    for (const PeakFigures& m : ranked) {
        if (decibels(report->peakBefore) - decibels(m.peak) < worthWinningDb) continue;
        bool apart = true;
        for (const PeakFigures& o : report->ranked) apart = apart && chainDistance(m.chain, o.chain) >= 1.0;
        if (apart) report->ranked.push_back(m);
    }
    report->runs = runs + runners.runs();
    report->samplesRun = samples + runners.samples();
    return true;
}

}  // namespace suggest
