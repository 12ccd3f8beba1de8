#include "suggest/suggest_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace suggest {

namespace {

constexpr double lowestCutoff = 20.0;
constexpr double lowestQ = 0.5;
constexpr double highestQ = 10.0;
// The grid the search starts from: Q at 8 values evenly spaced in its
// logarithm, and for each a Cutoff step of a sixth of an octave, finer at a
// high Q, whose turn of the phase is narrower (0.7 / Q octaves).
constexpr int gridQs = 8;
constexpr int seedsPerSearch = 4;
constexpr int refineLimit = 240;

// A stage as the search moves it: octaves above 20 Hz and octaves of Q
// above 0.5.
struct Point {
    double octaves;
    double qOctaves;
};

double clampTo(double v, double lo, double hi) {
    return std::fmin(std::fmax(v, lo), hi);
}

Stage stageAt(const Point& p, double rate) {
    const double hi = highestCutoff(rate);
    const double c = clampTo(lowestCutoff * std::exp2(p.octaves), lowestCutoff, hi);
    const double q = clampTo(lowestQ * std::exp2(p.qOctaves), lowestQ, highestQ);
    float fc = static_cast<float>(c), fq = static_cast<float>(q);
    // Rounding to float may step over an end of the range.
    if (fc > hi) fc = std::nextafter(fc, 0.0f);
    return {fc, fq};
}

Point pointOf(const Stage& s) {
    return {std::log2(s.cutoff / lowestCutoff), std::log2(s.q / lowestQ)};
}

// How far apart two stages are: the larger of the two distances in octaves.
double distance(const Stage& a, const Stage& b) {
    const Point pa = pointOf(a), pb = pointOf(b);
    return std::fmax(std::fabs(pa.octaves - pb.octaves), std::fabs(pa.qOctaves - pb.qOctaves));
}

double chainDistance(const Chain& a, const Chain& b) {
    double d = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::fmax(d, distance(a[k], b[k]));
    return d;
}

uint64_t keyOf(const Stage& s) {
    uint32_t c = 0, q = 0;
    std::memcpy(&c, &s.cutoff, 4);
    std::memcpy(&q, &s.q, 4);
    return (static_cast<uint64_t>(c) << 32) | q;
}

struct StageScore {
    Stage stage;
    double score;
};

// The search for one stage after prepared ones, with a memory of the
// settings already tried.
class StageSearch {
public:
    StageSearch(Stretches& s, Judge& j, double rate, std::string* error)
        : stretches_(s), judge_(j), rate_(rate), error_(error) {}

    bool failed() const { return failed_; }

    double score(const Stage& s) {
        const uint64_t key = keyOf(s);
        const auto found = tried_.find(key);
        if (found != tried_.end()) return found->second;
        double v = stretches_.run(s, judge_, error_);
        if (std::isnan(v)) {
            failed_ = true;
            v = INFINITY;
        }
        tried_[key] = v;
        return v;
    }

    // The grid's local minima along Cutoff, best first, clearly apart.
    std::vector<StageScore> gridSeeds() {
        std::vector<StageScore> minima;
        const double top = std::log2(highestCutoff(rate_) / lowestCutoff);
        for (int j = 0; j < gridQs && !failed_; ++j) {
            const double qOct = std::log2(highestQ / lowestQ) * j / (gridQs - 1);
            const double q = lowestQ * std::exp2(qOct);
            const double step = std::fmin(1.0 / 6.0, 0.7 / q);
            const int n = static_cast<int>(std::ceil(top / step));
            std::vector<StageScore> row;
            for (int i = 0; i <= n; ++i) {
                const Stage s = stageAt({std::fmin(i * step, top), qOct}, rate_);
                row.push_back({s, score(s)});
            }
            for (size_t i = 0; i < row.size(); ++i) {
                const bool left = i == 0 || row[i].score <= row[i - 1].score;
                const bool right = i + 1 == row.size() || row[i].score <= row[i + 1].score;
                if (left && right) minima.push_back(row[i]);
            }
        }
        std::sort(minima.begin(), minima.end(),
                  [](const StageScore& a, const StageScore& b) { return a.score < b.score; });
        std::vector<StageScore> seeds;
        for (const StageScore& m : minima) {
            bool apart = true;
            for (const StageScore& s : seeds) apart = apart && distance(m.stage, s.stage) >= 1.0;
            if (apart) seeds.push_back(m);
            if (seeds.size() == static_cast<size_t>(seedsPerSearch)) break;
        }
        return seeds;
    }

