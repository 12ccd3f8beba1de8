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
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace render {

struct ChunkStages {
    // Fills slot with the next chunk: its frames, 0 at the end of the file,
    // -1 on failure (with error set).
    std::function<int64_t(int slot, std::string* error)> read;
    std::function<bool(int slot, std::string* error)> filter;
    std::function<bool(int slot, std::string* error)> write;
};

// Runs the stages over slots 0 .. slots - 1 until the reader reaches the
// end or a stage fails; false with error set on failure.
bool runChunkPipeline(int slots, const ChunkStages& stages, std::string* error);

}  // namespace render
