// phasecurl-render: writes the fixed test signal, renders a sound file
// through the project's own engine, and compares two renderings sample by
// sample.
//
//   phasecurl-render signal OUT.wav [--seconds S] [--rate HZ]
//   phasecurl-render render IN OUT.wav [--cutoff HZ] [--q Q]
//                    [--arrival state|before-activation|first-block] [--normalized double|float]
//                    [--ramp NAME=FROM:TO[@START-END]]... [--automation FILE] [--automate] [--block N]
//   phasecurl-render compare EXPECTED ACTUAL [--max-abs E]
//   phasecurl-render plain --cutoff HZ --q Q [--normalized double|float]
//
// --cutoff and --q are the plain values a host is asked to set. With
// --arrival state (the default) they are the component state the processor
// starts from; otherwise the host hands the processor their normalized
// form, which the processor maps back. Every channel of IN is rendered on
// its own, as by one instance of the plug-in each; OUT is 32-bit float WAV.
// compare exits 0 when the files are equal bit for bit (or, with --max-abs,
// when every difference is at most E), 1 when they differ, 2 on bad usage.
// --version prints the version.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/options.h"
#include "params/params.h"
#include "reference-render/reference.h"
#include "reference-render/signal.h"
#include "soundfile/sound_file.h"
#include "common/tool_exit.h"

namespace {

using reference::Arrival;

// Every command takes every option; a command ignores those it has no use
// for. Each row's help begins with the commands that use it.
const std::vector<OptionSpec> knownOptions = {
    {"--seconds", OptionSpec::Value, "S", "signal: its length in seconds (default 3)"},
    {"--rate", OptionSpec::Value, "HZ", "signal: its sample rate (default 48000)"},
    {"--cutoff", OptionSpec::Value, "HZ", "render, plain: the plain Cutoff a host is asked to set"},
    {"--q", OptionSpec::Value, "Q", "render, plain: the plain Q a host is asked to set"},
    {"--arrival", OptionSpec::Value, "state|before-activation|first-block",
     "render: how --cutoff and --q reach the processor: as the component state it starts from (the "
     "default), before its activation, or in the first block"},
    {"--normalized", OptionSpec::Value, "double|float",
     "render, plain: the normalized values handed over as doubles (the default) or rounded to floats"},
    {"--ramp", OptionSpec::Value, "NAME=FROM:TO[@START-END]",
     "render: move a parameter over the file, as phasecurl-host render --ramp does; repeatable"},
    {"--automation", OptionSpec::Value, "FILE", "render: timed values, as phasecurl-host render --automation reads them"},
    {"--automate", OptionSpec::Flag, "", "render: sweep Cutoff from 20 Hz to 20 kHz over the file, one step per block"},
    {"--block", OptionSpec::Value, "N", "render: samples per process call (default 512)"},
    {"--max-abs", OptionSpec::Value, "E", "compare: equal when every difference is at most E (default: bit for bit)"},
};

const CommandHelp helpOfTool = {
    "usage: phasecurl-render signal OUT.wav [options]\n"
    "       phasecurl-render render IN OUT.wav [options]\n"
    "       phasecurl-render compare EXPECTED ACTUAL [options]\n"
    "       phasecurl-render plain --cutoff HZ --q Q [options]\n",
    "",
    21,
    "compare ends with 1 when the files differ.\n",
};

int usage() {
    std::fputs(helpText(helpOfTool, knownOptions).c_str(), stderr);
    return 2;
}

struct Options {
    std::vector<std::string> positional;
    double seconds = 3.0;
    uint32_t rate = 48000;
    double cutoff = NAN;
    double q = NAN;
    Arrival arrival = Arrival::State;
    bool normalizedAsFloat = false;
    double maxAbs = -1.0;
    AutomationOptions automation;
    int32_t block = 512;
};


// False on any fault, which the caller answers with the usage.
bool parse(int argc, char** argv, Options* o) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc - 2, argv + 2, knownOptions, &args, &error) || args.help) return false;
    o->positional = args.positional;
    bool given = false;
    int64_t whole = 0;
    if (!numberOption(args, "--seconds", &given, &o->seconds, &error) || o->seconds < 0.0 ||
        !numberOption(args, "--cutoff", &given, &o->cutoff, &error) ||
        !numberOption(args, "--q", &given, &o->q, &error) ||
        !numberOption(args, "--max-abs", &given, &o->maxAbs, &error)) {
        return false;
    }
    if (!wholeOption(args, "--rate", 1, 1 << 20, &given, &whole, &error)) return false;
    if (given) o->rate = static_cast<uint32_t>(whole);
    if (!wholeOption(args, "--block", 1, 1 << 20, &given, &whole, &error)) return false;
    if (given) o->block = static_cast<int32_t>(whole);
    if (const std::string* v = args.last("--arrival")) {
        if (*v == "state") {
            o->arrival = Arrival::State;
        } else if (*v == "before-activation") {
            o->arrival = Arrival::BeforeActivation;
        } else if (*v == "first-block") {
            o->arrival = Arrival::FirstBlock;
        } else {
            return false;
        }
    }
    if (const std::string* v = args.last("--normalized")) {
        if (*v != "double" && *v != "float") return false;
        o->normalizedAsFloat = *v == "float";
    }
    o->automation.automate = args.has("--automate");
    o->automation.ramps = args.all("--ramp");
    if (const std::string* v = args.last("--automation")) o->automation.file = *v;
    return true;
}

