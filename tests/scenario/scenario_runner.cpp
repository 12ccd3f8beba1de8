// Runs fixed-seed host scenarios through the built module, loaded from its
// bundle, and prints a hash of every output sample's bits and of every
// state the processor saved: one line per scenario and a total. The Linux
// and Windows builds of the module must print the same lines, so the numbers
// come from a generator of this file and every value the processor gets is
// fixed by the seed alone.
//
// Each scenario: a sample rate, blocks of random length (in place or not)
// over noise, impulses or silence, parameter points at random offsets inside
// the blocks (uniform normalized values, the ends of the range, values just
// outside it, and Cutoff values whose plain value lies on a rounding
// boundary of the 32-bit float), states saved and loaded between blocks,
// re-activations (some at a new sample rate), and a long silence at the end
// that takes the filter's memory down to the flush-to-zero range.
//
// Usage: phasecurl_scenarios [--x87=CONTROL] BUNDLE [COUNT [SEED]]
// --x87 sets the x87 control word of the host thread first (0x27F: double
// precision, as programs from Microsoft's compiler run; 0x37F: extended, as
// mingw programs run): what the module computes must not depend on it.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst3host/factory_classes.h"
#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/module.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"
#include "reproducible/bits.h"
#include "reproducible/split_mix.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"

namespace {

constexpr ParamID cutoffId = 0x6A566FCD;
constexpr ParamID qId = 113;
constexpr int32_t maxBlock = 2048;

// The project's SplitMix64, so that a seed gives the same numbers with every
// compiler and C runtime, with the draws the scenarios need.
struct Rng {
    reproducible::SplitMix64 gen;
    explicit Rng(uint64_t seed) : gen{seed} {}
    uint64_t next() { return gen.next(); }
    // Uniform below n (n > 0; the tiny bias of the modulo does not matter here).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(gen.next() % n); }
    // Uniform in [0, 1), 53 bits.
    double unit() { return gen.unit(); }
    // Uniform in [-1, 1), as a float.
    float signedUnit() { return static_cast<float>(gen.unit() * 2.0 - 1.0); }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

using reproducible::bitsOf;
using reproducible::doubleOf;

// Normalized Cutoff values whose plain value lies on a rounding boundary of
// the 32-bit float it is stored as (found with 60-digit decimal arithmetic):
// for each, an exp one unit off in the last place gives another float. The
// first is an exact tie between two floats.
const uint64_t cutoffBoundaries[] = {
    0x3FE6A3D438095039ull, 0x3FE7438816EE35EDull, 0x3FE3E602860A2F31ull, 0x3FEB590F28EECE4Full,
    0x3FE2E26B287F2EE8ull, 0x3FE4ED9241D8B69Cull, 0x3FE65AE7AF25F026ull, 0x3FEDD7EDACB2B970ull,
    0x3FEBB9472FEFFBF2ull, 0x3FEFE3879DE6CFD5ull, 0x3FE1E3646F281D8Full, 0x3FEA454B7405955Cull,
    0x3FE70EE1B663001Aull,
};

// FNV-1a, 64 bits, over bytes.
struct Hash {
    uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001B3ull;
        }
    }
    void samples(const float* x, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t b = bitsOf(x[i]);
            const unsigned char le[4] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
                                         static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 24)};
            bytes(le, 4);
        }
    }
};

