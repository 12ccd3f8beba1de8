// phasecurl-host measure as a user runs it: the built bundle's response held
// against the analytic second-order allpass, computed here on its own from
// the prewarped analog prototype, within the bounds the tool's usage states.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/phasecurl-host/render/render_files.h"
#include "support/sanitized.h"

namespace {

using rendertest::quoted;
using rendertest::run;
using rendertest::ToolRun;

const std::string hostTool = PHASECURL_HOST_TOOL;
const std::string bundle = PHASECURL_BUNDLE_DIR;
constexpr double pi = 3.14159265358979323846;

// The phase of the analog allpass at the prewarped frequency, in degrees.
double analyticPhase(double cutoff, double q, double rate, double hz) {
    // At Nyquist pi f/fs may round above pi/2, where the tangent turns negative.
    const double u = std::tan(std::fmin(pi * hz / rate, pi / 2)) / std::tan(pi * cutoff / rate);
    return -2.0 * std::atan2(u / q, 1.0 - u * u) * 180.0 / pi;
}

// Its group delay in ms, by a difference of the phase over a small step
// that stays below Nyquist, where the prewarped frequency is infinite.
double analyticDelayMs(double cutoff, double q, double rate, double hz) {
    const double h = hz * 1e-6;
    const double top = std::fmin(hz + h, rate / 2);
    const double dPhase = analyticPhase(cutoff, q, rate, top) - analyticPhase(cutoff, q, rate, top - 2 * h);
    return -dPhase / 360.0 / (2.0 * h) * 1000.0;
}

struct Row {
    double hz, magnitude, phase, delayMs;
    double analyticPhase, analyticDelayMs;  // the tool's own
};

// The CSV's rows by curve number.
std::map<int, std::vector<Row>> readCsv(const std::string& path) {
    std::map<int, std::vector<Row>> curves;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("curve,cutoff_hz,q,rate_hz,frequency_hz,magnitude,", 0), 0u) << line;
    while (std::getline(in, line)) {
        std::vector<double> f;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) f.push_back(std::stod(cell));
        if (f.size() != 11) {
            ADD_FAILURE() << "row of " << f.size() << " fields: " << line;
            continue;
        }
        curves[static_cast<int>(f[0])].push_back({f[4], f[5], f[7], f[9], f[8], f[10]});
    }
    return curves;
}

// The measured -180 degree frequencies from the printed report, in order.
std::vector<double> crossings(const std::string& report) {
    std::vector<double> out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t at = line.find("-180 deg at"); at != std::string::npos) {
            out.push_back(std::stod(line.substr(at + 11)));
        }
    }
    return out;
}

// The printed length and end level of each recorded impulse response.
struct Recording {
    double samples, endDb;
};
std::vector<Recording> recordings(const std::string& report) {
    std::vector<Recording> out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("(impulse response of ");
        const size_t end = line.find(" samples, its last tenth at ");
        if (at == std::string::npos || end == std::string::npos) continue;
        out.push_back({std::stod(line.substr(at + 21)), std::stod(line.substr(end + 28))});
    }
    return out;
}

// The magnitude of the analytic allpass's larger pole: its impulse response
// falls as this to the power of the sample number.
double analyticPoleRadius(double cutoff, double q, double rate) {
    const double t = std::tan(pi * cutoff / rate);
    const double a0 = 1.0 + t / q + t * t;
    const double a1 = 2.0 * (t * t - 1.0) / a0, a2 = (1.0 - t / q + t * t) / a0;
    const double d = a1 * a1 / 4.0 - a2;
    return d < 0.0 ? std::sqrt(a2) : std::fabs(-a1 / 2.0) + std::sqrt(d);
}

// The largest magnitude over the last tenth of the analytic allpass's
// first `samples` impulse response samples, in dB.
double analyticEndDb(double cutoff, double q, double rate, size_t samples) {
    const double t = std::tan(pi * cutoff / rate);
    const double a0 = 1.0 + t / q + t * t;
    const double a1 = 2.0 * (t * t - 1.0) / a0, a2 = (1.0 - t / q + t * t) / a0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, peak = 0.0;
    for (size_t n = 0; n < samples; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = a2 * x + a1 * x1 + x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        if (n >= samples - samples / 10) peak = std::fmax(peak, std::fabs(y));
    }
    return 20.0 * std::log10(peak);
}

struct Setting {
    double cutoff, q, rate;
};

// The whole range's corners and middle at 44.1 kHz, and the default Cutoff
// at 48 kHz, where the -180 degree point is known to lie at 996.78 Hz.
const Setting settings[] = {
    {1000, 0.5, 44100}, {1000, 10, 44100},  {20, 0.5, 44100},    {20, 10, 44100},
    {20000, 0.5, 44100}, {20000, 10, 44100}, {1000, 0.5, 48000},
};

