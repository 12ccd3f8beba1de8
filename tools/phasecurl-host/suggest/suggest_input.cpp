/*
 * Delivers channel samples to the settings search in forward passes, a chunk at a time, from
 * memory or from a sound file. eachChunk rewinds a source and hands its runs to a callback until
 * next() returns 0; readPieces is one such pass that copies out wanted ranges. FileSamples must be
 * opened before a pass, since open() fixes the channel list and the chunk length by which next()
 * sizes its buffers.
 */
#include "suggest/suggest_input.h"

#include <algorithm>


namespace suggest {

namespace {

// The bytes of interleaved frames read at once, as render's chunks.
constexpr int64_t chunkBytes = 512 * 1024;

}  // namespace

int64_t MemorySamples::next(int64_t most, std::vector<const float*>* runs, std::string*) {
    const int64_t n = std::min({most, chunk_, frames() - at_});
    runs->clear();
    // The runs point into the held channels without a copy. frames() takes its length from channel
    // 0, so the others must be at least as long.
    for (const std::vector<float>& c : channels_) runs->push_back(c.data() + at_);
    at_ += n;
    return n;
}

bool FileSamples::open(const std::string& path, const std::vector<int>& filtered, std::string* error) {
    if (!reader_.open(path, error)) return false;
    const int channels = reader_.info().channels;
    // The list is ascending, so checking its last entry covers them all.
    if (!filtered.empty() && filtered.back() >= channels) {
        *error = path + " has " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") +
                 "; there is no channel " + std::to_string(filtered.back() + 1);
        return false;
    }
    filtered_ = filtered;
    if (filtered_.empty()) {
        for (int c = 0; c < channels; ++c) filtered_.push_back(c);
    }
    const int64_t frames = reader_.info().frames;
    // For a long stereo file this is 524288 / 4 / 2 = 65536 frames; an empty file still gets 1.
    chunk_ = std::max<int64_t>(1, std::min<int64_t>(frames, chunkBytes / static_cast<int64_t>(sizeof(float)) / channels));
    return true;
}

bool FileSamples::rewind(std::string* error) {
    return reader_.rewind(error);
}

int64_t FileSamples::next(int64_t most, std::vector<const float*>* runs, std::string* error) {
    const int channels = reader_.info().channels;
    const int64_t want = std::min(most, chunk_);
    if (frames_.empty()) {
        frames_.resize(static_cast<size_t>(chunk_ * channels));
        runs_.resize(static_cast<size_t>(chunk_) * filtered_.size());
    }
    int64_t got = 0;
    // A read may give fewer frames than asked, so it is repeated until the chunk is full or the
    // file ends.
    while (got < want) {
        const int64_t n = reader_.read(frames_.data() + got * channels, want - got, error);
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    runs->clear();
    for (size_t i = 0; i < filtered_.size(); ++i) {
        // Runs start chunk_ apart even when fewer frames came.
        float* run = runs_.data() + i * static_cast<size_t>(chunk_);
        const int c = filtered_[i];
        for (int64_t f = 0; f < got; ++f) run[f] = frames_[static_cast<size_t>(f * channels + c)];
        runs->push_back(run);
    }
    return got;
}

bool eachChunk(Samples& samples, const ChunkVisit& visit, std::string* error) {
    if (!samples.rewind(error)) return false;
    std::vector<const float*> runs;
    int64_t at = 0;
    for (;;) {
        const int64_t n = samples.next(samples.chunkFrames(), &runs, error);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!visit(at, runs, n, error)) return false;
        at += n;
    }
}

bool readPieces(Samples& samples, const std::vector<Piece>& pieces, std::string* error) {
    // Sized before the pass; frames the input doesn't reach stay zero.
    for (const Piece& p : pieces) p.into->assign(static_cast<size_t>(std::max<int64_t>(0, p.to - p.from)), 0.0f);
    return eachChunk(
        samples,
        [&](int64_t at, const std::vector<const float*>& runs, int64_t n, std::string*) {
            for (const Piece& p : pieces) {
                // Piece [60000, 70000) in 65536-frame chunks: the first gives 5536 frames, the
                // second 4464, written from offset 5536.
                const int64_t b = std::max(at, p.from), e = std::min(at + n, p.to);
                if (b < e) std::copy(runs[static_cast<size_t>(p.channel)] + (b - at), runs[static_cast<size_t>(p.channel)] + (e - at), p.into->data() + (b - p.from));
            }
            return true;
        },
        error);
}

}  // namespace suggest
