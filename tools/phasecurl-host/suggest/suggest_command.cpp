// suggest peak [BUNDLE_DIR] IN, suggest align [BUNDLE_DIR] REF IN: the
// settings finder. It searches the Cutoff and Q (of 1 to 4 instances in a
// row) that make IN's peak lowest, or that line IN up with REF, measures the
// answer through the plug-in on the whole file and prints it with the render
// command that reproduces it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/bundle_find.h"
#include "commands.h"
#include "shared/loaded_bundle.h"
#include "common/options.h"
#include "shared/plugin_instance.h"
#include "shared/presets.h"
#include "shared/progress.h"
#include "render/render_file.h"
#include "soundfile/sound_file.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "shared/worker_pool.h"
#include "suggest/suggest_align.h"
#include "suggest/suggest_input.h"
#include "suggest/suggest_measure.h"
#include "suggest/suggest_peak.h"
#include "suggest/suggest_search.h"

namespace {

const char command[] = "suggest";
// The judged part must hold at least this much sound. loadInput turns it into frames with ceil, so
// at 48000 Hz it comes to 2400 frames, and a shorter part is refused before any search starts.
constexpr double shortestSeconds = 0.05;
// What the best settings must add over the louder of REF + IN and REF - IN before reportAlign
// recommends them.
constexpr double alignWorthDb = 0.1;

int usage(const std::string& why) {
    return usageError(command, why);
}

// Prints the message and hands back the exit code, so that a caller can end with "return
// failure(...)".
int failure(const std::string& why) {
    std::fprintf(stderr, "phasecurl-host suggest: %s\n", why.c_str());
    return exitFailure;
}

// A failed --render; a stop signal that ended it then ends the tool too.
int renderFailure(const std::string& why) {
    // The message goes out first, because endByCaughtSignal may not come back. The status is
    // returned only when no stop signal was caught.
    const int status = failure(why);
    endByCaughtSignal();
    return status;
}

// One table serves both parseArgs and the help text. readRequest looks the options up by these
// same strings, so a name changed here must be changed there as well.
const std::vector<OptionSpec> suggestOptions = {
    {"BUNDLE_DIR", OptionSpec::Operand, "", bundleDirHelp()},
    {"--stages", OptionSpec::Value, "N",
     "settings for up to N instances in a row, 1 to 4 (default 1); fewer are given when more win nothing"},
    {"--target", OptionSpec::Value, "sample-peak|true-peak",
     "peak: lower the largest sample (the default) or the true peak between them"},
    {"--channel", OptionSpec::Value, "N[,N...]",
     "filter and judge only these channels (from 1), as render --channel does"},
    {"--from", OptionSpec::Value, "SECONDS", "judge the file from this time on (default: its start)"},
    {"--to", OptionSpec::Value, "SECONDS",
     "judge the file up to this time (default: its end)\n"
     "The filter still starts at the file's start, as render runs it."},
    {"--render", OptionSpec::Value, "OUT", "also write IN through the settings found, as the printed render command does"},
    {"--preset", OptionSpec::Value, "NAME",
     "also write the settings found as VST 3 presets, one per instance in order:\n"
     "NAME.vstpreset for one stage, NAME-1.vstpreset ... NAME-N.vstpreset for N.\n"
     "A NAME without a folder goes into the user's VST 3 preset folder for the\n"
     "plug-in, where DAWs list it (see phasecurl-host preset --help); a path is\n"
     "used as given. render --preset starts from them as a DAW does."},
    {"--json", OptionSpec::Flag, "", "the report as JSON on stdout"},
    {"--jobs", OptionSpec::Value, "N", "threads for the search (default: the cores it may use)", "-j"},
    {"--quiet", OptionSpec::Flag, "", "no progress line"},
};

// The 50 ms in this text is furthestLagSeconds from suggest_align.h written out by hand; change
// the two together.
const CommandHelp suggestHelp = {
    "usage: phasecurl-host suggest [BUNDLE_DIR] peak IN [options]\n"
    "       phasecurl-host suggest [BUNDLE_DIR] align REF IN [options]\n",
    "Finds the settings of the phasecurl allpass for a sound file, running the plug-in itself:\n"
    "  peak   the Cutoff and Q that make IN's peak lowest (the same settings on every channel, judged\n"
    "         on the peak over all of them), for headroom before a limiter. Reports the sample peak,\n"
    "         the true peak (dBTP) and the integrated loudness (LUFS, with the loudness range when\n"
    "         there are 3 s or more) as BS.1770 meters measure them, before and after, the headroom\n"
    "         won, and a few clearly different settings to choose from by ear; says so when there\n"
    "         is nothing worth winning.\n"
    "  align  the Cutoff and Q for IN, and its polarity, that make REF + IN fullest (two microphones\n"
    "         on one source): the level of the sum before and after, against a plain polarity flip.\n"
    "         It weighs every offset of IN against REF up to 50 ms either way, each with the settings\n"
    "         that fit it, and gives one (in samples and ms, the track delay to set) only when the two\n"
    "         make a fuller sum than the best settings without it.\n"
    "         REF and IN need the same rate, channel count and length.\n"
    "Every figure is measured through the plug-in on the whole file (or the part of --from/--to),\n"
    "and the printed render command gives the same output bit for bit.\n",
    18,
    "",
};


// The stages in chain order as cutoff:q with commas between, so two stages give C1:Q1,C2:Q2. This
// is what follows --chain in the printed commands, so its form must stay one that render can read.
// An empty chain gives an empty string.
std::string chainText(const suggest::Chain& chain) {
    std::string t;
    for (const suggest::Stage& s : chain) {
        if (!t.empty()) t += ",";
        t += floatNumberText(s.cutoff) + ":" + floatNumberText(s.q);
    }
    return t;
}

// A word for the shell as it is, or in single quotes.
std::string shellWord(const std::string& w) {
    // Only characters that a shell leaves alone are in the list; a space, a quote, a $ or a ~
    // sends the word to the quoting below. The empty word is quoted too, since it would otherwise
    // vanish from the command line and shift the words after it.
    if (!w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./,:=+@%") ==
                          std::string::npos) {
        return w;
    }
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Two decimals, for levels and also for the file length in loadInput's message. The level of
// silence is minus infinity, which is spelled out here so that the text does not depend on the C
// library.
std::string dbText(double db) {
    if (std::isinf(db)) return "-inf";
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", db);
    return t;
}

// Channels from 0 as --channel takes them: "1,3".
std::string channelText(const std::vector<int>& channels) {
    std::string t;
    for (int c : channels) t += (t.empty() ? "" : ",") + std::to_string(c + 1);
    return t;
}

// What the command line asked for. readRequest fills it in; after that suggestCommand may redirect
// report, and writeChainPresets fills presetsWritten, which is why renderOutput takes it without
// const.
struct Request {
    bool align = false;
    // Empty when the user named no bundle. The printed render command then names none either, and
    // suggestCommand prints which one was found.
    std::string bundle;
    std::string ref;  // align only
    std::string in;
    int stages = 1;
    std::vector<int> channels;  // from 0, ascending; empty for all
    // Kept apart from the values, so that an explicit --from 0 still counts as given and partText
    // prints the range.
    bool hasFrom = false, hasTo = false;
    double from = 0.0, to = 0.0;
    // Empty when no output is asked for; "-" sends the sound to standard output.
    std::string render;
    suggest::PeakTarget target = suggest::PeakTarget::SamplePeak;
    std::string preset;  // --preset NAME, or ""
    // The paths of the presets written, in stage order; printPresets uses the same index for this
    // list and for the chain.
    std::vector<std::string> presetsWritten;
    bool json = false;
    bool quiet = false;
    int jobs = 1;
    // Where the report goes: standard output, or standard error when the
    // sound itself is written there (--render -), as render does.
    FILE* report = stdout;
};

// Returns exitDone both for a complete request and for a call for help, which leaves the rest of
// the request unread. The caller must therefore look at *help before it uses *rq. Any other
// outcome is the exit code of usage, with the message already printed.
int readRequest(int argc, char** argv, Request* rq, bool* help) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, suggestOptions, &args, &error)) return usage(error);
    *help = args.help;
    if (args.help) return exitDone;
    // A copy, because the bundle and the word peak or align are taken off its front as they are
    // recognised, until only the sound files are left.
    std::vector<std::string> pos = args.positional;
    // The bundle may come before the word or after it.
    if (!pos.empty() && namesBundle(pos.front())) {
        rq->bundle = pos.front();
        pos.erase(pos.begin());
    }
    // The test for an empty list comes first, since pos[0] may not be read without it.
    if (pos.empty() || (pos[0] != "peak" && pos[0] != "align")) return usage("needs \"peak IN\" or \"align REF IN\"");
    rq->align = pos[0] == "align";
    pos.erase(pos.begin());
    // Looked for here only when none stood before the word. In "B1 peak B2 IN" the second bundle
    // thus stays in the list, two names are counted where peak takes one, and the call is refused.
    if (rq->bundle.empty() && !pos.empty() && namesBundle(pos.front())) {
        rq->bundle = pos.front();
        pos.erase(pos.begin());
    }
    if (rq->align) {
        if (pos.size() != 2) return usage("align needs REF and IN");
        rq->ref = pos[0];
        rq->in = pos[1];
    } else {
        if (pos.size() != 1) return usage("peak needs one input file, IN");
        rq->in = pos[0];
    }
    int64_t v = 0;
    bool given = false;
    // v is meaningful only when given comes back true; otherwise the field keeps its default from
    // Request. The same two variables are used again for the thread count below.
    if (!wholeOption(args, "--stages", 1, 4, &given, &v, &error)) return usage(error);
    if (given) rq->stages = static_cast<int>(v);
    if (!readChannels(args.all("--channel"), &rq->channels, &error)) return usage(error);
    if (!numberOption(args, "--from", &rq->hasFrom, &rq->from, &error) ||
        !numberOption(args, "--to", &rq->hasTo, &rq->to, &error)) {
        return usage(error);
    }
    // 0 is a valid start but not a valid end, as a part that ends at 0 holds nothing.
    if ((rq->hasFrom && rq->from < 0.0) || (rq->hasTo && rq->to <= 0.0)) {
        return usage("--from and --to need a time in seconds from the file's start");
    }
    if (rq->hasFrom && rq->hasTo && rq->to <= rq->from) return usage("--to must come after --from");
    if (const std::string* out = args.last("--render")) rq->render = *out;
    if (const std::string* target = args.last("--target")) {
        // Refused rather than ignored, so that nobody takes an align result for one judged on a
        // peak.
        if (rq->align) return usage("--target is for peak; align judges the level of REF + IN");
        if (*target == "true-peak") {
            rq->target = suggest::PeakTarget::TruePeak;
        } else if (*target != "sample-peak") {
            // "sample-peak" passes through without an assignment, because it is already the
            // default in Request.
            return usage("--target is sample-peak or true-peak, not \"" + *target + "\"");
        }
    }
    if (const std::string* name = args.last("--preset")) {
        // An empty preset string means "no presets asked for" in the rest of this code, so an
        // empty NAME would be dropped without a word.
        if (name->empty()) return usage("--preset needs a NAME, not \"\"");
        rq->preset = *name;
    }
    rq->json = args.has("--json");
    rq->quiet = args.has("--quiet");
    // The default is set first, and the loop below replaces it when a count is given. Should both
    // spellings yield a number, the one from --jobs stands, as it is read last.
    rq->jobs = platform::usableCores();
    for (const char* j : {"-j", "--jobs"}) {
        if (!wholeOption(args, j, 1, 256, &given, &v, &error)) return usage(error);
        if (given) rq->jobs = static_cast<int>(v);
    }
    return exitDone;
}