    // A pattern search from a seed: steps along both axes, halved when none
    // helps; with toLastBit, then single steps of the 32-bit values.
    StageScore refine(StageScore at, bool toLastBit) {
        Point p = pointOf(at.stage);
        double step = 1.0 / 12.0;
        const double finest = toLastBit ? 1e-6 : 1.0 / 1024.0;
        int tries = 0;
        while (step >= finest && tries < refineLimit && !failed_) {
            bool moved = false;
            // Along both axes and the diagonals: the peak over many places
            // has ridges that no step along one axis gets over.
            const Point dirs[8] = {{step, 0.0},   {-step, 0.0}, {0.0, step},    {0.0, -step},
                                   {step, step}, {-step, -step}, {step, -step}, {-step, step}};
            for (const Point& d : dirs) {
                const Stage s = stageAt({p.octaves + d.octaves, p.qOctaves + d.qOctaves}, rate_);
                ++tries;
                const double v = score(s);
                if (v < at.score) {
                    at = {s, v};
                    p = pointOf(s);
                    moved = true;
                    break;
                }
            }
            if (!moved) step /= 2.0;
        }
        if (toLastBit) {
            const double hi = highestCutoff(rate_);
            for (int walk = 0; walk < refineLimit && !failed_; ++walk) {
                bool moved = false;
                const Stage around[4] = {{std::nextafter(at.stage.cutoff, INFINITY), at.stage.q},
                                         {std::nextafter(at.stage.cutoff, 0.0f), at.stage.q},
                                         {at.stage.cutoff, std::nextafter(at.stage.q, INFINITY)},
                                         {at.stage.cutoff, std::nextafter(at.stage.q, 0.0f)}};
                for (const Stage& s : around) {
                    if (s.cutoff < lowestCutoff || s.cutoff > hi || s.q < lowestQ || s.q > highestQ) continue;
                    const double v = score(s);
                    if (v < at.score) {
                        at = {s, v};
                        moved = true;
                        break;
                    }
                }
                if (!moved) break;
            }
        }
        return at;
    }

    // The grid's seeds (unless none is wanted) and the stages given, each
    // refined; best first.
    std::vector<StageScore> search(const std::vector<Stage>& starts, bool grid, bool toLastBit) {
        std::vector<StageScore> seeds;
        if (grid) seeds = gridSeeds();
        for (const Stage& s : starts) seeds.push_back({s, score(s)});
        std::vector<StageScore> found;
        for (const StageScore& s : seeds) {
            if (failed_) break;
            found.push_back(refine(s, toLastBit));
        }
        std::sort(found.begin(), found.end(),
                  [](const StageScore& a, const StageScore& b) { return a.score < b.score; });
        if (!found.empty() && !failed_) found[0] = polish(found[0], toLastBit);
        return found;
    }

    // A fine grid around the best (a third of an octave of Cutoff in 1/48
    // octave steps, Q within a factor of 1.3 either way), then the pattern
    // search again from its best.
    StageScore polish(StageScore at, bool toLastBit) {
        const Point p = pointOf(at.stage);
        StageScore best = at;
        for (int i = -8; i <= 8 && !failed_; ++i) {
            for (int j = -4; j <= 4; ++j) {
                const Stage s = stageAt({p.octaves + i / 48.0, p.qOctaves + j * 0.1}, rate_);
                const double v = score(s);
                if (v < best.score) best = {s, v};
            }
        }
        return keyOf(best.stage) == keyOf(at.stage) ? at : refine(best, toLastBit);
    }

private:
    Stretches& stretches_;
    Judge& judge_;
    double rate_;
    std::string* error_;
    std::map<uint64_t, double> tried_;
    bool failed_ = false;
};

Chain without(const Chain& c, size_t k) {
    Chain rest = c;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
    return rest;
}

Chain with(const Chain& c, size_t k, const Stage& s) {
    Chain out = c;
    out[k] = s;
    return out;
}

}  // namespace

double highestCutoff(double rate) {
    return std::fmin(20000.0, 0.49 * rate);
}