TEST(MeasureTool, MatchesTheAnalyticAllpassWithinTheStatedBounds) {
    const std::string dir = rendertest::scratchDir();
    std::map<double, std::vector<Setting>> byRate;
    for (const Setting& s : settings) byRate[s.rate].push_back(s);
    for (const auto& [rate, group] : byRate) {
        const std::string csv = dir + "/response-" + std::to_string(static_cast<int>(rate)) + ".csv";
        std::string command = quoted(hostTool) + " measure " + quoted(bundle) + " --rate " +
                              std::to_string(rate) + " --csv " + quoted(csv);
        for (const Setting& s : group) command += " --cutoff " + std::to_string(s.cutoff) + " --q=" + std::to_string(s.q);
        const ToolRun r = run(command);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::map<int, std::vector<Row>> curves = readCsv(csv);
        const std::vector<double> crossed = crossings(r.output);
        const std::vector<Recording> recorded = recordings(r.output);
        ASSERT_EQ(curves.size(), group.size());
        ASSERT_EQ(crossed.size(), group.size()) << r.output;
        ASSERT_EQ(recorded.size(), group.size()) << r.output;

        for (size_t i = 0; i < group.size(); ++i) {
            const Setting& s = group[i];
            SCOPED_TRACE("Cutoff " + std::to_string(s.cutoff) + " Q " + std::to_string(s.q) + " at " +
                         std::to_string(rate));
            // The whole response is recorded: at least as long as the
            // analytic one takes to fall to 1e-10, and at its end still
            // falling as the poles say, not cut to silence.
            const double radius = analyticPoleRadius(s.cutoff, s.q, rate);
            const Recording& rec = recorded[i];
            EXPECT_GE(rec.samples, std::log(1e-10) / std::log(radius));
            EXPECT_LE(rec.endDb, -200.0);
            // (Where it falls below the smallest float, the recording ends in zeros.)
            const double endDb = analyticEndDb(s.cutoff, s.q, rate, static_cast<size_t>(rec.samples));
            if (endDb > -600.0) {
                EXPECT_NEAR(rec.endDb, endDb, 20.0);
            }

            const std::vector<Row>& rows = curves.at(static_cast<int>(i) + 1);
            ASSERT_GT(rows.size(), 500u);
            EXPECT_DOUBLE_EQ(rows.front().hz, 10.0);
            EXPECT_DOUBLE_EQ(rows.back().hz, rate / 2);

            // The tangent approximation moves the cutoff, the same for every Q.
            const double moved = crossed[i];
            EXPECT_GE(moved / s.cutoff - 1.0, -0.0074);
            EXPECT_LE(moved / s.cutoff - 1.0, 0.0025);
            if (s.rate == 48000) {
                EXPECT_NEAR(moved, 996.78, 0.01);
            }

            double peak = 0.0;
            for (const Row& row : rows) peak = std::fmax(peak, analyticDelayMs(s.cutoff, s.q, rate, row.hz));
            for (const Row& row : rows) {
                SCOPED_TRACE(row.hz);
                EXPECT_NEAR(row.analyticPhase, analyticPhase(s.cutoff, s.q, rate, row.hz), 1e-5);
                EXPECT_NEAR(row.analyticDelayMs, analyticDelayMs(s.cutoff, s.q, rate, row.hz), 1e-5 * peak);
                // Unit gain, with the reciprocals' errors growing toward Nyquist.
                EXPECT_NEAR(row.magnitude, 1.0, s.cutoff <= rate / 3 ? 3e-4 : 5e-3);
                // Against the analytic allpass at the setting: the moved
                // cutoff's difference, growing with Q.
                EXPECT_NEAR(row.phase, analyticPhase(s.cutoff, s.q, rate, row.hz), 1.85 * s.q);
                EXPECT_NEAR(row.delayMs, analyticDelayMs(s.cutoff, s.q, rate, row.hz), 0.016 * s.q * peak);
                // Against it at the moved cutoff: the same filter.
                EXPECT_NEAR(row.phase, analyticPhase(moved, s.q, rate, row.hz), 0.01);
                EXPECT_NEAR(row.delayMs, analyticDelayMs(moved, s.q, rate, row.hz), 1e-4 * peak);
            }
        }
    }
}

