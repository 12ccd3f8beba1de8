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
#include <deque>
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
    // In time order; equal times keep their order. In blocks rather than
    // one array, so that a file of millions of lines is gathered without
    // ever holding its points twice (as an array's growth by doubling does).
    std::deque<LanePoint> points;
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

// The same for lines handed over one at a time by nextLine (false when
// there are no more), so that a file is read without being held whole.
bool parseAutomationLines(const std::function<bool(std::string*)>& nextLine, const std::string& name,
                          const std::vector<AutomatedParameter>& params, std::vector<Lane>* lanes,
                          std::string* error, std::string* warning = nullptr);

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
// made it ("--automate", "--ramp TEXT", "--automation FILE"), which may
// move the lane away; stops at the first fault, with error set for BadRamp
// and BadFile. The file's warning, if any, goes to *warning (when given).
LanesFault automationLanes(const AutomationOptions& o, int swept, const std::vector<AutomatedParameter>& params,
                           const std::function<bool(Lane&, const std::string& source)>& take,
                           std::string* error, std::string* warning = nullptr);

// One queue point: sample offset within the block, normalized value.
struct QueuePoint {
    int32_t offset;
    double value;
};

// The --automate lane of a parameter.
Lane sweepLane(int parameter, const AutomatedParameter& p);

// A lane placed on one file: its points at sample positions, normalized.
// The schedule reads the lane's points where they are (a file's lane may
// hold millions): the lane must outlive it.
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
    // The sample of point i, and the index of the last point at or before
    // a sample (-1 for none).
    int64_t sampleOf(size_t i) const;
    int64_t lastAtOrBefore(int64_t sample) const;

    int parameter_;
    bool sweep_;
    int64_t blocks_;
    int32_t blockSize_;
    const std::deque<LanePoint>* points_;
    double rate_;
    int64_t last_;  // the file's last sample, where a point at the end lands
    // The points' samples when they are not in time order or one is at the
    // end of the file (a --ramp's two points); empty when each is worked
    // out from its time as it is needed.
    std::vector<int64_t> samples_;
    double firstPlain_;
    double lastSent_;
};
