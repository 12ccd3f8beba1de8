// The whole module as a host drives it: loaded from the built bundle, both
// classes created from its factory, audio with automation through the
// processor, and the processor's state carried to the controller and to a
// fresh processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vst3host/factory_classes.h"
#include "vst3host/host_context.h"
#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/module.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"
#include "reproducible/bits.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"
#include "vst3/iids.h"

namespace {

constexpr int32_t blockSize = 256;
constexpr double sampleRate = 48000.0;

using TCharToDFn = void (*)(const TChar*, double*);

using host::MemoryStream;
using host::ParamChanges;
using host::stateFloat;
using reproducible::bitsOf;

// A deterministic noise-like input, different for every block.
std::vector<float> inputBlock(uint32_t seed) {
    std::vector<float> out(blockSize);
    uint32_t x = seed * 2654435761u + 1u;
    for (float& s : out) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(static_cast<int32_t>(x >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    return out;
}

// One processor as the host holds it; its last release frees it.
struct Processor : host::Processor {
    ~Processor() {
        if (component == nullptr) return;
        std::string error;
        EXPECT_TRUE(host::stopProcessing(component, audio, &error)) << error;
        EXPECT_EQ(release(), 0u);
    }

    // Runs one block; changes may be null.
    std::vector<float> process(std::vector<float> in, ParamChanges* changes) {
        std::vector<float> out(in.size(), 12345.0f);
        EXPECT_EQ(host::processMono(audio, in.data(), out.data(), static_cast<int32_t>(in.size()),
                                    changes != nullptr ? changes->changes() : nullptr),
                  kResultOk);
        return out;
    }
};

class ModuleRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
        factory = module.factory();
        tcharToD = reinterpret_cast<TCharToDFn>(module.symbol("TCharToD"));
#if defined(_WIN32)
        EXPECT_EQ(tcharToD, nullptr) << "the Windows module exports GetPluginFactory only";
#else
        ASSERT_NE(tcharToD, nullptr);
#endif
    }
    // ModuleExit runs when the module is closed: once, for the one entry
    // (the Windows module has no entry export; the loader calls DllMain).
    void TearDown() override {
        if (factory != nullptr) {
#if defined(_WIN32)
            EXPECT_EQ(module.entries(), 0);
#else
            EXPECT_EQ(module.entries(), 1);
#endif
        }
    }

    // A processor created, initialized, set up and activated with both buses
    // on; a given state is loaded before the set-up.
    void startProcessor(Processor& p, const std::vector<uint8_t>* state) {
        Tuid cid;
        ASSERT_TRUE(host::findClass(factory, host::audioModuleClass, &cid));
        std::string error;
        ASSERT_TRUE(p.create(factory, cid, hostContext, &error)) << error;
        if (state != nullptr) {
            MemoryStream s(*state);
            ASSERT_EQ(p.component->lpVtbl->setState(p.component, s.stream()), kResultOk);
        }
        ProcessSetup setup{kRealtime, kSample32, blockSize, sampleRate};
        ASSERT_TRUE(host::startProcessing(p.component, p.audio, setup, &error)) << error;
    }

    // Deactivates and activates again: the filter restarts from silence on
    // the parameters it holds.
    static void reactivate(Processor& p) {
        ASSERT_EQ(p.component->lpVtbl->setActive(p.component, 0), kResultOk);
        ASSERT_EQ(p.component->lpVtbl->setActive(p.component, 1), kResultOk);
    }

    host::Module module;
    IPluginFactory3* factory = nullptr;
    TCharToDFn tcharToD = nullptr;
    host::HostContext context;
    FUnknown* hostContext = context.unknown();
};

TEST_F(ModuleRoundTrip, StateCarriesTheAutomatedValuesToControllerAndFreshProcessor) {
    Processor first;
    ASSERT_NO_FATAL_FAILURE(startProcessor(first, nullptr));

    // The controller class is the one the processor names.
    Tuid controllerCid;
    ASSERT_EQ(first.component->lpVtbl->getControllerClassId(first.component, controllerCid.bytes), kResultOk);
    Tuid listedCid;
    ASSERT_TRUE(host::findClass(factory, host::componentControllerClass, &listedCid));
    EXPECT_EQ(std::memcmp(controllerCid.bytes, listedCid.bytes, 16), 0);
    host::Controller edit;
    std::string error;
    ASSERT_TRUE(edit.create(factory, controllerCid, hostContext, nullptr, &error)) << error;
    IEditController* controller = edit.controller;

    // The parameter IDs as the host learns them.
    ASSERT_EQ(controller->lpVtbl->getParameterCount(controller), 2);
    ParamID ids[2];
    const char16_t* titles[2] = {u"Cutoff", u"Q"};
    for (int32_t i = 0; i < 2; ++i) {
        ParameterInfo info;
        ASSERT_EQ(controller->lpVtbl->getParameterInfo(controller, i, &info), kResultOk);
        ASSERT_EQ(std::u16string(info.title), titles[i]);
        ids[i] = info.id;
    }
    const ParamID cutoff = ids[0];
    const ParamID q = ids[1];

    // Automation over twelve blocks; the last point of each queue is what the
    // processor holds at the end.
    std::vector<ParamChanges> blocks(12);
    blocks[0].addPoint(cutoff, 0, 0.2);
    blocks[0].addPoint(q, 0, 0.1);
    blocks[3].addPoint(cutoff, 0, 0.4);
    blocks[3].addPoint(cutoff, 100, 0.45);
    blocks[3].addPoint(cutoff, 200, 0.7);
    blocks[6].addPoint(q, 0, 0.3);
    blocks[6].addPoint(q, 128, 0.65);
    blocks[9].addPoint(cutoff, 0, 0.3);
    const double lastNormalized[2] = {0.3, 0.65};

    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<float> in = inputBlock(static_cast<uint32_t>(b));
        const std::vector<float> out = first.process(in, &blocks[b]);
        bool filtered = false;
        for (int32_t i = 0; i < blockSize; ++i) {
            ASSERT_TRUE(std::isfinite(out[i]));
            if (out[i] != in[i]) filtered = true;
        }
        EXPECT_TRUE(filtered) << "block " << b;
    }