// The file's channels that are filtered, opened once, with the judged
// part, after the checks that it can be judged at all (read through once).
bool loadInput(const Request& rq, const std::string& path, suggest::FileSamples* file, suggest::Input* in,
               std::string* error) {
    // On success *in points to *file, so the caller must keep the file alive for as long as it
    // uses the input. On failure *error says why, and *in may be partly filled.
    if (!file->open(path, rq.channels, error)) return false;
    const int64_t frames = file->frames();
    const double rate = file->rate();
    in->samples = file;
    in->rate = rate;
    // This must come before the range is worked out: with 0 frames the begin is 0 as well, and the
    // test below would blame --from even when it was not given.
    if (frames == 0) {
        *error = path + " holds no samples; there is nothing to judge";
        return false;
    }
    if (suggest::highestCutoff(rate) < suggest::lowestCutoff) {
        *error = path + " is at " + std::to_string(static_cast<int>(rate)) +
                 " Hz; the filter's lowest Cutoff, 20 Hz, needs a rate of at least 41 Hz to be judged";
        return false;
    }
    // Frames as doubles first: a time far past the end is no frame number.
    const double from = rq.hasFrom ? rq.from * rate : 0.0, to = rq.hasTo ? rq.to * rate : static_cast<double>(frames);
    // A time at or past the end becomes frames without going through llround, whose result is
    // unspecified for a number that does not fit. Otherwise the nearest frame is taken: --from 1.5
    // at 48000 Hz gives frame 72000.
    in->begin = from >= static_cast<double>(frames) ? frames : static_cast<int64_t>(std::llround(from));
    // The frame after the last one judged, so end - begin is the number of frames judged.
    in->end = to >= static_cast<double>(frames) ? frames : std::min<int64_t>(frames, std::llround(to));
    // Rounding can reach the end as well: in a file of 48000 frames a start at 47999.6 is below
    // the length but rounds to 48000, and is caught here.
    if (in->begin >= frames) {
        *error = path + " is " + dbText(static_cast<double>(frames) / rate) + " s long; --from is past its end";
        return false;
    }
    // Rounded up, so that a rate which gives a fraction of a frame never lets through less than
    // the shortest time.
    const int64_t shortest = static_cast<int64_t>(std::ceil(shortestSeconds * rate));
    if (in->end - in->begin < shortest) {
        *error = path + ": " + std::to_string(std::max<int64_t>(0, in->end - in->begin)) +
                 " frames to judge are too few; at least " + std::to_string(shortest) + " (" +
                 std::to_string(static_cast<int>(shortestSeconds * 1000)) + " ms) are needed";
        return false;
    }
    // The largest sample of the judged part over the filtered channels, kept only to tell silence
    // from sound. The search measures its own peaks.
    float peak = 0.0f;
    // One pass does both checks. Finite values are required of the whole file, as the filter runs
    // from its first sample and carries its state into the judged part; the peak is taken from the
    // judged part alone.
    const bool read = suggest::eachChunk(
        *file,
        [&](int64_t at, const std::vector<const float*>& runs, int64_t n, std::string* e) {
            // runs holds the chosen channels only, so c counts within the choice. For the message
            // it is mapped back to the file's own numbering: with --channel 3, c = 0 is reported
            // as channel 3.
            for (size_t c = 0; c < runs.size(); ++c) {
                for (int64_t f = 0; f < n; ++f) {
                    if (!std::isfinite(runs[c][f])) {
                        *e = path + ": sample " + std::to_string(at + f) + " of channel " +
                             std::to_string((rq.channels.empty() ? static_cast<int>(c) : rq.channels[c]) + 1) +
                             " is not a finite number; the filter would stay NaN from there on";
                        return false;
                    }
                }
                // The overlap of this chunk with the judged part. A chunk of 4096 frames at 4096,
                // with a part that begins at 5000 and runs on past the chunk, gives b = 5000 and
                // end = 8192: 3192 samples from position 904 of the run. A chunk wholly outside
                // gives b >= end and adds nothing.
                const int64_t b = std::max(at, in->begin), end = std::min(at + n, in->end);
                if (b < end) peak = std::fmax(peak, suggest::samplePeak(runs[c] + (b - at), end - b));
            }
            return true;
        },
        error);
    if (!read) return false;
    // Compared with exactly zero, so one sample that is not zero, on one of the channels judged,
    // is enough to go on. Very quiet files are not refused here.
    if (peak == 0.0f) {
        *error = path + " is silent" + std::string(rq.hasFrom || rq.hasTo ? " in the part judged" : "") +
                 "; there is nothing to judge";
        return false;
    }
    return true;
}

