// phasecurl-render: writes the fixed test signal, renders a signal through
// the project's own engine, and compares two renderings sample by sample.
//
//   phasecurl-render signal OUT.wav [--seconds S] [--rate HZ]
//   phasecurl-render render IN.wav OUT.wav --cutoff HZ --q Q
//                    [--arrival before-activation|first-block] [--normalized double|float]
//   phasecurl-render compare EXPECTED.wav ACTUAL.wav [--max-abs E]
//   phasecurl-render plain --cutoff HZ --q Q [--normalized double|float]
//
// --cutoff and --q are the plain values a host is asked to set; the host
// hands the processor their normalized form, which the processor maps back.
// compare exits 0 when the files are equal bit for bit (or, with --max-abs,
// when every difference is at most E), 1 when they differ, 2 on bad usage.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params/params.h"
#include "reference.h"
#include "signal.h"
#include "wav.h"

namespace {

// Returns the exit code for bad usage, so that a caller can print the text and leave in one
// statement.
int usage() {
    std::fprintf(stderr,
                 "usage: phasecurl-render signal OUT.wav [--seconds S] [--rate HZ]\n"
                 "       phasecurl-render render IN.wav OUT.wav --cutoff HZ --q Q "
                 "[--arrival before-activation|first-block] [--normalized double|float]\n"
                 "       phasecurl-render compare EXPECTED.wav ACTUAL.wav [--max-abs E]\n"
                 "       phasecurl-render plain --cutoff HZ --q Q [--normalized double|float]\n");
    return 2;
}

// The defaults double as marks for options that were not given: NAN for cutoff and q, which render
// and plain refuse, and a negative maxAbs, which makes compare demand equal bits.
struct Options {
    std::vector<std::string> positional;
    double seconds = 3.0;
    uint32_t rate = 48000;
    double cutoff = NAN;
    double q = NAN;
    Arrival arrival = Arrival::BeforeActivation;
    bool normalizedAsFloat = false;
    double maxAbs = -1.0;
};

// Starts at argv[2], after the command. Options and file names may be mixed in any order, a
// repeated option keeps its last value, and each command accepts the options of the others without
// using them.
bool parse(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that ends the command line has no value, so it matches none of the branches
        // that take one and is refused by the test for a leading "--".
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue) {
            o->seconds = std::strtod(argv[++i], nullptr);
        } else if (a == "--rate" && hasValue) {
            o->rate = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--cutoff" && hasValue) {
            o->cutoff = std::strtod(argv[++i], nullptr);
        } else if (a == "--q" && hasValue) {
            o->q = std::strtod(argv[++i], nullptr);
        } else if (a == "--max-abs" && hasValue) {
            o->maxAbs = std::strtod(argv[++i], nullptr);
        } else if (a == "--arrival" && hasValue) {
            const std::string v = argv[++i];
            if (v == "before-activation") {
                o->arrival = Arrival::BeforeActivation;
            } else if (v == "first-block") {
                o->arrival = Arrival::FirstBlock;
            } else {
                return false;
            }
        } else if (a == "--normalized" && hasValue) {
            const std::string v = argv[++i];
            if (v != "double" && v != "float") return false;
            o->normalizedAsFloat = v == "float";
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            o->positional.push_back(a);
        }
    }
    return true;
}

// Rounding through float imitates a host that hands over single precision: 0.1 becomes about
// 0.1000000015, which can map back to a slightly different plain value.
double normalizedFor(int row, double plain, bool asFloat) {
    const double n = paramMapToNormalized(parameterInData[row], plain);
    return asFloat ? static_cast<double>(static_cast<float>(n)) : n;
}