const double sampleRates[] = {8000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

double pickRate(Rng& rng) {
    return sampleRates[rng.below(sizeof sampleRates / sizeof sampleRates[0])];
}

ParamValue pickNormalized(Rng& rng, bool cutoff) {
    const uint32_t kind = rng.below(100);
    if (cutoff && kind < 15) return doubleOf(cutoffBoundaries[rng.below(sizeof cutoffBoundaries / 8)]);
    if (kind < 22) return rng.below(2) ? 1.0 : 0.0;
    if (kind < 25) return rng.below(2) ? 1.0 + rng.unit() * 0.25 : -rng.unit() * 0.25;
    return rng.unit();
}

int32_t pickBlockLength(Rng& rng) {
    switch (rng.below(4)) {
        case 0: return 1 + static_cast<int32_t>(rng.below(16));
        case 1: return 1 + static_cast<int32_t>(rng.below(256));
        case 2: return 32 << rng.below(6);  // 32 to 1024
        default: return 1 + static_cast<int32_t>(rng.below(maxBlock));
    }
}

// The points of one parameter inside a block of n samples, offsets ascending.
void addPoints(Rng& rng, host::ParamChanges& changes, ParamID id, int32_t n) {
    const uint32_t count = 1 + rng.below(3);
    std::vector<host::ParamPoint> points;
    int32_t offset = 0;
    for (uint32_t i = 0; i < count && offset < n; ++i) {
        offset += static_cast<int32_t>(rng.below(static_cast<uint32_t>(n - offset)));
        points.push_back({offset, pickNormalized(rng, id == cutoffId)});
    }
    changes.add(id, points);
}

struct Failure {
    std::string what;
};

void check(bool ok, const std::string& what) {
    if (!ok) throw Failure{what};
}

struct Result {
    uint64_t hash = 0;
    uint64_t samples = 0;
    int states = 0;
};

class Scenario {
public:
    Scenario(IPluginFactory3* factory, const Tuid& cid, uint64_t seed) : rng_(seed) {
        std::string error;
        check(processor_.create(factory, cid, &context_, &error), error);
    }

    Result run() {
        double rate = pickRate(rng_);
        start(rate);
        const int blocks = 10 + static_cast<int>(rng_.below(50));
        for (int b = 0; b < blocks; ++b) {
            between(&rate);
            // The two draws in this order on every compiler: as arguments of
            // one call their order would be the compiler's (GCC draws them
            // from the right on x86-64, from the left on AArch64).
            const Input input = rng_.below(3) == 0 ? Input::Silence : Input::Noise;
            const int32_t n = pickBlockLength(rng_);
            block(n, input);
        }
        // A long silence after a loud block: the filter's memory decays
        // through the subnormal range, where the process call flushes it.
        block(maxBlock, Input::Noise);
        const int64_t tail = static_cast<int64_t>(rate * 3.0);
        for (int64_t done = 0; done < tail;) {
            const int32_t n = pickBlockLength(rng_);
            block(n, Input::Silence);
            done += n;
        }
        saveState();
        std::string error;
        check(host::stopProcessing(processor_.component, processor_.audio, &error), error);
        result_.hash = hash_.h;
        return result_;
    }

private:
    enum class Input { Noise, Silence };

    void start(double rate) {
        const ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
        std::string error;
        check(host::startProcessing(processor_.component, processor_.audio, setup, &error), error);
        const double r = rate;
        hash_.bytes(&r, sizeof r);
    }

    // What a host may do between two blocks.
    void between(double* rate) {
        if (rng_.chance(12)) saveState();
        if (rng_.chance(6)) loadState();
        if (rng_.chance(4)) {
            std::string error;
            check(host::stopProcessing(processor_.component, processor_.audio, &error), error);
            if (rng_.chance(50)) *rate = pickRate(rng_);
            start(*rate);
        }
    }

    void saveState() {
        host::MemoryStream stream;
        check(processor_.component->lpVtbl->getState(processor_.component, stream.stream()) == kResultOk,
              "getState failed");
        hash_.bytes(stream.bytes.data(), stream.bytes.size());
        saved_ = stream.bytes;
        ++result_.states;
    }

    // A state saved earlier, or one a host made up (plain values anywhere
    // in and a little beyond the ranges, or a boundary Cutoff's float).
    void loadState() {
        std::vector<uint8_t> bytes = saved_;
        if (bytes.empty() || rng_.chance(60)) {
            const float cutoff = rng_.chance(20) ? 2651.709716796875f
                                                 : static_cast<float>(10.0 + rng_.unit() * 21000.0);
            const float q = static_cast<float>(0.25 + rng_.unit() * 10.5);
            bytes = host::stateBytes(cutoff, q);
        }
        host::MemoryStream stream;
        stream.bytes = bytes;
        check(processor_.component->lpVtbl->setState(processor_.component, stream.stream()) == kResultOk,
              "setState failed");
    }

    void block(int32_t n, Input input) {
        in_.assign(static_cast<size_t>(n), 0.0f);
        if (input == Input::Noise) {
            const float gain = static_cast<float>(rng_.unit());
            for (float& s : in_) s = rng_.signedUnit() * gain;
        } else if (rng_.chance(10)) {
            in_[rng_.below(static_cast<uint32_t>(n))] = 1.0f;  // an impulse in the silence
        }
        host::ParamChanges changes;
        if (rng_.chance(40)) addPoints(rng_, changes, cutoffId, n);
        if (rng_.chance(30)) addPoints(rng_, changes, qId, n);
        const bool inPlace = rng_.chance(30);
        out_.assign(static_cast<size_t>(n), -1.0f);
        float* out = inPlace ? in_.data() : out_.data();
        check(host::processMono(processor_.audio, in_.data(), out, n, changes.changes()) == kResultOk,
              "process failed");
        hash_.samples(out, static_cast<size_t>(n));
        result_.samples += static_cast<uint64_t>(n);
    }

    Rng rng_;
    FUnknown context_{nullptr};
    host::Processor processor_;
    Hash hash_;
    Result result_;
    std::vector<uint8_t> saved_;
    std::vector<float> in_, out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--x87=", 6) == 0) {
#if defined(__x86_64__) || defined(__i386__)
        const uint16_t control = static_cast<uint16_t>(std::strtoul(argv[1] + 6, nullptr, 0));
        __asm__ volatile("fldcw %0" : : "m"(control));
#else
        std::fprintf(stderr, "--x87 is for x86 processors only\n");
        return 2;
#endif
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s [--x87=CONTROL] BUNDLE [COUNT [SEED]]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 0) : 20261223;
    host::Module module;
    std::string error;
    if (!module.openBundle(argv[1], &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    Tuid cid;
    if (!host::findClass(module.factory(), host::audioModuleClass, &cid)) {
        std::fprintf(stderr, "%s has no audio module class\n", argv[1]);
        return 1;
    }
    Hash all;
    try {
        Rng seeds(seed);
        for (int i = 0; i < count; ++i) {
            Scenario scenario(module.factory(), cid, seeds.next());
            const Result r = scenario.run();
            std::printf("scenario %d: %" PRIu64 " samples, %d states, hash %016" PRIx64 "\n", i, r.samples,
                        r.states, r.hash);
            all.bytes(&r.hash, sizeof r.hash);
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "scenario failed: %s\n", f.what.c_str());
        return 1;
    }
    std::printf("all %d scenarios: hash %016" PRIx64 "\n", count, all.h);
    return 0;
}
