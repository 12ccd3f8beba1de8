// render BUNDLE_DIR IN.wav OUT.wav [--cutoff HZ] [--q Q] [--block N] [--automate]:
// loads the bundle and drives its processor and controller through a whole
// mono float WAV file the way a host does, block by block, then carries the
// processor's state to the controller and reports what the controller makes
// of it.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host/component_handler.h"
#include "host/host_context.h"
#include "host/module.h"
#include "host/mono_block.h"
#include "host/param_changes.h"
#include "host/parameters.h"
#include "host/plugin_pair.h"
#include "host/text.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "wav.h"

namespace {

constexpr int32_t defaultBlockSize = 512;
// Largest --block accepted, 1048576 samples; parseBlockSize checks against it and the error text
// prints it.
constexpr int32_t maxBlockSize = 1 << 20;

const char usageText[] =
    "usage: phasecurl-host render BUNDLE_DIR IN.wav OUT.wav [--cutoff HZ] [--q Q] [--block N] [--automate]\n"
    "  IN.wav       one channel of 32-bit float samples; OUT.wav is written in the same format\n"
    "  --cutoff HZ  Cutoff as a plain value, sent at the first sample of the first block\n"
    "  --q Q        Q as a plain value, sent the same way\n"
    "  --block N    samples per process call (default 512)\n"
    "  --automate   sweep Cutoff over the file: one point at the first sample of every block,\n"
    "               normalized 0 in the first block up to 1 in the last (not with --cutoff)\n"
    "  Parameters not given keep the processor's defaults.\n";

// Prints the reason, if there is one, and the usage text, and returns 2 so that parseOptions can
// hand the result straight on as its own nonzero status.
int usage(const char* why) {
    if (why != nullptr) std::fprintf(stderr, "phasecurl-host render: %s\n", why);
    std::fputs(usageText, stderr);
    return 2;
}

// hasCutoff and hasQ say whether a value was given, because 0.0 is a number a user may ask for.
struct RenderOptions {
    std::string bundle;
    std::string input;
    std::string output;
    bool hasCutoff = false;
    double cutoff = 0.0;
    bool hasQ = false;
    double q = 0.0;
    int32_t blockSize = defaultBlockSize;
    bool automate = false;
};

// Takes the text only when strtod consumes it whole: "1000Hz" stops at the H and "" consumes
// nothing, so both fail. strtod also accepts "inf" and "nan", which the isfinite test turns away.
// On failure *out keeps its value.
bool parseNumber(const char* text, double* out) {
    char* end = nullptr;
    // strtod leaves errno alone on success, so an old ERANGE has to be cleared first.
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool parseBlockSize(const char* text, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The range is tested on the long before the cast to 32 bits, so 1048576 passes and 0, 1048577
    // and "512x" do not.
    if (end == text || *end != '\0' || errno == ERANGE || v < 1 || v > maxBlockSize) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Returns the exit status of a usage error, or 0 when the options are good.
int parseOptions(int argc, char** argv, RenderOptions* o) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--cutoff" || a == "--q" || a == "--block") {
            if (value == nullptr) return usage((a + " needs a value").c_str());
            // The value is consumed here whatever it looks like, so "--cutoff -5" reads -5 as a
            // number and not as an unknown option.
            ++i;
            if (a == "--block") {
                if (!parseBlockSize(value, &o->blockSize)) {
                    return usage(("--block needs a whole number from 1 to " + std::to_string(maxBlockSize) +
                                  ", not \"" + value + "\"")
                                     .c_str());
                }
            } else {
                const bool cutoff = a == "--cutoff";
                if (!parseNumber(value, cutoff ? &o->cutoff : &o->q)) {
                    return usage((a + " needs a finite number, not \"" + value + "\"").c_str());
                }
                (cutoff ? o->hasCutoff : o->hasQ) = true;
            }
        } else if (a == "--automate") {
            o->automate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3) return usage("needs BUNDLE_DIR, IN.wav and OUT.wav");
    if (o->automate && o->hasCutoff) return usage("--automate sweeps Cutoff itself; leave out --cutoff");
    o->bundle = positional[0];
    o->input = positional[1];
    o->output = positional[2];
    return 0;
}

using Parameter = host::ParameterRecord;

// Everything the host holds while it renders. Whatever was obtained is
// given back in reverse order when the session ends, on every path.
struct Session {
    host::HostContext context;
    host::CountingHandler handler;
    host::Module module;
    host::PluginPair plugin;
    std::string error;

    ~Session() { close(); }

    // Records the failure of a call; true when the call succeeded.
    bool check(tresult r, const std::string& what) { return host::checkCall(r, what, &error); }

    bool fail(const std::string& why) {
        error = why;
        return false;
    }

