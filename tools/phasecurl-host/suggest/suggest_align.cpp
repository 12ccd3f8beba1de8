#include "suggest/suggest_align.h"

#include <algorithm>
#include <cmath>

#include "suggest/suggest_search.h"

namespace suggest {

namespace {

constexpr double stretchSeconds = 0.1;
// The loudest stretches, up to this much of the judged part, carry the search.
constexpr double searchedSeconds = 2.0;
// The furthest offset looked for.
constexpr double furthestOffsetSeconds = 0.1;
// A delay is suggested only when it makes the result this much fuller.
constexpr double delayWorthDb = 0.1;
constexpr int alternatives = 3;
// The offsets of best match tried, each with a search of its own.
constexpr int offsetsTried = 3;

// The search's score: the energy of REF minus the filtered IN (or plus, for
// the flipped polarity), whichever is smaller. Its best is the sum at its
// fullest, since the allpass keeps IN's energy; and it is exactly 0 when the
// filter turns IN into REF, which makes that answer sharp to the last bit.
class AlignJudge : public Judge {
public:
    AlignJudge(const Input& ref, const std::vector<Stretch>& list, int64_t offset)
        : ref_(ref), list_(list), offset_(offset) {}
    void reset() override { same_ = opposite_ = 0.0; }
    void add(size_t i, const float* y, int64_t n) override {
        const Stretch& s = list_[i];
        const float* r = ref_.channels[static_cast<size_t>(s.channel)].data() + (s.judgeBegin - offset_);
        for (int64_t k = 0; k < n; ++k) {
            const double d = static_cast<double>(r[k]) - y[k];
            const double e = static_cast<double>(r[k]) + y[k];
            same_ += d * d;
            opposite_ += e * e;
        }
    }
    double score() const override { return std::fmin(same_, opposite_); }
    bool flipped() const { return opposite_ < same_; }

private:
    const Input& ref_;
    const std::vector<Stretch>& list_;
    int64_t offset_;
    double same_ = 0.0, opposite_ = 0.0;
};

// The stretches of REF with the most energy in both, as frames of IN
// `offset` later; the whole part when it is short.
std::vector<Stretch> loudStretches(const Input& ref, const Input& in, int64_t offset) {
    const int64_t length = static_cast<int64_t>(in.channels[0].size());
    const int64_t begin = std::max(ref.begin, -offset);
    const int64_t end = std::min(ref.end, length - offset);
    const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(stretchSeconds * in.rate));
    struct Loud {
        int channel;
        int64_t at;
        double energy;
    };
    std::vector<Loud> frames;
    for (size_t c = 0; c < ref.channels.size(); ++c) {
        for (int64_t f = begin; f < end; f += frame) {
            double e = 0.0;
            for (int64_t i = f; i < std::min(end, f + frame); ++i) {
                const double a = ref.channels[c][static_cast<size_t>(i)];
                const double b = in.channels[c][static_cast<size_t>(i + offset)];
                e += a * a + b * b;
            }
            frames.push_back({static_cast<int>(c), f, e});
        }
    }
    std::sort(frames.begin(), frames.end(), [](const Loud& a, const Loud& b) {
        return a.energy != b.energy ? a.energy > b.energy : (a.channel != b.channel ? a.channel < b.channel : a.at < b.at);
    });
    const size_t keep = static_cast<size_t>(std::ceil(searchedSeconds / stretchSeconds));
    if (frames.size() > keep) frames.resize(keep);
    std::sort(frames.begin(), frames.end(),
              [](const Loud& a, const Loud& b) { return a.channel != b.channel ? a.channel < b.channel : a.at < b.at; });
    std::vector<Stretch> list;
    for (const Loud& l : frames) {
        const int64_t from = l.at + offset, to = std::min(end, l.at + frame) + offset;
        if (!list.empty() && list.back().channel == l.channel && list.back().judgeEnd == from) {
            list.back().judgeEnd = to;
        } else {
            list.push_back({l.channel, from, to});
        }
    }
    return list;
}

// The offsets at which IN matches REF best (largest correlation in size, of
// either sign) over REF's stretches, best first: first on means of `step`
// frames, then frame by frame around each of the best few. A tonal sound
// through a filter matches at several offsets about as well, so the caller
// tries each of them.
std::vector<int64_t> likelyOffsets(const Input& ref, const Input& in) {
    const std::vector<Stretch> list = loudStretches(ref, in, 0);
    const int64_t length = static_cast<int64_t>(in.channels[0].size());
    const int64_t furthest = static_cast<int64_t>(furthestOffsetSeconds * in.rate);
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(std::lround(in.rate / 6000.0)));
    auto correlation = [&](int64_t offset, int64_t by) {
        double sum = 0.0;
        for (const Stretch& s : list) {
            const std::vector<float>& r = ref.channels[static_cast<size_t>(s.channel)];
            const std::vector<float>& x = in.channels[static_cast<size_t>(s.channel)];
            const int64_t b = std::max(s.judgeBegin, -offset), e = std::min(s.judgeEnd, length - offset - by);
            for (int64_t i = b; i + by <= e; i += by) {
                double mr = 0.0, mx = 0.0;
                for (int64_t k = 0; k < by; ++k) {
                    mr += r[static_cast<size_t>(i + k)];
                    mx += x[static_cast<size_t>(i + k + offset)];
                }
                sum += mr * mx;
            }
        }
        return std::fabs(sum);
    };
    struct Peak {
        int64_t offset;
        double size;
    };
    std::vector<Peak> coarse;
    for (int64_t o = -furthest; o <= furthest; o += step) coarse.push_back({o, correlation(o, step)});
    std::vector<Peak> maxima;
    for (size_t i = 0; i < coarse.size(); ++i) {
        const bool left = i == 0 || coarse[i].size >= coarse[i - 1].size;
        const bool right = i + 1 == coarse.size() || coarse[i].size > coarse[i + 1].size;
        if (left && right) maxima.push_back(coarse[i]);
    }
    std::sort(maxima.begin(), maxima.end(), [](const Peak& a, const Peak& b) { return a.size > b.size; });
    if (maxima.size() > static_cast<size_t>(offsetsTried)) maxima.resize(offsetsTried);
    std::vector<int64_t> offsets;
    for (const Peak& m : maxima) {
        Peak best{m.offset, -1.0};
        for (int64_t o = m.offset - 2 * step; o <= m.offset + 2 * step; ++o) {
            const double c = correlation(o, 1);
            if (c > best.size) best = {o, c};
        }
        offsets.push_back(best.offset);
    }
    return offsets;
}