double normalizedFor(int row, double plain, bool asFloat) {
    const double n = paramMapToNormalized(parameterInData[row], plain);
    return asFloat ? static_cast<double>(static_cast<float>(n)) : n;
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Distance in units in the last place between two finite floats.
int64_t ulpDistance(float a, float b) {
    auto key = [](float f) {
        const int64_t u = bitsOf(f);
        return (u & 0x80000000) ? -(u & 0x7FFFFFFF) : u;
    };
    const int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

int compare(const Options& o) {
    if (o.positional.size() != 2) return usage();
    Sound a, b;
    std::string error;
    if (!readSound(o.positional[0], &a, &error) || !readSound(o.positional[1], &b, &error)) {
        std::fprintf(stderr, "compare: %s\n", error.c_str());
        return 1;
    }
    if (a.rate != b.rate || a.channels != b.channels || a.samples.size() != b.samples.size()) {
        std::printf("compare: shapes differ: %d Hz x %d channels x %zu samples against %d Hz x %d channels x %zu "
                    "samples\n",
                    a.rate, a.channels, a.samples.size(), b.rate, b.channels, b.samples.size());
        return 1;
    }
    size_t differing = 0, first = 0;
    double maxAbs = 0.0;
    int64_t maxUlp = 0;
    size_t nonFinite = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const float x = a.samples[i], y = b.samples[i];
        if (!std::isfinite(x) || !std::isfinite(y)) ++nonFinite;
        if (bitsOf(x) == bitsOf(y)) continue;
        if (differing++ == 0) first = i;
        maxAbs = std::fmax(maxAbs, std::fabs(static_cast<double>(x) - static_cast<double>(y)));
        if (std::isfinite(x) && std::isfinite(y)) {
            const int64_t u = ulpDistance(x, y);
            if (u > maxUlp) maxUlp = u;
        }
    }
    if (nonFinite > 0) {
        std::printf("compare: %zu samples are not finite\n", nonFinite);
        return 1;
    }
    if (differing == 0) {
        std::printf("compare: %zu samples equal bit for bit\n", a.samples.size());
        return 0;
    }
    std::printf("compare: %zu of %zu samples differ; first at %zu (%.9g against %.9g); max |diff| %.3g, max %lld ulp\n",
                differing, a.samples.size(), first, a.samples[first], b.samples[first], maxAbs,
                static_cast<long long>(maxUlp));
    if (o.maxAbs >= 0.0 && maxAbs <= o.maxAbs) {
        std::printf("compare: within the bound %.3g\n", o.maxAbs);
        return 0;
    }
    return 1;
}

// The lanes of --ramp, --automation and --automate, as the host tool makes them.
bool lanesOf(const Options& o, std::vector<Lane>* lanes, std::string* error) {
    const auto take = [lanes](Lane& lane, const std::string&) {
        lanes->push_back(std::move(lane));
        return true;
    };
    return automationLanes(o.automation, 0, reference::referenceParameters(), take, error) == LanesFault::None;
}

int render(const Options& o) {
    if (o.positional.size() != 2) return usage();
    const bool state = o.arrival == Arrival::State;
    if (!state && (std::isnan(o.cutoff) || std::isnan(o.q))) return usage();
    std::string error;
    Sound in;
    reference::RenderSettings s;
    if (!readSound(o.positional[0], &in, &error) || !lanesOf(o, &s.lanes, &error)) {
        std::fprintf(stderr, "render: %s\n", error.c_str());
        return 1;
    }
    s.sampleRate = static_cast<float>(in.rate);
    s.arrival = o.arrival;
    s.blockSize = o.block;
    if (state) {
        // The state holds each value's float; a lane's first value takes the place of a fixed one.
        if (!std::isnan(o.cutoff)) s.statePlain[0] = static_cast<float>(o.cutoff);
        if (!std::isnan(o.q)) s.statePlain[1] = static_cast<float>(o.q);
        const int64_t frames = static_cast<int64_t>(in.samples.size()) / in.channels;
        for (const Lane& lane : s.lanes) {
            const LaneSchedule first(lane, in.rate, frames, s.blockSize);
            s.statePlain[lane.parameter] = static_cast<float>(first.firstPlain());
        }
    } else {
        s.cutoffNormalized = normalizedFor(0, o.cutoff, o.normalizedAsFloat);
        s.qNormalized = normalizedFor(1, o.q, o.normalizedAsFloat);
    }
    Sound out = in;
    out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const size_t frames = in.samples.size() / static_cast<size_t>(in.channels);
    std::vector<float> channel(frames);
    for (int c = 0; c < in.channels; ++c) {
        for (size_t f = 0; f < frames; ++f) channel[f] = in.samples[f * in.channels + c];
        const std::vector<float> filtered = reference::renderReference(channel, s);
        for (size_t f = 0; f < frames; ++f) out.samples[f * in.channels + c] = filtered[f];
    }
    if (!writeSound(o.positional[1], out, &error)) {
        std::fprintf(stderr, "render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}


int run(int argc, char** argv) {
    if (asksVersion(argc, argv)) return printVersion("phasecurl-render");
    if (argc < 2) return usage();
    const std::string command = argv[1];
    Options o;
    if (!parse(argc, argv, &o)) return usage();
    std::string error;
    if (command == "signal") {
        if (o.positional.size() != 1) return usage();
        Sound s;
        s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        s.rate = static_cast<int>(o.rate);
        s.channels = 1;
        s.samples = testSignal(o.rate, o.seconds);
        const size_t frames = s.samples.size();
        if (!writeSound(o.positional[0], s, &error)) {
            std::fprintf(stderr, "signal: %s\n", error.c_str());
            return 1;
        }
        std::printf("%zu\n", frames);
        return 0;
    }
    if (command == "render") return render(o);
    if (command == "compare") return compare(o);
    if (command == "plain") {
        if (std::isnan(o.cutoff) || std::isnan(o.q)) return usage();
        std::printf("%.9g %.9g\n", reference::plainFromNormalized(0, normalizedFor(0, o.cutoff, o.normalizedAsFloat)),
                    reference::plainFromNormalized(1, normalizedFor(1, o.q, o.normalizedAsFloat)));
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("phasecurl-render", run(argc, argv));
}