    void close() {
        // The plugin's objects run code from the module, so they must be let go before the module
        // is closed.
        plugin.close();
        module.close();
    }
};

// What the render leaves for the report.
struct Outcome {
    // sent and texts use the same index as parameters; texts is complete only once carryState has
    // succeeded.
    std::vector<Parameter> parameters;
    std::vector<ParamValue> sent;    // normalized value sent per parameter, NaN when none was
    std::vector<std::string> texts;  // the controller's text per parameter after the state reached it
    std::vector<uint8_t> state;
    int64_t blocks = 0;
};

// Creates both objects, connects them and learns the parameters.
bool createObjects(Session& s, Outcome& out) {
    if (!s.plugin.open(s.module.factory(), s.context.unknown(), s.handler.handler(), &s.error)) return false;
    if (!host::readParameters(s.plugin.controller(), &out.parameters, &s.error)) return false;
    // Sized only now that the parameter count is known. NaN marks a value not given, since 0.0 is
    // a valid normalized value.
    out.sent.assign(out.parameters.size(), NAN);
    return true;
}

// The normalized Cutoff of block b of a sweep over `blocks` blocks.
ParamValue sweepValue(int64_t b, int64_t blocks) {
    // Dividing by blocks - 1 makes the last block land on exactly 1: five blocks give 0, 0.25,
    // 0.5, 0.75 and 1. A single block would divide 0 by 0 and gets 0 instead.
    return blocks > 1 ? static_cast<double>(b) / static_cast<double>(blocks - 1) : 0.0;
}

bool prepareProcessing(Session& s, const RenderOptions& o, uint32_t sampleRate) {
    // o.blockSize is the block size announced to the processor, and processFile never passes more
    // than that; kOffline here matches the mode given with each process call.
    const ProcessSetup setup{kOffline, kSample32, o.blockSize, static_cast<double>(sampleRate)};
    return s.plugin.start(setup, &s.error);
}

bool processFile(Session& s, const RenderOptions& o, const std::vector<float>& input, std::vector<float>& output,
                 Outcome& out, int cutoff) {
    const int64_t total = static_cast<int64_t>(input.size());
    // An empty file still gets one empty block, so that the parameters arrive.
    out.blocks = total == 0 ? 1 : (total + o.blockSize - 1) / o.blockSize;
    output.assign(input.size(), 0.0f);
    // data() of an empty vector may be null, so the empty block points at this one sample instead.
    std::vector<float> silence(1, 0.0f);
    host::ParamChanges changes;
    for (int64_t b = 0; b < out.blocks; ++b) {
        changes.clear();
        if (b == 0) {
            for (size_t i = 0; i < out.sent.size(); ++i) {
                if (!std::isnan(out.sent[i])) changes.addPoint(out.parameters[i].id, 0, out.sent[i]);
            }
        }
        // Cutoff gets no second point at offset 0 of the first block, because parseOptions refuses
        // --cutoff together with --automate and its sent value is therefore NaN.
        if (o.automate) {
            changes.addPoint(out.parameters[static_cast<size_t>(cutoff)].id, 0, sweepValue(b, out.blocks));
        }
        const int64_t start = b * o.blockSize;
        const int64_t n = total - start < o.blockSize ? total - start : o.blockSize;
        // renderCommand takes the peak of the input after the render, so the call must leave these
        // samples unchanged although the cast drops const.
        float* inPtr = total == 0 ? silence.data() : const_cast<float*>(input.data()) + start;
        float* outPtr = total == 0 ? silence.data() : output.data() + start;
        const tresult r =
            host::processMono(s.plugin.audio(), inPtr, outPtr, static_cast<int32_t>(n), changes.changes(), kOffline);
        if (!s.check(r, "process of block " + std::to_string(b))) return false;
    }
    return true;
}

bool finishProcessing(Session& s) {
    return s.plugin.stop(&s.error);
}

// The processor's state to the controller, then the controller's text of
// each parameter.
bool carryState(Session& s, Outcome& out) {
    if (!s.plugin.carryState(&out.state, &s.error)) return false;
    IEditController* controller = s.plugin.controller();
    for (const Parameter& p : out.parameters) {
        std::string text;
        // Asked back from the controller after the state arrived, not taken from out.sent, so the
        // text shows what the state did, also for parameters that were not sent.
        const ParamValue n = controller->lpVtbl->getParamNormalized(controller, p.id);
        if (!host::parameterText(controller, p, n, &text, &s.error)) return false;
        out.texts.push_back(text);
    }
    return true;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    // fmax returns the other operand when one is NaN, so NaN samples do not spoil the peak; for
    // the output, renderCommand counts them separately.
    for (float v : samples) peak = std::fmax(peak, std::fabs(v));
    return peak;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for a space, two hex digits and the terminating zero; the bytes 0A and FF come out as
    // "0A FF".
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += digits;
    }
    return out.empty() ? "(empty)" : out;
}

