#include "suggest/suggest_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

namespace suggest {

namespace {

constexpr double lowestQ = 0.5;
constexpr double highestQ = 10.0;
// The grid the search starts from: Q at 8 values evenly spaced in its
// logarithm, and for each a Cutoff step of a sixth of an octave, finer at a
// high Q, whose turn of the phase is narrower (0.7 / Q octaves).
constexpr int gridQs = 8;
constexpr int seedsPerSearch = 4;
constexpr int refineLimit = 240;
// The grid is looked over with lead-ins of at most this long: enough to
// rank the settings roughly; its best are then scored in full.
constexpr double gridLeadSeconds = 0.1;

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
    if (fc < lowestCutoff) fc = static_cast<float>(lowestCutoff);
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
// settings already tried. Settings are scored a batch at a time.
class StageSearch {
public:
    StageSearch(Stretches& s, const Judge& j, const SearchOptions& opts, std::string* error)
        : stretches_(s), judge_(j), rate_(opts.rate), firstStep_(opts.firstStep), finestStep_(opts.finestStep),
          polish_(opts.polish), gridWithin_(opts.gridWithin), error_(error) {}

    bool failed() const { return failed_; }

    // Rough scores (a short lead-in), not kept; INFINITY for those of
    // worseThan or more.
    std::vector<double> roughly(const std::vector<Stage>& stages, double worseThan) {
        std::vector<double> v;
        std::vector<char> exact;
        if (!failed_ && !stretches_.score(stages, judge_, &v, &exact, error_,
                                          static_cast<int64_t>(gridLeadSeconds * rate_), worseThan)) {
            failed_ = true;
        }
        if (failed_) v.assign(stages.size(), INFINITY);
        for (size_t i = 0; i < v.size(); ++i) {
            if (!failed_ && !exact[i]) v[i] = INFINITY;
        }
        return v;
    }

    // The scores of stages; those of worseThan or more may be given as
    // worseThan only (they are compared with it, never ranked).
    std::vector<double> scoreAll(const std::vector<Stage>& stages, double worseThan = INFINITY) {
        std::vector<Stage> fresh;
        std::vector<uint64_t> freshKeys;
        for (const Stage& s : stages) {
            const uint64_t key = keyOf(s);
            const auto known = tried_.find(key);
            if ((known != tried_.end() && (known->second.exact || known->second.score >= worseThan)) ||
                std::find(freshKeys.begin(), freshKeys.end(), key) != freshKeys.end()) {
                continue;
            }
            fresh.push_back(s);
            freshKeys.push_back(key);
        }
        std::vector<double> v;
        std::vector<char> exact;
        if (!failed_ && !fresh.empty() &&
            !stretches_.score(fresh, judge_, &v, &exact, error_, INT64_MAX, worseThan)) {
            failed_ = true;
        }
        for (size_t i = 0; i < fresh.size(); ++i) {
            tried_[freshKeys[i]] = failed_ || std::isnan(v[i]) ? Tried{INFINITY, true} : Tried{v[i], exact[i] != 0};
        }
        std::vector<double> out;
        for (const Stage& s : stages) out.push_back(tried_[keyOf(s)].score);
        return out;
    }

    // The grid's local minima along Cutoff, best first, clearly apart; of
    // those that score below worseThan.
    std::vector<StageScore> gridSeeds(double worseThan) {
        const double top = std::log2(highestCutoff(rate_) / lowestCutoff);
        std::vector<std::vector<Stage>> rows;
        std::vector<Stage> all;
        for (int j = 0; j < gridQs; ++j) {
            const double qOct = std::log2(highestQ / lowestQ) * j / (gridQs - 1);
            const double q = lowestQ * std::exp2(qOct);
            const double step = std::fmin(1.0 / 6.0, 0.7 / q);
            const int n = static_cast<int>(std::ceil(top / step));
            rows.emplace_back();
            for (int i = 0; i <= n; ++i) rows.back().push_back(stageAt({std::fmin(i * step, top), qOct}, rate_));
            all.insert(all.end(), rows.back().begin(), rows.back().end());
        }
        const std::vector<double> scores = roughly(all, worseThan);
        std::vector<StageScore> minima;
        size_t at = 0;
        for (const std::vector<Stage>& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                const double v = scores[at + i];
                const bool left = i == 0 || v <= scores[at + i - 1];
                const bool right = i + 1 == row.size() || v <= scores[at + i + 1];
                if (left && right && std::isfinite(v)) minima.push_back({row[i], v});
            }
            at += row.size();
        }
        std::stable_sort(minima.begin(), minima.end(),
                         [](const StageScore& a, const StageScore& b) { return a.score < b.score; });
        std::vector<Stage> chosen;
        for (const StageScore& m : minima) {
            bool apart = true;
            for (const Stage& s : chosen) apart = apart && distance(m.stage, s) >= 1.0;
            if (apart) chosen.push_back(m.stage);
            if (chosen.size() == static_cast<size_t>(seedsPerSearch)) break;
        }
        // Refined from their full scores.
        const std::vector<double> full = scoreAll(chosen);
        std::vector<StageScore> seeds;
        for (size_t i = 0; i < chosen.size(); ++i) seeds.push_back({chosen[i], full[i]});
        return seeds;
    }

