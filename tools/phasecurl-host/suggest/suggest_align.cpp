#include "suggest/suggest_align.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "suggest/suggest_search.h"

namespace suggest {

namespace {

constexpr double frameSeconds = 0.1;
// The loudest frames, up to this much of the judged part, carry the search;
// the loudest of them, up to scannedSeconds, weigh every offset.
constexpr double searchedSeconds = 1.0;
constexpr double scannedSeconds = 0.5;
constexpr int alternatives = 3;
// Offsets weighed at most, one sample at a time from the likeliest.
constexpr size_t maxWeighed = 120;
// Samples one climb moves at most: further offsets are found by the scan.
constexpr int64_t longestClimb = 32;
constexpr double longestLeadSeconds = 2.0;

// A loud frame of REF's judged part: REF's frames there, and IN's around
// them as far as the furthest offset and the filter's lead-in reach.
struct Held {
    int channel;
    int64_t begin, end;  // REF's frames
    double energy;
    std::vector<float> ref;
    std::vector<float> in;
    int64_t inBegin = 0;  // IN's first frame held
};

// One pass over REF and IN together, chunk by chunk.
bool eachChunkOfBoth(Samples& a, Samples& b,
                     const std::function<bool(int64_t, const std::vector<const float*>&,
                                              const std::vector<const float*>&, int64_t, std::string*)>& visit,
                     std::string* error) {
    if (!a.rewind(error) || !b.rewind(error)) return false;
    const int64_t chunk = std::min(a.chunkFrames(), b.chunkFrames());
    std::vector<const float*> ra, rb;
    for (int64_t at = 0;;) {
        const int64_t na = a.next(chunk, &ra, error);
        if (na < 0) return false;
        const int64_t nb = b.next(chunk, &rb, error);
        if (nb < 0) return false;
        const int64_t n = std::min(na, nb);
        if (n == 0) return true;
        if (!visit(at, ra, rb, n, error)) return false;
        at += n;
    }
}

// The search's score at one offset: the energy of REF minus the filtered
// IN (or plus, for the flipped polarity), whichever is smaller. Its best is
// the sum at its fullest, since the allpass keeps IN's energy; and it is
// exactly 0 when the filter turns IN into REF, which makes that answer
// sharp to the last bit.
class AlignJudge : public Judge {
public:
    explicit AlignJudge(std::vector<const float*> refs) : refs_(std::move(refs)) {}
    Partial measure(size_t i, const float* y, int64_t n) const override {
        const float* r = refs_[i];
        Partial p;
        for (int64_t k = 0; k < n; ++k) {
            const double d = static_cast<double>(r[k]) - y[k];
            const double e = static_cast<double>(r[k]) + y[k];
            p.a += d * d;
            p.b += e * e;
        }
        return p;
    }
    double score(const std::vector<Partial>& parts) const override {
        double same = 0.0, opposite = 0.0;
        for (const Partial& p : parts) {
            same += p.a;
            opposite += p.b;
        }
        return std::fmin(same, opposite);
    }
    double atLeast(const Partial& part) const override { return std::fmin(part.a, part.b); }

private:
    std::vector<const float*> refs_;
};

// 8 running sums, so that the products can go side by side.
double dot(const float* a, const float* b, int64_t n) {
    float acc[8] = {};
    int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int j = 0; j < 8; ++j) acc[j] += a[k + j] * b[k + j];
    }
    double sum = 0.0;
    for (float v : acc) sum += v;
    for (; k < n; ++k) sum += static_cast<double>(a[k]) * b[k];
    return sum;
}

class AlignSearch {
public:
    AlignSearch(const Input& ref, const Input& in, const SearchContext& context, int stages, Runners& runners)
        : ref_(ref), in_(in), context_(context), stages_(stages), runners_(runners),
          bound_(static_cast<int64_t>(std::floor(furthestLagSeconds * in.rate))) {}

    int64_t bound() const { return bound_; }

