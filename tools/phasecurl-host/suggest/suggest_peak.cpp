#include "suggest/suggest_peak.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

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

// Each stretch's true peak on its own, as if silence came before and after
// (NaN when libebur128 fails). Each thread keeps a meter of its own.
class TruePeakJudge : public Judge {
public:
    explicit TruePeakJudge(double rate) : rate_(static_cast<int>(rate)) {}
    Partial measure(size_t, const float* y, int64_t n) const override {
        struct Kept {
            int rate = 0;
            std::unique_ptr<TruePeakMeter> meter;
        };
        thread_local Kept kept;
        if (kept.meter == nullptr || kept.rate != rate_) {
            kept.meter = std::make_unique<TruePeakMeter>();
            std::string ignored;
            if (!kept.meter->start(rate_, &ignored)) {
                kept.meter.reset();
                return {NAN, 0.0};
            }
            kept.rate = rate_;
        }
        const double p = kept.meter->alone(y, n);
        return {p < 0.0 ? NAN : p, 0.0};
    }
    double score(const std::vector<Partial>& parts) const override {
        double peak = 0.0;
        for (const Partial& p : parts) peak = std::isnan(p.a) || std::isnan(peak) ? NAN : std::fmax(peak, p.a);
        return peak;
    }
    double atLeast(const Partial& part) const override { return part.a; }

private:
    int rate_;
};

// Frames [offset, offset + n) of the channel runs, interleaved, into a
// loudness meter.
bool addInterleaved(LoudnessMeter& meter, const std::vector<const float*>& runs, int64_t offset, int64_t n,
                    std::vector<float>* frames) {
    const size_t channels = runs.size();
    frames->resize(static_cast<size_t>(n) * channels);
    for (int64_t f = 0; f < n; ++f) {
        for (size_t c = 0; c < channels; ++c) (*frames)[static_cast<size_t>(f) * channels + c] = runs[c][offset + f];
    }
    return meter.add(frames->data(), n);
}

const char* const truePeakFailed = "libebur128 failed to measure a true peak";
const char* const loudnessFailed = "libebur128 ran out of memory";

// What a pass over the whole input measures of each chain: the sample peak
// of its output over the judged part and, when asked, its true peak; for
// the first chain, when asked, the output's loud frames and its loudness.
struct Measured {
    float peak = 0.0f;
    double truePeak = 0.0;
    Loudness loudness;
    std::vector<LoudFrame> frames;
};

bool measureChains(const Input& in, const SearchContext& context, const std::vector<Chain>& chains, bool loudFrames,
                   bool truePeaks, bool loudnessOfFirst, std::vector<Measured>* out, int64_t* runs, int64_t* samples,
                   std::string* error) {
    const int channels = in.channels();
    const size_t count = chains.size() * static_cast<size_t>(channels);
    std::vector<ChainRunner> runners(count);
    std::vector<std::vector<float>> buffers(count);
    std::vector<float> peaks(count, 0.0f);
    // The true peak and the loudness are taken in the same pass, a chunk at
    // a time: libebur128 takes frames in pieces.
    std::vector<TruePeakMeter> meters(truePeaks ? count : 0);
    for (TruePeakMeter& m : meters) {
        if (!m.start(static_cast<int>(in.rate), error)) return false;
    }
    std::vector<char> meterFailed(meters.size(), 0);
    LoudnessMeter loudness;
    if (loudnessOfFirst && !loudness.start(channels, static_cast<int>(in.rate), error, false)) return false;
    std::vector<float> interleaved;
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
            const int64_t b = std::max(at, in.begin), end = std::min(at + n, in.end);
            const bool ran = runParallel(
                *context.pool, static_cast<int>(count),
                [&](int task, std::string* te) {
                    const size_t t = static_cast<size_t>(task);
                    const int c = static_cast<int>(t % static_cast<size_t>(channels));
                    std::vector<float>& y = buffers[t];
                    y.assign(runs[static_cast<size_t>(c)], runs[static_cast<size_t>(c)] + n);
                    if (!runners[t].feed(y.data(), n, te)) return false;
                    if (b < end) {
                        peaks[t] = std::fmax(peaks[t], samplePeak(y.data() + (b - at), end - b));
                        if (truePeaks && !meters[t].add(y.data() + (b - at), end - b)) meterFailed[t] = 1;
                    }
                    if (t < static_cast<size_t>(channels) && loudFrames) scans[t].add(at, y.data(), n);
                    return true;
                },
                e);
            if (!ran || !loudnessOfFirst || b >= end) return ran;
            std::vector<const float*> first;
            for (size_t c = 0; c < static_cast<size_t>(channels); ++c) first.push_back(buffers[c].data());
            if (addInterleaved(loudness, first, b - at, end - b, &interleaved)) return true;
            *e = loudnessFailed;
            return false;
        },
        error);
    if (!streamed) return false;
    out->assign(chains.size(), Measured{});
    for (size_t t = 0; t < count; ++t) {
        Measured& m = (*out)[t / static_cast<size_t>(channels)];
        m.peak = std::fmax(m.peak, peaks[t]);
        if (truePeaks) {
            // The silence after the last sample, as if the part stood alone.
            if (meterFailed[t] || !meters[t].addSilence()) {
                *error = truePeakFailed;
                return false;
            }
            m.truePeak = std::fmax(m.truePeak, meters[t].peak());
        }
        *runs += runners[t].runs();
        *samples += runners[t].samples();
    }
    if (loudnessOfFirst) (*out)[0].loudness = loudness.result();
    for (int c = 0; c < channels; ++c) {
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
    for (TruePeakMeter& m : meters) {
        if (!m.start(static_cast<int>(in.rate), error)) return false;
    }
    std::vector<char> meterFailed(meters.size(), 0);
    LoudnessMeter loudness;
    if (!loudness.start(channels, static_cast<int>(in.rate), error, false)) return false;
    std::vector<float> interleaved;
    std::vector<float> peaks(static_cast<size_t>(channels), 0.0f);
    const bool read = eachChunk(
        *in.samples,
        [&](int64_t at, const std::vector<const float*>& runs, int64_t n, std::string* e) {
            const int64_t b = std::max(at, in.begin), end = std::min(at + n, in.end);
            const bool ran = runParallel(
                *context.pool, channels,
                [&](int c, std::string*) {
                    const size_t i = static_cast<size_t>(c);
                    scans[i].add(at, runs[i], n);
                    if (b < end) {
                        peaks[i] = std::fmax(peaks[i], samplePeak(runs[i] + (b - at), end - b));
                        if (!meters[i].add(runs[i] + (b - at), end - b)) meterFailed[i] = 1;
                    }
                    return true;
                },
                e);
            if (!ran || b >= end) return ran;
            if (addInterleaved(loudness, runs, b - at, end - b, &interleaved)) return true;
            *e = loudnessFailed;
            return false;
        },
        error);
    if (!read) return false;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
        scans[c].finish();
        frames->insert(frames->end(), scans[c].frames.begin(), scans[c].frames.end());
        report->peakBefore = std::fmax(report->peakBefore, peaks[c]);
        if (meterFailed[c] || !meters[c].addSilence()) {
            *error = truePeakFailed;
            return false;
        }
        report->truePeakBefore = std::fmax(report->truePeakBefore, meters[c].peak());
    }
    report->loudnessBefore = loudness.result();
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

