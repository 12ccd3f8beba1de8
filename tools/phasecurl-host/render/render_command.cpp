// render [BUNDLE_DIR] IN OUT [options], render [BUNDLE_DIR] --out-dir DIR IN...:
// sound files through the plug-in as a host runs it, one instance per
// channel, with fixed settings, ramps or automation, and a one-line report
// per file.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/automation.h"
#include "commands.h"
#include "shared/bundle_find.h"
#include "shared/loaded_bundle.h"
#include "common/options.h"
#include "platform/platform.h"
#include "shared/plugin_instance.h"
#include "shared/presets.h"
#include "shared/progress.h"
#include "render/render_file.h"
#include "soundfile/sound_file.h"
#include "platform/stop_signals.h"
#include "shared/worker_pool.h"

namespace {

using render::FileResult;
using render::RenderSettings;

// Renders sound files through the plug-in, from the command line to the report lines and the exit
// status. readRequest settles what needs no plug-in; then the bundle is loaded, and
// resolveSettings and readPresets complete the same Request with the plug-in's parameters in hand.
// renderCommand scans the inputs for their length and rate, makes the output folder, arms the stop
// signals and gives the files to render::renderFile, in parallel when there are several. The
// results are reported in input order once the workers are done. The order matters throughout,
// since later steps read indexes and flags that earlier ones set.
const char command[] = "render";

int usage(const std::string& why) {
    return usageError(command, why);
}

int failure(const std::string& why) {
    std::fprintf(stderr, "phasecurl-host render: %s\n", why.c_str());
    return exitFailure;
}

// Takes no notice of --quiet itself: the callers test it first.
void warn(const std::string& what) {
    std::fprintf(stderr, "phasecurl-host render: warning: %s\n", what.c_str());
}

// The plug-in prewarps its filter at the Cutoff, but at no more than 0.499
// times the sample rate; above that the Cutoff no longer moves the point of
// the half turn (-180 degrees), which stays between 0.499 and 0.5 times the
// rate, and the result barely changes. Measured with
// `phasecurl-host measure --rate 8000 --cutoff 3990 --cutoff 3999`: the
// -180 degree point lies at 3990.002 Hz for 3990 and at 3992.015 Hz for 3999.
constexpr double turningShareOfRate = 0.499;

// The highest Cutoff the settings give: fixed, on a ramp or an automation
// line, or in a chain stage; 0 when none is given.
double highestCutoffGiven(const render::RenderSettings& s) {
    // Needs settings that resolveSettings has filled, as it indexes fixedPlain with the parameter
    // number found there. Lanes marked as a sweep are left out, so they give no warning about the
    // Cutoff. With a ramp from 500 to 9000 Hz and nothing else the result is 9000.
    double highest = std::isnan(s.fixedPlain[s.cutoff]) ? 0.0 : s.fixedPlain[s.cutoff];
    for (const Lane& lane : s.lanes) {
        if (lane.parameter != s.cutoff || lane.sweep) continue;
        for (const LanePoint& p : lane.points) highest = std::max(highest, p.plain);
    }
    for (const render::ChainStage& stage : s.chain) highest = std::max(highest, stage.cutoff);
    return highest;
}

// The parser and the help both use this table. Limits named in the texts are written out by hand
// and checked elsewhere, mostly in readRequest: 1048576 for --block is the 1 << 20 there, for
// instance. Change both together.
const std::vector<OptionSpec> renderOptions = {
    {"BUNDLE_DIR", OptionSpec::Operand, "", bundleDirHelp()},
    {"--out-dir", OptionSpec::Value, "DIR",
     "write each IN to DIR under its own name (with --format, the format's\n"
     "extension); DIR and its parents are made when missing"},
    {"--format", OptionSpec::Value, "NAME",
     "output format: wav-16 wav-24 wav-32 wav-float wav-double wav-8 rf64-16\n"
     "rf64-24 rf64-float aiff-16 aiff-24 aiff-float flac-16 flac-24 ogg mp3\n"
     "raw-16 raw-24 raw-32 raw-float (headerless samples, little-endian)"},
    {"--raw-input", OptionSpec::Value, "TYPE:RATE:CHANNELS",
     "read headerless inputs (IN or -) as samples of a raw type, as in\n"
     "raw-16:48000:2"},
    {"--quality", OptionSpec::Value, "Q",
     "lossy output (ogg, mp3): 0 (smallest) to 1 (best); without it a lossy\n"
     "input's average bitrate is kept, and the report says when the output's\n"
     "is lower"},
    {"--cutoff", OptionSpec::Value, "HZ",
     "Cutoff for the whole file (20 to 20000 Hz); a Cutoff above 0.499 times a\n"
     "file's rate is warned of: it turns the phase no further"},
    {"--q", OptionSpec::Value, "Q",
     "Q for the whole file (0.5 to 10)\n"
     "Fixed values reach the plug-in as the state it starts from, as when a\n"
     "project is opened: the first sample is already filtered with them.\n"
     "Parameters not given keep the plug-in's defaults (1000 Hz, 0.5)."},
    {"--chain", OptionSpec::Value, "C:Q[,C:Q...]",
     "run each channel through 1 to 4 instances in a row, the k-th started on\n"
     "Cutoff C and Q Q of the k-th pair (as --cutoff and --q are); not with\n"
     "--cutoff, --q, --ramp, --automation or --automate"},
    {"--preset", OptionSpec::Value, "FILE[,FILE...]",
     "start each instance of the chain (1 to 4) from a VST 3 preset, as a DAW\n"
     "opening a project does; replaces --cutoff, --q and --chain (said when\n"
     "given too); not with --ramp, --automation or --automate"},
    {"--ramp", OptionSpec::Value, "NAME=FROM:TO[@START-END]",
     "move a parameter from FROM to TO over the file, or from START to END\n"
     "(seconds: 1.5s-4s); Cutoff moves evenly in octaves, Q in steps of Q.\n"
     "Before START the value is FROM, after END it is TO. Repeatable."},
    {"--automation", OptionSpec::Value, "FILE",
     "lines of \"SECONDS PARAMETER VALUE\" (# starts a comment), e.g.\n"
     "\"1.5 cutoff 200\"; between two lines of a parameter the value moves as on\n"
     "a ramp, two lines at the same time make a jump. Lines out of time order\n"
     "are sorted (with a warning); an empty file, a line of other than three\n"
     "words and times past 4294967296 s are refused"},
    {"--automate", OptionSpec::Flag, "", "sweep Cutoff from 20 Hz to 20 kHz over the file, one step per block"},
    {"--channel", OptionSpec::Value, "N[,N...]",
     "filter only these channels (counted from 1); the others pass unchanged.\n"
     "Repeatable: --channel 1 --channel 3 is --channel 1,3"},
    {"--gain", OptionSpec::Value, "DB", "scale the input by DB decibels before the filter (-120 to 60)"},
    {"--mix", OptionSpec::Value, "WET",
     "the filtered signal times WET plus the input times 1 - WET (0 to 1;\n"
     "default 1): 0.5 notches the Cutoff out, as a phaser stage does"},
    {"--invert", OptionSpec::Flag, "", "turn the output's polarity (as suggest align may advise)"},
    {"--dither", OptionSpec::Flag, "",
     "TPDF dither of one step for integer output, from a fixed seed, so that\n"
     "the same render gives the same file; off by default.\n"
     "Gain, mix and polarity act on the channels filtered only."},
    {"--block", OptionSpec::Value, "N", "samples per process call (default 512, 1 to 1048576)"},
    {"--jobs", OptionSpec::Value, "N", "threads: channels of one file, or files, at once\n(default: the cores it may use)",
     "-j"},
    {"--quiet", OptionSpec::Flag, "", "no progress line, no report and no warnings; errors only"},
};

const CommandHelp renderHelp = {
    "usage: phasecurl-host render [BUNDLE_DIR] IN OUT [options]\n"
    "       phasecurl-host render [BUNDLE_DIR] --out-dir DIR IN... [options]\n",
    "Runs sound files through the phasecurl allpass as a host does: one instance of the plug-in per\n"
    "channel, the same settings and automation for each. Reads every format libsndfile reads (WAV,\n"
    "RF64, AIFF, FLAC, Ogg Vorbis, MP3, ...; 8 to 32-bit integer, 32 and 64-bit float) and writes the\n"
    "input's format, or the one OUT's extension names (out.flac: FLAC at the input's bit depth, 24\n"
    "bits from float; .wav, .aiff, .ogg, .mp3 alike); --format says otherwise. IN or OUT - is standard\n"
    "input or output (any format; a FIFO as OUT is written as a stream too); a device or socket as OUT\n"
    "is refused. Float output holds the plug-in's samples unchanged; integer output is rounded to\n"
    "the nearest step and clipped, and the report counts the samples clipped. Tags and the speaker\n"
    "layout come along; OUT's extension, if it has a known one, must fit the output format.\n",
    21,
    "Automation reaches the plug-in as a DAW sends it: as timed points in each block's queue, the\n"
    "value at the block's first sample and every point inside the block. Of these the plug-in acts\n"
    "on the point at the first sample before the block and on the last point after the block, so a\n"
    "change inside a block is heard from the next block on, reached within about 5 ms.\n"
    "A progress line is drawn on stderr when it is a terminal. Each file ends with a report line:\n"
    "samples, channels, seconds, speed as a multiple of real time, peak in and out, the true peak\n"
    "(dBTP) and integrated loudness (LUFS, with the loudness range from 3 s on) of input and output\n"
    "as BS.1770 meters measure them (libebur128; --quiet skips measuring them). An input sample\n"
    "that is not a finite number stops the file (the filter would stay NaN from there on).\n"
    "Nothing is written for a file that fails: output goes to a temporary name and is renamed at the end.\n"
    "Ctrl-C, kill and a closed terminal (SIGINT, SIGTERM, SIGHUP) stop the render, remove what was\n"
    "begun and then end the tool by that signal, so a shell sees it (130, 143, 129) and a loop over\n"
    "files stops; a second signal ends it at once, unless every file is in place by then. A file past\n"
    "`ulimit -f` fails and leaves nothing.\n",
};

// Shared by --chain and --preset. The "1 to 4" in the option texts and error messages does not
// follow this constant and has to be changed with it.
constexpr size_t maxChainStages = 4;

// "C:Q[,C:Q...]" into its stages; false when it is not of that form.
bool parseChain(const std::string& text, std::vector<render::ChainStage>* stages) {
    // Splits at the commas, then each pair at its first colon: "200:0.7,3000:2" becomes the stages
    // 200 Hz with Q 0.7 and 3000 Hz with Q 2. The stages carry no preset state, only the two
    // numbers. On false the list may hold the pairs read so far, so the caller must not use it.
    // Ranges are checked later, in resolveSettings, when the plug-in's parameters are known.
    stages->clear();
    for (const std::string& pair : listItems(text, ',')) {
        const size_t colon = pair.find(':');
        render::ChainStage stage{};
        if (colon == std::string::npos || !parseNumber(pair.substr(0, colon), &stage.cutoff) ||
            !parseNumber(pair.substr(colon + 1), &stage.q)) {
            return false;
        }
        stages->push_back(stage);
    }
    return stages->size() <= maxChainStages;
}

// The usual file name extension of a libsndfile major format.
std::string extensionOf(int format) {
    // The subtype bits are masked off, so flac-16 and flac-24 give the same extension. A type not
    // listed, such as the raw ones, gives "", which outputIn takes as "leave the name alone".
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return ".wav";
        case SF_FORMAT_AIFF: return ".aiff";
        case SF_FORMAT_FLAC: return ".flac";
        case SF_FORMAT_OGG: return ".ogg";
        case SF_FORMAT_MPEG: return ".mp3";
        default: return "";
    }
}

