// The processor end to end through the built module: loaded with dlopen,
// created by the factory, set up, activated, and run over an impulse with
// automation; the output equals the engine driven directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "vst3host/host_context.h"
#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/module.h"
#include "vst3host/mxcsr.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"
#include "objects/class_ids.h"
#include "params/params.h"
#include "reproducible/bits.h"
#include "support/engine_setup.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/factory.h"
#include "vst3/iids.h"

namespace {

using host::ParamChanges;

// One block's automation, as points of sample offset and normalized value. An empty list means the
// block brings no queue for that parameter.
struct BlockPlan {
    std::vector<host::ParamPoint> cutoff, q;
};


TEST(ProcessorBundle, ImpulseWithAutomationMatchesTheEngine) {
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
    host::HostContext context;
    host::Processor p;
    ASSERT_TRUE(p.create(module.factory(), dataPluginCID, context.unknown(), &error)) << error;
    IComponent* component = p.component;
    IAudioProcessor* ap = p.audio;
    // The maximum block size of 64 must cover n below, and the rate must equal the one the
    // reference engine starts with.
    ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
    ASSERT_TRUE(host::startProcessing(component, ap, setup, &error)) << error;

    Engine ref;
    testsupport::startEngine(&ref, 44100.0f);

    // Only a first point at offset 0 and a last point past 0 count. In the third block Q takes 0.1
    // before the samples and 0.9 after them, while 0.2 at offset 10 is passed over. The fourth
    // block has no points, so both engines run on what they already hold.
    const BlockPlan plan[] = {
        {{{0, 0.5}}, {}},
        {{{30, 0.8}}, {{0, 0.4}}},
        {{}, {{0, 0.1}, {10, 0.2}, {50, 0.9}}},
        {{}, {}},
        {{{0, 0.2}, {63, 0.3}}, {}},
    };
    constexpr int n = 64;
    // The five blocks lie end to end in 320 samples. Only sample 0 is non-zero, so later blocks
    // compare the filter's tail across block borders.
    std::vector<float> input(n * std::size(plan), 0.0f), output(input.size(), 0.0f), expected(input.size(), 0.0f);
    input[0] = 1.0f;
    float lastCutoff = 1000.0f, lastQ = 0.5f;
    for (size_t b = 0; b < std::size(plan); ++b) {
        ParamChanges changes;
        if (!plan[b].cutoff.empty()) changes.add(paramIdCutoff, plan[b].cutoff);
        if (!plan[b].q.empty()) changes.add(paramIdQ, plan[b].q);
        host::MonoBuses buses(input.data() + b * n, output.data() + b * n, n, changes.changes());
        ASSERT_EQ(ap->lpVtbl->process(ap, &buses.data), kResultOk);

        // The same block on the engine, in the same floating-point mode.
        const host::MxcsrScope flushing(host::mxcsrFlushing());
        // Mirrors the processor's point choice. A lone point at 0 passes only the first call and a
        // lone point at 30 only the second, so neither is applied twice.
        auto apply = [&](const std::vector<host::ParamPoint>& pts, int row, bool before, float& last) {
            if (pts.empty()) return;
            const host::ParamPoint& pt = before ? pts.front() : pts.back();
            if (before ? pt.offset != 0 : pt.offset <= 0) return;
            last = static_cast<float>(paramStoredPlain(parameterInData[row], pt.value));
            engineSetParameter(&ref, parameterInData[row].index, last);
        };
        apply(plan[b].cutoff, 0, true, lastCutoff);
        apply(plan[b].q, 1, true, lastQ);
        float* refIn[1] = {input.data() + b * n};
        float* refOut[1] = {expected.data() + b * n};
        // Must stay between the two pairs of apply calls: values set after it are first heard in
        // the next block.
        engineProcess(&ref, refIn, refOut, n);
        apply(plan[b].cutoff, 0, false, lastCutoff);
        apply(plan[b].q, 1, false, lastQ);
    }
    for (size_t i = 0; i < output.size(); ++i) {
        // Comparing bits also tells 0.0 from -0.0, which a float comparison would not.
        ASSERT_EQ(reproducible::bitsOf(output[i]), reproducible::bitsOf(expected[i])) << "sample " << i;
    }

    // The state holds the values the automation left.
    host::MemoryStream saved;
    ASSERT_EQ(component->lpVtbl->getState(component, saved.stream()), kResultOk);
    ASSERT_EQ(saved.bytes.size(), 8u);
    // Cutoff comes from the point at offset 63 of the last block, which no output sample reflects.
    // Q is still 9.05, from 0.9 in the third block.
    EXPECT_EQ(host::stateFloat(saved.bytes, 0), lastCutoff);
    EXPECT_EQ(host::stateFloat(saved.bytes, 4), lastQ);

    EXPECT_TRUE(host::stopProcessing(component, ap, &error)) << error;
    // A count of 0 shows that no reference to the component is left over.
    EXPECT_EQ(p.release(), 0u);
}

}  // namespace