    // A pattern search from a seed: steps along both axes and the
    // diagonals, the first that helps taken, halved when none helps; with
    // toLastBit, then single steps of the 32-bit values.
    StageScore refine(StageScore at, bool toLastBit) {
        Point p = pointOf(at.stage);
        double step = firstStep_;
        const double finest = toLastBit ? 1e-6 : finestStep_;
        int tries = 0;
        while (step >= finest && tries < refineLimit && !failed_) {
            // The peak over many places has ridges that no step along one
            // axis gets over.
            const Point dirs[8] = {{step, 0.0},   {-step, 0.0},   {0.0, step},    {0.0, -step},
                                   {step, step}, {-step, -step}, {step, -step}, {-step, step}};
            std::vector<Stage> around;
            for (const Point& d : dirs) around.push_back(stageAt({p.octaves + d.octaves, p.qOctaves + d.qOctaves}, rate_));
            const std::vector<double> v = scoreAll(around, at.score);
            bool moved = false;
            // Counted as tried one after another up to the first that helps.
            for (size_t i = 0; i < around.size() && !moved; ++i) {
                ++tries;
                if (v[i] < at.score) {
                    at = {around[i], v[i]};
                    p = pointOf(around[i]);
                    moved = true;
                }
            }
            if (!moved) step /= 2.0;
        }
        if (toLastBit) {
            const double hi = highestCutoff(rate_);
            for (int walk = 0; walk < refineLimit && !failed_; ++walk) {
                std::vector<Stage> around;
                for (const Stage& s : {Stage{std::nextafter(at.stage.cutoff, INFINITY), at.stage.q},
                                       Stage{std::nextafter(at.stage.cutoff, 0.0f), at.stage.q},
                                       Stage{at.stage.cutoff, std::nextafter(at.stage.q, INFINITY)},
                                       Stage{at.stage.cutoff, std::nextafter(at.stage.q, 0.0f)}}) {
                    if (s.cutoff >= lowestCutoff && s.cutoff <= hi && s.q >= lowestQ && s.q <= highestQ) {
                        around.push_back(s);
                    }
                }
                const std::vector<double> v = scoreAll(around, at.score);
                bool moved = false;
                for (size_t i = 0; i < around.size() && !moved; ++i) {
                    if (v[i] < at.score) {
                        at = {around[i], v[i]};
                        moved = true;
                    }
                }
                if (!moved) break;
            }
        }
        return at;
    }

    // The grid's seeds (unless none is wanted) and the stages given, each
    // refined; best first.
    // From the starts, the grid looks only at settings that score less
    // than gridWithin times the best start.
    std::vector<StageScore> search(const std::vector<Stage>& starts, bool grid, bool toLastBit) {
        const std::vector<double> v = scoreAll(starts);
        double bestStart = INFINITY;
        for (double x : v) bestStart = std::fmin(bestStart, x);
        std::vector<StageScore> seeds;
        if (grid) seeds = gridSeeds(gridWithin_ * bestStart);
        for (size_t i = 0; i < starts.size(); ++i) seeds.push_back({starts[i], v[i]});
        std::vector<StageScore> found;
        for (const StageScore& s : seeds) {
            if (failed_) break;
            found.push_back(refine(s, toLastBit));
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const StageScore& a, const StageScore& b) { return a.score < b.score; });
        if (polish_ && !found.empty() && !failed_) found[0] = polish(found[0], toLastBit);
        return found;
    }