// DIR/NAME for an input, with one separator between them however DIR
// ends; with --format the extension follows the format. NAME is the last
// part of the input's path, split as the system splits paths.
std::string outputIn(std::string dir, const std::string& in, int format) {
    std::string name = platform::baseName(in);
    const std::string ext = format != 0 ? extensionOf(format) : "";
    // Only the last extension is replaced: take.1.wav becomes take.1.flac for a FLAC format. A dot
    // at the very start is part of the name and not an extension, so a file called .wav becomes
    // .wav.flac rather than a bare .flac.
    if (!ext.empty()) {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
        name += ext;
    }
    // Drops separators at the end, so that "out//" and "out" give the same path and the comparison
    // of outputs in readRequest sees them as one. The root is never cut into: "/" stays "/".
    while (dir.size() > platform::rootLength(dir) && dir.size() > 1 && platform::isSeparator(dir.back())) {
        dir.pop_back();
    }
    return platform::joinPath(dir, name);
}

// The folders --out-dir made, registered with the stop signals so that a
// second signal takes them away too; the ones still empty at the end
// (every file in them failed) are removed, the deepest first.
class MadeFolders {
public:
    // Takes back the registrations, so that the folders that hold finished files are no longer due
    // for removal once this object is gone.
    ~MadeFolders() {
        for (int slot : slots_) disarmRemoval(slot);
    }