// The search's progress on a terminal: stage, round and the best so far,
// redrawn at most four times a second, wiped when the search ends.
class SearchProgress {
public:
    explicit SearchProgress(bool shown) : shown_(shown) {}
    // Wipes the line on an early return too, so that nothing printed later lands behind it.
    ~SearchProgress() { stop(); }
    void show(const std::string& text) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        // An update that comes too soon is dropped, not kept for later, so the line may lag behind
        // the search. The first one is always drawn; last_ holds no usable time before that, which
        // is why drawn_ is tested first.
        if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        drawn_ = true;
        // Back to the start of the line, then erase to its end, so that a shorter text leaves no
        // rest of a longer one. No newline is written, so the next call draws over the same line.
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
    }
    void stop() {
        // Writes only when something was drawn, and clears the mark afterwards. It can therefore
        // be called again, as the destructor does after suggestCommand has already stopped the
        // line.
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};

// The command that repeats the result, with OUT as a placeholder when no --render was given.
// --from and --to are left out on purpose: they limit what is judged, while the render covers the
// whole file.
std::string renderLine(const Request& rq, const suggest::Chain& chain, bool invert = false) {
    std::string line = "phasecurl-host render";
    if (!rq.bundle.empty()) line += " " + shellWord(rq.bundle);
    line += " " + shellWord(rq.in) + " " + (rq.render.empty() ? std::string("OUT") : shellWord(rq.render));
    line += " --chain " + chainText(chain);
    if (!rq.channels.empty()) line += " --channel " + channelText(rq.channels);
    if (invert) line += " --invert";
    return line;
}