double targetLevel(const PeakReport& report, const PeakFigures& figures) {
    return report.target == PeakTarget::TruePeak ? figures.truePeak : figures.peak;
}

double targetLevelBefore(const PeakReport& report) {
    return report.target == PeakTarget::TruePeak ? report.truePeakBefore : report.peakBefore;
}

bool findPeakSettings(const Input& in, const SearchContext& context, int stages, PeakTarget target, PeakReport* report,
                      std::string* error) {
    report->target = target;
    const bool truePeak = target == PeakTarget::TruePeak;
    const auto level = [&](const PeakFigures& f) { return truePeak ? f.truePeak : static_cast<double>(f.peak); };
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

    PeakJudge sampleJudge;
    TruePeakJudge trueJudge(in.rate);
    const Judge& judge = truePeak ? static_cast<const Judge&>(trueJudge) : sampleJudge;
    int64_t runs = 0, samples = 0;
    PeakFigures best;
    best.peak = INFINITY;
    best.truePeak = INFINITY;
    std::vector<Chain> others;  // the last search's clearly different answers
    int roundShown = 0, stagesShown = 1;
    double shown = INFINITY;
    stretches.onBatch = [&](double score) {
        shown = std::fmin(shown, score);
        if (context.progress) context.progress(stagesShown, roundShown, std::fmin(shown, level(best)));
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
            if (!measureChains(in, context, {found[0].chain}, true, truePeak, false, &whole, &runs, &samples, error)) {
                return false;
            }
            const PeakFigures measured = {found[0].chain, whole[0].peak, whole[0].truePeak, {}};
            if (level(measured) < level(best)) best = measured;
            // More stages: later rounds refine the best only (its others
            // are the first round's).
            if (round == 0 || n == 1) {
                others.clear();
                for (size_t i = 1; i < found.size(); ++i) others.push_back(found[i].chain);
            }
            from = {found[0].chain};
            if (n == 1) from.insert(from.end(), others.begin(), others.end());
            // Done when the stretches held the whole part's peak.
            if (truePeak ? whole[0].truePeak <= found[0].score : whole[0].peak <= static_cast<float>(found[0].score)) {
                break;
            }
            const std::vector<Wanted> more =
                loudest(whole[0].frames, in, stretchesAddedPerRound, static_cast<float>(found[0].score), stretches.list);
            if (more.empty()) break;
            if (!addStretches(in, more, stages, &held, &stretches.list, error)) return false;
        }
        report->peakByStages.push_back(static_cast<float>(level(best)));
    }
    // The true peaks of the best and the others and the best's loudness,
    // measured in the same pass.
    std::vector<Chain> chains = {best.chain};
    chains.insert(chains.end(), others.begin(), others.end());
    std::vector<Measured> final;
    if (!measureChains(in, context, chains, false, true, true, &final, &runs, &samples, error)) return false;
    best.truePeak = final[0].truePeak;
    best.loudness = final[0].loudness;
    std::vector<PeakFigures> ranked;
    for (size_t i = 1; i < chains.size(); ++i) ranked.push_back({chains[i], final[i].peak, final[i].truePeak, {}});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const PeakFigures& a, const PeakFigures& b) { return level(a) < level(b); });
    // An alternative that peaks lower on the whole part than the best is
    // the best (measured once more for its loudness).
    if (!ranked.empty() && level(ranked[0]) < level(best)) {
        std::swap(ranked[0], best);
        if (!measureChains(in, context, {best.chain}, false, false, true, &final, &runs, &samples, error)) return false;
        best.loudness = final[0].loudness;
        report->peakByStages.back() = static_cast<float>(level(best));
    }
    report->ranked = {best};
    for (const PeakFigures& m : ranked) {
        if (decibels(targetLevelBefore(*report)) - decibels(level(m)) < worthWinningDb) continue;
        bool apart = true;
        for (const PeakFigures& o : report->ranked) apart = apart && chainDistance(m.chain, o.chain) >= 1.0;
        if (apart) report->ranked.push_back(m);
    }
    report->runs = runs + runners.runs();
    report->samplesRun = samples + runners.samples();
    return true;
}

}  // namespace suggest
