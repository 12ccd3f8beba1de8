// A file's chunks through three stages at once: one thread reads the next
// chunk, the calling thread filters this one, one thread writes the one
// before. A fixed number of chunk slots (the caller's buffers, by number)
// is handed round, so memory stays that of the slots whatever the file's
// length.
//
// Every chunk passes the stages in order. A stage that fails on a chunk
// ends the file there: the chunks before it are still filtered and written
// (so the error reported is the first in the file's order, as when the
// stages run one after another), nothing after it is, and the writer's own
// failure stops the reader at its next chunk. A stage that throws has
// failed with the exception's reason.
//
// Threads and slots. read runs on a reading thread and write on a writing
// thread, both started and joined inside runChunkPipeline; filter runs on
// the thread that called it (and may spread a chunk over a worker pool
// that thread owns). A slot, and every buffer the caller keeps for it,
// belongs to one stage at a time: to the reader from when it takes the
// slot free until it hands it to the filter, to the filter until it hands
// it to the writer, to the writer until it gives it back free. The hand-over
// takes a lock, so what a stage wrote into a slot is seen by the next. A
// stage may touch its slot and state of its own stage only; state that two
// stages share (the file's settings, its layout) is set before the pipeline
// starts and only read while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace render {

struct ChunkStages {
    // [reading thread] Fills slot with the next chunk, in the file's order:
    // its frames, 0 at the end of the file, -1 on failure (with error set).
    std::function<int64_t(int slot, std::string* error)> read;
    // [calling thread] Filters the chunk in slot, in place; chunks come in
    // the file's order.
    std::function<bool(int slot, std::string* error)> filter;
    // [writing thread] Writes the chunk in slot out, in the file's order.
    std::function<bool(int slot, std::string* error)> write;
};

// [any thread; runs filter on it, waits for the other two stages] Runs the
// stages over slots 0 .. slots - 1 until the reader reaches the end or a
// stage fails; false with error set on failure. Both threads are joined
// before it returns, so the caller has every slot back.
bool runChunkPipeline(int slots, const ChunkStages& stages, std::string* error);

}  // namespace render