    // A fine grid around the best (a third of an octave of Cutoff in 1/48
    // octave steps, Q within a factor of 1.3 either way), then the pattern
    // search again from its best.
    StageScore polish(StageScore at, bool toLastBit) {
        const Point p = pointOf(at.stage);
        std::vector<Stage> near;
        for (int i = -8; i <= 8; ++i) {
            for (int j = -4; j <= 4; ++j) near.push_back(stageAt({p.octaves + i / 48.0, p.qOctaves + j * 0.1}, rate_));
        }
        const std::vector<double> v = scoreAll(near, at.score);
        StageScore best = at;
        for (size_t i = 0; i < near.size(); ++i) {
            if (v[i] < best.score) best = {near[i], v[i]};
        }
        return keyOf(best.stage) == keyOf(at.stage) ? at : refine(best, toLastBit);
    }

private:
    Stretches& stretches_;
    const Judge& judge_;
    double rate_;
    double firstStep_, finestStep_;
    bool polish_;
    double gridWithin_;
    std::string* error_;
    struct Tried {
        double score;
        bool exact;  // else the score is at least this
    };
    std::map<uint64_t, Tried> tried_;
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

std::vector<Stage> transparentStages(double rate) {
    return {{static_cast<float>(std::fmax(lowestCutoff, highestCutoff(rate))), static_cast<float>(highestQ)},
            {static_cast<float>(lowestCutoff), static_cast<float>(highestQ)}};
}

double chainDistance(const Chain& a, const Chain& b) {
    double d = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::fmax(d, distance(a[k], b[k]));
    return d;
}

bool Runners::open(IPluginFactory3* factory, int stages, double rate, int count, std::string* error) {
    for (int i = 0; i < count; ++i) {
        all_.push_back(std::make_unique<ChainRunner>());
        if (!all_.back()->open(factory, stages, rate, error)) return false;
        free_.push_back(all_.back().get());
    }
    return true;
}

ChainRunner* Runners::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    ChainRunner* r = free_.back();
    free_.pop_back();
    return r;
}

void Runners::give(ChainRunner* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(r);
}

int64_t Runners::runs() const {
    int64_t n = 0;
    for (const auto& r : all_) n += r->runs();
    return n;
}

int64_t Runners::samples() const {
    int64_t n = 0;
    for (const auto& r : all_) n += r->samples();
    return n;
}

bool runParallel(WorkerPool& pool, int count, const std::function<bool(int, std::string*)>& task, std::string* error) {
    std::vector<char> ok(static_cast<size_t>(count), 1);
    std::vector<std::string> errors(static_cast<size_t>(count));
    pool.run(count, [&](int i) {
        try {
            ok[static_cast<size_t>(i)] = task(i, &errors[static_cast<size_t>(i)]);
        } catch (const std::bad_alloc&) {
            ok[static_cast<size_t>(i)] = 0;
            errors[static_cast<size_t>(i)] = "not enough memory for the search";
        }
    });
    for (int i = 0; i < count; ++i) {
        if (!ok[static_cast<size_t>(i)]) {
            *error = errors[static_cast<size_t>(i)];
            return false;
        }
    }
    return true;
}

bool runTasks(WorkerPool& pool, Runners& runners, int count,
              const std::function<bool(int, ChainRunner&, std::string*)>& task, std::string* error) {
    return runParallel(pool, count,
                       [&](int i, std::string* e) {
                           ChainRunner* r = runners.take();
                           bool ok = false;
                           try {
                               ok = task(i, *r, e);
                           } catch (...) {
                               runners.give(r);
                               throw;
                           }
                           runners.give(r);
                           return ok;
                       },
                       error);
}

bool Stretches::prepare(const Chain& rest, std::string* error) {
    const int64_t lead = settleFrames(rest, rate_) + settleFrames({{20.0f, 10.0f}}, rate_);
    const size_t n = list.size();
    prepared_.assign(n, {});
    preparedAt_.assign(n, nullptr);
    preparedBegin_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Stretch& s = list[i];
        preparedBegin_[i] = std::max(s.heldBegin, s.judgeBegin - lead);
        preparedAt_[i] = s.held + (preparedBegin_[i] - s.heldBegin);
    }
    if (rest.empty()) return true;
    return runTasks(pool_, runners_, static_cast<int>(n),
                    [&](int t, ChainRunner& runner, std::string* e) {
                        const size_t i = static_cast<size_t>(t);
                        const Stretch& s = list[i];
                        prepared_[i].assign(preparedAt_[i], preparedAt_[i] + (s.judgeEnd - preparedBegin_[i]));
                        preparedAt_[i] = prepared_[i].data();
                        return runner.run(rest, prepared_[i].data(), prepared_[i].data(),
                                          static_cast<int64_t>(prepared_[i].size()), e);
                    },
                    error);
}