    // The processor's state holds the plain values of the last points.
    MemoryStream saved;
    ASSERT_EQ(first.component->lpVtbl->getState(first.component, saved.stream()), kResultOk);
    ASSERT_EQ(saved.bytes.size(), 8u);
    float plain[2];
    for (int i = 0; i < 2; ++i) {
        plain[i] = stateFloat(saved.bytes, 4 * static_cast<size_t>(i));
        const double expected = controller->lpVtbl->normalizedParamToPlain(controller, ids[i], lastNormalized[i]);
        EXPECT_EQ(bitsOf(plain[i]), bitsOf(static_cast<float>(expected))) << "parameter " << i;
    }

    // The controller takes the state and answers with the processor's values.
    saved.position = static_cast<int64_t>(saved.bytes.size());
    ASSERT_EQ(controller->lpVtbl->setComponentState(controller, saved.stream()), kResultOk);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(::testing::Message() << "parameter " << i);
        const double normalized = controller->lpVtbl->getParamNormalized(controller, ids[i]);
        EXPECT_EQ(normalized, controller->lpVtbl->plainParamToNormalized(controller, ids[i], plain[i]));
        EXPECT_NEAR(normalized, lastNormalized[i], 1e-6);

        String128 text;
        ASSERT_EQ(controller->lpVtbl->getParamStringByValue(controller, ids[i], normalized, text), kResultOk);
        if (tcharToD == nullptr) continue;  // Windows: the module exports no text reader
        double shown = -1.0;
        tcharToD(text, &shown);
        EXPECT_LE(shown, plain[i] + 1e-6);
        EXPECT_GT(shown, plain[i] - 0.02);
        double typed = -1.0;
        ASSERT_EQ(controller->lpVtbl->getParamValueByString(controller, ids[i], text, &typed), kResultOk);
        EXPECT_EQ(typed, controller->lpVtbl->plainParamToNormalized(controller, ids[i], shown));
    }

    // A fresh processor loads the state before its activation, as a host does
    // when a project opens: its filter starts on the loaded values, exactly as
    // the first processor's does after a re-activation.
    Processor second;
    ASSERT_NO_FATAL_FAILURE(startProcessor(second, &saved.bytes));
    ASSERT_NO_FATAL_FAILURE(reactivate(first));

    MemoryStream reloaded;
    ASSERT_EQ(second.component->lpVtbl->getState(second.component, reloaded.stream()), kResultOk);
    EXPECT_EQ(reloaded.bytes, saved.bytes);

    ParamChanges none;
    for (uint32_t b = 100; b < 106; ++b) {
        const std::vector<float> in = inputBlock(b);
        const std::vector<float> a = first.process(in, &none);
        const std::vector<float> c = second.process(in, nullptr);
        for (int32_t i = 0; i < blockSize; ++i) {
            ASSERT_EQ(bitsOf(a[i]), bitsOf(c[i])) << "block " << b << " sample " << i;
        }
    }

    EXPECT_EQ(edit.release(), 0u);
}

// The number reader is reachable by name in the loaded module.
TEST_F(ModuleRoundTrip, ExportsTheNumberReader) {
#if defined(_WIN32)
    GTEST_SKIP() << "TCharToD is exported on Linux and macOS only";
#endif
    // The controller's reading, bit for bit, of texts with and without digits.
    struct Case {
        const char16_t* text;
        double value;
    };
    const Case cases[] = {
        {u"632.45 Hz", 632.4499999999999}, {u"0.3", 0.30000000000000004}, {u".5", 0.5}, {u"-5", -5.0},
        {u"1e3", 1.0},  {u"abc", 0.0}, {u"+5", 0.0}, {u"-", -0.0},
    };
    for (const Case& k : cases) {
        double v = 99.0;
        tcharToD(k.text, &v);
        EXPECT_EQ(bitsOf(v), bitsOf(k.value)) << static_cast<int>(k.text[0]);
    }
}

}  // namespace