    // The loudest frames of REF and IN together, held.
    bool hold(std::string* error) {
        const int channels = ref_.channels();
        const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(frameSeconds * in_.rate));
        std::vector<Held> frames;
        const int64_t count = (ref_.end - ref_.begin + frame - 1) / frame;
        std::vector<double> energy(static_cast<size_t>(count * channels), 0.0);
        const bool read = eachChunkOfBoth(
            *ref_.samples, *in_.samples,
            [&](int64_t at, const std::vector<const float*>& r, const std::vector<const float*>& x, int64_t n,
                std::string*) {
                const int64_t b = std::max(at, ref_.begin), e = std::min(at + n, ref_.end);
                for (int c = 0; c < channels; ++c) {
                    for (int64_t i = b; i < e; ++i) {
                        const double u = r[static_cast<size_t>(c)][i - at], v = x[static_cast<size_t>(c)][i - at];
                        energy[static_cast<size_t>(c * count + (i - ref_.begin) / frame)] += u * u + v * v;
                    }
                }
                return true;
            },
            error);
        if (!read) return false;
        for (int c = 0; c < channels; ++c) {
            for (int64_t f = 0; f < count; ++f) {
                const int64_t b = ref_.begin + f * frame;
                frames.push_back({c, b, std::min(ref_.end, b + frame), energy[static_cast<size_t>(c * count + f)], {}, {}, 0});
            }
        }
        std::stable_sort(frames.begin(), frames.end(), [](const Held& a, const Held& b) { return a.energy > b.energy; });
        const size_t keep = static_cast<size_t>(std::ceil(searchedSeconds / frameSeconds));
        if (frames.size() > keep) frames.resize(keep);
        scanned_ = std::min(frames.size(), static_cast<size_t>(std::ceil(scannedSeconds / frameSeconds)));
        held_ = std::move(frames);
        const Stage slowest{static_cast<float>(lowestCutoff), 10.0f};
        const int64_t lead = std::min<int64_t>(settleFrames(Chain(static_cast<size_t>(stages_), slowest), in_.rate),
                                               static_cast<int64_t>(longestLeadSeconds * in_.rate));
        std::vector<Piece> refPieces, inPieces;
        for (Held& h : held_) {
            h.inBegin = std::max<int64_t>(0, h.begin - bound_ - lead);
            refPieces.push_back({h.channel, h.begin, h.end, &h.ref});
            inPieces.push_back({h.channel, h.inBegin, std::min(in_.frames(), h.end + bound_), &h.in});
        }
        if (!readPieces(*ref_.samples, refPieces, error) || !readPieces(*in_.samples, inPieces, error)) return false;
        for (size_t s = 0; s < scanned_; ++s) {
            for (float v : held_[s].ref) refEnergy_ += static_cast<double>(v) * v;
        }
        return true;
    }

    // The settings that make the sum fullest with IN `lag` frames later:
    // searched from the grid to the last bit over every held frame, or
    // (quick) refined from `from` over the scanned frames only.
    bool searchAt(int64_t lag, bool quick, const std::vector<Chain>& from, std::vector<Ranked>* found,
                  std::string* error) {
        Stretches stretches(runners_, *context_.pool, in_.rate);
        std::vector<const float*> refs;
        const size_t count = quick ? scanned_ : held_.size();
        for (size_t i = 0; i < count; ++i) {
            const Held& h = held_[i];
            const int64_t b = std::max(h.begin, -lag), e = std::max(b, std::min(h.end, in_.frames() - lag));
            stretches.list.push_back({h.channel, b + lag, e + lag, h.in.data(), h.inBegin});
            refs.push_back(h.ref.data() + (b - h.begin));
        }
        stretches.onBatch = [&](double) {
            if (context_.progress) context_.progress(stages_, static_cast<int>(lag), bestDb_);
        };
        AlignJudge judge(refs);
        SearchOptions opts;
        opts.stages = stages_;
        opts.rate = in_.rate;
        opts.toLastBit = !quick;
        opts.others = quick ? 0 : alternatives;
        opts.gridAgain = !quick;
        if (quick) {
            opts.firstStep = 1.0 / 16.0;
            opts.finestStep = 1.0 / 512.0;
            opts.polish = false;
        }
        return searchChain(stretches, judge, opts, quick ? from : std::vector<Chain>{}, found, error);
    }

    // The level of the sum over the scanned frames (energy, the better
    // polarity) at every offset from -bound to bound, IN through chain.
    bool scan(const Chain& chain, std::vector<double>* levels, std::string* error) {
        const int64_t lags = 2 * bound_ + 1;
        std::vector<std::vector<float>> windows(scanned_);
        std::vector<std::vector<double>> squares(scanned_);
        const bool ran = runTasks(
            *context_.pool, runners_, static_cast<int>(scanned_),
            [&](int t, ChainRunner& runner, std::string* e) {
                const Held& h = held_[static_cast<size_t>(t)];
                std::vector<float> y = h.in;
                if (!chain.empty() && !runner.run(chain, y.data(), y.data(), static_cast<int64_t>(y.size()), e)) {
                    return false;
                }
                // IN's frames [begin - bound, end + bound), 0 outside the file.
                const int64_t length = h.end - h.begin;
                std::vector<float>& w = windows[static_cast<size_t>(t)];
                w.assign(static_cast<size_t>(length + 2 * bound_), 0.0f);
                for (size_t k = 0; k < w.size(); ++k) {
                    const int64_t at = h.begin - bound_ + static_cast<int64_t>(k) - h.inBegin;
                    if (at >= 0 && at < static_cast<int64_t>(y.size())) w[k] = y[static_cast<size_t>(at)];
                }
                std::vector<double>& sq = squares[static_cast<size_t>(t)];
                sq.assign(w.size() + 1, 0.0);
                for (size_t k = 0; k < w.size(); ++k) sq[k + 1] = sq[k] + static_cast<double>(w[k]) * w[k];
                return true;
            },
            error);
        if (!ran) return false;
        levels->assign(static_cast<size_t>(lags), 0.0);
        constexpr int64_t perTask = 64;
        const int tasks = static_cast<int>((lags + perTask - 1) / perTask);
        return runParallel(
            *context_.pool, tasks,
            [&](int t, std::string*) {
                for (int64_t l = t * perTask; l < std::min(lags, (t + 1) * perTask); ++l) {
                    double energy = 0.0, cross = 0.0;
                    for (size_t s = 0; s < scanned_; ++s) {
                        const Held& h = held_[s];
                        const int64_t length = h.end - h.begin;
                        cross += dot(h.ref.data(), windows[s].data() + l, length);
                        energy += squares[s][static_cast<size_t>(l + length)] - squares[s][static_cast<size_t>(l)];
                    }
                    energy += refEnergy_;
                    (*levels)[static_cast<size_t>(l)] = energy + 2.0 * std::fabs(cross);
                }
                return true;
            },
            error);
    }

    // The offsets in the order they are weighed: 0, 1, -1, 2, -2, ...
    std::vector<int64_t> lagOrder() const {
        std::vector<int64_t> order = {0};
        for (int64_t l = 1; l <= bound_; ++l) {
            order.push_back(l);
            order.push_back(-l);
        }
        return order;
    }

    // The offsets of the largest levels that are local maxima, largest
    // first (small offsets first among equal ones).
    std::vector<int64_t> bestLags(const std::vector<double>& levels, size_t count) const {
        std::vector<int64_t> maxima;
        for (int64_t l : lagOrder()) {
            const size_t i = static_cast<size_t>(l + bound_);
            const bool left = i == 0 || levels[i] >= levels[i - 1];
            const bool right = i + 1 == levels.size() || levels[i] >= levels[i + 1];
            if (left && right) maxima.push_back(l);
        }
        std::stable_sort(maxima.begin(), maxima.end(), [&](int64_t a, int64_t b) {
            return levels[static_cast<size_t>(a + bound_)] > levels[static_cast<size_t>(b + bound_)];
        });
        if (maxima.size() > count) maxima.resize(count);
        return maxima;
    }

    double levelDb(double energy) const {
        int64_t frames = 0;
        for (size_t s = 0; s < scanned_; ++s) frames += held_[s].end - held_[s].begin;
        return frames > 0 && energy > 0.0 ? 10.0 * std::log10(energy / static_cast<double>(frames)) : -INFINITY;
    }

    void shown(double db) { bestDb_ = std::fmax(bestDb_, db); }