nlohmann::json chainJson(const suggest::Chain& chain) {
    nlohmann::json stages = nlohmann::json::array();
    for (const suggest::Stage& s : chain) {
        // The floats are widened to double, so the JSON shows their exact values: a q of 0.1
        // appears as 0.10000000149011612. chain_text carries the same settings as render takes
        // them.
        stages.push_back({{"cutoff", static_cast<double>(s.cutoff)}, {"q", static_cast<double>(s.q)}});
    }
    return stages;
}

// The chain as presets, one per stage, each the state of an instance
// started on the stage's values as the plug-in's getState writes it.
bool writeChainPresets(Request& rq, const suggest::Chain& chain, IPluginFactory3* factory, std::string* error) {
    // The owner and the presets are all collected in memory before writePresetFiles is called, so
    // a stage that fails leaves no preset files from the stages before it.
    PresetOwner owner;
    if (!presetOwner(factory, &owner, error)) return false;
    std::vector<std::vector<uint8_t>> presets;
    for (const suggest::Stage& s : chain) {
        // A new instance for each stage, so that no state passes from one preset to the next. It
        // lives until the end of the pass, long enough for its error text to be copied.
        PluginInstance instance;
        presets.emplace_back();
        if (!instance.create(factory) || !instance.startWith(s.cutoff, s.q)) {
            *error = instance.error();
            return false;
        }
        if (!instancePreset(instance, owner, &presets.back(), error)) return false;
    }
    // Hands over the list in the request, from which printPresets and the JSON reports take the
    // paths.
    return writePresetFiles(rq.preset, owner, presets, &rq.presetsWritten, error);
}

// Writes IN through the chain by the render tool's own path, from the
// input already opened (a stream is not read again); its peak must be the
// one measured when it covers the same samples, which is checked before the
// output is put in place. Stopped as render is (Ctrl-C, kill, a closed
// terminal, the file-size limit), it leaves nothing. The presets asked for
// are written in that check too, so that presets that cannot be written
// leave the old output, and a render that fails writes no presets.
bool renderOutput(Request& rq, const suggest::Chain& chain, IPluginFactory3* factory, PluginInstance& probe,
                  suggest::FileSamples& input, float measuredPeak, bool comparable, std::string* error,
                  bool invert = false) {
    // The chain, channels and polarity come from the result found. --from and --to are not passed
    // on, so the whole input is rendered.
    render::RenderSettings settings;
    settings.invert = invert;
    settings.channels = rq.channels;
    // The report takes its loudness from the search, and of this render only the peak is looked
    // at.
    settings.measureLoudness = false;
    for (const suggest::Stage& s : chain) settings.chain.push_back({s.cutoff, s.q, {}, {}});
    // The parameters are described from an instance that already exists; Cutoff and Q are then
    // found by name in that list, and fixedPlain needs one entry for each parameter in it.
    const std::vector<AutomatedParameter> params = describeParameters(probe);
    settings.cutoff = findAutomatedParameter(params, "Cutoff");
    settings.q = findAutomatedParameter(params, "Q");
    settings.fixedPlain.assign(params.size(), NAN);
    // The checks and the search have read through this input, so it must go back to its start, or
    // the render would begin wherever the last reading stopped. It borrows the reader, so input
    // must stay open until renderFile returns.
    if (!input.rewind(error)) return false;
    settings.openedInput = &input.reader();
    if (comparable || !rq.preset.empty()) {
        // Captures by reference, which works because renderFile is called within this function,
        // while the captured variables still exist. Returning false with a reason in *why keeps
        // the output from being put in place.
        settings.beforeCommit = [&](const render::FileResult& result, std::string* why) {
            // An exact comparison with no tolerance: the same samples through the same plug-in
            // settings must give the same float, so even a difference in the last bit shows that
            // the render is not what was measured. When only a part or some channels were judged
            // the peaks may rightly differ, and comparable is false.
            if (comparable && result.peakOut != measuredPeak) {
                *why = "the render of " + rq.in + " peaks at " + dbText(suggest::decibels(result.peakOut)) +
                       " dBFS, not at the " + dbText(suggest::decibels(measuredPeak)) + " dBFS measured; " +
                       rq.render + " was not written";
                return false;
            }
            // The presets come last, after the peak has been accepted, so a mismatch writes
            // neither them nor the output.
            return rq.preset.empty() || writeChainPresets(rq, chain, factory, why);
        };
    }
    Progress quiet(false, 0);
    render::FileResult result;
    // Called just before the render, after the search is over. A signal caught from here on is
    // dealt with by renderFailure when the render fails, and by reportLateStop when it succeeds.
    catchStopSignals(&render::renderInterrupted);
    if (!render::renderFile(rq.in, rq.render, settings, params, factory, nullptr, quiet, &result)) {
        *error = result.error;
        return false;
    }
    return true;
}