struct Answer {
    std::vector<AlignFigures> ranked;
};

// The search at one offset, then each answer measured on the whole part.
bool alignAt(const Input& ref, const Input& in, ChainRunner& runner, int stages, int64_t offset, Answer* answer,
             std::string* error) {
    Stretches stretches(in.channels, runner, in.rate);
    stretches.list = loudStretches(ref, in, offset);
    AlignJudge judge(ref, stretches.list, offset);
    SearchOptions opts;
    opts.stages = stages;
    opts.rate = in.rate;
    opts.toLastBit = true;
    opts.others = alternatives;
    std::vector<Ranked> found;
    if (!searchChain(stretches, judge, opts, {}, &found, error)) return false;
    const int64_t length = static_cast<int64_t>(in.channels[0].size());
    std::vector<std::vector<float>> y;
    for (const Ranked& f : found) {
        if (!renderChannels(runner, f.chain, in, std::min(length, ref.end + std::max<int64_t>(0, offset)), &y, error)) {
            return false;
        }
        AlignFigures a;
        a.chain = f.chain;
        const double same = sumLevel(ref, y, offset, 1.0), opposite = sumLevel(ref, y, offset, -1.0);
        a.flip = opposite > same;
        a.sumDb = std::fmax(same, opposite);
        answer->ranked.push_back(a);
    }
    // The best by what the whole part measures, the others after it.
    std::stable_sort(answer->ranked.begin() + 1, answer->ranked.end(),
                     [](const AlignFigures& a, const AlignFigures& b) { return a.sumDb > b.sumDb; });
    if (answer->ranked.size() > 1 && answer->ranked[1].sumDb > answer->ranked[0].sumDb) {
        std::swap(answer->ranked[0], answer->ranked[1]);
    }
    return true;
}

}  // namespace

double sumLevel(const Input& ref, const std::vector<std::vector<float>>& y, int64_t offset, double sign) {
    double energy = 0.0;
    int64_t count = 0;
    for (size_t c = 0; c < ref.channels.size(); ++c) {
        const std::vector<float>& r = ref.channels[c];
        const int64_t length = static_cast<int64_t>(y[c].size());
        for (int64_t n = ref.begin; n < ref.end; ++n) {
            const int64_t at = n + offset;
            const double v = static_cast<double>(r[static_cast<size_t>(n)]) +
                             (at >= 0 && at < length ? sign * y[c][static_cast<size_t>(at)] : 0.0);
            energy += v * v;
        }
        count += ref.end - ref.begin;
    }
    return count > 0 && energy > 0.0 ? 10.0 * std::log10(energy / static_cast<double>(count)) : -INFINITY;
}

bool findAlignSettings(const Input& ref, const Input& in, IPluginFactory3* factory, int stages, AlignReport* report,
                       std::string* error) {
    ChainRunner runner;
    if (!runner.open(factory, stages, in.rate, error)) return false;
    report->beforeDb = sumLevel(ref, in.channels, 0, 1.0);
    Answer plain;
    if (!alignAt(ref, in, runner, stages, 0, &plain, error)) return false;
    Answer chosen = plain;
    for (const int64_t offset : likelyOffsets(ref, in)) {
        if (std::llabs(offset) <= alignedWithin) continue;
        Answer delayed;
        if (!alignAt(ref, in, runner, stages, offset, &delayed, error)) return false;
        if (delayed.ranked[0].sumDb > chosen.ranked[0].sumDb + (report->delayed ? 0.0 : delayWorthDb)) {
            chosen = delayed;
            report->offset = offset;
            report->delayed = true;
        }
    }
    report->delayedDb = sumLevel(ref, in.channels, report->offset, 1.0);
    report->flipDb = sumLevel(ref, in.channels, report->offset, -1.0);
    report->ranked = chosen.ranked;
    report->runs = runner.runs();
    report->samplesRun = runner.samples();
    return true;
}

}  // namespace suggest
