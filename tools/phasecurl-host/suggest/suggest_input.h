// The input of the settings finder: the channels it filters, read in passes
// from the first frame, so that a file of any length takes only a chunk of
// memory at a time. A sound file is opened once (a stream from a pipe or a
// FIFO is kept in a temporary file as it is read, as render does), so it is
// read from its source only once however many passes are made; the search
// keeps only the stretches it judges.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "soundfile/sound_file.h"

namespace suggest {

class Samples {
public:
    virtual ~Samples() = default;
    virtual int channels() const = 0;  // the channels filtered
    virtual int64_t frames() const = 0;
    // Starts a pass from the first frame.
    virtual bool rewind(std::string* error) = 0;
    // The next frames of the pass, at most `most`: (*runs)[c] points to
    // channel c's, valid until the next call. 0 at the end, -1 on failure.
    virtual int64_t next(int64_t most, std::vector<const float*>* runs, std::string* error) = 0;
    // The most frames next() gives at once.
    virtual int64_t chunkFrames() const = 0;
};

// Channels held in memory (for tests and benchmarks, and short inputs).
class MemorySamples : public Samples {
public:
    explicit MemorySamples(std::vector<std::vector<float>> channels, int64_t chunk = 65536)
        : channels_(std::move(channels)), chunk_(chunk) {}
    int channels() const override { return static_cast<int>(channels_.size()); }
    int64_t frames() const override { return channels_.empty() ? 0 : static_cast<int64_t>(channels_[0].size()); }
    bool rewind(std::string*) override {
        at_ = 0;
        return true;
    }
    int64_t next(int64_t most, std::vector<const float*>* runs, std::string* error) override;
    int64_t chunkFrames() const override { return chunk_; }
    const std::vector<std::vector<float>>& held() const { return channels_; }

private:
    std::vector<std::vector<float>> channels_;
    int64_t chunk_;
    int64_t at_ = 0;
};

// Some channels of a sound file, read a chunk at a time: at most about
// 512 KB of interleaved frames, or the whole file when it is shorter.
class FileSamples : public Samples {
public:
    // Opens path ("-": standard input); filtered holds the channels
    // filtered (from 0, ascending), empty for all. Fails with the reader's
    // reason, or when a channel asked for is not in the file.
    bool open(const std::string& path, const std::vector<int>& filtered, std::string* error);
    int channels() const override { return static_cast<int>(filtered_.size()); }
    int64_t frames() const override { return reader_.info().frames; }
    bool rewind(std::string* error) override;
    int64_t next(int64_t most, std::vector<const float*>* runs, std::string* error) override;
    int64_t chunkFrames() const override { return chunk_; }
    int fileChannels() const { return reader_.info().channels; }
    double rate() const { return reader_.info().samplerate; }
    // The reader, for a render of the same input without reading it again.
    SoundReader& reader() { return reader_; }

private:
    SoundReader reader_;
    std::vector<int> filtered_;
    int64_t chunk_ = 0;
    std::vector<float> frames_;  // interleaved, as read
    std::vector<float> runs_;    // one run per filtered channel
};

// The input with the part of it that is judged: frames [begin, end).
// Filtering always starts at the first frame, as the render tool does, so
// the judged part holds what it writes there.
struct Input {
    Samples* samples = nullptr;
    int64_t begin = 0;
    int64_t end = 0;
    double rate = 0.0;
    int channels() const { return samples->channels(); }
    int64_t frames() const { return samples->frames(); }
};

// One pass over every frame: visit(at, runs, n) for each chunk in order.
using ChunkVisit = std::function<bool(int64_t at, const std::vector<const float*>& runs, int64_t n, std::string* error)>;
bool eachChunk(Samples& samples, const ChunkVisit& visit, std::string* error);

// A piece of one channel of the input to keep: frames [from, to) into *into.
struct Piece {
    int channel;
    int64_t from;
    int64_t to;
    std::vector<float>* into;
};
// Fills every piece in one pass.
bool readPieces(Samples& samples, const std::vector<Piece>& pieces, std::string* error);

}  // namespace suggest
