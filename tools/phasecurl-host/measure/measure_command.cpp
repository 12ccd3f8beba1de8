// measure [BUNDLE_DIR] [--cutoff HZ] [--q Q] [--rate HZ] [--svg FILE] [--csv FILE]:
// records the impulse response of the bundle's processor at each setting,
// measures its magnitude, phase and group delay from 10 Hz to Nyquist and
// compares them with the analytic second-order allpass at the same setting.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/allpass_model.h"
#include "shared/bundle_find.h"
#include "common/automation.h"
#include "commands.h"
#include "measure/impulse_recording.h"
#include "measure/impulse_response.h"
#include "shared/loaded_bundle.h"
#include "common/options.h"
#include "platform/output_file.h"
#include "measure/response_csv.h"
#include "measure/response_plot.h"
#include "platform/stop_signals.h"

namespace {

constexpr double lowestHz = 10.0;
// The plug-in's defaults, measured when no setting is given.
constexpr double defaultCutoff = 1000.0;
constexpr double defaultQ = 0.5;
constexpr int pointsPerDecade = 200;
// The response is recorded until the analytic one has fallen below this
// fraction of its first sample, with a quarter more for the module's own
// slightly different poles.
constexpr double tailLevel = 1e-10;
constexpr size_t longestResponse = size_t(1) << 25;

const char command[] = "measure";

// [set by a signal handler while an output file is open; read by the
// command's thread] Lock-free, so the handler may set it.
std::atomic<int> measureStopped{0};

int usage(const std::string& why) {
    return usageError(command, why);
}

int failure(const std::string& why) {
    std::fprintf(stderr, "phasecurl-host measure: %s\n", why.c_str());
    return exitFailure;
}

const std::vector<OptionSpec> measureOptions = {
    {"BUNDLE_DIR", OptionSpec::Operand, "", bundleDirHelp()},
    {"--cutoff", OptionSpec::Value, "HZ",
     "Cutoff, 20 to 20000 Hz, below Nyquist (default 1000); repeat for more curves"},
    {"--q", OptionSpec::Value, "Q", "Q, 0.5 to 10 (default 0.5); once for every curve, or once per --cutoff"},
    {"--rate", OptionSpec::Value, "HZ", "sample rate (default 48000)"},
    {"--svg", OptionSpec::Value, "FILE", "a plot of phase and group delay, measured and analytic, and of the difference"},
    {"--csv", OptionSpec::Value, "FILE",
     "every point: curve, settings, frequency, magnitude, phase and delay, both kinds"},
};

const CommandHelp measureHelp = {
    "usage: phasecurl-host measure [BUNDLE_DIR] {options}\n",
    "Feeds an impulse through the phasecurl allpass as a host does (the settings handed over as the\n"
    "state it starts from, so nothing glides) and measures its magnitude, phase (unwrapped, degrees)\n"
    "and group delay (ms) from 10 Hz to Nyquist, against the analytic second-order allpass: the analog\n"
    "allpass taken to the sampled domain by the bilinear transform, prewarped so that its phase is\n"
    "-180 degrees exactly at the cutoff. Prints a short table per setting. Each impulse response is\n"
    "recorded until it has died away, which is checked (its last tenth below -200 dB).\n",
    16,
    "What it finds, for every Q, cutoffs up to 0.46 times the rate (20 kHz at 44.1 kHz) and rates\n"
    "up to 768 kHz:\n"
    "  the plug-in is the analytic allpass with its cutoff moved by its tangent approximation: the\n"
    "  -180 degree point lies 0.74 % below to 0.25 % above the cutoff, the same for every Q (996.78 Hz\n"
    "  for 1000 Hz at 48 kHz); against the analytic allpass at that point the phase agrees within\n"
    "  0.01 degrees and the group delay within 0.01 % of its peak. Against the one at the cutoff set,\n"
    "  the phase differs by at most 1.85 degrees times Q and the group delay by at most 1.6 % times Q\n"
    "  of its peak. The magnitude is 1 within 0.003 dB up to a third of the rate and within 0.04 dB up\n"
    "  to 0.46 times it; closer to Nyquist it departs further (-18 dB for 20 kHz at 40.1 kHz).\n",
};

}  // namespace

