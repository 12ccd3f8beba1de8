/*
 * Turns the automation asked for on a command line into lanes of timed values, and a lane into the
 * parameter points of one audio block after another. automationLanes drives the first half: it
 * builds the sweep, parses the ramps, streams the automation file through a line reader and hands
 * the lanes to a callback. Values are range-checked and normalized while parsing, so LaneSchedule
 * interpolates normalized values without calling the parameter's mapping again. The schedule
 * carries the last value sent from block to block, which is why its blocks have to come in order.
 * Parsers return false with a message in error.
 */
#include "common/automation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

#include "common/options.h"
#include "platform/platform.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a byte above
// 0x7f gives where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Succeeds only when strtod consumes the whole word, so "12x" fails, as does a word without a
// number. Infinity and NaN are refused whether spelled out or reached by overflow (1e999). *out is
// left alone on failure.
bool number(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole word: a NUL inside it ends strtod's reading but not the word.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A word of the user's as a message shows it, so that a binary file does
// not reach the terminal.
std::string shown(const std::string& word) {
    // 24 counts bytes of the word before escaping; a longer word is cut there and marked with
    // dots.
    return shownQuoted(word, 24);
}

// Seconds with an optional "s" or "ms" unit; never negative.
bool seconds(std::string text, double* out) {
    double scale = 1.0;
    // "ms" has to be tried before "s", since both end in s: "250ms" becomes 250 x 0.001 = 0.25,
    // while dropping only the s would leave "250m", which is no number. A bare "ms" or "s" has no
    // digits left and fails in number().
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        scale = 0.001;
        text.erase(text.size() - 2);
    } else if (text.size() > 1 && text.back() == 's') {
        text.pop_back();
    }
    double v;
    // A negative time must not get through, because in a LanePoint it stands for the end of the
    // file.
    if (!number(text, &v) || v < 0.0) return false;
    *out = v * scale;
    return true;
}

// "TEXT is later than ..." for a time beyond maxLaneSeconds, else "".
std::string tooLate(const std::string& text, double seconds) {
    // The limit itself is still allowed. The text is the user's own spelling of the time, so the
    // message shows what was typed and not the converted seconds.
    if (seconds <= maxLaneSeconds) return "";
    return text + " is later than the latest time a sample position holds, " +
           std::to_string(static_cast<long long>(maxLaneSeconds)) + " s (136 years)";
}

std::string names(const std::vector<AutomatedParameter>& params) {
    std::string out;
    for (size_t i = 0; i < params.size(); ++i) out += (i == 0 ? "" : " or ") + lower(params[i].title);
    return out;
}

std::string fmt(double v) {
    std::ostringstream s;
    // Fifteen digits keep decimal limits as they were written: 0.1 prints as 0.1, where seventeen
    // digits would print 0.10000000000000001.
    s.precision(15);
    s << v;
    return s.str();
}

}  // namespace

std::string rangeError(const AutomatedParameter& p, const std::string& what, double plain) {
    // Both ends belong to the range. The test asks for being inside, so a NaN, for which both
    // comparisons are false, would be refused too.
    if (plain >= p.min && plain <= p.max) return "";
    return what + ": " + p.title + " goes from " + fmt(p.min) + " to " + fmt(p.max) +
           (p.units.empty() ? "" : " " + p.units);
}

int findAutomatedParameter(const std::vector<AutomatedParameter>& params, const std::string& title) {
    for (size_t i = 0; i < params.size(); ++i) {
        // The first match wins if two titles differ in case alone. The index returned is what
        // Lane::parameter stores, so it holds only for this same params list.
        if (lower(params[i].title) == lower(title)) return static_cast<int>(i);
    }
    return -1;
}

