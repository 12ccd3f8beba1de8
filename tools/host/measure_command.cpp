// measure BUNDLE_DIR [--cutoff HZ] [--q Q] [--rate HZ] [--svg FILE] [--csv FILE]:
// records the impulse response of the bundle's processor at each setting,
// measures its magnitude, phase and group delay from 10 Hz to Nyquist and
// compares them with the analytic second-order allpass at the same setting.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allpass_model.h"
#include "bundle_module.h"
#include "commands.h"
#include "impulse_recording.h"
#include "impulse_response.h"
#include "response_csv.h"
#include "response_plot.h"

namespace {

// Also the left edge of the plot, so the grid and the drawing start at the same frequency.
constexpr double lowestHz = 10.0;
constexpr int pointsPerDecade = 200;
// The response is recorded until the analytic one has fallen below this
// fraction of its first sample, with a quarter more for the module's own
// slightly different poles.
constexpr double tailLevel = 1e-10;
// 33554432 samples: the ceiling for slowly decaying settings, and the length used when the pole
// radius gives no finite decay time.
constexpr size_t longestResponse = size_t(1) << 25;

const char usageText[] =
    "usage: phasecurl-host measure BUNDLE_DIR [--cutoff HZ] [--q Q] [--rate HZ] [--svg FILE] [--csv FILE]\n"
    "  Feeds an impulse through the bundle's processor and measures the magnitude, the phase\n"
    "  (unwrapped, degrees) and the group delay (ms) from 10 Hz to Nyquist, against the analytic\n"
    "  second-order allpass: the bilinear-transformed analog allpass prewarped at the cutoff,\n"
    "  whose phase is exactly -180 degrees there.\n"
    "  --cutoff HZ  Cutoff, 20 to 20000 Hz (default 1000); give it several times for several curves\n"
    "  --q Q        Q, 0.5 to 10 (default 0.5); one value for every curve, or one per --cutoff\n"
    "  --rate HZ    sample rate (default 48000)\n"
    "  --svg FILE   write a plot of phase and group delay, measured and analytic\n"
    "  --csv FILE   write every measured and analytic point\n";

// Returns 2 so that parseOptions can hand the result straight on as the exit status; failures
// after parsing give 1 instead.
int usage(const std::string& why) {
    std::fprintf(stderr, "phasecurl-host measure: %s\n", why.c_str());
    std::fputs(usageText, stderr);
    return 2;
}

// After a successful parseOptions, cutoffs and qs have the same length and entry i of both
// describes curve i.
struct MeasureOptions {
    std::string bundle;
    std::vector<double> cutoffs;
    std::vector<double> qs;
    double rate = 48000.0;
    std::string svg;
    std::string csv;
};

// Accepts the text only if strtod consumes all of it, so "1k", "", "inf" and "nan" are refused and
// *out stays untouched. errno is cleared first because strtod sets it on a range error but does
// not reset it on success.
bool parseNumber(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A value within [lo, hi], or a usage message naming the range.
std::string checkRange(const char* option, const std::string& text, double v, const char* name, double lo,
                       double hi, const char* unit) {
    // An empty string means in range; both ends are allowed.
    if (v >= lo && v <= hi) return "";
    char msg[256];
    std::snprintf(msg, sizeof msg, "%s %s: %s goes from %g to %g%s", option, text.c_str(), name, lo, hi, unit);
    return msg;
}

// Returns 0, or the exit status from usage() once the reason is printed. Options and the bundle
// path may come in any order, so checks that combine several options wait until the loop has
// ended.
int parseOptions(int argc, char** argv, MeasureOptions* o) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool hasValue = false;
        // Splits "--name=value" at the first '=', so the value may itself contain one. An argument
        // without leading dashes is left whole, which keeps a bundle path with '=' in it intact.
        if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        if (a == "--cutoff" || a == "--q" || a == "--rate" || a == "--svg" || a == "--csv") {
            if (!hasValue) {
                if (i + 1 >= argc) return usage(a + " needs a value");
                // The next argument is taken as the value whatever it looks like, even with a
                // leading dash, and i moves past it.
                value = argv[++i];
            }
            if (a == "--svg" || a == "--csv") {
                (a == "--svg" ? o->svg : o->csv) = value;
                continue;
            }
            double v = 0.0;
            if (!parseNumber(value, &v)) return usage(a + " needs a number, not \"" + value + "\"");
            std::string bad;
            if (a == "--cutoff") {
                bad = checkRange("--cutoff", value, v, "Cutoff", 20.0, 20000.0, " Hz");
                // Stored before the range result is looked at; a bad value still ends the parse
                // below, so it is not measured.
                o->cutoffs.push_back(v);
            } else if (a == "--q") {
                bad = checkRange("--q", value, v, "Q", 0.5, 10.0, "");
                o->qs.push_back(v);
            } else {
                if (!(v > 0.0)) bad = "--rate " + value + ": the sample rate must be above 0 Hz";
                o->rate = v;
            }
            if (!bad.empty()) return usage(bad);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            // A lone "-" also counts as positional, because the option test above asks for more
            // than one character.
            positional.push_back(a);
        }
    }
    if (positional.size() != 1) return usage("needs BUNDLE_DIR");
    o->bundle = positional[0];
    if (o->cutoffs.empty()) o->cutoffs.push_back(1000.0);
    if (o->qs.empty()) o->qs.push_back(0.5);
    // One cutoff, given or default, is repeated for several Qs: "--q 0.5 --q 2" alone gives two
    // curves at 1000 Hz. This must follow the defaults, which guarantee that element 0 exists.
    if (o->qs.size() != 1 && o->cutoffs.size() == 1) o->cutoffs.resize(o->qs.size(), o->cutoffs[0]);
    // Any other mismatch has no clear pairing, such as two cutoffs with three Qs.
    if (o->qs.size() != 1 && o->qs.size() != o->cutoffs.size()) {
        return usage("give one --q for every curve, or one --q per --cutoff");
    }
    if (o->qs.size() == 1) o->qs.resize(o->cutoffs.size(), o->qs[0]);
    // Checked last because --rate may follow --cutoff. At --rate 40000 a cutoff of 20000 is
    // refused, since it equals Nyquist. Passing this also ensures a Nyquist above 20 Hz, which the
    // frequency grids count on.
    for (double cutoff : o->cutoffs) {
        if (cutoff >= o->rate / 2.0) {
            char msg[256];
            std::snprintf(msg, sizeof msg,
                          "--cutoff %g lies at or above the Nyquist frequency of --rate %g (%g Hz): "
                          "there is no sampled allpass to compare with",
                          cutoff, o->rate, o->rate / 2.0);
            return usage(msg);
        }
    }
    return 0;
}

