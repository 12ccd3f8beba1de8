// The worker pool and the chunk pipeline when their work fails: a task that
// throws, on a worker or on the calling thread, and a writer that fails
// part way through a file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "shared/chunk_pipeline.h"
#include "shared/worker_pool.h"

namespace {

// A task that throws ends the batch with its exception on the calling
// thread, and only once every task begun has returned: the others may
// still be using what the caller's task refers to. It makes no difference
// which thread the throwing task ran on.
TEST(WorkerPool, ThrowsOnceEveryTaskHasReturned) {
    WorkerPool pool(4);
    for (int thrower : {0, 3}) {
        std::atomic<int> running{0};
        std::atomic<int> begun{0};
        bool thrown = false;
        try {
            pool.run(8, [&](int i) {
                ++begun;
                ++running;
                if (i == thrower) {
                    --running;
                    throw std::bad_alloc();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                --running;
            });
        } catch (const std::bad_alloc&) {
            thrown = true;
            EXPECT_EQ(running.load(), 0) << "run() returned while tasks were still running";
        }
        EXPECT_TRUE(thrown) << "task " << thrower;
        EXPECT_LT(begun.load(), 8) << "the tasks after the failure still ran";
        // The pool is whole afterwards.
        std::atomic<int> done{0};
        pool.run(8, [&](int) { ++done; });
        EXPECT_EQ(done.load(), 8);
    }
}

// After the writer fails on a chunk, the reader stops within a few chunks
// (the slots in flight), not at the end of the file.
TEST(ChunkPipeline, ReaderStopsSoonAfterTheWriterFails) {
    constexpr int slots = 4, failingChunk = 5;
    std::atomic<int> reads{0}, writes{0};
    render::ChunkStages stages;
    // A file of 1000 chunks.
    stages.read = [&](int, std::string*) -> int64_t { return ++reads <= 1000 ? 100 : 0; };
    stages.filter = [](int, std::string*) { return true; };
    stages.write = [&](int, std::string* error) {
        if (++writes == failingChunk) {
            *error = "disk full";
            return false;
        }
        return true;
    };
    std::string error;
    EXPECT_FALSE(render::runChunkPipeline(slots, stages, &error));
    EXPECT_EQ(error, "disk full");
    EXPECT_LE(reads.load(), failingChunk + slots + 1);
}

}  // namespace