private:
    const Input& ref_;
    const Input& in_;
    const SearchContext& context_;
    int stages_;
    Runners& runners_;
    int64_t bound_;
    std::vector<Held> held_;
    size_t scanned_ = 0;
    double refEnergy_ = 0.0;  // of REF over the scanned frames
    double bestDb_ = -INFINITY;
};

// A chain on IN with IN `lag` frames later, for the level of its sum with
// REF over the whole judged part.
struct SumProbe {
    Chain chain;
    int64_t lag;
};

struct SumEnergy {
    double same = 0.0, opposite = 0.0;
};

// REF[m] paired with IN's output at m + lag, one channel, streamed.
class LaggedSum {
public:
    LaggedSum(int64_t lag, int64_t begin, int64_t end) : lag_(lag), begin_(begin), end_(end) {
        if (lag < 0) {
            ys_ = lag;
            y_.assign(static_cast<size_t>(-lag), 0.0f);
        }
    }
    void add(const float* r, const float* y, int64_t n) {
        r_.insert(r_.end(), r, r + n);
        y_.insert(y_.end(), y, y + n);
        pair();
    }
    // IN's output is 0 after its last frame.
    void finish() {
        if (lag_ > 0) y_.insert(y_.end(), static_cast<size_t>(lag_), 0.0f);
        pair();
    }
    SumEnergy energy;

private:
    void pair() {
        int64_t m = rs_;
        const int64_t rEnd = rs_ + static_cast<int64_t>(r_.size()), yEnd = ys_ + static_cast<int64_t>(y_.size());
        for (; m < rEnd && m + lag_ < yEnd; ++m) {
            if (m < begin_ || m >= end_) continue;
            const double r = r_[static_cast<size_t>(m - rs_)], y = y_[static_cast<size_t>(m + lag_ - ys_)];
            energy.same += (r + y) * (r + y);
            energy.opposite += (r - y) * (r - y);
        }
        r_.erase(r_.begin(), r_.begin() + (m - rs_));
        y_.erase(y_.begin(), y_.begin() + (m + lag_ - ys_));
        rs_ = m;
        ys_ = m + lag_;
    }
    int64_t lag_, begin_, end_;
    std::vector<float> r_, y_;
    int64_t rs_ = 0, ys_ = 0;
};