// The samples after which the analytic response has died away.
size_t responseLength(const AllpassModel& m) {
    const double r = modelPoleRadius(m);
    // Written as a negation so that NaN is caught too; at a radius of 1 the logarithm below would
    // be zero and the division meaningless.
    if (!(r < 1.0)) return longestResponse;
    // Solves r^n = tailLevel for n, then adds the quarter and 256 samples. For r = 0.999,
    // ln(1e-10) / ln(0.999) is about 23014, which becomes 29023 samples. For r = 0.99 the sum is
    // about 3120, so the minimum of 4096 applies.
    const double n = 1.25 * std::log(tailLevel) / std::log(r) + 256.0;
    return static_cast<size_t>(std::min(std::max(n, 4096.0), static_cast<double>(longestResponse)));
}

// The frequencies of the short table: 1-2-5 steps within range, and the cutoff.
std::vector<double> tableFrequencies(double cutoff, double nyquist) {
    std::vector<double> out;
    // The decade from 10 gives 20, 50 and 100, the next 200, 500 and 1000. With a Nyquist of 24000
    // the last value is 20000, as Nyquist itself and anything above it is left out.
    for (double decade = 10.0; decade < nyquist; decade *= 10.0) {
        for (double m : {2.0, 5.0, 10.0}) {
            if (decade * m < nyquist) out.push_back(decade * m);
        }
    }
    out.push_back(cutoff);
    // The order matters beyond looks: printCurve searches this table with a binary search. A
    // cutoff that is already a table step, such as 1000, is listed once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The measuring grid: log-spaced from 10 Hz to Nyquist, with the table's
// frequencies in it.
std::vector<double> gridFrequencies(double nyquist, const std::vector<double>& table) {
    // One point more than the number of steps, to have both ends. For a Nyquist of 24000,
    // log10(2400) * 200 is about 676.04, so 677 steps and 678 points.
    const int count = 1 + static_cast<int>(std::ceil(std::log10(nyquist / lowestHz) * pointsPerDecade));
    std::vector<double> hz = logFrequencies(lowestHz, nyquist, count);
    // The table's values go in as the very same doubles, because printCurve picks its rows by
    // exact equality and a log-spaced neighbour would not match.
    hz.insert(hz.end(), table.begin(), table.end());
    std::sort(hz.begin(), hz.end());
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    return hz;
}

// Replaces an existing file. Binary mode keeps the text's line ends as they are on every platform.
bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Kept because fclose may overwrite errno before the message is built.
    const int savedErrno = errno;
    // fclose stands first so that the file is closed even after a short write. Its own result
    // counts too, since buffered data may fail to reach the disk only then.
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
        return false;
    }
    return true;
}