std::string measureUsage() {
    return helpText(measureHelp, measureOptions);
}

namespace {

struct MeasureOptions {
    std::string bundle;
    std::vector<double> cutoffs;
    std::vector<double> qs;
    double rate = 48000.0;
    std::string svg;
    std::string csv;
};

// Every value of a repeated numeric option.
bool numbersOf(const ParsedArgs& args, const char* name, std::vector<double>* out, std::string* error) {
    for (const std::string& text : args.all(name)) {
        double v = 0.0;
        if (!parseNumber(text, &v)) {
            *error = std::string(name) + " needs a number, not \"" + text + "\"";
            return false;
        }
        out->push_back(v);
    }
    return true;
}

// The options that need no plug-in; exitDone when they are good.
int readOptions(const ParsedArgs& args, MeasureOptions* o) {
    if (args.positional.size() > 1) return usage("takes one BUNDLE_DIR at most, not " + args.positional[1]);
    if (!args.positional.empty()) o->bundle = args.positional[0];
    std::string error;
    bool given = false;
    if (!numbersOf(args, "--cutoff", &o->cutoffs, &error) || !numbersOf(args, "--q", &o->qs, &error) ||
        !numberOption(args, "--rate", &given, &o->rate, &error)) {
        return usage(error);
    }
    if (!(o->rate > 0.0)) return usage("--rate " + numberText(o->rate) + ": the sample rate must be above 0 Hz");
    if (const std::string* svg = args.last("--svg")) o->svg = *svg;
    if (const std::string* csv = args.last("--csv")) o->csv = *csv;
    if (o->qs.size() > 1 && o->cutoffs.size() > 1 && o->qs.size() != o->cutoffs.size()) {
        return usage("give one --q for every curve, or one --q per --cutoff");
    }
    return exitDone;
}

// The settings of every curve, checked against the plug-in's ranges (as its
// controller gives them) and the rate. Returns exitDone, exitUsage or
// exitFailure.
int resolveCurves(PluginInstance& probe, MeasureOptions& o) {
    const std::vector<AutomatedParameter> params = describeParameters(probe);
    const int cutoffIndex = findAutomatedParameter(params, "Cutoff");
    const int qIndex = findAutomatedParameter(params, "Q");
    if (cutoffIndex < 0 || qIndex < 0) return failure("the plug-in has no parameters \"Cutoff\" and \"Q\"");
    const AutomatedParameter& cutoff = params[static_cast<size_t>(cutoffIndex)];
    const AutomatedParameter& q = params[static_cast<size_t>(qIndex)];
    if (o.cutoffs.empty()) o.cutoffs.push_back(defaultCutoff);
    if (o.qs.empty()) o.qs.push_back(defaultQ);
    if (o.cutoffs.size() == 1) o.cutoffs.resize(o.qs.size(), o.cutoffs[0]);
    if (o.qs.size() == 1) o.qs.resize(o.cutoffs.size(), o.qs[0]);
    for (size_t i = 0; i < o.cutoffs.size(); ++i) {
        std::string bad = rangeError(cutoff, "--cutoff " + numberText(o.cutoffs[i]), o.cutoffs[i]);
        if (bad.empty()) bad = rangeError(q, "--q " + numberText(o.qs[i]), o.qs[i]);
        if (!bad.empty()) return usage(bad);
        if (o.cutoffs[i] >= o.rate / 2.0) {
            return usage("--cutoff " + numberText(o.cutoffs[i]) + " lies at or above the Nyquist frequency of --rate " +
                         numberText(o.rate) + " (" + numberText(o.rate / 2.0) +
                         " Hz): there is no sampled allpass to compare with");
        }
    }
    return exitDone;
}

// The samples after which the analytic response has died away; 0 when that
// is more than is worth recording (a very low cutoff at a very high rate).
size_t responseLength(const AllpassModel& m) {
    const double r = modelPoleRadius(m);
    const double n = 1.25 * std::log(tailLevel) / std::log(r) + 256.0;
    if (!(r < 1.0) || !(n <= static_cast<double>(longestResponse))) return 0;
    return static_cast<size_t>(std::max(n, 4096.0));
}

// The level of the recording's last tenth, in dB of full scale: where the
// response has died away it lies below the tail level (or is -inf, every
// sample having fallen to zero).
double endLevelDb(const std::vector<float>& ir) {
    float peak = 0.0f;
    for (size_t i = ir.size() - ir.size() / 10; i < ir.size(); ++i) peak = std::max(peak, std::fabs(ir[i]));
    return 20.0 * std::log10(static_cast<double>(peak));
}

// The frequencies of the short table: 1-2-5 steps within range, and the cutoff.
std::vector<double> tableFrequencies(double cutoff, double nyquist) {
    std::vector<double> out;
    for (double decade = 10.0; decade < nyquist; decade *= 10.0) {
        for (double m : {2.0, 5.0, 10.0}) {
            if (decade * m < nyquist) out.push_back(decade * m);
        }
    }
    out.push_back(cutoff);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The measuring grid: log-spaced from 10 Hz to Nyquist, with the table's
// frequencies in it.
std::vector<double> gridFrequencies(double nyquist, const std::vector<double>& table) {
    const int count = 1 + static_cast<int>(std::ceil(std::log10(nyquist / lowestHz) * pointsPerDecade));
    std::vector<double> hz = logFrequencies(lowestHz, nyquist, count);
    hz.insert(hz.end(), table.begin(), table.end());
    std::sort(hz.begin(), hz.end());
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    return hz;
}

std::string curveLabel(double cutoff, double q) {
    char text[128];
    std::snprintf(text, sizeof text, "Cutoff %g Hz, Q %g", cutoff, q);
    return text;
}

// The largest difference between measured and analytic by a rule, with the
// frequency where it occurs.
struct Worst {
    double value = 0.0;
    double hz = 0.0;
};

template <typename Fn>
Worst worstOf(const PlotCurve& c, Fn difference) {
    Worst w;
    for (size_t i = 0; i < c.measured.size(); ++i) {
        const double d = difference(c.measured[i], c.model[i]);
        if (std::fabs(d) > std::fabs(w.value)) w = {d, c.measured[i].hz};
    }
    return w;
}

// The analytic allpass with its cutoff moved to where the measured phase
// crosses -180 degrees: what remains is what the module's approximations do
// beyond moving the cutoff.
PlotCurve movedModel(const PlotCurve& c, const AllpassModel& moved) {
    PlotCurve out = c;
    for (ResponsePoint& p : out.model) {
        p.phaseDeg = modelPhaseDegrees(moved, p.hz);
        p.delayMs = modelDelayMs(moved, p.hz);
    }
    return out;
}

double peakDelayMs(const PlotCurve& c) {
    double peak = 0.0;
    for (const ResponsePoint& p : c.model) peak = std::max(peak, p.delayMs);
    return peak;
}

void printCurve(const PlotCurve& c, const AllpassModel& model, double crossing, size_t samples, double endDb,
                const std::vector<double>& table) {
    const double cutoff = model.cutoffHz;
    std::printf("%s (impulse response of %zu samples, its last tenth at %.1f dB)\n", c.label.c_str(), samples,
                endDb);
    std::printf("  -180 deg at   %.7g Hz measured, %g Hz analytic (%+.3f %%)\n", crossing, cutoff,
                (crossing / cutoff - 1.0) * 100.0);
    const Worst mag = worstOf(c, [](const ResponsePoint& m, const ResponsePoint&) { return m.magnitude - 1.0; });
    const Worst phase = worstOf(c, [](const ResponsePoint& m, const ResponsePoint& a) { return m.phaseDeg - a.phaseDeg; });
    const Worst delay = worstOf(c, [](const ResponsePoint& m, const ResponsePoint& a) { return m.delayMs - a.delayMs; });
    std::printf("  magnitude     largest |H| - 1: %+.2e (%+.6f dB) at %.1f Hz\n", mag.value,
                20.0 * std::log10(1.0 + mag.value), mag.hz);
    std::printf("  phase         largest difference: %+.3f deg at %.1f Hz\n", phase.value, phase.hz);
    std::printf("  group delay   largest difference: %+.4g ms (%.3f %% of its peak) at %.1f Hz\n", delay.value,
                std::fabs(delay.value) / peakDelayMs(c) * 100.0, delay.hz);
    if (std::isfinite(crossing)) {
        const PlotCurve moved = movedModel(c, {crossing, model.q, model.rateHz});
        const Worst movedPhase =
            worstOf(moved, [](const ResponsePoint& m, const ResponsePoint& a) { return m.phaseDeg - a.phaseDeg; });
        const Worst movedDelay =
            worstOf(moved, [](const ResponsePoint& m, const ResponsePoint& a) { return m.delayMs - a.delayMs; });
        std::printf("  with the analytic cutoff moved to %.7g Hz: phase within %.4f deg, group delay within %.3f %% "
                    "of its peak\n",
                    crossing, std::fabs(movedPhase.value), std::fabs(movedDelay.value) / peakDelayMs(moved) * 100.0);
    }
    std::printf("  %10s  %10s  %10s  %10s  %11s  %11s\n", "Hz", "|H| dB", "phase deg", "analytic", "delay ms",
                "analytic");
    for (size_t i = 0; i < c.measured.size(); ++i) {
        const ResponsePoint& m = c.measured[i];
        if (!std::binary_search(table.begin(), table.end(), m.hz)) continue;
        std::printf("  %10.1f  %10.6f  %10.3f  %10.3f  %11.5f  %11.5f\n", m.hz, 20.0 * std::log10(m.magnitude),
                    m.phaseDeg, c.model[i].phaseDeg, m.delayMs, c.model[i].delayMs);
    }
}

// The rate, and the settings too when they are few enough to fit.
std::string plotTitle(const MeasureOptions& o) {
    char text[96];
    std::snprintf(text, sizeof text, "phasecurl allpass at %g Hz", o.rate);
    std::string settings;
    for (size_t i = 0; i < o.cutoffs.size(); ++i) {
        settings += (i > 0 ? "; " : "") + curveLabel(o.cutoffs[i], o.qs[i]);
    }
    return o.cutoffs.size() <= 2 ? std::string(text) + ": " + settings : text;
}

}  // namespace

int measureCommand(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, measureOptions, &args, &error)) return usage(error);
    if (args.help) return usageHelp(measureUsage());
    MeasureOptions o;
    if (const int bad = readOptions(args, &o); bad != exitDone) return bad;

    LoadedBundle loaded;
    if (!loaded.open(o.bundle, &error)) return failure(error);
    const BundleCandidate& bundle = loaded.bundle;
    if (const int bad = resolveCurves(loaded.probe, o); bad != exitDone) return bad;
    loaded.probe.close();
    // Opened before anything is measured, so that a path that cannot be
    // written fails at once; committed whole at the end, and gone again
    // when the command fails before that.
    OutputFile svgFile, csvFile;
    if ((!o.svg.empty() && !svgFile.open(o.svg, &error)) || (!o.csv.empty() && !csvFile.open(o.csv, &error))) {
        return failure(error);
    }
    // With a file open, a stop signal (or the file-size limit) is caught so
    // that the file is removed before the tool ends by that signal.
    if (!o.svg.empty() || !o.csv.empty()) {
        expectOutputs("phasecurl-host measure", (o.svg.empty() ? 0 : 1) + (o.csv.empty() ? 0 : 1));
        catchStopSignals(&measureStopped);
    }
    // A failed write or commit; one that a stop signal made ends the tool
    // by that signal.
    const auto outputFailure = [&](const std::string& why) {
        svgFile.abandon();
        csvFile.abandon();
        const int status = failure(why);
        endByCaughtSignal();
        return status;
    };
    const auto stopped = [&] {
        if (measureStopped.load(std::memory_order_relaxed) == 0) return false;
        svgFile.abandon();
        csvFile.abandon();
        failure("interrupted; nothing was written");
        endByCaughtSignal();
        return true;
    };

    if (o.bundle.empty()) {
        std::printf("bundle %s (%s)\n", bundle.path.c_str(), bundle.where.c_str());
    } else {
        std::printf("bundle %s\n", bundle.path.c_str());
    }
    std::printf("analytic: the bilinear-transformed second-order allpass prewarped at the cutoff\n\n");
    const double nyquist = o.rate / 2.0;
    std::vector<PlotCurve> curves;
    std::string csv;
    for (size_t i = 0; i < o.cutoffs.size(); ++i) {
        if (stopped()) return exitFailure;
        // The plug-in keeps its settings as floats: compare with those.
        const AllpassModel model{static_cast<float>(o.cutoffs[i]), static_cast<float>(o.qs[i]), o.rate};
        const size_t length = responseLength(model);
        if (length == 0) {
            return failure(curveLabel(o.cutoffs[i], o.qs[i]) + " at " + numberText(o.rate) +
                           " Hz rings for more than " + std::to_string(longestResponse) +
                           " samples, more than is recorded; measure it at a lower --rate");
        }
        std::vector<float> ir;
        if (!recordImpulseResponse(loaded.module.factory(), static_cast<float>(model.cutoffHz), static_cast<float>(model.q),
                                   o.rate, length, ir, error)) {
            return failure(error);
        }
        // A response cut off before it died away would be measured with
        // the cut's ripple in it: check, rather than trust the length.
        const double endDb = endLevelDb(ir);
        if (ir.size() < 10 || !(endDb <= 20.0 * std::log10(tailLevel))) {
            return failure(curveLabel(o.cutoffs[i], o.qs[i]) + ": the impulse response has not died away within " +
                           std::to_string(ir.size()) + " samples (its last tenth at " + numberText(endDb) + " dB)");
        }
        const std::vector<double> table = tableFrequencies(model.cutoffHz, nyquist);
        const std::vector<double> hz = gridFrequencies(nyquist, table);
        PlotCurve curve;
        curve.label = curveLabel(o.cutoffs[i], o.qs[i]);
        curve.measured = measureResponse(ir, o.rate, hz);
        for (double f : hz) curve.model.push_back({f, 1.0, modelPhaseDegrees(model, f), modelDelayMs(model, f)});
        const double crossing = phaseCrossingHz(ir, o.rate, curve.measured, -180.0);
        curve.cutoffHz = model.cutoffHz;
        curve.crossingHz = crossing;
        printCurve(curve, model, crossing, ir.size(), endDb, table);
        std::printf("\n");
        appendResponseCsv(csv, static_cast<int>(i) + 1, {model.cutoffHz, model.q, o.rate}, curve);
        curves.push_back(std::move(curve));
    }
    if (stopped()) return exitFailure;
    // Both written first, then committed as one: a stop keeps both old
    // files or both new ones.
    std::vector<OutputFile*> files;
    if (!o.svg.empty()) {
        const std::string svg = responsePlotSvg(plotTitle(o), lowestHz, nyquist, o.rate, curves);
        if (!svgFile.write(svg.data(), svg.size(), &error)) return outputFailure(error);
        files.push_back(&svgFile);
    }
    if (!o.csv.empty()) {
        if (!csvFile.write(csv.data(), csv.size(), &error)) return outputFailure(error);
        files.push_back(&csvFile);
    }
    if (!files.empty() && !commitTogether(files.data(), files.size(), &error)) return outputFailure(error);
    outputsSettled();
    if (!o.svg.empty()) std::printf("plot  %s\n", o.svg.c_str());
    if (!o.csv.empty()) std::printf("table %s\n", o.csv.c_str());
    // A stop once the files were in place changed nothing.
    reportLateStop("phasecurl-host measure", "every output");
    return exitDone;
}
