// Creates and releases processor and controller objects through the loaded
// module's factory many times, with the calls of a host session in between
// (initialize, set-up, activation, one block, state save and load, handler,
// terminate). Every object must be freed by its last release and nothing may
// stay allocated: the heap in use after the rounds equals the heap in use
// after a warm-up, and under LeakSanitizer the run ends with no leak report.
//
// PHASECURL_STRESS_ROUNDS sets the number of rounds (default 100000); the
// Valgrind stage runs fewer.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vst3host/component_handler.h"
#include "vst3host/host_context.h"
#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/module.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"
#include "objects/class_ids.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/iids.h"

namespace {

using host::CountingHandler;
using host::MemoryStream;
using host::ParamChanges;

constexpr ParamID cutoffId = 0x6A566FCD;
constexpr ParamID qId = 113;
constexpr int32_t blockSize = 64;

long rounds() {
    const char* s = std::getenv("PHASECURL_STRESS_ROUNDS");
    return s ? std::strtol(s, nullptr, 10) : 100000;
}

// The bytes in use in the C runtime's heap, which the module and this
// program share.
size_t heapInUse() {
#if defined(_WIN32)
    size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

class LifecycleStress : public ::testing::Test {
protected:
    host::Module module;
    host::HostContext context;
    CountingHandler handler;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
    }

    // One processor from creation to its last release.
    void processorRound(long i) {
        host::Processor p;
        std::string error;
        ASSERT_TRUE(p.create(module.factory(), dataPluginCID, context.unknown(), &error)) << error;
        IComponent* component = p.component;
        IAudioProcessor* processor = p.audio;
        ProcessSetup setup{kRealtime, kSample32, blockSize, 48000.0};
        ASSERT_TRUE(host::startProcessing(component, processor, setup, &error)) << error;

        std::vector<float> in(blockSize, 0.5f), out(blockSize, 0.0f);
        ParamChanges changes;
        changes.add(cutoffId, {{0, (i % 100) / 100.0}});
        changes.add(qId, {{7, 0.25}});
        host::processMono(processor, in.data(), out.data(), blockSize, changes.changes());

        MemoryStream saved;
        EXPECT_EQ(component->lpVtbl->getState(component, saved.stream()), kResultOk);
        MemoryStream load(saved.bytes);
        EXPECT_EQ(component->lpVtbl->setState(component, load.stream()), kResultOk);
        MemoryStream truncated(std::vector<uint8_t>(saved.bytes.begin(), saved.bytes.begin() + 5));
        EXPECT_EQ(component->lpVtbl->setState(component, truncated.stream()), kResultFalse);
        MemoryStream shortRead(saved.bytes);
        shortRead.readShortBy = 1;
        EXPECT_EQ(component->lpVtbl->setState(component, shortRead.stream()), kResultFalse);

        EXPECT_TRUE(host::stopProcessing(component, processor, &error)) << error;
        EXPECT_EQ(p.release(), 0u);
    }

    // One controller from creation to its last release.
    void controllerRound(long i) {
        host::Controller c;
        std::string error;
        ASSERT_TRUE(c.create(module.factory(), dataControllerCID, context.unknown(), handler.handler(), &error))
            << error;
        IEditController* controller = c.controller;
        void* obj = nullptr;
        ASSERT_EQ(controller->lpVtbl->queryInterface(controller, Steinberg_Vst_IMidiMapping_iid.bytes, &obj), kResultOk);
        auto* midi = static_cast<IMidiMapping*>(obj);

        const std::vector<uint8_t> state = host::stateBytes(static_cast<float>(20 + i % 19980), 2.0f);
        MemoryStream stream(state);
        EXPECT_EQ(controller->lpVtbl->setComponentState(controller, stream.stream()), kResultOk);
        MemoryStream failing(state);
        failing.tellResult = kResultFalse;
        EXPECT_EQ(controller->lpVtbl->setComponentState(controller, failing.stream()), kResultFalse);
        controller->lpVtbl->setParamNormalized(controller, qId, 0.75);
        String128 text;
        controller->lpVtbl->getParamStringByValue(controller, cutoffId,
                                                  controller->lpVtbl->getParamNormalized(controller, cutoffId), text);

        EXPECT_EQ(midi->lpVtbl->release(midi), 1u);
        EXPECT_EQ(c.release(), 0u);
    }
};

TEST_F(LifecycleStress, ObjectsComeAndGoWithoutLeaks) {
    const long n = rounds();
    const long warmUp = n < 100 ? n : 100;
    for (long i = 0; i < warmUp; ++i) {
        processorRound(i);
        controllerRound(i);
        if (HasFatalFailure()) return;
    }
    const size_t before = heapInUse();
    for (long i = warmUp; i < n; ++i) {
        processorRound(i);
        controllerRound(i);
        if (HasFatalFailure() || HasFailure()) return;
    }
    EXPECT_EQ(heapInUse(), before) << "heap in use grew over " << (n - warmUp) << " rounds";
    EXPECT_EQ(handler.held(), 0) << "references on the component handler left over";
    EXPECT_EQ(handler.otherCalls, 0) << "the controller called its handler";
}

}  // namespace
