// The process call on arbitrary ProcessData shapes: bus and channel counts
// (negative included), null bus arrays and channel arrays, numSamples from
// negative to large, several blocks in a row with re-activation in between,
// null or lying parameter-change lists, arbitrary IDs, offsets and values
// (NaN and infinities included), and arbitrary FTZ/DAZ modes on entry.
// Every buffer is a heap block of exactly the samples the shape declares.
//
// Invariants: nothing is written outside the declared output buffers (the
// sanitizer sees every heap block's end; input buffers must come back
// unchanged); with finite inputs of moderate size every output sample is
// finite; the MXCSR control bits on return are those on entry.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_objects.h"
#include "vst3host/mono_block.h"
#include "vst3host/mxcsr.h"
#include "vst3host/param_changes.h"
#include "params/params.h"

namespace {

using host::ParamChanges;
using host::ParamQueue;

constexpr float moderate = 1.0e6f;

int32_t pickSampleCount(FuzzInput& in) {
    static const int32_t table[] = {0, 1, 2, 3, 16, 32, 63, 64, 100, 512, 1024, 4096, 65536,
                                    -1, -2, -1024, INT32_MIN, -65536};
    const uint8_t pick = in.byte();
    if (pick < 200) return table[pick % (sizeof table / sizeof table[0])];
    return in.take<int16_t>();
}

// The buses of one direction, with a heap block per declared channel.
struct Buses {
    std::vector<AudioBusBuffers> buses;
    std::vector<std::unique_ptr<float*[]>> channelArrays;
    std::vector<std::unique_ptr<float[]>> blocks;
    std::vector<std::pair<float*, std::vector<float>>> inputCopies;  // for the unchanged-input check
    std::unique_ptr<AudioBusBuffers[]> noBuses;  // a non-null array of no element

