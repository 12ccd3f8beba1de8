// The process call through the IAudioProcessor table, with a ProcessData as a
// host builds it: one mono bus each way and an input parameter-change list.
// At rest (the filter settled) the per-sample cost of a 32-sample block should
// stay within 1.15 times that of a 4096-sample block: the fixed cost of a
// block (two intakes, two lock tries, the MXCSR reads and writes) stays small.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "params/params.h"
#include "ratios.h"
#include "processor/plugin.h"
#include "support/mono_block.h"
#include "support/processor_start.h"
#include "vst3/audio_processor.h"
#include "vst3/host.h"
#include "vst3/iids.h"

namespace {

// A host's parameter queue and list, reduced to fixed arrays.
struct HostQueue {
    IParamValueQueue iface;
    ParamID id;
    int32_t count;
    int32_t offsets[4];
    ParamValue values[4];
};

struct HostChanges {
    IParameterChanges iface;
    int32_t count;
    HostQueue* queues[2];
};

tresult hostQuery(void*, const char*, void** obj) {
    *obj = nullptr;
    return kNoInterface;
}
uint32_t hostRefQueue(IParamValueQueue*) {
    return 1;
}
uint32_t hostRefChanges(IParameterChanges*) {
    return 1;
}

const IParamValueQueueVtbl hostQueueVtbl = {
    [](IParamValueQueue* q, const char* iid, void** obj) { return hostQuery(q, iid, obj); },
    hostRefQueue,
    hostRefQueue,
    [](IParamValueQueue* q) { return reinterpret_cast<HostQueue*>(q)->id; },
    [](IParamValueQueue* q) { return reinterpret_cast<HostQueue*>(q)->count; },
    [](IParamValueQueue* q, int32_t index, int32_t* offset, ParamValue* value) -> tresult {
        HostQueue* h = reinterpret_cast<HostQueue*>(q);
        if (index < 0 || index >= h->count) return kResultFalse;
        *offset = h->offsets[index];
        *value = h->values[index];
        return kResultOk;
    },
    [](IParamValueQueue*, int32_t, ParamValue, int32_t*) -> tresult { return kResultFalse; },
};

const IParameterChangesVtbl hostChangesVtbl = {
    [](IParameterChanges* c, const char* iid, void** obj) { return hostQuery(c, iid, obj); },
    hostRefChanges,
    hostRefChanges,
    [](IParameterChanges* c) { return reinterpret_cast<HostChanges*>(c)->count; },
    [](IParameterChanges* c, int32_t index) -> IParamValueQueue* {
        HostChanges* h = reinterpret_cast<HostChanges*>(c);
        if (index < 0 || index >= h->count) return nullptr;
        return &h->queues[index]->iface;
    },
    [](IParameterChanges*, const ParamID*, int32_t*) -> IParamValueQueue* { return nullptr; },
};

// One processor, set up and active at 48 kHz, with a host's buffers.
struct Rig {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    FUnknown context{nullptr};
    HostQueue cutoffQueue{{&hostQueueVtbl}, paramIdCutoff, 1, {0}, {0.5}};
    HostChanges changes{{&hostChangesVtbl}, 0, {&cutoffQueue, nullptr}};
    testsupport::MonoBlock block;

    Rig(int32_t blockSize, bool cutoffEveryBlock) : block(blockSize, &changes.iface) {
        void* obj = nullptr;
        pluginCreateInstance(Steinberg_Vst_IComponent_iid.bytes, &obj);
        component = static_cast<IComponent*>(obj);
        processor = testsupport::audioProcessorOf(component);
        testsupport::startProcessor(component, processor, &context, blockSize, 48000.0);

        std::vector<float>& input = block.input;
        for (size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        changes.count = cutoffEveryBlock ? 1 : 0;
        // Settle: the same Cutoff point in every block is a change only once,
        // and the smoothers reach their targets within a second of audio.
        for (int i = 0; i < 48000 / blockSize + 2; ++i) process();
    }
    ~Rig() {
        processor->lpVtbl->release(processor);
        component->lpVtbl->release(component);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void process() {
        processor->lpVtbl->process(processor, &block.data);
        benchmark::DoNotOptimize(block.output.data());
        benchmark::ClobberMemory();
    }
};

// Each iteration processes the same 4096 samples in blocks of the given size,
// so the times of the two block sizes compare directly.
void BM_ProcessAtRest(benchmark::State& state) {
    constexpr int32_t samplesPerIteration = 4096;
    const int32_t n = static_cast<int32_t>(state.range(0));
    Rig rig(n, state.range(1) != 0);
    for (auto _ : state) {
        for (int32_t at = 0; at < samplesPerIteration; at += n) rig.process();
    }
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(samplesPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessAtRest)
    ->ArgNames({"block", "cutoff_point"})
    ->Args({32, 0})
    ->Args({4096, 0})
    ->Args({32, 1})
    ->Args({4096, 1})
    ->Repetitions(3);

// The printed ratios take the best of the three repetitions of each
// benchmark, so that a burst of load from elsewhere on the machine does not
// decide them. The target holds for blocks without parameter changes; with a
// Cutoff point in every block the ratio is reported only.
[[maybe_unused]] const bool ratiosRegistered =
    registerBenchRatio({"BM_ProcessAtRest/block:32/cutoff_point:0/repeats:3",
                        "BM_ProcessAtRest/block:4096/cutoff_point:0/repeats:3", 1.15}) &&
    registerBenchRatio({"BM_ProcessAtRest/block:32/cutoff_point:1/repeats:3",
                        "BM_ProcessAtRest/block:4096/cutoff_point:1/repeats:3", 0.0});

// Both block sizes in one loop, taking turns over the same 4096 samples, so
// the ratio compares like with like on the same machine state.
void BM_ProcessBlockRatio(benchmark::State& state) {
    const bool cutoffEveryBlock = state.range(0) != 0;
    Rig small(32, cutoffEveryBlock);
    Rig large(4096, cutoffEveryBlock);
    using clock = std::chrono::steady_clock;
    clock::duration smallTime{}, largeTime{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int i = 0; i < 128; ++i) small.process();
        const auto t1 = clock::now();
        large.process();
        const auto t2 = clock::now();
        smallTime += t1 - t0;
        largeTime += t2 - t1;
    }
    const double samples = static_cast<double>(state.iterations()) * 4096.0;
    const double smallNs = std::chrono::duration<double, std::nano>(smallTime).count() / samples;
    const double largeNs = std::chrono::duration<double, std::nano>(largeTime).count() / samples;
    state.counters["ns_per_sample_32"] = smallNs;
    state.counters["ns_per_sample_4096"] = largeNs;
    state.counters["ratio_32_to_4096"] = smallNs / largeNs;
}
BENCHMARK(BM_ProcessBlockRatio)->ArgName("cutoff_point")->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace
