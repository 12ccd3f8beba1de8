#include "common/automation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/platform.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool number(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A word of the user's as a message shows it: quoted, bytes that are not
// printable as \xNN, and cut after 24 bytes, so that a binary file does not
// reach the terminal.
std::string shown(const std::string& word) {
    constexpr size_t most = 24;
    std::string out = "\"";
    for (size_t i = 0; i < word.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (word.size() > most ? "\"..." : "\"");
}

// Seconds with an optional "s" or "ms" unit; never negative.
bool seconds(std::string text, double* out) {
    double scale = 1.0;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        scale = 0.001;
        text.erase(text.size() - 2);
    } else if (text.size() > 1 && text.back() == 's') {
        text.pop_back();
    }
    double v;
    if (!number(text, &v) || v < 0.0) return false;
    *out = v * scale;
    return true;
}

// "TEXT is later than ..." for a time beyond maxLaneSeconds, else "".
std::string tooLate(const std::string& text, double seconds) {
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
    s.precision(15);
    s << v;
    return s.str();
}

}  // namespace

std::string rangeError(const AutomatedParameter& p, const std::string& what, double plain) {
    if (plain >= p.min && plain <= p.max) return "";
    return what + ": " + p.title + " goes from " + fmt(p.min) + " to " + fmt(p.max) +
           (p.units.empty() ? "" : " " + p.units);
}