    // Folders that were already there are not touched later: made_ holds what makeFolders reports
    // as made. When it fails half way, the outer folders it did make are removed again before the
    // error goes back.
    bool make(const std::string& dir, std::string* error) {
        if (!platform::makeFolders(dir, &made_, error)) {
            removeEmpty();
            return false;
        }
        for (const std::string& f : made_) slots_.push_back(armRemoval(f, true));
        return true;
    }

    void removeEmpty() {
        for (auto f = made_.rbegin(); f != made_.rend(); ++f) platform::removeEmptyFolder(*f);
    }

private:
    std::vector<std::string> made_;  // the outermost first
    std::vector<int> slots_;
};

// Takes a linear peak where 1.0 is full scale: 0.5 gives -6.02 dBFS. Silence is answered apart,
// because the logarithm of 0 has no finite value to print.
std::string dbfs(float peak) {
    if (peak <= 0.0f) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
    return text;
}

// Meant for a file that rendered successfully: the closing words about finite samples hold because
// a sample that is not finite makes the render of that file fail. The two divisions are guarded,
// so a rate or elapsed time of 0 prints as 0 and not as infinity.
std::string reportLine(const std::string& out, const FileResult& r, double gainDb) {
    const double seconds = r.sampleRate > 0 ? static_cast<double>(r.frames) / r.sampleRate : 0.0;
    char head[256];
    std::snprintf(head, sizeof head, "%lld samples x %d channel%s, %.2f s at %d Hz in %.2f s (%.0fx real time)",
                  static_cast<long long>(r.frames), r.channels, r.channels == 1 ? "" : "s", seconds, r.sampleRate,
                  r.elapsed, r.elapsed > 0.0 ? seconds / r.elapsed : 0.0);
    std::string line = out + ": " + head + "; peak in " + dbfs(r.peakIn) + ", out " + dbfs(r.peakOut);
    if (r.clipped > 0) {
        // Everything after the gain is linear: this much less keeps the
        // output within full scale (with a tenth of a dB to spare).
        const double lower = std::floor((gainDb - 20.0 * std::log10(static_cast<double>(r.peakOut)) - 0.1) * 10.0) / 10.0;
        // Worked through: with --gain 6 and an output peak of 1.25, which is 1.94 dB over full
        // scale, 6 - 1.94 - 0.1 is 3.96, and rounding down to a tenth suggests --gain 3.9.
        // Rounding to the nearest could suggest a gain that uses up the margin.
        line += " (" + std::to_string(r.clipped) + (r.clipped == 1 ? " sample" : " samples") +
                " clipped in the integer output; lower the gain: --gain " + numberText(lower) + " keeps it within full scale)";
    } else if (r.peakOut > 1.0f && soundFormatIsLossy(r.outputFormat)) {
        // A lossy file keeps samples beyond full scale; a player that turns
        // it into integer samples clips them.
        line += " (beyond full scale: a player clips it)";
    }
    if (r.formatFromName) line += "; " + soundFormatText(r.outputFormat) + " from the name's extension";
    line += "; true peak in " + truePeakText(r.loudnessIn.truePeak) + ", out " + truePeakText(r.loudnessOut.truePeak);
    line += "; loudness in " + loudnessText(r.loudnessIn) + ", out " + loudnessText(r.loudnessOut);
    if (r.rf64) line += "; written as RF64, since it is too long for a WAV file";
    // A bitrate of 0 means "not lossy" on either side. The remark on lower quality has a tolerance
    // of 5 percent, since average bitrates seldom match exactly: for an input at 192 kb/s it
    // appears below 182.4 kb/s. The buffer is used twice, so its first text must be appended
    // before the second is written.
    if (r.kbpsOut > 0.0) {
        char rate[160];
        std::snprintf(rate, sizeof rate, "; lossy at %.0f kb/s", r.kbpsOut);
        line += rate;
        if (r.kbpsIn <= 0.0) {
            line += " from a lossless input";
        } else if (r.kbpsOut < 0.95 * r.kbpsIn) {
            std::snprintf(rate, sizeof rate, ", lower in quality than the input's %.0f kb/s (--quality raises it)",
                          r.kbpsIn);
            line += rate;
        }
    }
    return line + "; every input sample finite";
}

