// Activation and the process call: filtering, silence, channel handling and
// the floating-point mode.
#include <cmath>
#include <cstring>

#include "processor/mxcsr.h"
#include "processor_fixture.h"

namespace {

using host::ParamChanges;
using proctest::Block;
using proctest::Processor;

// An engine driven directly the way the processor drives it.
struct ReferenceEngine {
    Engine e;
    explicit ReferenceEngine(float rate, float cutoff = 1000.0f, float q = 0.5f) {
        testsupport::startEngine(&e, rate, cutoff, q);
    }
    void run(std::vector<float>& io) {
        float* ch[1] = {io.data()};
        engineProcess(&e, ch, ch, static_cast<int32_t>(io.size()));
    }
};

float plainOf20000() {
    return static_cast<float>(paramMapToPlain(parameterInData[0], 1.0));
}

std::vector<float> impulse(size_t n) {
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

void expectBitsEqual(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(reproducible::bitsOf(a[i]), reproducible::bitsOf(b[i])) << "sample " << i;
    }
}

TEST(Process, FiltersWithAutomationLikeTheEngine) {
    Processor p;
    p.start(48000.0);
    ReferenceEngine ref(48000.0f);
    ParamChanges changes;
    changes.add(paramIdCutoff, {{0, 0.5}, {40, 0.7}});
    changes.add(paramIdQ, {{20, 0.3}});
    Block block(64, changes.changes());
    block.fill(impulse(64));
    ASSERT_EQ(p.process(&block.data), kResultOk);

    std::vector<float> expected = impulse(64);
    engineSetParameter(&ref.e, engineParamCutoff, 632.4555053710938f);
    ref.run(expected);
    const double c = paramMapToPlain(parameterInData[0], 0.7);
    engineSetParameter(&ref.e, engineParamCutoff, static_cast<float>(c));
    engineSetParameter(&ref.e, engineParamQ, static_cast<float>(0.3 * 9.5 + 0.5));
    expectBitsEqual(block.output, expected);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, ref.e));
    // No host pointer outlives the block.
    EXPECT_EQ(p.plugin->inputChannels[0], nullptr);
    EXPECT_EQ(p.plugin->outputChannels[0], nullptr);

    // In place: input and output the same buffer.
    Block inPlace(32);
    inPlace.fill(impulse(32));
    inPlace.inputPtrs[0] = inPlace.input.data();
    inPlace.outputPtrs[0] = inPlace.input.data();
    ASSERT_EQ(p.process(&inPlace.data), kResultOk);
    std::vector<float> expected2 = impulse(32);
    ref.run(expected2);
    expectBitsEqual(inPlace.input, expected2);
}

TEST(Process, SetActiveComputesBusesActiveAndResets) {
    Processor p;
    FUnknown context{nullptr};
    ASSERT_EQ(p.initialize(&context), kResultOk);
    p.setupProcessing(44100.0);
    p.activateBus(kInput, 1);
    EXPECT_EQ(p.setActive(1), kResultOk);
    EXPECT_EQ(p.plugin->busesActive, 0);  // output bus still off
    p.activateBus(kOutput, 3);
    EXPECT_EQ(p.plugin->busesActive, 0);  // only the next activation looks
    EXPECT_EQ(p.setActive(0), kResultOk);
    EXPECT_EQ(p.plugin->busesActive, 0);
    p.setupProcessing(96000.0);
    EXPECT_EQ(p.setActive(1), kResultOk);
    EXPECT_EQ(p.plugin->busesActive, 1);

    // Deactivation changes nothing: flag and engine stay as they are.
    Block warm(16);
    warm.fill(impulse(16));
    p.process(&warm.data);
    const Engine afterBlock = p.plugin->engine;
    EXPECT_EQ(p.setActive(0), kResultOk);
    EXPECT_EQ(p.plugin->busesActive, 1);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, afterBlock));

    // Activation resets to the new rate with the current targets.
    ParamChanges changes;
    changes.add(paramIdCutoff, {{0, 0.25}});
    Block moved(8, changes.changes());
    p.process(&moved.data);
    EXPECT_EQ(p.setActive(1), kResultOk);
    ReferenceEngine ref(96000.0f, p.plugin->paramValues[0], 0.5f);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, ref.e));
}