int findAutomatedParameter(const std::vector<AutomatedParameter>& params, const std::string& title) {
    for (size_t i = 0; i < params.size(); ++i) {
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
    double start = 0.0, end = -1.0;
    const size_t at = values.find('@');
    if (at != std::string::npos) {
        const std::string span = values.substr(at + 1);
        values.erase(at);
        const size_t dash = span.find('-');
        if (dash == std::string::npos || !seconds(span.substr(0, dash), &start) ||
            !seconds(span.substr(dash + 1), &end) || end < start) {
            *error = form + "the time span needs START-END in seconds with START no later than END (1.5s-4s)";
            return false;
        }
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
    for (double v : {from, to}) {
        const std::string bad = rangeError(params[p], "--ramp " + rampText, v);
        if (!bad.empty()) {
            *error = bad;
            return false;
        }
    }
    lane->parameter = p;
    lane->sweep = false;
    lane->points = {{start, from, params[p].toNormalized(from)}, {end, to, params[p].toNormalized(to)}};
    return true;
}

bool parseAutomation(const std::string& text, const std::string& name, const std::vector<AutomatedParameter>& params,
                     std::vector<Lane>* lanes, std::string* error, std::string* warning) {
    std::vector<Lane> byParameter(params.size());
    std::vector<int> lineOfLatest(params.size(), 0);  // the line of each parameter's latest point so far
    std::istringstream in(text);
    std::string line;
    int number_ = 0;
    bool anyPoint = false;
    while (std::getline(in, line)) {
        ++number_;
        const std::string where = name + ":" + std::to_string(number_) + ": ";
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string t, param, value, extra;
        if (!(words >> t)) continue;
        if (!(words >> param >> value) || (words >> extra)) {
            *error = where + "needs three words: seconds, parameter, value";
            return false;
        }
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
        std::vector<LanePoint>& points = byParameter[p].points;
        if (!points.empty() && s < points.back().seconds && warning != nullptr && warning->empty()) {
            *warning = where + lower(params[p].title) + " at " + t + " is earlier than its line " +
                       std::to_string(lineOfLatest[p]) + "; the lines of each parameter are taken in time order";
        }
        if (points.empty() || s >= points.back().seconds) lineOfLatest[p] = number_;
        byParameter[p].parameter = p;
        points.push_back({s, v, params[p].toNormalized(v)});
        anyPoint = true;
    }
    if (!anyPoint) {
        *error = name + " holds no automation lines; each line is \"SECONDS PARAMETER VALUE\", as in \"1.5 " +
                 lower(params.front().title) + " " + fmt(params.front().min) + "\"";
        return false;
    }
    for (Lane& lane : byParameter) {
        if (lane.points.empty()) continue;
        std::stable_sort(lane.points.begin(), lane.points.end(),
                         [](const LanePoint& a, const LanePoint& b) { return a.seconds < b.seconds; });
        lanes->push_back(lane);
    }
    return true;
}

Lane sweepLane(int parameter, const AutomatedParameter& p) {
    Lane lane;
    lane.parameter = parameter;
    lane.sweep = true;
    lane.points = {{0.0, p.toPlain(0.0), 0.0}};
    return lane;
}

LaneSchedule::LaneSchedule(const Lane& lane, double sampleRate, int64_t frames, int32_t blockSize)
    : parameter_(lane.parameter),
      sweep_(lane.sweep),
      blocks_(frames <= 0 ? 1 : (frames + blockSize - 1) / blockSize),
      blockSize_(blockSize) {
    if (sweep_) {
        firstPlain_ = lane.points.front().plain;
        lastSent_ = NAN;
        return;
    }
    const int64_t last = frames > 0 ? frames - 1 : 0;
    for (const LanePoint& lp : lane.points) {
        const int64_t at = lp.seconds < 0.0 ? last : std::llround(lp.seconds * sampleRate);
        placed_.push_back({at, lp.normalized});
        samples_.push_back(at);
    }
    // The value at the first sample: the last point at or before it, else the first.
    firstPlain_ = lane.points.front().plain;
    for (size_t i = 0; i < placed_.size() && placed_[i].sample <= 0; ++i) firstPlain_ = lane.points[i].plain;
    lastSent_ = valueAt(0);
}

// The index of the last point at or before sample, or -1 (points are in
// sample order).
static int64_t lastAtOrBefore(const std::vector<int64_t>& samples, int64_t sample) {
    return std::upper_bound(samples.begin(), samples.end(), sample) - samples.begin() - 1;
}

double LaneSchedule::valueAt(int64_t sample) const {
    const int64_t i = lastAtOrBefore(samples_, sample);
    if (i < 0) return placed_.front().value;
    if (i + 1 == static_cast<int64_t>(placed_.size())) return placed_[i].value;
    const Placed& a = placed_[i];
    const Placed& b = placed_[i + 1];
    const double t = static_cast<double>(sample - a.sample) / static_cast<double>(b.sample - a.sample);
    return a.value + (b.value - a.value) * t;
}

// Whether the lane is between two points of different values at sample.
bool LaneSchedule::movingAt(int64_t sample) const {
    const int64_t i = lastAtOrBefore(samples_, sample);
    return i >= 0 && i + 1 < static_cast<int64_t>(placed_.size()) && placed_[i].value != placed_[i + 1].value;
}

void LaneSchedule::blockPoints(int64_t start, int32_t n, std::vector<QueuePoint>* out) {
    out->clear();
    if (sweep_) {
        const int64_t b = start / blockSize_;
        out->push_back({0, blocks_ > 1 ? static_cast<double>(b) / static_cast<double>(blocks_ - 1) : 0.0});
        return;
    }
    if (n <= 0) return;
    // Each point that changes the value: the value at the first sample, the
    // lane's own points inside the block, and for a ramp that runs on past
    // the block its value at the block's last sample.
    auto send = [&](int32_t offset, double value) {
        if (value == lastSent_) return;
        out->push_back({offset, value});
        lastSent_ = value;
    };
    send(0, valueAt(start));
    for (size_t i = static_cast<size_t>(lastAtOrBefore(samples_, start) + 1);
         i < placed_.size() && placed_[i].sample < start + n; ++i) {
        send(static_cast<int32_t>(placed_[i].sample - start), placed_[i].value);
    }
    const int64_t lastSample = start + n - 1;
    if (n > 1 && movingAt(lastSample)) send(n - 1, valueAt(lastSample));
}

LanesFault automationLanes(const AutomationOptions& o, int swept, const std::vector<AutomatedParameter>& params,
                           const std::function<bool(const Lane&, const std::string& source)>& take,
                           std::string* error, std::string* warning) {
    if (o.automate && !take(sweepLane(swept, params[swept]), "--automate")) return LanesFault::Refused;
    for (const std::string& rampText : o.ramps) {
        Lane lane;
        if (!parseRamp(rampText, params, &lane, error)) return LanesFault::BadRamp;
        if (!take(lane, "--ramp " + rampText)) return LanesFault::Refused;
    }
    if (!o.file.empty()) {
        std::string text;
        if (!platform::readFile(o.file, &text)) {
            *error = "cannot open " + o.file + ": " + std::strerror(errno);
            return LanesFault::BadFile;
        }
        std::vector<Lane> lanes;
        if (!parseAutomation(text, o.file, params, &lanes, error, warning)) return LanesFault::BadFile;
        for (const Lane& lane : lanes) {
            if (!take(lane, "--automation " + o.file)) return LanesFault::Refused;
        }
    }
    return LanesFault::None;
}
