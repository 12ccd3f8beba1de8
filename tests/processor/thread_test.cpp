// State calls on one thread while another processes blocks with parameter
// changes in every block. Also run under ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "processor_fixture.h"

namespace {

using host::MemoryStream;
using host::ParamChanges;
using proctest::Block;
using proctest::Processor;

TEST(ProcessorThreads, StateCallsBesideProcessing) {
    Processor p;
    p.start(48000.0);
    constexpr int blocks = 20000;
    std::atomic<bool> processingDone{false};
    std::atomic<int> statesLoaded{0};

    std::thread audio([&] {
        ParamChanges changes;
        auto& cutoff = changes.add(paramIdCutoff, {{0, 0.0}});
        auto& q = changes.add(paramIdQ, {{0, 0.0}, {31, 0.0}});
        Block block(32, changes.changes());
        for (int i = 0; i < blocks; ++i) {
            cutoff.points[0].value = (i % 97) / 96.0;
            q.points[0].value = (i % 13) / 12.0;
            q.points[1].value = (i % 7) / 6.0;
            block.input[0] = (i % 2) ? 1.0f : -1.0f;
            p.process(&block.data);
        }
        processingDone.store(true);
    });

    float lastCutoff = 0.0f, lastQ = 0.0f;
    std::thread state([&] {
        int k = 0;
        auto saveAndLoad = [&] {
            MemoryStream out;
            EXPECT_EQ(p.getState(out.stream()), kResultOk);
            EXPECT_EQ(out.bytes.size(), 8u);
            lastCutoff = 20.0f + static_cast<float>(k % 1000) * 7.0f;
            lastQ = 0.5f + static_cast<float>(k % 19) * 0.5f;
            MemoryStream in(proctest::stateBytes(lastCutoff, lastQ));
            EXPECT_EQ(p.setState(in.stream()), kResultOk);
            statesLoaded.fetch_add(1);
            ++k;
        };
        while (!processingDone.load()) saveAndLoad();
        saveAndLoad();  // the last load comes after the last block with changes
    });

    audio.join();
    state.join();
    EXPECT_GT(statesLoaded.load(), 0);

    // One block without changes hands the last loaded state to the processor.
    Block quiet(32);
    ASSERT_EQ(p.process(&quiet.data), kResultOk);
    EXPECT_EQ(p.plugin->paramValues[0], lastCutoff);
    EXPECT_EQ(p.plugin->paramValues[1], lastQ);
    EXPECT_EQ(p.plugin->paramMirror[0], lastCutoff);
    EXPECT_EQ(p.plugin->paramMirror[1], lastQ);
    EXPECT_TRUE(proctest::engineHolds(p.plugin->engine, lastCutoff, lastQ));
    EXPECT_EQ(p.plugin->syncLock, 0);
    EXPECT_EQ(proctest::saveState(p), proctest::stateBytes(lastCutoff, lastQ));
}

// Hosts add and release references from several threads; the one count of
// the three interfaces loses no step.
TEST(ProcessorThreads, ReferenceCountFromSeveralThreads) {
    Processor p;
    constexpr int perThread = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                switch ((t + i) % 3) {
                    case 0: p.component()->lpVtbl->addRef(p.component()); break;
                    case 1: p.processor()->lpVtbl->addRef(p.processor()); break;
                    default: p.requirements()->lpVtbl->addRef(p.requirements()); break;
                }
                void* obj = nullptr;
                p.processor()->lpVtbl->queryInterface(p.processor(), Steinberg_FUnknown_iid.bytes, &obj);
                p.requirements()->lpVtbl->release(p.requirements());
                p.component()->lpVtbl->release(p.component());
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(p.plugin->refCount, 1u);
}

// While another thread holds the lock, a state call neither returns nor
// touches the mirror or its flags; it goes on once the lock is free. Outcomes
// alone would not show a state call that skips the lock: it gives the same
// values, only racing with the audio thread.
TEST(ProcessorThreads, StateCallsWaitForTheLock) {
    enum Call { Load, Save };
    for (Call call : {Load, Save}) {
        SCOPED_TRACE(call == Load ? "setState" : "getState");
        Processor p;
        p.plugin->mirrorSynced = 1;
        p.plugin->mirrorLoaded = 0;
        MemoryStream in(proctest::stateBytes(500.0f, 2.0f));
        MemoryStream out;
        ASSERT_TRUE(syncLockTry(&p.plugin->syncLock));
        std::atomic<bool> returned{false};
        std::thread state([&] {
            if (call == Load) {
                EXPECT_EQ(p.setState(in.stream()), kResultOk);
            } else {
                EXPECT_EQ(p.getState(out.stream()), kResultOk);
            }
            returned.store(true);
        });
        // Long enough for a call that skips the lock to finish many times over.
        for (int i = 0; i < 50 && !returned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(returned.load());
        EXPECT_EQ(p.plugin->paramMirror[0], 1000.0f);
        EXPECT_EQ(p.plugin->paramMirror[1], 0.5f);
        EXPECT_EQ(p.plugin->mirrorSynced, 1);
        EXPECT_EQ(p.plugin->mirrorLoaded, 0);
        syncLockRelease(&p.plugin->syncLock);
        state.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(p.plugin->mirrorSynced, 0);
        if (call == Load) {
            EXPECT_EQ(p.plugin->paramMirror[0], 500.0f);
            EXPECT_EQ(p.plugin->mirrorLoaded, 1);
        } else {
            EXPECT_EQ(out.bytes, proctest::stateBytes(1000.0f, 0.5f));
        }
    }
}

}  // namespace