TEST(MeasureTool, PlotIsSelfContained) {
    const std::string svg = rendertest::scratchDir() + "/response.svg";
    const ToolRun r = run(quoted(hostTool) + " measure " + quoted(bundle) +
                                           " --cutoff 200 --q 4 --cutoff 5000 --svg " + quoted(svg));
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    for (const char* outside : {"href", "<script", "@import", "@font-face", "<image", "http://www.w3.org/1999"}) {
        EXPECT_EQ(text.find(outside), std::string::npos) << outside;
    }
    for (size_t at = text.find("url("); at != std::string::npos; at = text.find("url(", at + 1)) {
        EXPECT_EQ(text.compare(at, 5, "url(#"), 0) << "a reference outside the document";
    }
    for (const char* label : {"Cutoff 200 Hz, Q 4", "Cutoff 5000 Hz, Q 4", "Frequency (Hz)", "Phase (degrees)",
                              "Group delay (ms)", "Group delay (samples at 48 kHz)", "Level (dB)", "measured",
                              "analytic", "each curve on its own scale"}) {
        EXPECT_NE(text.find(label), std::string::npos) << label;
    }
    // Each curve's measured -180 degree point, in its legend and as a dot,
    // beside a ring at its set Cutoff; and a difference strip of its own.
    for (const char* crossing : {"Cutoff 200 Hz, Q 4 (\u2212180\u00b0 at 199.", "Cutoff 5000 Hz, Q 4 (\u2212180\u00b0 at 49"}) {
        EXPECT_NE(text.find(crossing), std::string::npos) << crossing;
    }
    const auto count = [&text](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<circle "), 4u);
    EXPECT_EQ(count("<clipPath id=\"difference-area-"), 2u);
}

TEST(MeasureTool, RefusesWhatItCannotMeasureAndLeavesNoFile) {
    const std::string dir = rendertest::scratchDir();
    const std::string unwritable = dir + "/no-such-folder/response.csv";
    const std::string outputs = " --svg " + quoted(dir + "/response.svg") + " --csv " + quoted(dir + "/response.csv");
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--cutoff 0", 2, "--cutoff 0: Cutoff goes from 20 to 20000 Hz"},
        {"--q=10.5", 2, "--q 10.5: Q goes from 0.5 to 10"},
        {"--cutoff 100 --cutoff 200 --q 1 --q 2 --q 3", 2, "one --q per --cutoff"},
        {"--rate 32000 --cutoff 20000", 2, "above the Nyquist frequency"},
        {"--rate 0", 2, "--rate 0: the sample rate must be above 0 Hz"},
        {"--rate 1e8 --cutoff 20 --q 10", 1, "rings for more than 33554432 samples"},
        {"--csv " + quoted(unwritable), 1, "cannot create " + unwritable + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(quoted(hostTool) + " measure " + quoted(bundle) + outputs + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_TRUE(rendertest::listing(dir).empty());
    }
}

// A plot or table that cannot be written whole (here the file size limit
// cuts it off, as a full disk does) fails and leaves no file behind, also
// where the limit's signal would end the tool (the tool ignores it).
TEST(MeasureTool, AWriteCutShortLeavesNoFile) {
    const std::string dir = rendertest::scratchDir();
    for (const char* trap : {"trap '' XFSZ; ", ""}) {
        for (const char* option : {"--svg", "--csv"}) {
            SCOPED_TRACE(std::string(trap) + option);
            const ToolRun r = run("{ " + std::string(trap) + "ulimit -f 1; " + quoted(hostTool) + " measure " +
                                  quoted(bundle) + " " + option + " " + quoted(dir + "/response") + "; }");
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
            EXPECT_TRUE(rendertest::listing(dir).empty());
        }
    }
}

// The plot and the table are committed as one: a stop just before the
// renames keeps both old files, one between or after them finds both new
// (a stop after the commit changes nothing and is said to).
TEST(MeasureTool, AStopKeepsBothOldFilesOrBothNew) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtime must come first, before an LD_PRELOAD library";
#endif
    const std::string dir = rendertest::scratchDir();
    const std::string svg = dir + "/response.svg", csv = dir + "/response.csv";
    const struct {
        const char* fault;
        const char* status;
        std::string message;
        bool fresh;
    } cases[] = {
        {"stop-before-rename", "status 143", "interrupted; " + svg + " and " + csv + " were not written", false},
        {"stop-after-rename", "status 0",
         "SIGTERM came after every output was complete, too late to matter; it is kept", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        run("printf old > " + quoted(svg) + "; printf old > " + quoted(csv));
        const ToolRun r = run("{ LD_PRELOAD=" + quoted(PHASECURL_SYSTEM_FAULTS) + " PHASECURL_FAULT=" + c.fault + " " +
                              quoted(hostTool) + " measure " + quoted(bundle) + " --svg " + quoted(svg) + " --csv " +
                              quoted(csv) + "; echo \"status $?\"; }");
        EXPECT_NE(r.output.find(c.status), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        for (const std::string& file : {svg, csv}) {
            EXPECT_EQ(run("cat " + quoted(file)).output == "old", !c.fresh) << file;
        }
        std::vector<std::string> left = rendertest::listing(dir);
        EXPECT_EQ(left.size(), 2u);
    }
}

}  // namespace