std::string withUnits(const std::string& text, const std::string& units) {
    return units.empty() ? text : text + " " + units;
}

}  // namespace

// Checks the arguments and the input before the bundle is loaded, renders the whole file in
// memory, and writes the output only when the plug-in steps have all succeeded. Returns 2 for a
// usage error, 1 for a failure and 0 otherwise.
int renderCommand(int argc, char** argv) {
    RenderOptions o;
    if (const int bad = parseOptions(argc, argv, &o); bad != 0) return bad;

    MonoWav in;
    std::string error;
    if (!wavRead(o.input, &in, &error)) {
        std::fprintf(stderr, "phasecurl-host render: %s\n", error.c_str());
        return 1;
    }
    if (in.sampleRate == 0) {
        std::fprintf(stderr, "phasecurl-host render: %s has a sample rate of 0\n", o.input.c_str());
        return 1;
    }

    Session s;
    if (!s.module.openBundle(o.bundle, &error)) {
        std::fprintf(stderr, "phasecurl-host render: %s\n", error.c_str());
        return 1;
    }

    Outcome out;
    MonoWav result;
    result.sampleRate = in.sampleRate;
    bool ok = createObjects(s, out);
    // These lookups run even when createObjects failed, perhaps on an empty list; the ok tests
    // below keep the first error and stop the indexes from being used.
    const int cutoff = host::findParameter(out.parameters, "Cutoff");
    const int q = host::findParameter(out.parameters, "Q");
    if (ok && (cutoff < 0 || q < 0)) ok = s.fail("the controller has no parameters \"Cutoff\" and \"Q\"");
    if (ok && o.hasCutoff) {
        ok = host::normalizedOfPlain(s.plugin.controller(), out.parameters[static_cast<size_t>(cutoff)], o.cutoff,
                                     &out.sent[static_cast<size_t>(cutoff)], &s.error);
    }
    if (ok && o.hasQ) {
        ok = host::normalizedOfPlain(s.plugin.controller(), out.parameters[static_cast<size_t>(q)], o.q,
                                     &out.sent[static_cast<size_t>(q)], &s.error);
    }
    // Each step runs only if the one before succeeded. After a failed block finishProcessing is
    // skipped, and the Session destructor does the closing.
    ok = ok && prepareProcessing(s, o, in.sampleRate) && processFile(s, o, in.samples, result.samples, out, cutoff) &&
         finishProcessing(s) && carryState(s, out);
    // Copied while the module is still open, for the report printed after s.close().
    const std::string modulePath = s.module.path();
    if (!ok) {
        std::fprintf(stderr, "phasecurl-host render: %s\n", s.error.c_str());
        return 1;
    }
    // Closed before the output is written or reported. The destructor calls close again, so
    // closing the plugin and the module a second time has to work.
    s.close();

    if (!wavWrite(o.output, result, &error)) {
        std::fprintf(stderr, "phasecurl-host render: %s\n", error.c_str());
        return 1;
    }

    std::printf("module     %s\n", modulePath.c_str());
    std::printf("input      %s: %" PRIu32 " Hz, %zu samples\n", o.input.c_str(), in.sampleRate, in.samples.size());
    for (size_t i = 0; i < out.parameters.size(); ++i) {
        const Parameter& p = out.parameters[i];
        if (o.automate && static_cast<int>(i) == cutoff) {
            std::printf("automation %s normalized 0 to 1, one point at the first sample of each block\n",
                        p.title.c_str());
        } else if (!std::isnan(out.sent[i])) {
            std::printf("sent       %s %.17g (normalized) at the first sample of the first block\n", p.title.c_str(),
                        out.sent[i]);
        }
    }
    std::printf("processed  %zu samples in %" PRId64 " blocks of %" PRId32 "\n", in.samples.size(), out.blocks,
                o.blockSize);
    std::printf("peak       in %.6f, out %.6f\n", peakOf(in.samples), peakOf(result.samples));
    std::printf("state      %s\n", hexBytes(out.state).c_str());
    std::printf("controller after the processor's state:\n");
    for (size_t i = 0; i < out.parameters.size(); ++i) {
        std::printf("  %s %s\n", out.parameters[i].title.c_str(),
                    withUnits(out.texts[i], out.parameters[i].units).c_str());
    }
    std::printf("output     %s\n", o.output.c_str());

    // Tested last, so the output file and the report exist even when NaN or infinity in the
    // samples turns the exit status into 1.
    size_t nonFinite = 0;
    for (float v : result.samples) nonFinite += std::isfinite(v) ? 0 : 1;
    if (nonFinite > 0) {
        std::fprintf(stderr, "phasecurl-host render: %zu output samples are not finite\n", nonFinite);
        return 1;
    }
    return 0;
}