// A project opens with setState before setActive: the loaded values must be
// heard from the first sample, not reached by a glide from the defaults.
TEST(Process, StateLoadedBeforeActivationIsHeardAtOnce) {
    Processor p;
    FUnknown context{nullptr};
    ASSERT_EQ(p.initialize(&context), kResultOk);
    host::MemoryStream state(proctest::stateBytes(500.0f, 2.0f));
    ASSERT_EQ(p.setState(state.stream()), kResultOk);
    ASSERT_EQ(p.setupProcessing(48000.0), kResultOk);
    p.activateBus(kInput, 1);
    p.activateBus(kOutput, 1);
    ASSERT_EQ(p.setActive(1), kResultOk);
    EXPECT_EQ(p.plugin->paramValues[0], 500.0f);
    EXPECT_EQ(p.plugin->paramValues[1], 2.0f);
    EXPECT_EQ(p.plugin->mirrorSynced, 1);
    EXPECT_EQ(p.plugin->mirrorLoaded, 0);
    EXPECT_EQ(p.plugin->syncLock, 0);

    Block block(256);
    block.fill(impulse(256));
    ASSERT_EQ(p.process(&block.data), kResultOk);
    ReferenceEngine ref(48000.0f, 500.0f, 2.0f);
    std::vector<float> expected = impulse(256);
    ref.run(expected);
    expectBitsEqual(block.output, expected);
}

// Silence wherever the processor cannot filter, and both intakes all the same.
TEST(Process, SilenceWhenBusesAreNotBothActive) {
    Processor p;
    FUnknown context{nullptr};
    p.initialize(&context);
    p.activateBus(kInput, 1);
    p.setActive(1);
    ASSERT_EQ(p.plugin->busesActive, 0);

    std::vector<float> a(7, 9.0f), b(7, 9.0f), c(7, 9.0f), in(7, 5.0f);
    float* bus0[2] = {a.data(), b.data()};
    float* bus1[1] = {c.data()};
    float* inCh[1] = {in.data()};
    AudioBusBuffers outs[2] = {};
    outs[0].numChannels = 2;
    outs[0].channelBuffers32 = bus0;
    outs[1].numChannels = 1;
    outs[1].channelBuffers32 = bus1;
    AudioBusBuffers ins[1] = {};
    ins[0].numChannels = 1;
    ins[0].channelBuffers32 = inCh;
    ParamChanges changes;
    changes.add(paramIdCutoff, {{0, 0.0}});
    changes.add(paramIdQ, {{3, 1.0}});
    ProcessData d{};
    d.numSamples = 5;
    d.numInputs = 1;
    d.inputs = ins;
    d.numOutputs = 2;
    d.outputs = outs;
    d.inputParameterChanges = changes.changes();
    EXPECT_EQ(p.process(&d), kResultOk);
    for (const std::vector<float>* ch : {&a, &b, &c}) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ((*ch)[static_cast<size_t>(i)], 0.0f);
        EXPECT_EQ((*ch)[5], 9.0f);  // exactly numSamples samples
    }
    EXPECT_EQ(in, std::vector<float>(7, 5.0f));
    EXPECT_EQ(p.plugin->paramValues[0], 20.0f);  // before the block
    EXPECT_EQ(p.plugin->paramValues[1], 10.0f);  // after it

    // No samples, or a negative count: nothing written, both intakes run.
    for (int32_t n : {0, -4}) {
        std::fill(a.begin(), a.end(), 9.0f);
        ParamChanges more;
        more.add(paramIdCutoff, {{0, 1.0}});
        more.add(paramIdQ, {{1, 0.0}});
        d.numSamples = n;
        d.inputParameterChanges = more.changes();
        EXPECT_EQ(p.process(&d), kResultOk);
        EXPECT_EQ(a, std::vector<float>(7, 9.0f));
        EXPECT_EQ(p.plugin->paramValues[0], plainOf20000());
        EXPECT_EQ(p.plugin->paramValues[1], 0.5f);
        p.plugin->paramValues[1] = 10.0f;
    }
}