bool Stretches::prepare(const Chain& rest, std::string* error) {
    const int64_t lead = settleFrames(rest, rate_) + settleFrames({{20.0f, 10.0f}}, rate_);
    prepared_.resize(list.size());
    preparedBegin_.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Stretch& s = list[i];
        const int64_t begin = std::max<int64_t>(0, s.judgeBegin - lead);
        const float* x = input_[static_cast<size_t>(s.channel)].data();
        prepared_[i].assign(x + begin, x + s.judgeEnd);
        preparedBegin_[i] = begin;
        if (!rest.empty() &&
            !runner_.run(rest, prepared_[i].data(), prepared_[i].data(), s.judgeEnd - begin, error)) {
            return false;
        }
    }
    return true;
}

double Stretches::run(Stage stage, Judge& judge, std::string* error) {
    const int64_t settle = settleFrames({stage}, rate_);
    judge.reset();
    for (size_t i = 0; i < list.size(); ++i) {
        const Stretch& s = list[i];
        const int64_t begin = std::max(preparedBegin_[i], s.judgeBegin - settle);
        const int64_t n = s.judgeEnd - begin;
        scratch_.resize(static_cast<size_t>(n));
        if (!runner_.run({stage}, prepared_[i].data() + (begin - preparedBegin_[i]), scratch_.data(), n, error)) {
            return NAN;
        }
        judge.add(i, scratch_.data() + (s.judgeBegin - begin), s.judgeEnd - s.judgeBegin);
    }
    return judge.score();
}

bool searchChain(Stretches& stretches, Judge& judge, const SearchOptions& opts, const std::vector<Chain>& from,
                 std::vector<Ranked>* out, std::string* error) {
    const bool fresh = from.empty();
    Chain chain = fresh ? Chain{} : from[0];
    double best = INFINITY;
    std::vector<Ranked> candidates;
    // Stages added one at a time, each the best after those before it.
    for (int k = static_cast<int>(chain.size()); k < opts.stages; ++k) {
        if (!stretches.prepare(chain, error)) return false;
        StageSearch search(stretches, judge, opts.rate, error);
        const std::vector<StageScore> found = search.search({}, true, opts.toLastBit && opts.stages == 1);
        if (search.failed() || found.empty()) return false;
        chain.push_back(found[0].stage);
        best = found[0].score;
        if (k + 1 == opts.stages) {
            for (const StageScore& f : found) candidates.push_back({with(chain, chain.size() - 1, f.stage), f.score});
        }
    }
    // Then each stage searched again with the others in place, until a
    // round changes nothing; from earlier answers, one round, without the
    // grid for a single stage (whose earlier seeds already cover it).
    const int rounds = fresh ? (opts.stages == 1 ? 0 : 2) : 1;
    for (int round = 0; round < rounds; ++round) {
        bool changed = false;
        candidates.clear();
        for (size_t k = 0; k < chain.size(); ++k) {
            if (!stretches.prepare(without(chain, k), error)) return false;
            StageSearch search(stretches, judge, opts.rate, error);
            std::vector<Stage> starts = {chain[k]};
            for (const Chain& f : from) {
                if (f.size() == chain.size()) starts.push_back(f[k]);
            }
            const std::vector<StageScore> found = search.search(starts, fresh || (opts.stages > 1 && opts.gridAgain), opts.toLastBit);
            if (search.failed() || found.empty()) return false;
            // The stages commute (each is a linear filter), so stage k is
            // searched after the others and put back in its place.
            if (found[0].score < best || !std::isfinite(best)) {
                best = found[0].score;
                changed = changed || keyOf(found[0].stage) != keyOf(chain[k]);
                chain[k] = found[0].stage;
            }
            for (const StageScore& f : found) candidates.push_back({with(chain, k, f.stage), f.score});
        }
        if (!changed) break;
    }
    out->clear();
    out->push_back({chain, best});
    std::sort(candidates.begin(), candidates.end(), [](const Ranked& a, const Ranked& b) { return a.score < b.score; });
    for (const Ranked& c : candidates) {
        if (static_cast<int>(out->size()) > opts.others) break;
        bool apart = true;
        for (const Ranked& o : *out) apart = apart && chainDistance(c.chain, o.chain) >= 1.0;
        if (apart) out->push_back(c);
    }
    return true;
}

}  // namespace suggest