// What the command line asks for, filled in stages: readRequest sets most of it, resolveSettings
// and readPresets complete settings. inputs and outputs run in parallel, with outputs[i] the
// target of inputs[i].
struct Request {
    std::string bundle;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::string outDir;  // --out-dir, or ""
    RenderSettings settings;
    int jobs = 1;
    bool quiet = false;
    AutomationOptions automation;
    // The flags decide whether cutoff and q count. Their 0.0 is only a filler and lies outside the
    // range of both parameters.
    bool hasCutoff = false, hasQ = false;
    double cutoff = 0.0, q = 0.0;
    std::vector<std::string> presets;  // --preset, one per stage
    // The gain in decibels, kept beside the linear factor in settings because reportLine works out
    // its suggested --gain from it.
    double gainDb = 0.0;
};

// The options that need no plug-in; exitDone when they are good.
int readRequest(const ParsedArgs& args, Request* rq) {
    std::string error;
    std::vector<std::string> pos = args.positional;
    // A bundle as first operand is taken off, which leaves only sound files in pos. The two
    // branches after it catch a bundle whose name was mistyped: a plain folder, or a third file
    // where IN and OUT are expected. Without them the user would get a more general message.
    if (!pos.empty() && namesBundle(pos.front())) {
        rq->bundle = pos.front();
        pos.erase(pos.begin());
    } else if (!pos.empty() && platform::pathKind(pos.front()) == platform::PathKind::Folder) {
        return usage(pos.front() + " is a folder, but not a bundle (the name of a bundle ends in .vst3)");
    } else if (pos.size() == 3 && !args.has("--out-dir")) {
        return usage("needs IN and OUT, not three files; the first, " + pos.front() +
                     ", is not a bundle (the name of a bundle ends in .vst3)");
    }
    if (const std::string* format = args.last("--format")) {
        // 0 is the answer for an unknown name and also the value that means "no format asked", so
        // it has to be refused here and not passed on.
        rq->settings.format = soundFormatByName(*format);
        if (rq->settings.format == 0) {
            std::vector<std::string> names;
            for (const SoundFormat& f : soundFormats()) names.push_back(f.name);
            return usage("--format " + *format + " is not one of " + joined(names, " or "));
        }
    }
    if (const std::string* dir = args.last("--out-dir")) {
        if (pos.empty()) return usage("--out-dir needs one or more input files");
        if (dir->empty()) return usage("--out-dir needs a folder, not \"\"");
        rq->outDir = *dir;
        for (const std::string& in : pos) {
            if (in == "-") return usage("standard input (-) has no name to write under in --out-dir; give IN and OUT");
            const std::string out = outputIn(*dir, in, rq->settings.format);
            // Two inputs must not share a target, as they may be rendered at the same time and one
            // would replace the other. a/x.wav and b/x.wav collide in DIR, and with --format
            // flac-24 so do x.wav and x.aiff. Paths are compared as text, after outputIn has
            // evened out the separators.
            for (size_t i = 0; i < rq->outputs.size(); ++i) {
                if (rq->outputs[i] == out) {
                    return usage(rq->inputs[i] + " and " + in + " would both be written to " + out);
                }
            }
            rq->inputs.push_back(in);
            rq->outputs.push_back(out);
        }
    } else {
        if (pos.size() != 2) return usage("needs IN and OUT (or --out-dir DIR and the input files)");
        rq->inputs = {pos[0]};
        rq->outputs = {pos[1]};
    }
    int64_t v = 0;
    bool given = false;
    if (!numberOption(args, "--cutoff", &rq->hasCutoff, &rq->cutoff, &error) ||
        !numberOption(args, "--q", &rq->hasQ, &rq->q, &error) ||
        !wholeOption(args, "--block", 1, 1 << 20, &given, &v, &error)) {
        return usage(error);
    }
    if (given) rq->settings.blockSize = static_cast<int32_t>(v);
    bool hasQuality = false;
    if (!numberOption(args, "--quality", &hasQuality, &rq->settings.quality, &error)) return usage(error);
    // Written as "not inside the range" so that a NaN, for which both comparisons are false, is
    // refused as well. The checks of --gain and --mix below use the same form.
    if (hasQuality && !(rq->settings.quality >= 0.0 && rq->settings.quality <= 1.0)) {
        return usage("--quality goes from 0 (smallest) to 1 (best), not " + numberText(rq->settings.quality));
    }
    // A negative quality tells the renderer that none was asked for; 0 cannot do that, being the
    // smallest valid one.
    if (!hasQuality) rq->settings.quality = -1.0;
    if (const std::string* raw = args.last("--raw-input")) {
        // TYPE:RATE:CHANNELS, as raw-16:48000:2.
        RawLayout& l = rq->settings.rawInput;
        // The rate as libsndfile holds it, an int: a larger one is refused,
        // not cut down to another rate.
        const size_t a = raw->find(':'), b = a == std::string::npos ? a : raw->find(':', a + 1);
        // a and b are the places of the two colons, 6 and 12 in "raw-16:48000:2", so the rate is
        // the 5 characters from 7 on. b is found only if a was, which is why testing b alone is
        // enough below.
        int64_t rate = 0, channels = 0;
        if (b != std::string::npos) l.format = soundFormatByName(raw->substr(0, a));
        // A first reading over the full 64-bit range, only to give a rate that is a number but too
        // large its own message. Zero, negative or unreadable rates fall through to the general
        // one below.
        if (b != std::string::npos && parseWhole(raw->substr(a + 1, b - a - 1), INT64_MIN, INT64_MAX, &rate) &&
            rate > INT32_MAX) {
            return usage("--raw-input " + *raw + ": the rate goes from 1 to " + std::to_string(INT32_MAX) + " Hz");
        }
        // The test of b stands first and keeps the substr calls from running on a missing colon.
        // An unknown type name has left the format at 0 and fails the comparison with the raw
        // type.
        if (b == std::string::npos || (l.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW ||
            !parseWhole(raw->substr(a + 1, b - a - 1), 1, INT32_MAX, &rate) ||
            !parseWhole(raw->substr(b + 1), 1, 1024, &channels)) {
            return usage("--raw-input needs TYPE:RATE:CHANNELS with a raw type (raw-16, raw-24, raw-32, raw-float), "
                         "as in raw-16:48000:2, not \"" + *raw + "\"");
        }
        // The ranges given to parseWhole just above make both casts lossless.
        l.rate = static_cast<int>(rate);
        l.channels = static_cast<int>(channels);
    }
    if (!readChannels(args.all("--channel"), &rq->settings.channels, &error)) return usage(error);
    rq->jobs = platform::usableCores();
    // Starts from the usable cores, then looks up both spellings. --jobs is read last and wins
    // where both are set.
    for (const char* j : {"-j", "--jobs"}) {
        if (!wholeOption(args, j, 1, 1024, &given, &v, &error)) return usage(error);
        if (given) rq->jobs = static_cast<int>(v);
    }
    // Must be read before the --preset branch below, whose warnings depend on it.
    rq->quiet = args.has("--quiet");
    rq->settings.measureLoudness = !rq->quiet;
    bool hasGain = false, hasMix = false;
    // The values when the options are missing: 0 dB is a factor of 1, and a wet share of 1 is the
    // filtered signal alone.
    double gainDb = 0.0, wet = 1.0;
    if (!numberOption(args, "--gain", &hasGain, &gainDb, &error) || !numberOption(args, "--mix", &hasMix, &wet, &error)) {
        return usage(error);
    }
    if (hasGain && !(gainDb >= -120.0 && gainDb <= 60.0)) {
        return usage("--gain goes from -120 to 60 dB, not " + numberText(gainDb));
    }
    if (hasMix && !(wet >= 0.0 && wet <= 1.0)) {
        return usage("--mix goes from 0 (the input alone) to 1 (the filter alone), not " + numberText(wet));
    }
    rq->gainDb = gainDb;
    // Decibels of amplitude into a factor: 20 dB gives 10, -20 dB gives 0.1.
    rq->settings.gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    rq->settings.wet = wet;
    rq->settings.invert = args.has("--invert");
    rq->settings.dither = args.has("--dither");
    rq->automation.automate = args.has("--automate");
    rq->automation.ramps = args.all("--ramp");
    if (const std::string* f = args.last("--automation")) rq->automation.file = *f;
    // Returns from inside, so with --preset the text of --chain is never parsed. The chain is
    // built later by readPresets, since reading a preset takes the plug-in's factory.
    if (const std::string* presets = args.last("--preset")) {
        for (const char* other : {"--ramp", "--automation", "--automate"}) {
            if (args.has(other)) {
                return usage(std::string("--preset sets the state every stage starts from; it cannot be combined "
                                         "with ") + other);
            }
        }
        rq->presets = listItems(*presets, ',');
        for (const std::string& file : rq->presets) {
            // Both an empty item, as in "a.vstpreset,,b.vstpreset", and a fifth file refuse the
            // whole list.
            if (file.empty() || rq->presets.size() > maxChainStages) {
                return usage("--preset needs 1 to 4 preset files separated by commas, not \"" + *presets + "\"");
            }
        }
        for (const char* replaced : {"--cutoff", "--q", "--chain"}) {
            if (args.has(replaced) && !rq->quiet) warn(std::string("--preset replaces ") + replaced + ", which is not used");
        }
        // Without this resolveSettings would still check the replaced values and enter them in
        // fixedPlain, where highestCutoffGiven would count a Cutoff that is not in use.
        rq->hasCutoff = rq->hasQ = false;
        return exitDone;
    }
    // The options refused here set the same parameters for the whole file, while the chain gives
    // every stage its own values.
    if (const std::string* chain = args.last("--chain")) {
        for (const char* other : {"--cutoff", "--q", "--ramp", "--automation", "--automate"}) {
            if (args.has(other)) {
                return usage(std::string("--chain sets Cutoff and Q of every stage; it cannot be combined with ") +
                             other);
            }
        }
        if (!parseChain(*chain, &rq->settings.chain)) {
            return usage("--chain needs 1 to 4 pairs CUTOFF:Q separated by commas (--chain 200:0.7,3000:2), not \"" +
                         *chain + "\"");
        }
    }
    return exitDone;
}

// The settings that need the plug-in's parameters: ranges, lanes and which
// parameter each source sets. Returns exitDone, exitUsage or exitFailure.
int resolveSettings(Request& rq, const std::vector<AutomatedParameter>& params) {
    RenderSettings& s = rq.settings;
    // One entry per parameter, in the order of params, with NaN for "not set". It must have its
    // size before the fixed values are written into it and before highestCutoffGiven reads it.
    s.fixedPlain.assign(params.size(), NAN);
    const int cutoff = findAutomatedParameter(params, "Cutoff");
    const int q = findAutomatedParameter(params, "Q");
    if (cutoff < 0 || q < 0) return failure("the plug-in has no parameters \"Cutoff\" and \"Q\"");
    s.cutoff = cutoff;
    s.q = q;
    // Records which option has set each parameter, "" for none yet. It serves only to find
    // conflicts and to name both options in the message.
    std::vector<std::string> source(params.size());
    // Lets the first source of a parameter through and refuses the second: --cutoff 500 together
    // with a ramp of Cutoff ends in "both set Cutoff". It prints the message itself, so on false a
    // caller returns exitUsage and says nothing more.
    auto claim = [&](int p, const std::string& what) {
        if (!source[p].empty()) {
            usage(what + " and " + source[p] + " both set " + params[p].title + "; give one of them");
            return false;
        }
        source[p] = what;
        return true;
    };
    // Fixed values claim their parameters before the lanes do, so in a conflict the message names
    // the ramp or automation first and the fixed option second.
    for (const auto& fixed : {std::make_pair(cutoff, rq.hasCutoff ? rq.cutoff : NAN),
                              std::make_pair(q, rq.hasQ ? rq.q : NAN)}) {
        if (std::isnan(fixed.second)) continue;
        const std::string what = (fixed.first == cutoff ? "--cutoff " : "--q ") + numberText(fixed.second);
        const std::string bad = rangeError(params[fixed.first], what, fixed.second);
        if (!bad.empty()) return usage(bad);
        if (!claim(fixed.first, fixed.first == cutoff ? "--cutoff" : "--q")) return exitUsage;
        s.fixedPlain[fixed.first] = fixed.second;
    }
    // These are the pairs of --chain. With --preset the list is still empty here, because
    // readPresets runs later, so values from presets do not pass through this check.
    for (const render::ChainStage& stage : s.chain) {
        const std::string what = "--chain " + numberText(stage.cutoff) + ":" + numberText(stage.q);
        for (const std::string& bad : {rangeError(params[cutoff], what, stage.cutoff),
                                       rangeError(params[q], what, stage.q)}) {
            if (!bad.empty()) return usage(bad);
        }
    }
    std::string error, warning;
    // Each lane found is offered to the callback, which claims its parameter before the lane is
    // moved into the settings. The claim has to come first, as the lane is given away by the move.
    const LanesFault fault = automationLanes(rq.automation, cutoff, params,
                                             [&](Lane& lane, const std::string& what) {
                                                 if (!claim(lane.parameter, what)) return false;
                                                 s.lanes.push_back(std::move(lane));
                                                 return true;
                                             },
                                             &error, &warning);
    if (!warning.empty() && !rq.quiet) warn(warning);
    // The faults differ in exit status: a bad ramp is an error of the command line, a bad
    // automation file a failure. For a refused lane claim has already printed the reason.
    if (fault == LanesFault::BadRamp) return usage(error);
    if (fault == LanesFault::BadFile) return failure(error);
    if (fault == LanesFault::Refused) return exitUsage;
    return exitDone;
}

// The chain's stages from the presets, each checked by starting an
// instance from it (so a state the plug-in refuses stops the render before
// anything is written), with the values the plug-in read from it.
bool readPresets(Request& rq, IPluginFactory3* factory, std::string* error) {
    PresetOwner owner;
    if (!presetOwner(factory, &owner, error)) return false;
    // Needs settings.cutoff and settings.q, the parameter numbers, and so has to run after
    // resolveSettings.
    rq.settings.chain.clear();
    for (const std::string& file : rq.presets) {
        PresetState preset;
        // A fresh instance for each file, so that nothing of one preset's state can show in the
        // values read for the next. It is dropped at the end of the round; only the values and
        // state bytes are kept.
        PluginInstance check;
        if (!readPreset(file, owner, &preset, error)) return false;
        if (!check.create(factory)) {
            *error = check.error();
            return false;
        }
        if (!startFromPreset(check, preset, error)) return false;
        // The two state blocks are what a stage is started from. The plain values go along so that
        // later steps, such as highestCutoffGiven, can treat preset stages like those of --chain.
        rq.settings.chain.push_back({check.plainValue(rq.settings.cutoff), check.plainValue(rq.settings.q),
                                     preset.component, preset.controller});
    }
    return true;
}

}  // namespace