std::string settingsLabel(double cutoff, double q) {
    char text[128];
    std::snprintf(text, sizeof text, "Cutoff %g Hz, Q %g", cutoff, q);
    return text;
}

// The largest difference between measured and analytic by a rule, with the
// frequency where it occurs.
struct Worst {
    // Signed, so the report shows whether the measurement lies above or below the model.
    double value = 0.0;
    double hz = 0.0;
};

// Pairs measured and model points by index, so both must be on the same grid, with at least as
// many model points as measured ones.
template <typename Fn>
Worst worstOf(const PlotCurve& c, Fn difference) {
    Worst w;
    for (size_t i = 0; i < c.measured.size(); ++i) {
        const double d = difference(c.measured[i], c.model[i]);
        // Sizes are compared but the signed value is kept. The strict comparison lets the first of
        // equal differences win, and a NaN difference is passed over.
        if (std::fabs(d) > std::fabs(w.value)) w = {d, c.measured[i].hz};
    }
    return w;
}

// The analytic allpass with its cutoff moved to where the measured phase
// crosses -180 degrees: what remains is what the module's approximations do
// beyond moving the cutoff.
PlotCurve movedModel(const PlotCurve& c, const AllpassModel& moved) {
    // The copy keeps the measured points and the model's magnitude; only the phase and delay
    // depend on the moved cutoff.
    PlotCurve out = c;
    for (ResponsePoint& p : out.model) {
        p.phaseDeg = modelPhaseDegrees(moved, p.hz);
        p.delayMs = modelDelayMs(moved, p.hz);
    }
    return out;
}

// Taken from the analytic curve, so that the percentages in the report relate to the model's peak
// and not to a measured one.
double peakDelayMs(const PlotCurve& c) {
    double peak = 0.0;
    for (const ResponsePoint& p : c.model) peak = std::max(peak, p.delayMs);
    return peak;
}

void printCurve(const PlotCurve& c, const AllpassModel& model, double crossing, size_t samples,
                const std::vector<double>& table) {
    const double cutoff = model.cutoffHz;
    std::printf("%s (impulse response of %zu samples)\n", c.label.c_str(), samples);
    // A crossing at 1010 Hz for a cutoff of 1000 Hz prints as +1.000 %.
    std::printf("  -180 deg at   %.7g Hz measured, %g Hz analytic (%+.3f %%)\n", crossing, cutoff,
                (crossing / cutoff - 1.0) * 100.0);
    // The model point is ignored because an allpass has magnitude 1 at every frequency. A
    // difference of +0.001 is then shown as 20 * log10(1.001), about +0.0087 dB.
    const Worst mag = worstOf(c, [](const ResponsePoint& m, const ResponsePoint&) { return m.magnitude - 1.0; });
    const Worst phase = worstOf(c, [](const ResponsePoint& m, const ResponsePoint& a) { return m.phaseDeg - a.phaseDeg; });
    const Worst delay = worstOf(c, [](const ResponsePoint& m, const ResponsePoint& a) { return m.delayMs - a.delayMs; });
    std::printf("  magnitude     largest |H| - 1: %+.2e (%+.6f dB) at %.1f Hz\n", mag.value,
                20.0 * std::log10(1.0 + mag.value), mag.hz);
    std::printf("  phase         largest difference: %+.3f deg at %.1f Hz\n", phase.value, phase.hz);
    std::printf("  group delay   largest difference: %+.4g ms (%.3f %% of its peak) at %.1f Hz\n", delay.value,
                std::fabs(delay.value) / peakDelayMs(c) * 100.0, delay.hz);
    // Without a finite crossing there is no cutoff to move the model to, so this part of the
    // report is left out.
    if (std::isfinite(crossing)) {
        const PlotCurve moved = movedModel(c, {crossing, model.q, model.rateHz});
        const Worst movedPhase =
            worstOf(moved, [](const ResponsePoint& m, const ResponsePoint& a) { return m.phaseDeg - a.phaseDeg; });
        const Worst movedDelay =
            worstOf(moved, [](const ResponsePoint& m, const ResponsePoint& a) { return m.delayMs - a.delayMs; });
        std::printf("  with the analytic cutoff moved to %.2f Hz: phase within %.4f deg, group delay within %.3f %% "
                    "of its peak\n",
                    crossing, std::fabs(movedPhase.value), std::fabs(movedDelay.value) / peakDelayMs(moved) * 100.0);
    }
    std::printf("  %10s  %10s  %10s  %10s  %11s  %11s\n", "Hz", "|H| dB", "phase deg", "analytic", "delay ms",
                "analytic");
    // The differences above cover the whole grid; only the rows whose frequency is in the sorted
    // table are printed.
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
        // Relies on parseOptions having made qs as long as cutoffs.
        settings += (i > 0 ? "; " : "") + settingsLabel(o.cutoffs[i], o.qs[i]);
    }
    return o.cutoffs.size() <= 2 ? std::string(text) + ": " + settings : text;
}

}  // namespace

