/*
 * Prints a running plug-in's parameters, buses, latency and tail to standard output as text.
 * Parameters and buses are read from the instance as it is handed over; only then is it activated,
 * the two processor figures asked for, and the instance finished. Lines go out as they are
 * gathered, so a failure leaves the earlier ones printed and is told by the false result and the
 * error text.
 */
#include "info/plugin_description.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "info/flag_names.h"
#include "vst3host/parameters.h"
#include "vst3host/text.h"
#include "common/options.h"

namespace {

// The array's own size is passed along with it, so a row can be added here alone.
const FlagName parameterFlags[] = {
    {static_cast<uint32_t>(kCanAutomate), "kCanAutomate"},   {static_cast<uint32_t>(kIsReadOnly), "kIsReadOnly"},
    {static_cast<uint32_t>(kIsWrapAround), "kIsWrapAround"}, {static_cast<uint32_t>(kIsList), "kIsList"},
    {static_cast<uint32_t>(kIsHidden), "kIsHidden"},         {static_cast<uint32_t>(kIsProgramChange), "kIsProgramChange"},
    {static_cast<uint32_t>(kIsBypass), "kIsBypass"},
};
// printBuses passes the length 1 by hand, so a second row needs that count changed too.
const FlagName busFlags[] = {{kDefaultActive, "kDefaultActive"}};

// A plain value to 12 digits: the logarithmic mapping gives
// 19999.999999999996 for 20000.
std::string plainText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", v);
    return text;
}

// How the controller spreads the plain range over 0..1, told from the
// middle: evenly, evenly in ratio, or neither.
const char* scaleOf(double lo, double mid, double hi) {
    // The tolerance grows with the range. For 20 to 20000 an even spread has its middle at 10010.
    // Equal ends with the same middle also pass here, as 0 <= 0.
    if (std::fabs(mid - (lo + hi) / 2.0) <= 1e-9 * std::fabs(hi - lo)) return "linear";
    // An even spread in ratio puts the middle at the geometric mean, about 632.46 for 20 to 20000.
    // Both ends must be positive for the root and the division to make sense.
    if (lo > 0.0 && hi > 0.0 && std::fabs(mid / std::sqrt(lo * hi) - 1.0) <= 1e-9) return "logarithmic";
    return "other";
}

// The speaker arrangement as text: named when it is one of the usual ones.
std::string arrangementText(SpeakerArrangement a) {
    char hex[32];
    // At most 18 characters, "0x" and 16 digits, so the buffer holds every 64-bit value. Stereo
    // comes out as "0x3 (stereo)".
    std::snprintf(hex, sizeof hex, "0x%" PRIX64, static_cast<uint64_t>(a));
    if (a == kSpeakerM) return std::string(hex) + " (mono)";
    if (a == kStereo) return std::string(hex) + " (stereo)";
    return hex;
}

// Nothing here fails the description: a default without a text is shown as "?" and the reason is
// dropped.
void printParameters(PluginInstance& p) {
    IEditController* e = p.pair().controller();
    std::printf("parameters %zu\n", p.parameters().size());
    for (size_t i = 0; i < p.parameters().size(); ++i) {
        const InstanceParameter& ip = p.parameters()[i];
        const host::ParameterRecord& r = ip.record;
        // The controller's own mapping of the middle, which scaleOf compares with the two ends of
        // the range.
        const double mid = p.toPlain(static_cast<int>(i), 0.5);
        const double def = p.toPlain(static_cast<int>(i), r.defaultNormalized);
        std::string defText, ignored;
        if (!host::parameterText(e, r, r.defaultNormalized, &defText, &ignored)) defText = "?";
        std::printf("  %" PRIu32 " \"%s\" (short \"%s\")\n", static_cast<uint32_t>(r.id), r.title.c_str(),
                    r.shortTitle.c_str());
        std::printf("    %-14s %s to %s %s, %s\n", "range", plainText(ip.min).c_str(), plainText(ip.max).c_str(),
                    r.units.empty() ? "(no unit)" : r.units.c_str(), scaleOf(ip.min, mid, ip.max));
        std::printf("    %-14s %s (shown as \"%s\"; normalized %s)\n", "default", plainText(def).c_str(),
                    defText.c_str(), numberText(r.defaultNormalized).c_str());
        if (r.stepCount == 0) {
            std::printf("    %-14s continuous\n", "steps");
        } else {
            std::printf("    %-14s %" PRId32 "\n", "steps", r.stepCount);
        }
        std::printf("    %-14s 0x%" PRIX32 " (%s)\n", "flags", static_cast<uint32_t>(r.flags),
                    flagNames(static_cast<uint32_t>(r.flags), parameterFlags,
                              sizeof parameterFlags / sizeof parameterFlags[0])
                        .c_str());
    }
}

// Goes through audio inputs, audio outputs, event inputs and event outputs in that order. The
// first bus whose record cannot be read ends the listing.
bool printBuses(PluginInstance& p, std::string* error) {
    IComponent* c = p.pair().component();
    IAudioProcessor* a = p.pair().audio();
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            const int32_t count = c->lpVtbl->getBusCount(c, type, dir);
            std::printf("%s %s buses %" PRId32 "\n", type == kAudio ? "audio" : "event",
                        dir == kInput ? "input" : "output", count);
            for (int32_t i = 0; i < count; ++i) {
                BusInfo bus;
                // Cleared for each bus, so a field the plug-in leaves unset prints as zero or
                // empty rather than as stack contents.
                std::memset(&bus, 0, sizeof bus);
                if (c->lpVtbl->getBusInfo(c, type, dir, i, &bus) != kResultOk) {
                    *error = "getBusInfo(" + std::to_string(i) + ") failed";
                    return false;
                }
                std::printf("  %" PRId32 " \"%s\": %s, %" PRId32 " channel%s, flags 0x%" PRIX32 " (%s)\n", i,
                            host::fieldText16(bus.name, sizeof bus.name / sizeof bus.name[0]).c_str(),
                            bus.busType == kMain ? "main" : "aux", bus.channelCount, bus.channelCount == 1 ? "" : "s",
                            bus.flags, flagNames(bus.flags, busFlags, 1).c_str());
                SpeakerArrangement arr = 0;
                // Event buses have no speaker arrangement, so the type is tested before the call.
                // A refused query only leaves the line out.
                if (type == kAudio && a->lpVtbl->getBusArrangement(a, dir, i, &arr) == kResultOk) {
                    std::printf("    %-14s %s\n", "arrangement", arrangementText(arr).c_str());
                }
            }
        }
    }
    return true;
}

}  // namespace

bool printPluginDescription(PluginInstance& p, double sampleRate, std::string* error) {
    printParameters(p);
    if (!printBuses(p, error)) return false;
    if (!p.activate(sampleRate, 512)) {
        *error = p.error();
        return false;
    }
    IAudioProcessor* a = p.pair().audio();
    const uint32_t latency = a->lpVtbl->getLatencySamples(a);
    const uint32_t tail = a->lpVtbl->getTailSamples(a);
    std::printf("latency %" PRIu32 " samples, tail ", latency);
    // Zero and the largest 32-bit value are markers, not lengths: without the second test an
    // endless tail would print as 4294967295 samples.
    if (tail == 0) {
        std::printf("none");
    } else if (tail == UINT32_MAX) {
        std::printf("infinite");
    } else {
        std::printf("%" PRIu32 " samples", tail);
    }
    std::printf(" (set up for %s Hz)\n", numberText(sampleRate).c_str());
    // A failure here still returns false, although the whole description has been printed by then.
    if (!p.finish()) {
        *error = p.error();
        return false;
    }
    return true;
}
