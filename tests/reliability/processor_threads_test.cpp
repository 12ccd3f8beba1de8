// The processing thread against the state thread: process with parameter
// changes in every block on one thread, getState and setState in a loop on
// another. The processing thread must never wait for the state calls: it
// makes no yield (counted through sched_yield) and it returns while another
// thread holds the lock (a spinning intake would never return).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "vst3host/host_context.h"
#include "vst3host/memory_stream.h"
#include "vst3host/mono_block.h"
#include "vst3host/param_changes.h"
#include "vst3host/processor_start.h"
#include "vst3host/state_bytes.h"
#include "objects/class_ids.h"
#include "module/factory.h"
#include "params/params.h"
#include "processor/plugin.h"
#include "processor/sync_lock.h"
#include "reliability/yield_counter.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/iids.h"

namespace {

using host::MemoryStream;
using host::ParamChanges;
using host::stateBytes;

constexpr int32_t blockSize = 32;

// One processor made through the factory, initialized, set up and active.
struct ActiveProcessor : host::Processor {
    host::HostContext context;

    ActiveProcessor() {
        const ProcessSetup setup{kRealtime, kSample32, blockSize, 48000.0};
        if (!create(&factory, dataPluginCID, context.unknown()) || !host::startProcessing(component, audio, setup)) {
            release();
        }
    }
    ~ActiveProcessor() {
        if (component != nullptr) host::stopProcessing(component, audio);
        release();
    }
    Plugin* plugin() const { return pluginFromComponent(component); }
};

// One block of input, output and parameter changes.
struct Block : host::MonoBlock {
    ParamChanges changes;

    Block() : MonoBlock(blockSize) {
        std::fill(input.begin(), input.end(), 0.25f);
        data.inputParameterChanges = changes.changes();
    }
};

TEST(StateThreadAgainstProcessing, ProcessNeverWaitsForStateCalls) {
    ActiveProcessor p;
    ASSERT_NE(p.component, nullptr);
    constexpr int blocks = 100000;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> stateCalls{0};
    uint64_t processYields = ~uint64_t(0);
    const std::vector<float> loaded = {500.0f, 2.0f};

    std::thread processing([&] {
        Block b;
        auto& cutoff = b.changes.add(paramIdCutoff, {{0, 0.0}, {blockSize / 2, 0.0}});
        auto& q = b.changes.add(paramIdQ, {{0, 0.0}, {blockSize - 1, 0.0}});
        // The test (not the processor) waits for the state thread to be running.
        while (!started.load()) std::this_thread::yield();
        const uint64_t before = yieldsOfThisThread();
        for (int i = 0; i < blocks; ++i) {
            const double v = (i % 97) / 96.0;
            cutoff.points[0].value = v;
            cutoff.points[1].value = 1.0 - v;
            q.points[0].value = 1.0 - v;
            q.points[1].value = v;
            p.audio->lpVtbl->process(p.audio, &b.data);
        }
        processYields = yieldsOfThisThread() - before;
        done.store(true);
    });
    std::thread state([&] {
        uint64_t n = 0;
        auto saveAndLoad = [&] {
            MemoryStream saved;
            EXPECT_EQ(p.component->lpVtbl->getState(p.component, saved.stream()), kResultOk);
            EXPECT_EQ(saved.bytes.size(), 8u);
            MemoryStream load(stateBytes(loaded[0], loaded[1]));
            EXPECT_EQ(p.component->lpVtbl->setState(p.component, load.stream()), kResultOk);
            ++n;
        };
        started.store(true);
        while (!done.load()) saveAndLoad();
        saveAndLoad();  // the last load comes after the last block with changes
        stateCalls.store(n);
    });
    processing.join();
    state.join();

    EXPECT_EQ(processYields, 0u) << "the processing thread yielded";
    EXPECT_GT(stateCalls.load(), 0u);
    std::printf("state call pairs during %d blocks: %llu; yields of the state thread: %llu\n", blocks,
                static_cast<unsigned long long>(stateCalls.load()),
                static_cast<unsigned long long>(yieldsOfAllThreads()));

    // After the last setState, one block without changes takes the loaded values in.
    Block quiet;
    quiet.data.inputParameterChanges = nullptr;
    p.audio->lpVtbl->process(p.audio, &quiet.data);
    EXPECT_EQ(p.plugin()->paramValues[0], loaded[0]);
    EXPECT_EQ(p.plugin()->paramValues[1], loaded[1]);
    MemoryStream last;
    ASSERT_EQ(p.component->lpVtbl->getState(p.component, last.stream()), kResultOk);
    EXPECT_EQ(last.bytes, stateBytes(loaded[0], loaded[1]));
}

// With the lock held elsewhere the intake still takes the change into
// paramValues and returns; the mirror catches up at the next block that gets
// the lock. A process call that waited for the lock would never return here.
TEST(StateThreadAgainstProcessing, ProcessReturnsWhileTheLockIsHeld) {
    ActiveProcessor p;
    ASSERT_NE(p.component, nullptr);
    Plugin* plugin = p.plugin();
    Block b;
    b.changes.add(paramIdCutoff, {{0, 0.5}});
    const uint64_t before = yieldsOfThisThread();

    // What getState does while it holds the lock.
    syncLockTake(&plugin->syncLock);
    plugin->mirrorSynced = 0;
    p.audio->lpVtbl->process(p.audio, &b.data);
    EXPECT_EQ(plugin->paramValues[0], 632.4555f);
    EXPECT_EQ(plugin->paramMirror[0], 1000.0f);
    syncLockRelease(&plugin->syncLock);

    EXPECT_EQ(yieldsOfThisThread(), before);
    b.changes.queues.clear();
    p.audio->lpVtbl->process(p.audio, &b.data);
    EXPECT_EQ(plugin->paramMirror[0], 632.4555f);
}

}  // namespace