// "preset written: PATH (stage k: Cutoff C, Q Q)" for each preset written.
void printPresets(const Request& rq, const suggest::Chain& chain) {
    // Runs over the presets written, not over the chain, so nothing is printed when none were
    // asked for.
    for (size_t k = 0; k < rq.presetsWritten.size(); ++k) {
        std::fprintf(rq.report, "preset written: %s (%sCutoff %s Hz, Q %s)\n", rq.presetsWritten[k].c_str(),
                    chain.size() == 1 ? "" : ("stage " + std::to_string(k + 1) + ": ").c_str(),
                    floatNumberText(chain[k].cutoff).c_str(), floatNumberText(chain[k].q).c_str());
    }
}

std::string partText(const Request& rq, const suggest::Input& in) {
    char t[128];
    // The times are worked out from the frames in the input, not from the options, so they show
    // what was really judged after rounding and clamping: --to 100 on a file of 60 s prints 60.00
    // s. A typical result is "12.00 s (from 3.00 s to 15.00 s), 2 channels at 48000 Hz".
    std::snprintf(t, sizeof t, "%.2f s", static_cast<double>(in.end - in.begin) / in.rate);
    std::string s = t;
    if (rq.hasFrom || rq.hasTo) {
        std::snprintf(t, sizeof t, " (from %.2f s to %.2f s)", static_cast<double>(in.begin) / in.rate,
                      static_cast<double>(in.end) / in.rate);
        s += t;
    }
    s += ", " + std::to_string(in.channels()) + " channel" + (in.channels() == 1 ? "" : "s");
    if (!rq.channels.empty()) s += " (channel " + channelText(rq.channels) + ")";
    return s + " at " + std::to_string(static_cast<int>(in.rate)) + " Hz";
}

