// Parameter automation as a host sends it: lanes of timed values in a
// parameter's plain units (--ramp cutoff=200:8000@1.5s-4s, automation files
// of "seconds parameter value" lines, the per-block sweep of --automate),
// turned into the timed points of each block's parameter-change queue.
//
// Between two points of a lane the normalized value moves in a straight
// line, as it does between the points of a DAW's automation lane (for a
// logarithmic parameter such as Cutoff that is a logarithmic sweep in Hz);
// before its first point a lane holds the first value, after its last
// point the last value; two points at the same time make a jump.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the automation needs to know of a parameter.
struct AutomatedParameter {
    std::string title;  // "Cutoff"; matched without regard to case
    std::string units;  // "Hz", or ""
    double min = 0.0;   // plain range
    double max = 1.0;
    std::function<double(double)> toNormalized;  // plain to normalized, kept within 0..1
    std::function<double(double)> toPlain;       // normalized to plain
};

// "--cutoff 0: Cutoff goes from 20 to 20000 Hz" when plain is outside the
// range, else "".
std::string rangeError(const AutomatedParameter& p, const std::string& what, double plain);

// The parameter of that title (case ignored), or -1.
int findAutomatedParameter(const std::vector<AutomatedParameter>& params, const std::string& title);

// A lane's point in time; seconds < 0 stands for "the end of the file".
struct LanePoint {
    double seconds;
    double plain;
    double normalized;  // the parameter's mapping of plain, taken when the lane is made
};

struct Lane {
    int parameter = -1;
    // --automate: one point at the first sample of every block, 0 up to 1
    // normalized; its one point holds the plain value of normalized 0.
    bool sweep = false;
    std::vector<LanePoint> points;  // in time order; equal times keep their order
};

// The latest time a lane's point may have: 2^32 s (136 years). A point's
// sample position, seconds x rate, then stays below 2^63 at any rate a file
// can have (below 2^31 Hz).
constexpr double maxLaneSeconds = 4294967296.0;

// Parses "NAME=FROM:TO" or "NAME=FROM:TO@START-END" (times in seconds, an
// optional "s" or "ms" after each, up to maxLaneSeconds) into a lane; false
// with a message.
bool parseRamp(const std::string& rampText, const std::vector<AutomatedParameter>& params, Lane* lane,
               std::string* error);

// Parses the text of an automation file ("seconds parameter value" lines;
// "#" starts a comment, blank lines are skipped) into one lane per
// parameter named; messages carry "NAME:LINE: " and show the file's words
// quoted and cut. A file without a line is refused. The first line earlier
// than one before it of the same parameter sets *warning (when given and
// still empty): the lines are sorted.
bool parseAutomation(const std::string& text, const std::string& name, const std::vector<AutomatedParameter>& params,
                     std::vector<Lane>* lanes, std::string* error, std::string* warning = nullptr);

// The automation a command line asks for: --automate, each --ramp, and an
// --automation file ("" for none).
struct AutomationOptions {
    bool automate = false;
    std::vector<std::string> ramps;
    std::string file;
};

// Why automationLanes stopped.
enum class LanesFault {
    None,
    BadRamp,   // a --ramp did not parse (a fault of the command line)
    BadFile,   // the file could not be read or did not parse
    Refused,   // `take` refused a lane (and said why itself)
};

// Makes the lanes of `o` in order (the sweep of parameter `swept`, each
// ramp, the file's lanes) and hands each to `take` with the option that
// made it ("--automate", "--ramp TEXT", "--automation FILE"); stops at the
// first fault, with error set for BadRamp and BadFile. The file's warning,
// if any, goes to *warning (when given).
LanesFault automationLanes(const AutomationOptions& o, int swept, const std::vector<AutomatedParameter>& params,
                           const std::function<bool(const Lane&, const std::string& source)>& take,
                           std::string* error, std::string* warning = nullptr);

// One queue point: sample offset within the block, normalized value.
struct QueuePoint {
    int32_t offset;
    double value;
};

// The --automate lane of a parameter.
Lane sweepLane(int parameter, const AutomatedParameter& p);

// A lane placed on one file: its points at sample positions, normalized.
class LaneSchedule {
public:
    LaneSchedule(const Lane& lane, double sampleRate, int64_t frames, int32_t blockSize);

    int parameter() const { return parameter_; }
    // The plain value at the file's first sample, for the state the
    // processor is started with.
    double firstPlain() const { return firstPlain_; }
    // The points of the block starting at `start` with n samples. Blocks
    // must be asked for in order from the first.
    void blockPoints(int64_t start, int32_t n, std::vector<QueuePoint>* out);

private:
    double valueAt(int64_t sample) const;
    bool movingAt(int64_t sample) const;

    struct Placed {
        int64_t sample;
        double value;
    };
    int parameter_;
    bool sweep_;
    int64_t blocks_;
    int32_t blockSize_;
    std::vector<Placed> placed_;
    std::vector<int64_t> samples_;  // the sample of each placed point
    double firstPlain_;
    double lastSent_;
};