// Parses the options, then records, measures and reports one curve per setting while the module is
// open. The curves and the CSV text are collected on the way and written after the module is
// closed.
int measureCommand(int argc, char** argv) {
    MeasureOptions o;
    if (const int bad = parseOptions(argc, argv, &o); bad != 0) return bad;

    BundleModule module;
    std::string error;
    if (!bundleOpen(o.bundle, module, error)) {
        std::fprintf(stderr, "phasecurl-host measure: %s\n", error.c_str());
        return 1;
    }
    std::printf("module %s\n", module.modulePath.c_str());
    std::printf("analytic: the bilinear-transformed second-order allpass prewarped at the cutoff\n\n");

    const double nyquist = o.rate / 2.0;
    std::vector<PlotCurve> curves;
    std::string csv;
    bool ok = true;
    for (size_t i = 0; i < o.cutoffs.size() && ok; ++i) {
        // The processor keeps its settings as floats: compare with those.
        const ImpulseSettings settings{static_cast<float>(o.cutoffs[i]), static_cast<float>(o.qs[i]), o.rate};
        // Uses the settings after rounding to float: a cutoff of 1000.1 is compared at
        // 1000.0999755859375, so that the rounding does not appear as a filter error.
        const AllpassModel model{settings.cutoffHz, settings.q, o.rate};
        std::vector<float> ir;
        const size_t length = responseLength(model);
        if (!recordImpulseResponse(module.factory, settings, length, ir, error)) {
            // Leaves the loop instead of returning, so that bundleClose below still runs.
            ok = false;
            break;
        }
        // Built from the rounded cutoff, not the typed one, so the cutoff's row lies exactly at
        // the model's -180 degree point.
        const std::vector<double> table = tableFrequencies(model.cutoffHz, nyquist);
        const std::vector<double> hz = gridFrequencies(nyquist, table);
        PlotCurve curve;
        curve.label = settingsLabel(o.cutoffs[i], o.qs[i]);
        curve.measured = measureResponse(ir, o.rate, hz);
        // One model point per grid frequency in grid order, which worstOf and printCurve need to
        // pair them by index.
        for (double f : hz) curve.model.push_back({f, 1.0, modelPhaseDegrees(model, f), modelDelayMs(model, f)});
        const double crossing = phaseCrossingHz(ir, o.rate, curve.measured, -180.0);
        printCurve(curve, model, crossing, length, table);
        std::printf("\n");
        // Curves are numbered from 1 in the CSV. This must come before the move below, which
        // empties curve.
        appendResponseCsv(csv, static_cast<int>(i) + 1, {model.cutoffHz, model.q, o.rate}, curve);
        curves.push_back(std::move(curve));
    }
    // Every instance is gone by now, as recordImpulseResponse destroys its own before it returns;
    // the module must not be unloaded under a live object.
    bundleClose(module);
    if (!ok) {
        std::fprintf(stderr, "phasecurl-host measure: %s\n", error.c_str());
        return 1;
    }
    // Files are written only when every curve succeeded, so a failed measurement leaves existing
    // ones untouched. If the plot cannot be written, the table is not attempted.
    if (!o.svg.empty()) {
        if (!writeFile(o.svg, responsePlotSvg(plotTitle(o), lowestHz, nyquist, curves), error)) ok = false;
        else std::printf("plot %s\n", o.svg.c_str());
    }
    if (ok && !o.csv.empty()) {
        if (!writeFile(o.csv, csv, error)) ok = false;
        else std::printf("table %s\n", o.csv.c_str());
    }
    if (!ok) {
        std::fprintf(stderr, "phasecurl-host measure: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