TEST(Process, ActiveBlocksThatBringTooFewOrTooManyChannels) {
    Processor p;
    p.start(48000.0);
    ReferenceEngine ref(48000.0f);

    // An empty block leaves the engine exactly as it was.
    Block empty(0);
    const Engine before = p.plugin->engine;
    empty.data.numSamples = 0;
    EXPECT_EQ(p.process(&empty.data), kResultOk);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, before));
    empty.data.numSamples = -1;
    EXPECT_EQ(p.process(&empty.data), kResultOk);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, before));

    // Extra channels and buses are not gathered: channel 0 of the first bus
    // that has one is filtered, the rest is not touched.
    std::vector<float> in0 = impulse(16), in1(16, 3.0f), out0(16, 9.0f), out1(16, 9.0f), out2(16, 9.0f);
    float* inCh[2] = {in0.data(), in1.data()};
    float* outCh[2] = {out0.data(), out1.data()};
    float* outCh2[1] = {out2.data()};
    AudioBusBuffers ins[2] = {};
    ins[0].numChannels = 0;  // a bus without channels contributes nothing
    ins[1].numChannels = 2;
    ins[1].channelBuffers32 = inCh;
    AudioBusBuffers outs[2] = {};
    outs[0].numChannels = 2;
    outs[0].channelBuffers32 = outCh;
    outs[1].numChannels = 1;
    outs[1].channelBuffers32 = outCh2;
    ProcessData d{};
    d.numSamples = 16;
    d.numInputs = 2;
    d.inputs = ins;
    d.numOutputs = 2;
    d.outputs = outs;
    EXPECT_EQ(p.process(&d), kResultOk);
    std::vector<float> expected = impulse(16);
    ref.run(expected);
    expectBitsEqual(out0, expected);
    EXPECT_EQ(out1, std::vector<float>(16, 9.0f));
    EXPECT_EQ(out2, std::vector<float>(16, 9.0f));

    // No input channel: the outputs get silence and the engine is not run on
    // a pointer of an earlier block.
    const Engine held = p.plugin->engine;
    std::fill(out0.begin(), out0.end(), 9.0f);
    struct NoInput {
        int32_t numInputs;
        AudioBusBuffers* inputs;
    };
    AudioBusBuffers zeroChannels[1] = {};
    const NoInput noInputs[] = {{0, nullptr}, {1, zeroChannels}, {1, nullptr}};
    for (const NoInput& ni : noInputs) {
        d.numInputs = ni.numInputs;
        d.inputs = ni.inputs;
        d.numOutputs = 1;
        std::fill(out0.begin(), out0.end(), 9.0f);
        EXPECT_EQ(p.process(&d), kResultOk);
        EXPECT_EQ(out0, std::vector<float>(16, 0.0f));
        EXPECT_TRUE(proctest::engineSame(p.plugin->engine, held));
    }

    // No output channel: nothing is written anywhere and the engine is not run.
    d.numInputs = 2;
    d.inputs = ins;
    for (int32_t numOutputs : {0, 1}) {
        AudioBusBuffers none[1] = {};
        d.numOutputs = numOutputs;
        d.outputs = numOutputs == 0 ? nullptr : none;
        EXPECT_EQ(p.process(&d), kResultOk);
        EXPECT_TRUE(proctest::engineSame(p.plugin->engine, held));
    }
    EXPECT_EQ(in0, impulse(16));
    EXPECT_EQ(p.plugin->inputChannels[0], nullptr);
    EXPECT_EQ(p.plugin->outputChannels[0], nullptr);
}

#if defined(PHASECURL_HAVE_MXCSR)
// Entry mode, the mode inside the call (read by the host's queue, from the
// parameter intake before and after the block), the mode on return. On
// x86-64 the MXCSR's control bits (6 to 15) are compared, exception flags
// raised during the block may stay. On AArch64 the register is the FPCR,
// whose FZ bit (0x01000000) stands for FTZ and DAZ together and which holds
// no flags: all of it is compared, with the rounding mode (bits 22 and 23),
// default NaN (bit 25) and alternative half precision (bit 26) set on entry
// kept as they are.
struct FlushCase {
    uint32_t entry, inside;
};
#if defined(PHASECURL_MXCSR_IS_FPCR)
constexpr uint32_t flushControlBits = 0xFFFFFFFF;
constexpr FlushCase flushCases[] = {{0x00000000, 0x01000000}, {0x01000000, 0x01000000},
                                    {0x02000000, 0x03000000}, {0x00C00000, 0x01C00000},
                                    {0x06400000, 0x07400000}, {0x07C00000, 0x07C00000}};
#else
constexpr uint32_t flushControlBits = 0xFFC0;
constexpr FlushCase flushCases[] = {{0x1F80, 0x9FC0}, {0x7FC0, 0xFFC0}, {0x9FC0, 0x9FC0}, {0x9F80, 0x9FC0},
                                    {0x1FC0, 0x9FC0}, {0x1F80 | 0x6000, 0xFFC0}};
#endif

TEST(Process, FlushToZeroInsideTheCallAndTheHostsModeAfterIt) {
    constexpr uint32_t control = flushControlBits;
    const auto& cases = flushCases;
    using Case = FlushCase;
    const uint32_t original = mxcsrRead();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Processor p;
        p.start(48000.0);
        std::vector<uint32_t> seen;
        seen.reserve(8);
        ParamChanges changes;
        changes.add(paramIdCutoff, {{0, 0.5}, {8, 0.6}}).onGetPoint = [&] { seen.push_back(mxcsrRead()); };
        Block block(16, changes.changes());
        block.fill(impulse(16));
        // A subnormal input is read as zero inside the block.
        block.input[3] = 1e-40f;
        mxcsrWrite(c.entry);
        const tresult r = p.process(&block.data);
        const uint32_t after = mxcsrRead();
        mxcsrWrite(original);
        EXPECT_EQ(r, kResultOk);
        ASSERT_EQ(seen.size(), 2u);  // one point read by each intake
        EXPECT_EQ(seen[0] & control, c.inside);
        EXPECT_EQ(seen[1] & control, c.inside);
        EXPECT_EQ(after & control, c.entry & control);
        for (float y : block.output) EXPECT_TRUE(y == 0.0f || std::fabs(y) >= 1.17549435e-38f);
    }
}
#endif

}  // namespace