// A loudness figure for JSON: null for what is not a number (a range of a
// part too short to have one), -inf as null too.
nlohmann::json finiteOrNull(double v) {
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

// Without a loudness the two loudness keys are absent, not null; the further settings in "others"
// are written that way. The plain peak is on the linear scale, beside its level in dB.
nlohmann::json levelsJson(float peak, double truePeak, const Loudness* loudness) {
    nlohmann::json j = {{"peak", peak},
                        {"peak_dbfs", finiteOrNull(suggest::decibels(peak))},
                        {"true_peak_dbtp", finiteOrNull(levelDb(truePeak))}};
    if (loudness != nullptr) {
        j["loudness_lufs"] = finiteOrNull(loudness->integrated);
        j["loudness_range_lu"] = finiteOrNull(loudness->range);
    }
    return j;
}

std::string loudnessFigure(const Loudness& l) {
    return std::isinf(l.integrated) ? std::string("-inf") : dbText(l.integrated);
}

// Needs a report from a search that succeeded, as it reads ranked[0] at once. By now the output
// and presets are in place, so this only prints, and it returns exitDone even when nothing was
// worth winning.
int reportPeak(const Request& rq, const suggest::Input& in, const suggest::PeakReport& r) {
    const suggest::PeakFigures& best = r.ranked[0];
    const bool truePeak = r.target == suggest::PeakTarget::TruePeak;
    // Decibels won on the peak being judged, sample or true, positive when it went down: from
    // -3.00 to -4.50 is 1.50 won. A setting that raises the peak gives a negative figure.
    const auto wonBy = [&](const suggest::PeakFigures& f) {
        return suggest::decibels(suggest::targetLevelBefore(r)) - suggest::decibels(suggest::targetLevel(r, f));
    };
    const double won = wonBy(best);
    const bool worth = won >= suggest::worthWinningDb;
    const std::string line = renderLine(rq, best.chain);
    const char* what = truePeak ? "true peak" : "peak";
    if (rq.json) {
        nlohmann::json j;
        j["command"] = "peak";
        j["target"] = truePeak ? "true-peak" : "sample-peak";
        j["input"] = rq.in;
        j["rate"] = in.rate;
        j["frames"] = in.end - in.begin;
        j["from"] = static_cast<double>(in.begin) / in.rate;
        j["to"] = static_cast<double>(in.end) / in.rate;
        // The number of stages asked for; stages_used below is the length of the chain chosen,
        // which may be smaller.
        j["stages"] = rq.stages;
        j["before"] = levelsJson(r.peakBefore, r.truePeakBefore, &r.loudnessBefore);
        j["best"] = levelsJson(best.peak, best.truePeak, &best.loudness);
        j["best"]["chain"] = chainJson(best.chain);
        j["best"]["chain_text"] = chainText(best.chain);
        j["best"]["won_db"] = won;
        nlohmann::json others = nlohmann::json::array();
        // Starts at 1, because entry 0 is the best and has its own object above.
        for (size_t i = 1; i < r.ranked.size(); ++i) {
            nlohmann::json o = levelsJson(r.ranked[i].peak, r.ranked[i].truePeak, nullptr);
            o["chain"] = chainJson(r.ranked[i].chain);
            o["chain_text"] = chainText(r.ranked[i].chain);
            o["won_db"] = wonBy(r.ranked[i]);
            others.push_back(o);
        }
        j["others"] = others;
        j["worth_winning"] = worth;
        j["stages_used"] = best.chain.size();
        nlohmann::json byStages = nlohmann::json::array();
        // Entry n belongs to a chain of n + 1 stages. Its level is on the same target as the level
        // before, so the two can be subtracted.
        for (size_t n = 0; n < r.peakByStages.size(); ++n) {
            byStages.push_back({{"stages", n + 1},
                                {"peak", r.peakByStages[n]},
                                {"won_db", suggest::decibels(suggest::targetLevelBefore(r)) - suggest::decibels(r.peakByStages[n])}});
        }
        j["by_stages"] = byStages;
        j["search"] = {{"rounds", r.rounds}, {"plugin_runs", r.runs}, {"samples_run", r.samplesRun}};
        j["render"] = line;
        // This key and the presets key are present only when the option was given, so a reader of
        // the JSON must allow for their absence.
        if (!rq.render.empty()) j["written"] = rq.render;
        if (!rq.preset.empty()) j["presets"] = rq.presetsWritten;
        std::fprintf(rq.report, "%s\n", j.dump(2).c_str());
        return exitDone;
    }
    std::fprintf(rq.report, "%s: %s\n", rq.in.c_str(), partText(rq, in).c_str());
    std::fprintf(rq.report, "  sample peak %s dBFS, true peak %s dBTP, loudness %s\n",
                dbText(suggest::decibels(r.peakBefore)).c_str(), dbText(levelDb(r.truePeakBefore)).c_str(),
                loudnessText(r.loudnessBefore).c_str());
    if (!worth) {
        // Two ways to fall short: a gain below the threshold, or no gain at all. In the second
        // case won is zero or negative and is printed with its sign turned, so -0.30 reads as
        // raised by 0.30 dB.
        if (won > 0.0) {
            std::fprintf(rq.report, "nothing worth winning: the best setting found, --chain %s, lowers the %s by %s dB only;\n"
                        "the waveform is about as even as an allpass can make it\n",
                        chainText(best.chain).c_str(), what, dbText(won).c_str());
        } else {
            std::fprintf(rq.report, "nothing worth winning: every setting tried raises the %s, the least --chain %s, by %s dB;\n"
                        "the waveform is about as even as an allpass can make it\n",
                        what, chainText(best.chain).c_str(), dbText(-won).c_str());
        }
        // The render was done before the verdict was known to the user, and its file is kept; this
        // line says so.
        if (!rq.render.empty()) std::fprintf(rq.report, "written all the same: %s\n", rq.render.c_str());
        printPresets(rq, best.chain);
        return exitDone;
    }
    std::fprintf(rq.report, "best: --chain %s\n", chainText(best.chain).c_str());
    if (static_cast<int>(best.chain.size()) < rq.stages) {
        std::fprintf(rq.report, "  (%d stages lower the %s no further than %zu)\n", rq.stages, what, best.chain.size());
    }
    // Both peaks are shown before and after whichever was judged, but the headroom won is added
    // only to the line of the one the search aimed at.
    const std::string samplePeaks = dbText(suggest::decibels(r.peakBefore)) + " dBFS -> " +
                                    dbText(suggest::decibels(best.peak)) + " dBFS";
    const std::string truePeaks = dbText(levelDb(r.truePeakBefore)) + " dBTP -> " + dbText(levelDb(best.truePeak)) +
                                  " dBTP";
    const std::string wonText = ": " + dbText(won) + " dB of headroom won";
    std::fprintf(rq.report, "  sample peak %s%s\n", samplePeaks.c_str(), truePeak ? "" : wonText.c_str());
    std::fprintf(rq.report, "  true peak   %s%s\n", truePeaks.c_str(), truePeak ? wonText.c_str() : "");
    std::fprintf(rq.report, "  loudness    %s LUFS -> %s LUFS\n", loudnessFigure(r.loudnessBefore).c_str(),
                loudnessFigure(best.loudness).c_str());
    if (r.ranked.size() > 1) std::fprintf(rq.report, "clearly different settings, to choose from by ear:\n");
    for (size_t i = 1; i < r.ranked.size(); ++i) {
        const suggest::PeakFigures& o = r.ranked[i];
        // The strings behind these c_str() calls are temporaries that live until the whole
        // statement ends, so they hold through the call to fprintf. Taking such a pointer out into
        // a variable first would leave it dangling.
        std::fprintf(rq.report, "  --chain %-28s %s %s (%s dB won)\n", chainText(o.chain).c_str(),
                    truePeak ? "true peak" : "sample peak",
                    truePeak ? (dbText(levelDb(o.truePeak)) + " dBTP").c_str()
                             : (dbText(suggest::decibels(o.peak)) + " dBFS").c_str(),
                    dbText(wonBy(o)).c_str());
    }
    std::fprintf(rq.report, "%s: %s\n", rq.render.empty() ? "to render it" : "written by", line.c_str());
    printPresets(rq, best.chain);
    return exitDone;
}

// Gives the size of the offset only: -96 frames at 48000 Hz print as "96 samples (2.00 ms)". The
// caller has to say which of the two files is the later one.
std::string offsetText(int64_t frames, double rate) {
    char t[96];
    std::snprintf(t, sizeof t, "%lld samples (%.2f ms)", static_cast<long long>(frames < 0 ? -frames : frames),
                  std::fabs(static_cast<double>(frames)) * 1000.0 / rate);
    return t;
}

int reportAlign(const Request& rq, const suggest::Input& in, const suggest::AlignReport& r) {
    const suggest::AlignFigures& best = r.ranked[0];
    // The best that can be had without the plug-in, by leaving IN alone or flipping it. The
    // settings are measured against this, so a flip alone cannot pass for a gain: with -12.00 and
    // -15.00 dBFS as the plain sums, a best of -11.95 wins 0.05 dB and is not worth it.
    const double plainBest = std::fmax(r.beforeDb, r.flipDb);
    const bool worth = best.sumDb - plainBest >= alignWorthDb;
    // Carries the filter and the polarity but not the offset, and neither does a file written with
    // --render. The lag is reported apart, for the user to set as a track delay.
    const std::string line = renderLine(rq, best.chain, best.flip);
    const double ms = static_cast<double>(r.lag) * 1000.0 / in.rate;
    if (rq.json) {
        nlohmann::json j;
        j["command"] = "align";
        j["ref"] = rq.ref;
        j["input"] = rq.in;
        j["rate"] = in.rate;
        j["frames"] = in.end - in.begin;
        j["stages"] = rq.stages;
        j["lag_samples"] = r.lag;
        j["lag_ms"] = ms;
        j["later"] = r.lag > 0 ? "IN" : r.lag < 0 ? "REF" : "neither";
        j["sum_before_db"] = r.beforeDb;
        // Two files that cancel give minus infinity here, which the JSON library writes as null.
        j["sum_flipped_db"] = r.flipDb;
        j["sum_without_lag_db"] = r.zeroLagDb;
        j["best"] = {{"chain", chainJson(best.chain)},
                     {"chain_text", chainText(best.chain)},
                     {"polarity_flipped", best.flip},
                     {"sum_db", best.sumDb}};
        nlohmann::json others = nlohmann::json::array();
        for (size_t i = 1; i < r.ranked.size(); ++i) {
            others.push_back({{"chain", chainJson(r.ranked[i].chain)},
                              {"chain_text", chainText(r.ranked[i].chain)},
                              {"polarity_flipped", r.ranked[i].flip},
                              {"sum_db", r.ranked[i].sumDb}});
        }
        j["others"] = others;
        j["worth_it"] = worth;
        j["search"] = {{"lags_searched", r.lagsSearched}, {"plugin_runs", r.runs}, {"samples_run", r.samplesRun}};
        // Given only when the settings are recommended, unlike in the peak report, where the
        // command is present either way.
        if (worth) j["render"] = line;
        if (!rq.render.empty()) j["written"] = rq.render;
        if (!rq.preset.empty()) j["presets"] = rq.presetsWritten;
        std::fprintf(rq.report, "%s\n", j.dump(2).c_str());
        return exitDone;
    }
    std::fprintf(rq.report, "%s against %s: %s\n", rq.in.c_str(), rq.ref.c_str(), partText(rq, in).c_str());
    std::fprintf(rq.report, "  level of REF + IN as they are: %s dBFS (RMS), with IN's polarity flipped: %s\n",
                dbText(r.beforeDb).c_str(),
                std::isinf(r.flipDb) ? "silence (the two cancel)" : (dbText(r.flipDb) + " dBFS").c_str());
    // The advice follows the louder of the two plain sums: a flip is recommended only when it is
    // strictly louder, and on a tie IN is left as it is.
    if (!worth) {
        std::fprintf(rq.report, "nothing won: no setting makes the sum %s dB fuller than %s; leave IN as it is%s\n",
                    dbText(alignWorthDb).c_str(), r.flipDb > r.beforeDb ? "a plain polarity flip" : "the two as they are",
                    r.flipDb > r.beforeDb ? " and flip its polarity" : "");
        if (!rq.render.empty()) std::fprintf(rq.report, "written all the same: %s\n", rq.render.c_str());
        printPresets(rq, best.chain);
        return exitDone;
    }
    if (r.lag != 0) {
        std::fprintf(rq.report, "%s is %s later than %s: move it %s by that much (the track delay in the DAW);\n"
                    "  the settings below are for the two after that move (without it: %s dBFS at best)\n",
                    r.lag > 0 ? "IN" : "REF", offsetText(r.lag, in.rate).c_str(), r.lag > 0 ? "REF" : "IN",
                    r.lag > 0 ? "earlier" : "later", dbText(r.zeroLagDb).c_str());
    }
    std::fprintf(rq.report, "best: --chain %s%s: %s dBFS\n", chainText(best.chain).c_str(),
                best.flip ? ", polarity flipped" : "", dbText(best.sumDb).c_str());
    std::fprintf(rq.report, "  %s dB fuller than the two as they are, %s dB against a plain flip\n",
                dbText(best.sumDb - r.beforeDb).c_str(), dbText(best.sumDb - r.flipDb).c_str());
    if (r.ranked.size() > 1) std::fprintf(rq.report, "clearly different settings, to choose from by ear:\n");
    for (size_t i = 1; i < r.ranked.size(); ++i) {
        std::fprintf(rq.report, "  --chain %-28s%s sum %s dBFS\n", chainText(r.ranked[i].chain).c_str(),
                    r.ranked[i].flip ? " polarity flipped," : "", dbText(r.ranked[i].sumDb).c_str());
    }
    std::fprintf(rq.report, "%s: %s\n", rq.render.empty() ? "to render IN" : "written by", line.c_str());
    printPresets(rq, best.chain);
    // Presets hold Cutoff and Q but not the polarity, which the printed render command covers with
    // --invert. Without this reminder, loading the presets alone would give a different sum from
    // the one reported.
    if (best.flip && !rq.presetsWritten.empty()) {
        std::fprintf(rq.report, "the plug-in has no polarity switch: flip IN's polarity in the DAW as well\n");
    }
    return exitDone;
}

}  // namespace