bool parseRamp(const std::string& rampText, const std::vector<AutomatedParameter>& params, Lane* lane,
               std::string* error) {
    const std::string form = "--ramp " + rampText + ": ";
    const size_t eq = rampText.find('=');
    const int p = eq == std::string::npos ? -1 : findAutomatedParameter(params, rampText.substr(0, eq));
    if (p < 0) {
        *error = form + "needs NAME=FROM:TO[@START-END] with NAME " + names(params);
        return false;
    }
    std::string values = rampText.substr(eq + 1);
    // Without a span the ramp covers the whole file: it starts at 0 s, and the -1 reaches the
    // second point as the mark for the file's end, because the length is not known until a
    // LaneSchedule is made.
    double start = 0.0, end = -1.0;
    const size_t at = values.find('@');
    if (at != std::string::npos) {
        const std::string span = values.substr(at + 1);
        values.erase(at);
        // The first '-' divides the span, so a START with a minus sign leaves an empty text before
        // it, which seconds() refuses.
        const size_t dash = span.find('-');
        if (dash == std::string::npos || !seconds(span.substr(0, dash), &start) ||
            !seconds(span.substr(dash + 1), &end) || end < start) {
            *error = form + "the time span needs START-END in seconds with START no later than END (1.5s-4s)";
            return false;
        }
        // Checking END is enough, since START is known to be no later.
        if (const std::string late = tooLate(span.substr(dash + 1), end); !late.empty()) {
            *error = form + late;
            return false;
        }
    }
    const size_t colon = values.find(':');
    double from = 0.0, to = 0.0;
    if (colon == std::string::npos || !number(values.substr(0, colon), &from) ||
        !number(values.substr(colon + 1), &to)) {
        *error = form + "needs two numbers FROM:TO";
        return false;
    }
    // FROM is checked before TO, so when both are out of range the message is about FROM.
    for (double v : {from, to}) {
        const std::string bad = rangeError(params[p], "--ramp " + rampText, v);
        if (!bad.empty()) {
            *error = bad;
            return false;
        }
    }
    lane->parameter = p;
    lane->sweep = false;
    // The straight line will run between the two normalized values, so the plain value halfway
    // through the ramp depends on the parameter's mapping and need not be the mean of FROM and TO.
    lane->points = {{start, from, params[p].toNormalized(from)}, {end, to, params[p].toNormalized(to)}};
    return true;
}

namespace {

// The next line of `text` from *at into *line (without its '\n'); false at
// the end.
bool nextLineOf(const std::string& text, size_t* at, std::string* line) {
    // *at ends up one past the size after a last line without '\n', hence >= and not ==. A text
    // that ends in '\n' yields no extra empty line.
    if (*at >= text.size()) return false;
    const size_t end = std::min(text.find('\n', *at), text.size());
    line->assign(text, *at, end - *at);
    *at = end + 1;
    return true;
}

// The words of a line, split at blanks as a stream's >> splits them.
void splitWords(const std::string& line, std::vector<std::string>* words) {
    // The caller passes the same vector for line after line, so clearing it lets its storage be
    // used again. A '\r' counts as a blank, so lines ending in "\r\n" split like the others.
    words->clear();
    size_t i = 0;
    for (;;) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i == line.size()) return;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        words->push_back(line.substr(start, i - start));
    }
}

}  // namespace

