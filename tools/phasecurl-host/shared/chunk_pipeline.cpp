#include "shared/chunk_pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"

namespace render {

namespace {

// What goes from one stage to the next: a chunk, the end of the file, or
// the chunk a stage failed on (which also ends the file).
struct Token {
    enum Kind { Chunk, End, Failed } kind;
    int slot;
};

// The hand-over between the stages: free slots for the reader, tokens for
// the filter and the writer. One lock for all; it is taken a few times a
// chunk. [any stage's thread] Every method takes the lock; takeFree and the
// take methods wait until there is something to take.
class Handover {
public:
    explicit Handover(int slots) {
        for (int s = 0; s < slots; ++s) free_.push_back(s);
    }

    // A free slot, or -1 once the writer has given up.
    int takeFree() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || !free_.empty(); });
        if (cancelled_) return -1;
        const int s = free_.front();
        free_.pop_front();
        return s;
    }
    void giveFree(int slot) { push(&free_, slot); }
    Token takeToFilter() { return take(&toFilter_); }
    void giveToFilter(Token t) { push(&toFilter_, t); }
    Token takeToWrite() { return take(&toWrite_); }
    void giveToWrite(Token t) { push(&toWrite_, t); }
    void cancel() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }
    bool cancelled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

private:
    template <typename T>
    void push(std::deque<T>* q, T value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            q->push_back(value);
        }
        changed_.notify_all();
    }
    Token take(std::deque<Token>* q) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !q->empty(); });
        const Token t = q->front();
        q->pop_front();
        return t;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;
    std::deque<Token> toFilter_, toWrite_;
    bool cancelled_ = false;
};

// A stage's call, with an exception taken as its failure.
template <typename Call>
auto guarded(const Call& call, int slot, std::string* error, decltype(call(slot, error)) failed) {
    try {
        return call(slot, error);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    }
    return failed;
}

}  // namespace

bool runChunkPipeline(int slots, const ChunkStages& stages, std::string* error) {
    Handover hand(slots);
    // Each slot's failure, set by the stage that failed on it (reader or
    // filter, while it owns the slot) and read by the writer after the
    // hand-over of its Failed token.
    std::vector<std::string> failures(static_cast<size_t>(slots));
    // [writing thread] Written by the writer only; read here after it is
    // joined.
    std::string outcome;
    bool failed = false;

    // [writing thread]
    auto writer = [&] {
        keepStopSignalsOffThisThread();
        for (;;) {
            const Token t = hand.takeToWrite();
            if (t.kind == Token::Chunk) {
                if (!failed) {
                    std::string why;
                    if (!guarded(stages.write, t.slot, &why, false)) {
                        failed = true;
                        outcome = why;
                        hand.cancel();
                    }
                }
                hand.giveFree(t.slot);
                continue;
            }
            if (t.kind == Token::Failed && !failed) {
                failed = true;
                outcome = failures[static_cast<size_t>(t.slot)];
            }
            return;
        }
    };
    // [reading thread]
    auto reader = [&] {
        keepStopSignalsOffThisThread();
        for (;;) {
            const int slot = hand.takeFree();
            if (slot < 0) {
                hand.giveToFilter({Token::End, -1});
                return;
            }
            std::string why;
            const int64_t got = guarded(stages.read, slot, &why, int64_t{-1});
            if (got > 0) {
                hand.giveToFilter({Token::Chunk, slot});
                continue;
            }
            if (got == 0) {
                hand.giveToFilter({Token::End, -1});
            } else {
                failures[static_cast<size_t>(slot)] = why;
                hand.giveToFilter({Token::Failed, slot});
            }
            return;
        }
    };

    std::thread writing, reading;
    try {
        writing = std::thread(writer);
    } catch (const std::system_error& e) {
        *error = std::string("cannot start the writing thread: ") + e.what();
        return false;
    }
    try {
        reading = std::thread(reader);
    } catch (const std::system_error& e) {
        hand.giveToWrite({Token::End, -1});
        writing.join();
        *error = std::string("cannot start the reading thread: ") + e.what();
        return false;
    }
    // The filter, on this thread.
    for (;;) {
        Token t = hand.takeToFilter();
        // Once the writer has given up, chunks only pass through.
        if (t.kind == Token::Chunk && !hand.cancelled()) {
            std::string why;
            if (!guarded(stages.filter, t.slot, &why, false)) {
                failures[static_cast<size_t>(t.slot)] = why;
                t.kind = Token::Failed;
            }
        }
        hand.giveToWrite(t);
        if (t.kind != Token::Chunk) break;
    }
    // The reader stops at its next chunk when the filter ended the file.
    hand.cancel();
    reading.join();
    writing.join();
    if (failed) *error = outcome;
    return !failed;
}

}  // namespace render