std::string suggestUsage() {
    return helpText(suggestHelp, suggestOptions);
}

// Options first, then the bundle, the inputs, the search, the files to write and last the report,
// so that a mistake is found before the long work starts and the report never announces a file
// that failed to be written.
int suggestCommand(int argc, char** argv) {
    Request rq;
    bool help = false;
    if (const int bad = readRequest(argc, argv, &rq, &help); bad != exitDone) return bad;
    if (help) return usageHelp(suggestUsage());
    // Must happen before anything is printed, or text would end up inside the sound on standard
    // output.
    if (rq.render == "-") rq.report = stderr;
    // Standard input can be read by only one of them; either one alone may be "-".
    if (rq.align && rq.ref == "-" && rq.in == "-") return usage("REF and IN cannot both be standard input");
    std::string error;
    // Declared before the files, the pool and the search context. C++ destroys locals in reverse
    // order, so the loaded plug-in outlives the objects below that work with its factory.
    LoadedBundle loaded;
    if (!loaded.open(rq.bundle, &error)) return failure(error);
    const BundleCandidate& bundle = loaded.bundle;
    IPluginFactory3* factory = loaded.module.factory();

    suggest::FileSamples inFile;
    suggest::Input in;
    if (!loadInput(rq, rq.in, &inFile, &in, &error)) return failure(error);
    // Printed only when the user did not choose the bundle, and not with --json, where the report
    // must be nothing but JSON. The flush below brings it out before the search, which may take a
    // while.
    if (!rq.json && rq.bundle.empty()) std::fprintf(rq.report, "bundle %s (%s)\n", bundle.path.c_str(), bundle.where.c_str());
    std::fflush(rq.report);
    WorkerPool pool(rq.jobs);
    // Shown only to someone watching a terminal; with standard error sent to a file, the control
    // codes would just clutter it.
    SearchProgress progress(!rq.quiet && !rq.json && platform::stderrIsConsole());
    suggest::SearchContext context;
    context.factory = factory;
    context.pool = &pool;
    if (!rq.align) {
        // best arrives as a linear level and is converted here. The callback for align below gets
        // decibels already.
        context.progress = [&](int stages, int round, double best) {
            char text[128];
            const bool truePeak = rq.target == suggest::PeakTarget::TruePeak;
            std::snprintf(text, sizeof text, "searching %d stage%s of %d, round %d: %s %s %s so far", stages,
                          stages == 1 ? "" : "s", rq.stages, round, truePeak ? "true peak" : "peak",
                          dbText(suggest::decibels(best)).c_str(), truePeak ? "dBTP" : "dBFS");
            progress.show(text);
        };
        suggest::PeakReport report;
        const bool found = suggest::findPeakSettings(in, context, rq.stages, rq.target, &report, &error);
        // Stopped before the result is looked at, so that an error message starts on a clean line.
        progress.stop();
        if (!found) return failure(error);
        // The render's peak can be held against the measured one only when both cover the same
        // samples: the whole length and every channel of the file. With --from 2 or with one
        // channel of two, the render includes sound that was not judged.
        const bool whole = in.begin == 0 && in.end == in.frames() && in.channels() == inFile.fileChannels();
        if (!rq.render.empty() && !renderOutput(rq, report.ranked[0].chain, factory, loaded.probe, inFile,
                                                report.ranked[0].peak, whole, &error)) {
            return renderFailure(error);
        }
        // With --render the presets have already been written by the check inside renderOutput;
        // this covers --preset on its own.
        if (rq.render.empty() && !rq.preset.empty() && !writeChainPresets(rq, report.ranked[0].chain, factory, &error)) {
            return failure(error);
        }
        const int status = reportPeak(rq, in, report);
        // A stop that came once the output was in place changed nothing.
        if (!rq.render.empty()) reportLateStop("phasecurl-host suggest", rq.render);
        return status;
    }
    suggest::FileSamples refFile;
    suggest::Input ref;
    // REF goes through the same checks with the same request, so --channel, --from and --to apply
    // to both files alike.
    if (!loadInput(rq, rq.ref, &refFile, &ref, &error)) return failure(error);
    if (ref.rate != in.rate) {
        return failure(rq.ref + " is at " + std::to_string(static_cast<int>(ref.rate)) + " Hz and " + rq.in + " at " +
                       std::to_string(static_cast<int>(in.rate)) + " Hz; align needs both at one rate");
    }
    // Compares the channels in the files, not those chosen, so a mono REF with a stereo IN is
    // refused even when --channel 1 would leave one of each.
    if (refFile.fileChannels() != inFile.fileChannels()) {
        return failure(rq.ref + " has " + std::to_string(refFile.fileChannels()) + " channels and " + rq.in + " " +
                       std::to_string(inFile.fileChannels()) + "; align needs the same number");
    }
    // With equal rates and equal lengths, loadInput has worked out the same begin and end for both
    // files, so the judged parts match frame for frame.
    if (ref.frames() != in.frames()) {
        return failure(rq.ref + " is " + std::to_string(ref.frames()) + " frames long and " + rq.in + " " +
                       std::to_string(in.frames()) + "; align needs two files of one length");
    }
    // The second number here counts offsets, where in the peak search it counts rounds.
    context.progress = [&](int stages, int round, double best) {
        char text[128];
        std::snprintf(text, sizeof text, "aligning with %d stage%s, offset %d: sum %s dBFS so far", stages,
                      stages == 1 ? "" : "s", round, dbText(best).c_str());
        progress.show(text);
    };
    suggest::AlignReport report;
    const bool found = suggest::findAlignSettings(ref, in, context, rq.stages, &report, &error);
    progress.stop();
    if (!found) return failure(error);
    // The align search reports the level of the sum, not a peak of IN, so there is nothing to
    // compare the render with: the 0 is a filler that the false next to it switches off. The
    // polarity found is passed on, so the file comes out flipped when the settings call for it.
    if (!rq.render.empty() && !renderOutput(rq, report.ranked[0].chain, factory, loaded.probe, inFile, 0.0f, false,
                                            &error, report.ranked[0].flip)) {
        return renderFailure(error);
    }
    if (rq.render.empty() && !rq.preset.empty() && !writeChainPresets(rq, report.ranked[0].chain, factory, &error)) {
        return failure(error);
    }
    const int status = reportAlign(rq, in, report);
    if (!rq.render.empty()) reportLateStop("phasecurl-host suggest", rq.render);
    return status;
}
