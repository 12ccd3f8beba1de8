// Shared helpers of the processor tests: a processor made through
// pluginCreateInstance, its three interfaces, and host-like blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/engine.h"
#include "vst3host/memory_stream.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/state_bytes.h"
#include "processor/plugin.h"
#include "processor/sync_lock.h"
#include "reproducible/bits.h"
#include "support/engine_setup.h"
#include "vst3/iids.h"

namespace proctest {

// Owns one reference to a new processor.
struct Processor {
    Plugin* plugin = nullptr;

    Processor() {
        void* obj = nullptr;
        EXPECT_EQ(pluginCreateInstance(Steinberg_Vst_IComponent_iid.bytes, &obj), kResultOk);
        plugin = static_cast<Plugin*>(obj);
    }
    ~Processor() {
        if (plugin != nullptr) component()->lpVtbl->release(component());
    }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    IComponent* component() { return reinterpret_cast<IComponent*>(plugin); }
    IAudioProcessor* processor() { return reinterpret_cast<IAudioProcessor*>(&plugin->audioProcessorVtbl); }
    IProcessContextRequirements* requirements() {
        return reinterpret_cast<IProcessContextRequirements*>(&plugin->processContextRequirementsVtbl);
    }

    tresult initialize(FUnknown* context) { return component()->lpVtbl->initialize(component(), context); }
    tresult terminate() { return component()->lpVtbl->terminate(component()); }
    tresult setActive(TBool state) { return component()->lpVtbl->setActive(component(), state); }
    tresult activateBus(BusDirection dir, TBool state) {
        return component()->lpVtbl->activateBus(component(), kAudio, dir, 0, state);
    }
    tresult setupProcessing(double rate, int32_t maxBlock = 4096) {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
        return processor()->lpVtbl->setupProcessing(processor(), &setup);
    }
    tresult process(ProcessData* data) { return processor()->lpVtbl->process(processor(), data); }
    tresult getState(IBStream* s) { return component()->lpVtbl->getState(component(), s); }
    tresult setState(IBStream* s) { return component()->lpVtbl->setState(component(), s); }

    // initialize, setupProcessing, both buses on, setActive: ready to filter.
    void start(double rate = 48000.0) {
        static FUnknown context{nullptr};
        ASSERT_EQ(initialize(&context), kResultOk);
        ASSERT_EQ(setupProcessing(rate), kResultOk);
        ASSERT_EQ(activateBus(kInput, 1), kResultOk);
        ASSERT_EQ(activateBus(kOutput, 1), kResultOk);
        ASSERT_EQ(setActive(1), kResultOk);
    }
};

// One mono bus each way over owned buffers, as a host hands them over.
using Block = host::MonoBlock;

// A ProcessData that carries parameter changes only.
inline ProcessData changesOnly(IParameterChanges* changes) {
    ProcessData d{};
    d.inputParameterChanges = changes;
    return d;
}

// True when the engine's parameter targets are cutoff and q: setting them on a
// copy changes no byte. The engine is compared as a whole, so this holds
// whatever its records look like inside.
inline bool engineHolds(const Engine& engine, float cutoff, float q) {
    Engine copy;
    std::memcpy(static_cast<void*>(&copy), &engine, sizeof(Engine));
    engineSetParameter(&copy, engineParamCutoff, cutoff);
    engineSetParameter(&copy, engineParamQ, q);
    return std::memcmp(&copy, &engine, sizeof(Engine)) == 0;
}

inline bool engineSame(const Engine& a, const Engine& b) {
    return std::memcmp(&a, &b, sizeof(Engine)) == 0;
}

using host::stateBytes;

inline tresult loadState(Processor& p, float cutoff, float q) {
    host::MemoryStream s(stateBytes(cutoff, q));
    return p.setState(s.stream());
}

inline std::vector<uint8_t> saveState(Processor& p) {
    host::MemoryStream s;
    EXPECT_EQ(p.getState(s.stream()), kResultOk);
    return s.bytes;
}

}  // namespace proctest