// Copies the bytes because reading a float through an integer pointer would break the language's
// aliasing rules.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Distance in units in the last place between two finite floats.
int64_t ulpDistance(float a, float b) {
    // Float bits order by magnitude with a separate sign, so negative values are mirrored below
    // zero to put all finite floats on one line. 1.0f (0x3F800000) and the next float up are 1
    // apart, the smallest positive and negative values are 2 apart, and both zeros get key 0. The
    // 64-bit type holds the difference between the two extremes, which 32 bits could not.
    auto key = [](float f) {
        const int64_t u = bitsOf(f);
        return (u & 0x80000000) ? -(u & 0x7FFFFFFF) : u;
    };
    const int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

int compare(const Options& o) {
    if (o.positional.size() != 2) return usage();
    MonoWav a, b;
    std::string error;
    if (!wavRead(o.positional[0], &a, &error) || !wavRead(o.positional[1], &b, &error)) {
        std::fprintf(stderr, "compare: %s\n", error.c_str());
        // A file that cannot be read ends with the same code as a difference; only the message on
        // stderr tells them apart.
        return 1;
    }
    // Checked before the loop, which indexes both files by the length of the first.
    if (a.sampleRate != b.sampleRate || a.samples.size() != b.samples.size()) {
        std::printf("compare: shapes differ: %u Hz x %zu samples against %u Hz x %zu samples\n", a.sampleRate,
                    a.samples.size(), b.sampleRate, b.samples.size());
        return 1;
    }
    size_t differing = 0, first = 0;
    double maxAbs = 0.0;
    int64_t maxUlp = 0;
    size_t nonFinite = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const float x = a.samples[i], y = b.samples[i];
        // Counted before the equality test, so identical NaNs or infinities in both files still
        // make the comparison fail.
        if (!std::isfinite(x) || !std::isfinite(y)) ++nonFinite;
        // Bits are stricter than ==: 0.0 against -0.0 counts as differing, though with a
        // difference of 0 and 0 ulp. Such files fail by default and pass with --max-abs 0.
        if (bitsOf(x) == bitsOf(y)) continue;
        if (differing++ == 0) first = i;
        maxAbs = std::fmax(maxAbs, std::fabs(static_cast<double>(x) - static_cast<double>(y)));
        if (std::isfinite(x) && std::isfinite(y)) {
            const int64_t u = ulpDistance(x, y);
            if (u > maxUlp) maxUlp = u;
        }
    }
    // Comes ahead of both passing results, because maxAbs says nothing reliable once a NaN is
    // involved: fmax drops it.
    if (nonFinite > 0) {
        std::printf("compare: %zu samples are not finite\n", nonFinite);
        return 1;
    }
    if (differing == 0) {
        std::printf("compare: %zu samples equal bit for bit\n", a.samples.size());
        return 0;
    }
    // Nine significant digits are enough to tell any two different floats apart in the printed
    // pair.
    std::printf("compare: %zu of %zu samples differ; first at %zu (%.9g against %.9g); max |diff| %.3g, max %lld ulp\n",
                differing, a.samples.size(), first, a.samples[first], b.samples[first], maxAbs,
                static_cast<long long>(maxUlp));
    // A bound of 0 is a real bound, so only a negative one means that none was given.
    if (o.maxAbs >= 0.0 && maxAbs <= o.maxAbs) {
        std::printf("compare: within the bound %.3g\n", o.maxAbs);
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    Options o;
    // Options are parsed before the command is looked at, so a bad option gives the usage whatever
    // the command; an unknown command reaches the usage at the end.
    if (!parse(argc, argv, &o)) return usage();
    std::string error;
    if (command == "signal") {
        if (o.positional.size() != 1) return usage();
        MonoWav w;
        w.sampleRate = o.rate;
        w.samples = testSignal(o.rate, o.seconds);
        if (!wavWrite(o.positional[0], w, &error)) {
            std::fprintf(stderr, "signal: %s\n", error.c_str());
            return 1;
        }
        std::printf("%zu\n", w.samples.size());
        return 0;
    }
    if (command == "render") {
        // Both values are required because either arrival sets both parameters.
        if (o.positional.size() != 2 || std::isnan(o.cutoff) || std::isnan(o.q)) return usage();
        MonoWav in;
        if (!wavRead(o.positional[0], &in, &error)) {
            std::fprintf(stderr, "render: %s\n", error.c_str());
            return 1;
        }
        RenderSettings s;
        s.sampleRate = static_cast<float>(in.sampleRate);
        s.cutoffNormalized = normalizedFor(0, o.cutoff, o.normalizedAsFloat);
        s.qNormalized = normalizedFor(1, o.q, o.normalizedAsFloat);
        s.arrival = o.arrival;
        MonoWav out;
        out.sampleRate = in.sampleRate;
        out.samples = renderReference(in.samples, s);
        if (!wavWrite(o.positional[1], out, &error)) {
            std::fprintf(stderr, "render: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "compare") return compare(o);
    if (command == "plain") {
        if (std::isnan(o.cutoff) || std::isnan(o.q)) return usage();
        // Takes the values to normalized form and back without any audio, showing what the
        // processor would store for them, including the effect of --normalized float.
        std::printf("%.9g %.9g\n", plainFromNormalized(0, normalizedFor(0, o.cutoff, o.normalizedAsFloat)),
                    plainFromNormalized(1, normalizedFor(1, o.q, o.normalizedAsFloat)));
        return 0;
    }
    return usage();
}