// Gathers points by parameter while the lines come in and builds the lanes after the last one.
// *lanes is therefore untouched when a line is refused, and the new lanes are appended in the
// order of params, not in the order the file names them.
bool parseAutomationLines(const std::function<bool(std::string*)>& nextLine, const std::string& name,
                          const std::vector<AutomatedParameter>& params, std::vector<Lane>* lanes,
                          std::string* error, std::string* warning) {
    std::vector<std::deque<LanePoint>> byParameter(params.size());
    std::vector<double> latest(params.size(), 0.0);   // the latest time of each parameter so far
    std::vector<int> lineOfLatest(params.size(), 0);  // and its line
    // Stays true while a parameter's times never go back, which spares its points the sort at the
    // end.
    std::vector<bool> sorted(params.size(), true);
    std::string line;
    std::vector<std::string> words;
    int number_ = 0;
    bool anyPoint = false;
    while (nextLine(&line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // one an editor shows.
        ++number_;
        const std::string where = name + ":" + std::to_string(number_) + ": ";
        const size_t hash = line.find('#');
        // A comment may follow the three words: "1.5 cutoff 200 # open" loses everything from the
        // '#' on before it is split.
        if (hash != std::string::npos) line.erase(hash);
        splitWords(line, &words);
        if (words.empty()) continue;
        if (words.size() != 3) {
            *error = where + "needs three words: seconds, parameter, value";
            return false;
        }
        // These refer into words, which the next splitWords call overwrites, so they must not be
        // kept beyond this pass of the loop.
        const std::string& t = words[0];
        const std::string& param = words[1];
        const std::string& value = words[2];
        double s = 0.0, v = 0.0;
        if (!seconds(t, &s)) {
            *error = where + shown(t) + " is not a time in seconds";
            return false;
        }
        if (const std::string late = tooLate(t, s); !late.empty()) {
            *error = where + late;
            return false;
        }
        const int p = findAutomatedParameter(params, param);
        if (p < 0) {
            *error = where + shown(param) + " is not a parameter (" + names(params) + ")";
            return false;
        }
        if (!number(value, &v)) {
            *error = where + shown(value) + " is not a number";
            return false;
        }
        const std::string bad = rangeError(params[p], where + lower(params[p].title) + " " + value, v);
        if (!bad.empty()) {
            *error = bad;
            return false;
        }
        std::deque<LanePoint>& points = byParameter[p];
        // Compared with the latest time so far, not the line before: with times 1, 3, 2, 2.5 both
        // 2 and 2.5 count as out of order, as latest stays at 3. Different parameters may
        // interleave freely.
        if (!points.empty() && s < latest[p]) {
            sorted[p] = false;
            // The warning is filled once for the whole file, by the first such line of any
            // parameter; later ones still clear sorted but leave the text alone.
            if (warning != nullptr && warning->empty()) {
                *warning = where + lower(params[p].title) + " at " + t + " is earlier than its line " +
                           std::to_string(lineOfLatest[p]) + "; the lines of each parameter are taken in time order";
            }
        }
        // An equal time also moves lineOfLatest on, so the warning names the last line that holds
        // the latest time.
        if (points.empty() || s >= latest[p]) {
            lineOfLatest[p] = number_;
            latest[p] = s;
        }
        points.push_back({s, v, params[p].toNormalized(v)});
        anyPoint = true;
    }
    // A file of blank lines and comments ends here too. The example line is made from
    // params.front(), so params must not be empty.
    if (!anyPoint) {
        *error = name + " holds no automation lines; each line is \"SECONDS PARAMETER VALUE\", as in \"1.5 " +
                 lower(params.front().title) + " " + fmt(params.front().min) + "\"";
        return false;
    }
    for (size_t p = 0; p < params.size(); ++p) {
        if (byParameter[p].empty()) continue;
        Lane lane;
        lane.parameter = static_cast<int>(p);
        lane.points = std::move(byParameter[p]);
        // (a stable sort: equal times keep their order, a jump)
        if (!sorted[p]) {
            std::stable_sort(lane.points.begin(), lane.points.end(),
                             [](const LanePoint& a, const LanePoint& b) { return a.seconds < b.seconds; });
        }
        lanes->push_back(std::move(lane));
    }
    return true;
}

bool parseAutomation(const std::string& text, const std::string& name, const std::vector<AutomatedParameter>& params,
                     std::vector<Lane>* lanes, std::string* error, std::string* warning) {
    // Lives here and is captured by reference, so the position carries over from one call of the
    // lambda to the next.
    size_t at = 0;
    return parseAutomationLines([&](std::string* line) { return nextLineOf(text, &at, line); }, name, params, lanes,
                                error, warning);
}

// The single point serves LaneSchedule's constructor, which takes the starting plain value from
// it. The later values of the sweep are not stored; blockPoints works them out from the block's
// index.
Lane sweepLane(int parameter, const AutomatedParameter& p) {
    Lane lane;
    lane.parameter = parameter;
    lane.sweep = true;
    lane.points = {{0.0, p.toPlain(0.0), 0.0}};
    return lane;
}

// Needs a lane with at least one point and a blockSize above zero. The block count rounds up, so
// 1000 frames in blocks of 256 make (1000 + 255) / 256 = 4 blocks, and an empty file still counts
// as one.
LaneSchedule::LaneSchedule(const Lane& lane, double sampleRate, int64_t frames, int32_t blockSize)
    : parameter_(lane.parameter),
      sweep_(lane.sweep),
      blocks_(frames <= 0 ? 1 : (frames + blockSize - 1) / blockSize),
      blockSize_(blockSize),
      points_(&lane.points),
      rate_(sampleRate),
      last_(frames > 0 ? frames - 1 : 0) {
    if (sweep_) {
        firstPlain_ = lane.points.front().plain;
        lastSent_ = NAN;
        return;
    }
    // Times in order and none at the end: their samples are in order too
    // (llround is monotone), and are worked out as they are needed.
    bool inOrder = true;
    // Looks at seconds alone and stops at the first point that breaks the rule, so a long file
    // lane needs no second array of samples.
    for (size_t i = 0; i < lane.points.size() && inOrder; ++i) {
        inOrder = lane.points[i].seconds >= 0.0 && (i == 0 || lane.points[i - 1].seconds <= lane.points[i].seconds);
    }
    if (!inOrder) {
        for (const LanePoint& lp : lane.points) {
            // A point at the end lands on the last sample, not one past it: a ramp over 48000
            // frames at 48000 Hz gets samples 0 and 47999, so its final value is reached inside
            // the file.
            samples_.push_back(lp.seconds < 0.0 ? last_ : std::llround(lp.seconds * sampleRate));
        }
    }
    // The value at the first sample: the last point at or before it, else the first.
    firstPlain_ = lane.points.front().plain;
    // With several points at sample 0 the last one wins, which is the value after a jump there.
    for (size_t i = 0; i < lane.points.size() && sampleOf(i) <= 0; ++i) firstPlain_ = lane.points[i].plain;
    // The processor starts with firstPlain in its state, so the same value counts as sent already
    // and the first block does not repeat it.
    lastSent_ = valueAt(0);
}

int64_t LaneSchedule::sampleOf(size_t i) const {
    if (!samples_.empty()) return samples_[i];
    // Rounds to the nearest sample: 1.5 s at 44100 Hz is sample 66150.
    return std::llround((*points_)[i].seconds * rate_);
}

int64_t LaneSchedule::lastAtOrBefore(int64_t sample) const {
    if (!samples_.empty()) return std::upper_bound(samples_.begin(), samples_.end(), sample) - samples_.begin() - 1;
    // The first point after sample, by halves over the points in order.
    size_t low = 0, high = points_->size();
    // Points below low are at or before the sample and those from high on are after it. With
    // points at 0, 100 and 200 and sample 150, low goes 0, 2 while high goes 3, 2, and the result
    // is index 1. Among points on one sample the last is found.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (sampleOf(mid) <= sample) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return static_cast<int64_t>(low) - 1;
}

double LaneSchedule::valueAt(int64_t sample) const {
    const std::deque<LanePoint>& p = *points_;
    const int64_t i = lastAtOrBefore(sample);
    if (i < 0) return p.front().normalized;
    if (i + 1 == static_cast<int64_t>(p.size())) return p[static_cast<size_t>(i)].normalized;
    const int64_t a = sampleOf(static_cast<size_t>(i)), b = sampleOf(static_cast<size_t>(i + 1));
    const double va = p[static_cast<size_t>(i)].normalized, vb = p[static_cast<size_t>(i + 1)].normalized;
    // b is always greater than a here: point i is the last at or before sample, so point i + 1
    // lies after it, and points sharing a sample cannot cause a division by zero. From 0.2 at
    // sample 0 to 0.6 at sample 100, sample 25 has t = 0.25 and gives 0.3.
    const double t = static_cast<double>(sample - a) / static_cast<double>(b - a);
    return va + (vb - va) * t;
}

// Whether the lane is between two points of different values at sample.
bool LaneSchedule::movingAt(int64_t sample) const {
    const std::deque<LanePoint>& p = *points_;
    const int64_t i = lastAtOrBefore(sample);
    // False before the first point and from the last one on, where the lane holds its value.
    return i >= 0 && i + 1 < static_cast<int64_t>(p.size()) &&
           p[static_cast<size_t>(i)].normalized != p[static_cast<size_t>(i + 1)].normalized;
}

void LaneSchedule::blockPoints(int64_t start, int32_t n, std::vector<QueuePoint>* out) {
    out->clear();
    if (sweep_) {
        const int64_t b = start / blockSize_;
        // Dividing by blocks_ - 1 makes the last block reach exactly 1: four blocks get 0, 1/3,
        // 2/3 and 1. A single block has nothing to divide by and stays at 0.
        out->push_back({0, blocks_ > 1 ? static_cast<double>(b) / static_cast<double>(blocks_ - 1) : 0.0});
        return;
    }
    if (n <= 0) return;
    // Each point that changes the value: the value at the first sample, the
    // lane's own points inside the block, and for a ramp that runs on past
    // the block its value at the block's last sample.
    auto send = [&](int32_t offset, double value) {
        // An exact comparison, and lastSent_ outlives the call, so a lane that rests on one value
        // gives empty queues block after block.
        if (value == lastSent_) return;
        out->push_back({offset, value});
        lastSent_ = value;
    };
    send(0, valueAt(start));
    // Starts behind the points at or before start, since valueAt(start) already covers them. Two
    // points on one sample inside the block go out at the same offset in lane order, so the value
    // after the jump comes last.
    for (size_t i = static_cast<size_t>(lastAtOrBefore(start) + 1); i < points_->size() && sampleOf(i) < start + n;
         ++i) {
        send(static_cast<int32_t>(sampleOf(i) - start), (*points_)[i].normalized);
    }
    const int64_t lastSample = start + n - 1;
    // If a lane point sits on the last sample itself, valueAt returns that point's value, which
    // equals lastSent_, and no second point is added.
    if (n > 1 && movingAt(lastSample)) send(n - 1, valueAt(lastSample));
}

// The sweep and the ramps are handed to take before the file is opened, so a fault in the file
// comes after those lanes were taken. swept is used as an index only when o.automate is set.
LanesFault automationLanes(const AutomationOptions& o, int swept, const std::vector<AutomatedParameter>& params,
                           const std::function<bool(Lane&, const std::string& source)>& take,
                           std::string* error, std::string* warning) {
    if (o.automate) {
        Lane sweep = sweepLane(swept, params[swept]);
        if (!take(sweep, "--automate")) return LanesFault::Refused;
    }
    for (const std::string& rampText : o.ramps) {
        Lane lane;
        if (!parseRamp(rampText, params, &lane, error)) return LanesFault::BadRamp;
        if (!take(lane, "--ramp " + rampText)) return LanesFault::Refused;
    }
    if (!o.file.empty()) {
        // Read a line at a time, never held whole: a file of millions of
        // lines takes the memory of its points only.
        FILE* f = platform::openFile(o.file, "rb");
        if (f == nullptr) {
            *error = "cannot open " + o.file + ": " + std::strerror(errno);
            return LanesFault::BadFile;
        }
        // Tells a read error from the end of the file, as nextLine stops the parser in the same
        // way for both.
        bool failed = false;
        std::vector<char> buffer(1 << 16);
        // The bytes from at up to end are read but not yet used; when the two meet, the buffer is
        // filled again.
        size_t at = 0, end = 0;
        const auto nextLine = [&](std::string* line) {
            // Cleared once per line and then appended to, because a line may run across several
            // fills of the buffer.
            line->clear();
            for (;;) {
                if (at == end) {
                    at = 0;
                    end = std::fread(buffer.data(), 1, buffer.size(), f);
                    if (end == 0) {
                        failed = std::ferror(f) != 0;
                        // A last line without '\n' is still handed over; the call after it finds
                        // nothing and returns false.
                        return !line->empty();
                    }
                }
                const char* from = buffer.data() + at;
                const char* newline = static_cast<const char*>(std::memchr(from, '\n', end - at));
                const size_t n = newline != nullptr ? static_cast<size_t>(newline - from) : end - at;
                line->append(from, n);
                at += n;
                if (newline != nullptr) {
                    // Steps over the '\n', which is not part of the line.
                    ++at;
                    return true;
                }
            }
        };
        std::vector<Lane> lanes;
        const bool parsed = parseAutomationLines(nextLine, o.file, params, &lanes, error, warning);
        // Taken before fclose, which may change errno.
        const int readError = errno;
        std::fclose(f);
        // Comes before the test of parsed: a read error can cut a line short and make it fail to
        // parse, and the read error is then the cause to report.
        if (failed) {
            *error = "cannot read " + o.file + ": " + std::strerror(readError);
            return LanesFault::BadFile;
        }
        if (!parsed) return LanesFault::BadFile;
        // Reached once the whole file has parsed, so take sees either the lanes of a complete file
        // or none from it.
        for (Lane& lane : lanes) {
            if (!take(lane, "--automation " + o.file)) return LanesFault::Refused;
        }
    }
    return LanesFault::None;
}