    // Returns the bus array (possibly null) and its declared count. Arrays of
    // no element are heap blocks of size 0, so any access to them is caught.
    AudioBusBuffers* make(FuzzInput& in, int32_t numSamples, int32_t* count) {
        *count = static_cast<int32_t>(in.below(6)) - 1;  // -1 .. 4
        if (in.byte() < 8) return nullptr;              // a null array for whatever count
        const int32_t n = *count > 0 ? *count : 0;
        buses.resize(static_cast<size_t>(n));
        for (auto& bus : buses) {
            bus.numChannels = static_cast<int32_t>(in.below(5)) - 1;  // -1 .. 3
            bus.silenceFlags = in.take<uint64_t>();
            bus.channelBuffers32 = nullptr;
            if (in.byte() < 8) continue;  // a null channel array
            const int32_t channels = bus.numChannels > 0 ? bus.numChannels : 0;
            channelArrays.emplace_back(new float*[static_cast<size_t>(channels)]);
            bus.channelBuffers32 = channelArrays.back().get();
            const size_t samples = numSamples > 0 ? static_cast<size_t>(numSamples) : 0;
            for (int32_t c = 0; c < channels; ++c) {
                blocks.emplace_back(new float[samples]);
                bus.channelBuffers32[c] = blocks.back().get();
            }
        }
        if (!buses.empty()) return buses.data();
        if (in.flag()) return nullptr;
        noBuses.reset(new AudioBusBuffers[0]);
        return noBuses.get();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    FuzzProcessor p;
    IComponent* comp = p.component;
    IAudioProcessor* proc = p.audio;

    static const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    ProcessSetup setup{kRealtime, kSample32, 4096, rates[in.below(6)]};
    proc->lpVtbl->setupProcessing(proc, &setup);
    comp->lpVtbl->activateBus(comp, kAudio, kInput, 0, in.byte() < 224);
    comp->lpVtbl->activateBus(comp, kAudio, kOutput, 0, in.byte() < 224);
    comp->lpVtbl->setActive(comp, 1);

    // Large or non-finite input may overflow the filter or fill its memory
    // with NaN for good; the finite-output check holds for the other runs.
    const bool wild = in.byte() < 64;
    bool finiteSoFar = true;

    const int blocks = 1 + static_cast<int>(in.below(6));
    for (int b = 0; b < blocks && in.remaining() > 0; ++b) {
        if (in.byte() < 16) {
            comp->lpVtbl->setActive(comp, 0);
            comp->lpVtbl->setActive(comp, 1);
        }
        ProcessData d{};
        d.processMode = static_cast<int32_t>(in.below(3));
        d.symbolicSampleSize = kSample32;
        d.numSamples = pickSampleCount(in);
        Buses inputs, outputs;
        d.inputs = inputs.make(in, d.numSamples, &d.numInputs);
        d.outputs = outputs.make(in, d.numSamples, &d.numOutputs);

        const size_t samples = d.numSamples > 0 ? static_cast<size_t>(d.numSamples) : 0;
        const bool inPlace = in.byte() < 32;
        for (auto& bus : inputs.buses) {
            if (bus.channelBuffers32 == nullptr) continue;
            for (int32_t c = 0; c < bus.numChannels; ++c) {
                float* x = bus.channelBuffers32[c];
                const float scale = wild ? 1.0f : 1.0f / 2147483648.0f;
                for (size_t i = 0; i < samples; ++i) {
                    if (wild) {
                        x[i] = in.take<float>();
                    } else {
                        x[i] = static_cast<float>(in.take<int32_t>()) * scale;  // within [-1, 1]
                    }
                    if (!std::isfinite(x[i]) || std::fabs(x[i]) > moderate) finiteSoFar = false;
                }
                inputs.inputCopies.emplace_back(x, std::vector<float>(x, x + samples));
            }
        }
        for (auto& bus : outputs.buses) {
            if (bus.channelBuffers32 == nullptr) continue;
            for (int32_t c = 0; c < bus.numChannels; ++c) {
                float* y = bus.channelBuffers32[c];
                for (size_t i = 0; i < samples; ++i) y[i] = 0.0f;
            }
        }
        // In place: the first output channel is the first input channel.
        if (inPlace && !inputs.buses.empty() && !outputs.buses.empty() && inputs.buses[0].channelBuffers32 &&
            outputs.buses[0].channelBuffers32 && inputs.buses[0].numChannels > 0 && outputs.buses[0].numChannels > 0) {
            outputs.buses[0].channelBuffers32[0] = inputs.buses[0].channelBuffers32[0];
            inputs.inputCopies.erase(inputs.inputCopies.begin());
        }

        ParamChanges changes;
        const uint8_t changeMode = in.byte();
        const int queues = static_cast<int>(in.below(5));
        for (int q = 0; q < queues; ++q) {
            static const ParamID ids[] = {paramIdCutoff, paramIdQ, 0, 114};
            const uint8_t idPick = in.byte();
            ParamQueue& queue = changes.add(idPick < 192 ? ids[idPick % 4] : in.take<uint32_t>(), {});
            const int points = static_cast<int>(in.below(5));
            for (int k = 0; k < points; ++k) {
                const uint8_t offPick = in.byte();
                const int32_t offset = offPick < 128 ? static_cast<int32_t>(offPick % 4) * (d.numSamples / 3)
                                                     : in.take<int32_t>();
                queue.points.push_back({offset, in.awkwardDouble()});
            }
            if (in.byte() < 16) queue.pointResult = kResultFalse;
            if (in.byte() < 16) changes.nullAt = q;
        }
        if (changeMode < 16) {
            changes.overrideCount = true;
            changes.countOverride = static_cast<int32_t>(in.take<int8_t>());
        }
        d.inputParameterChanges = changeMode < 240 ? changes.changes() : nullptr;

        host::BlockRun run;
        uint32_t exitCsr = 0;
        run.setMxcsr = true;
        const bool ftz = in.flag();
        run.mxcsr = host::mxcsrWithFlushModes(host::mxcsrGet(), ftz, in.flag());
        run.mxcsrOnReturn = &exitCsr;
        const tresult r = host::runBlock(proc, d, run);
        FUZZ_CHECK(r == kResultOk);
        FUZZ_CHECK((exitCsr & host::mxcsrControlBits) == (run.mxcsr & host::mxcsrControlBits));

        for (const auto& copy : inputs.inputCopies) {
            if (copy.second.empty()) continue;
            FUZZ_CHECK(std::memcmp(copy.first, copy.second.data(), copy.second.size() * sizeof(float)) == 0);
        }
        if (finiteSoFar) {
            for (auto& bus : outputs.buses) {
                if (bus.channelBuffers32 == nullptr) continue;
                for (int32_t c = 0; c < bus.numChannels; ++c) {
                    for (size_t i = 0; i < samples; ++i) FUZZ_CHECK(std::isfinite(bus.channelBuffers32[c][i]));
                }
            }
        }
    }
    comp->lpVtbl->setActive(comp, 0);
    return 0;
}