std::string renderUsage() {
    return helpText(renderHelp, renderOptions);
}

int renderCommand(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, renderOptions, &args, &error)) return usage(error);
    if (args.help) return usageHelp(renderUsage());
    Request rq;
    // Nothing has been loaded or written up to this point, so a bad option costs no more than its
    // message.
    if (const int bad = readRequest(args, &rq); bad != exitDone) return bad;

    LoadedBundle loaded;
    if (!loaded.open(rq.bundle, &error)) return failure(error);
    const BundleCandidate& bundle = loaded.bundle;
    // With the result on standard output, what is said goes to stderr.
    FILE* report = std::find(rq.outputs.begin(), rq.outputs.end(), "-") != rq.outputs.end() ? stderr : stdout;
    // Said only when the bundle was searched for, since the user who named one knows which it is.
    if (!rq.quiet && rq.bundle.empty()) {
        std::fprintf(report, "bundle %s (%s)\n", bundle.path.c_str(), bundle.where.c_str());
    }
    const std::vector<AutomatedParameter> params = describeParameters(loaded.probe);
    // This order is required: resolveSettings finds the parameter numbers that readPresets uses
    // for the values it reads from each preset.
    if (const int bad = resolveSettings(rq, params); bad != exitDone) return bad;
    if (!rq.presets.empty() && !readPresets(rq, loaded.module.factory(), &error)) return failure(error);

    int64_t total = 0;
    int channels = 1;
    int lowestRate = 0;
    std::string lowestRateFile;
    // A look ahead at the headers, for the progress total, the number of channels and the lowest
    // rate. An input that does not open is only passed over here: the failure belongs to its own
    // render, and the other files still get theirs.
    for (const std::string& in : rq.inputs) {
        SoundReader r;
        // A stream can be read once only: by the render itself.
        if (soundInputIsStream(in) || !r.open(in, &error, rq.settings.rawInput)) continue;
        // Counted without overflow whatever a header claims; the progress
        // line only shows a share of it.
        const int64_t frames = std::max<int64_t>(r.info().frames, 0);
        // room is how many more frames of this channel count fit into the total. Dividing first
        // avoids a product that could overflow; when the frames do not fit, the total stays at the
        // largest value. Two stereo files of 480000 frames each add up to 1920000 samples.
        const int64_t room = (std::numeric_limits<int64_t>::max() - total) / r.info().channels;
        total = frames < room ? total + frames * r.info().channels : std::numeric_limits<int64_t>::max();
        channels = std::max(channels, r.info().channels);
        // Only the lowest rate matters for the warning, because it has the lowest limit for the
        // Cutoff. Its file is remembered to be named there.
        if (lowestRate == 0 || r.info().samplerate < lowestRate) {
            lowestRate = r.info().samplerate;
            lowestRateFile = in;
        }
    }
    const double cutoff = highestCutoffGiven(rq.settings);
    // At 22050 Hz the limit is 11002.95 Hz, so a Cutoff of 11500 is warned of and shown against
    // 11002, rounded down so that the figure named never exceeds the limit. With no rate known, as
    // when the input is a stream, there is nothing to compare with.
    if (!rq.quiet && lowestRate > 0 && cutoff > turningShareOfRate * lowestRate) {
        warn("Cutoff " + numberText(cutoff) + " Hz is above " +
             numberText(std::floor(turningShareOfRate * lowestRate)) + " Hz, the highest that still turns the phase of " +
             lowestRateFile + " at " + std::to_string(lowestRate) + " Hz (" + numberText(turningShareOfRate) +
             " times its rate); above it the half turn stays at the top of the band");
    }
    MadeFolders madeFolders;
    // Made before the workers start, so that parallel renders find the folder in place and need
    // not make it themselves.
    if (!rq.outDir.empty() && !madeFolders.make(rq.outDir, &error)) return failure(error);
    expectOutputs("phasecurl-host render", static_cast<int>(rq.outputs.size()));
    catchStopSignals(&render::renderInterrupted);
    // No line is drawn when stderr goes to a file or pipe, where redrawing would only leave
    // clutter.
    Progress progress(!rq.quiet && platform::stderrIsConsole(), total);
    const size_t files = rq.inputs.size();
    std::vector<FileResult> results(files);
    // char and not bool: a vector of bool packs its flags into shared bytes, and workers writing
    // neighbouring ones at once would race. With char each worker has an element of its own, as it
    // has in results.
    std::vector<char> ok(files, 0);
    // Threads for the files, or for the channels of a single file.
    WorkerPool pool(std::min<int>(rq.jobs, files > 1 ? static_cast<int>(files) : channels));
    // The threads are used at one level only. A single file gets the pool for its channels: 6
    // channels with --jobs 4 run on a pool of 4. With several files each takes one place in the
    // pool and gets nullptr, so its channels are not spread further.
    if (files == 1) {
        ok[0] = render::renderFile(rq.inputs[0], rq.outputs[0], rq.settings, params, loaded.module.factory(), &pool,
                                   progress, &results[0]);
    } else {
        pool.run(static_cast<int>(files), [&](int i) {
            ok[i] = render::renderFile(rq.inputs[i], rq.outputs[i], rq.settings, params, loaded.module.factory(),
                                       nullptr, progress, &results[i]);
        });
    }
    // Ended before the report lines are printed, as both may go to the same terminal.
    progress.stop();
    // Every file is committed or given up: a second stop changes nothing now.
    outputsSettled();
    int status = exitDone;
    // Runs in the order of the inputs, whichever file was finished first, so the output is the
    // same from run to run apart from the timings.
    for (size_t i = 0; i < files; ++i) {
        if (!rq.quiet && ok[i]) {
            std::fprintf(report, "%s\n", reportLine(rq.outputs[i], results[i], rq.gainDb).c_str());
        }
        // What goes to stderr comes after the report line it belongs to.
        if (!ok[i] || !results[i].warnings.empty()) std::fflush(report);
        for (const std::string& w : results[i].warnings) std::fprintf(stderr, "phasecurl-host render: %s\n", w.c_str());
        // One failed file makes the exit status a failure but does not hide the reports of the
        // others, which keep their outputs.
        if (!ok[i]) status = failure(results[i].error);
    }
    // Has to come before endByCaughtSignal: a process ended by a signal runs no destructors and
    // nothing below, and the empty folders would stay behind.
    madeFolders.removeEmpty();
    // A stop that left an output unwritten ends the tool by its signal; one
    // that came once every output was complete changed nothing.
    if (status != exitDone) endByCaughtSignal();
    // Reached after a failure too, when no signal had been caught. The text names the single
    // output, or speaks of them together when there are several.
    reportLateStop("phasecurl-host render", files == 1 ? rq.outputs[0] : "every output");
    return status;
}