bool Stretches::score(const std::vector<Stage>& stages, const Judge& judge, std::vector<double>* scores,
                      std::vector<char>* exact, std::string* error, int64_t longestLead, double worseThan) {
    const size_t n = list.size();
    // Stretches added since (where the whole part peaked above them) first.
    if (order_.size() > n) order_.clear();
    std::vector<size_t> added;
    for (size_t i = order_.size(); i < n; ++i) added.push_back(i);
    order_.insert(order_.begin(), added.begin(), added.end());
    std::vector<Partial> parts(stages.size() * n);
    // Per setting: a stretch has shown it scores worseThan or more.
    std::unique_ptr<std::atomic<char>[]> worse(new std::atomic<char>[stages.size()]);
    for (size_t k = 0; k < stages.size(); ++k) worse[k].store(0, std::memory_order_relaxed);
    const bool done = runTasks(pool_, runners_, static_cast<int>(parts.size()),
                               [&](int t, ChainRunner& runner, std::string* e) {
                                   thread_local std::vector<float> scratch;
                                   const size_t k = static_cast<size_t>(t) / n;
                                   const size_t i = order_[static_cast<size_t>(t) % n];
                                   if (worse[k].load(std::memory_order_relaxed) != 0) return true;
                                   const Stage& stage = stages[k];
                                   const Stretch& s = list[i];
                                   const int64_t begin = std::max(
                                       preparedBegin_[i],
                                       s.judgeBegin - std::min(longestLead, settleFrames({stage}, rate_)));
                                   const int64_t length = s.judgeEnd - begin;
                                   scratch.resize(static_cast<size_t>(length));
                                   if (!runner.run({stage}, preparedAt_[i] + (begin - preparedBegin_[i]),
                                                   scratch.data(), length, e)) {
                                       return false;
                                   }
                                   const Partial p = judge.measure(i, scratch.data() + (s.judgeBegin - begin),
                                                                   s.judgeEnd - s.judgeBegin);
                                   parts[k * n + i] = p;
                                   if (judge.atLeast(p) >= worseThan) worse[k].store(1, std::memory_order_relaxed);
                                   return true;
                               },
                               error);
    if (!done) return false;
    scores->clear();
    exact->clear();
    double best = INFINITY;
    size_t bestAt = stages.size();
    for (size_t k = 0; k < stages.size(); ++k) {
        if (worse[k].load(std::memory_order_relaxed) != 0) {
            scores->push_back(worseThan);
            exact->push_back(0);
            continue;
        }
        const std::vector<Partial> one(parts.begin() + static_cast<std::ptrdiff_t>(k * n),
                                       parts.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
        scores->push_back(judge.score(one));
        exact->push_back(1);
        if (scores->back() < best) {
            best = scores->back();
            bestAt = k;
        }
    }
    if (bestAt < stages.size()) {
        std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            return judge.atLeast(parts[bestAt * n + a]) > judge.atLeast(parts[bestAt * n + b]);
        });
    }
    if (onBatch) onBatch(best);
    return true;
}

bool searchChain(Stretches& stretches, const Judge& judge, const SearchOptions& opts, const std::vector<Chain>& from,
                 std::vector<Ranked>* out, std::string* error) {
    const bool fresh = from.empty();
    Chain chain = fresh ? Chain{} : from[0];
    double best = INFINITY;
    std::vector<Ranked> candidates;
    // Stages added one at a time, each the best after those before it (a
    // near transparent one among the starts, so that a stage more is never
    // much worse).
    for (int k = static_cast<int>(chain.size()); k < opts.stages; ++k) {
        if (!stretches.prepare(chain, error)) return false;
        StageSearch search(stretches, judge, opts, error);
        const std::vector<StageScore> found =
            search.search(k == 0 ? std::vector<Stage>{} : transparentStages(opts.rate), true,
                          opts.toLastBit && opts.stages == 1);
        if (search.failed() || found.empty()) return false;
        chain.push_back(found[0].stage);
        best = found[0].score;
        if (k + 1 == opts.stages) {
            for (const StageScore& f : found) candidates.push_back({with(chain, chain.size() - 1, f.stage), f.score});
        }
    }
    // Then each stage searched again with the others in place, until a
    // round changes nothing; from earlier answers, one round, without the
    // grid for a single stage (whose earlier seeds already cover it). Each
    // stage's search starts from its setting, so a round never makes the
    // chain worse.
    const int rounds = fresh ? (opts.stages == 1 ? 0 : 2) : 1;
    for (int round = 0; round < rounds; ++round) {
        bool changed = false;
        candidates.clear();
        for (size_t k = 0; k < chain.size(); ++k) {
            if (!stretches.prepare(without(chain, k), error)) return false;
            StageSearch search(stretches, judge, opts, error);
            std::vector<Stage> starts = {chain[k]};
            for (const Chain& f : from) {
                if (f.size() == chain.size()) starts.push_back(f[k]);
            }
            const bool grid = fresh || (opts.stages > 1 && opts.gridAgain &&
                                        (opts.gridStage < 0 || opts.gridStage == static_cast<int>(k)));
            const std::vector<StageScore> found = search.search(starts, grid, opts.toLastBit);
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
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score < b.score; });
    for (const Ranked& c : candidates) {
        if (static_cast<int>(out->size()) > opts.others) break;
        bool apart = true;
        for (const Ranked& o : *out) apart = apart && chainDistance(c.chain, o.chain) >= 1.0;
        if (apart) out->push_back(c);
    }
    return true;
}

}  // namespace suggest