bool measureSums(const Input& ref, const Input& in, const SearchContext& context, int stages,
                 const std::vector<SumProbe>& probes, std::vector<SumEnergy>* out, int64_t* runs, int64_t* samples,
                 std::string* error) {
    const int channels = in.channels();
    const size_t count = probes.size() * static_cast<size_t>(channels);
    std::vector<ChainRunner> runners(count);
    std::vector<LaggedSum> sums;
    std::vector<std::vector<float>> buffers(count);
    for (size_t t = 0; t < count; ++t) {
        const SumProbe& p = probes[t / static_cast<size_t>(channels)];
        sums.emplace_back(p.lag, ref.begin, ref.end);
        if (!runners[t].open(context.factory, stages, in.rate, error) || !runners[t].start(p.chain, error)) return false;
    }
    const bool read = eachChunkOfBoth(
        *ref.samples, *in.samples,
        [&](int64_t, const std::vector<const float*>& r, const std::vector<const float*>& x, int64_t n,
            std::string* e) {
            return runParallel(
                *context.pool, static_cast<int>(count),
                [&](int task, std::string* te) {
                    const size_t t = static_cast<size_t>(task), c = t % static_cast<size_t>(channels);
                    std::vector<float>& y = buffers[t];
                    y.assign(x[c], x[c] + n);
                    if (!runners[t].feed(y.data(), n, te)) return false;
                    sums[t].add(r[c], y.data(), n);
                    return true;
                },
                e);
        },
        error);
    if (!read) return false;
    out->assign(probes.size(), SumEnergy{});
    for (size_t t = 0; t < count; ++t) {
        sums[t].finish();
        SumEnergy& s = (*out)[t / static_cast<size_t>(channels)];
        s.same += sums[t].energy.same;
        s.opposite += sums[t].energy.opposite;
        *runs += runners[t].runs();
        *samples += runners[t].samples();
    }
    return true;
}

double levelDb(double energy, const Input& ref) {
    const double count = static_cast<double>(ref.end - ref.begin) * ref.channels();
    return count > 0 && energy > 0.0 ? 10.0 * std::log10(energy / count) : -INFINITY;
}

AlignFigures figures(const Chain& chain, const SumEnergy& e, const Input& ref) {
    return {chain, e.opposite > e.same, levelDb(std::fmax(e.same, e.opposite), ref)};
}

}  // namespace

bool findAlignSettings(const Input& ref, const Input& in, const SearchContext& context, int stages,
                       AlignReport* report, std::string* error) {
    Runners runners;
    if (!runners.open(context.factory, stages, in.rate, context.pool->threads(), error)) return false;
    AlignSearch search(ref, in, context, stages, runners);
    if (!search.hold(error)) return false;

    // The settings without an offset first. Then every offset is weighed by
    // the level of the sum over the scanned frames, with IN as it is and
    // with those settings; from each of the fullest, and from 0, the offset
    // moves a sample at a time (the settings refined for each) while the
    // sum gets fuller. The fullest offset so reached is searched in full.
    std::vector<Ranked> zero;
    if (!search.searchAt(0, false, {}, &zero, error)) return false;
    const Chain& h0 = zero[0].chain;
    std::vector<int64_t> starts = {0};
    std::vector<double> levels;
    for (const Chain& c : {Chain{}, h0}) {
        if (!search.scan(c, &levels, error)) return false;
        for (int64_t l : search.bestLags(levels, 3)) {
            if (std::find(starts.begin(), starts.end(), l) == starts.end()) starts.push_back(l);
        }
    }
    std::map<int64_t, Ranked> weighed;  // the quick answer at each offset tried
    // From the settings given, and at a first offset from near transparent
    // ones too (an offset may need next to no filter).
    auto weigh = [&](int64_t lag, const Chain& from, bool first, Ranked* out) {
        const auto known = weighed.find(lag);
        if (known != weighed.end()) {
            *out = known->second;
            return true;
        }
        std::vector<Chain> from3 = {from};
        if (first) {
            for (const Stage& t : transparentStages(in.rate)) from3.push_back(Chain(static_cast<size_t>(stages), t));
        }
        std::vector<Ranked> found;
        if (!search.searchAt(lag, true, from3, &found, error)) return false;
        weighed[lag] = found[0];
        *out = found[0];
        return true;
    };
    Ranked bestQuick{h0, INFINITY};
    int64_t bestLag = 0;
    std::vector<int64_t> climbed;
    auto climb = [&](int64_t start, const Chain& from) {
        climbed.push_back(start);
        Ranked at;
        if (!weigh(start, from, true, &at)) return false;
        int64_t lag = start;
        for (int64_t step : {int64_t{1}, int64_t{-1}}) {
            bool moved = false;
            for (int64_t steps = 0; steps < longestClimb; ++steps) {
                const int64_t next = lag + step;
                if (std::llabs(next) > search.bound() || weighed.size() >= maxWeighed) break;
                Ranked there;
                if (!weigh(next, at.chain, false, &there)) return false;
                if (!(there.score < at.score)) break;
                at = there;
                lag = next;
                moved = true;
            }
            if (moved) break;
        }
        // Small offsets first among equals.
        if (at.score < bestQuick.score || (at.score == bestQuick.score && std::llabs(lag) < std::llabs(bestLag))) {
            bestQuick = at;
            bestLag = lag;
        }
        return true;
    };
    for (int64_t start : starts) {
        if (!climb(start, h0)) return false;
    }
    // The offsets where the best settings so far fit best, climbed from
    // too, until none is new.
    for (int again = 0; again < 3; ++again) {
        if (!search.scan(bestQuick.chain, &levels, error)) return false;
        bool any = false;
        const Chain from = bestQuick.chain;
        for (int64_t l : search.bestLags(levels, 3)) {
            if (std::find(climbed.begin(), climbed.end(), l) != climbed.end()) continue;
            any = true;
            if (!climb(l, from)) return false;
        }
        if (!any) break;
    }
    std::vector<Ranked> lagged;
    if (bestLag != 0 && !search.searchAt(bestLag, false, {}, &lagged, error)) return false;
    report->lagsSearched = static_cast<int>(weighed.size());
    const int64_t chosen = bestLag;
    std::map<int64_t, std::vector<Ranked>> searchedFound = {{0, zero}};
    if (chosen != 0) searchedFound[chosen] = lagged;
    // Measured on the whole part: IN as it is, the best without an offset,
    // the chosen offset's; the offset stays only when its sum is fuller.
    int64_t runs = 0, samples = 0;
    std::vector<SumProbe> probes = {{{}, 0}, {zero[0].chain, 0}};
    if (chosen != 0) probes.push_back({lagged[0].chain, chosen});
    std::vector<SumEnergy> sums;
    if (!measureSums(ref, in, context, stages, probes, &sums, &runs, &samples, error)) return false;
    report->beforeDb = levelDb(sums[0].same, ref);
    report->flipDb = levelDb(sums[0].opposite, ref);
    AlignFigures best = figures(probes[1].chain, sums[1], ref);
    report->zeroLagDb = best.sumDb;
    if (chosen != 0) {
        const AlignFigures lagged = figures(probes[2].chain, sums[2], ref);
        if (lagged.sumDb > best.sumDb) {
            best = lagged;
            report->lag = chosen;
        }
    }
    // The clearly different settings at that offset.
    const std::vector<Ranked>& found = searchedFound[report->lag];
    probes.clear();
    for (size_t i = 1; i < found.size(); ++i) probes.push_back({found[i].chain, report->lag});
    std::vector<AlignFigures> others;
    if (!probes.empty()) {
        if (!measureSums(ref, in, context, stages, probes, &sums, &runs, &samples, error)) return false;
        for (size_t i = 0; i < probes.size(); ++i) others.push_back(figures(probes[i].chain, sums[i], ref));
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const AlignFigures& a, const AlignFigures& b) { return a.sumDb > b.sumDb; });
    if (!others.empty() && others[0].sumDb > best.sumDb) std::swap(others[0], best);
    report->ranked = {best};
    report->ranked.insert(report->ranked.end(), others.begin(), others.end());
    report->runs = runs + runners.runs();
    report->samplesRun = samples + runners.samples();
    return true;
}

}  // namespace suggest
