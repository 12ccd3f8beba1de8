// One sound file through the plug-in, streamed through three stages at
// once: one thread reads the next chunk and splits it into a run per
// channel, the instances filter this one (each channel's on a thread of
// the pool, when there is one), one thread merges and writes the one before.
// Memory is that of the chunks in flight whatever the file's length: four
// chunks of runs and two of interleaved frames, each at most chunkBytes
// unless a single block of every channel is larger.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/automation.h"
#include "shared/loudness.h"
#include "shared/plugin_instance.h"
#include "shared/progress.h"
#include "soundfile/sound_file.h"
#include "shared/worker_pool.h"

namespace render {

// The values one instance of a chain starts from, as fixed --cutoff and
// --q values are handed over: the component state it begins with. A stage
// read from a preset starts from the preset's states instead (cutoff and q
// then hold what the plug-in read from them).
struct ChainStage {
    double cutoff;
    double q;
    std::vector<uint8_t> componentState;   // empty: start from cutoff and q
    std::vector<uint8_t> controllerState;  // the preset's controller state, if any
};

struct FileResult;

struct RenderSettings {
    int32_t blockSize = 512;
    int format = 0;    // libsndfile format of the output; 0 follows the input
    double quality = -1.0;  // lossy output: 0 to 1 (best); -1 keeps the input's bitrate
    RawLayout rawInput;     // --raw-input: how to read headerless inputs; format 0 for files with a header
    std::vector<int> channels;  // the channels processed (from 0, ascending); empty for all
    int cutoff = 0;  // the parameters' places in the controller's list
    int q = 1;
    std::vector<double> fixedPlain;  // per parameter; NaN when not fixed
    std::vector<Lane> lanes;
    // When not empty, each processed channel runs through one instance per
    // stage in a row, each started on its stage's values (no lanes then).
    std::vector<ChainStage> chain;
    // An input already open at its first frame, read instead of opening the
    // named one again (a stream can be read only once); null opens it.
    SoundReader* openedInput = nullptr;
    // Called once every frame is written and checked, before the output is
    // put in place: a check of the result that may still refuse it (false,
    // with its reason), so that a refused result leaves the old output.
    std::function<bool(const FileResult&, std::string*)> beforeCommit;
    // The input's and output's loudness and true peak for the report
    // (libebur128's true peak costs more than the render itself, so a run
    // that reports nothing skips it).
    bool measureLoudness = true;
    // What sox users reach for, on the processed channels: a gain before the
    // filter (linear; 1 for none), the filtered signal mixed with the dry one
    // (the wet share, 1 for the filter alone) and the polarity turned.
    float gain = 1.0f;
    double wet = 1.0;
    bool invert = false;
    // TPDF dither of one step at the output's sample size, for integer
    // output, from a fixed seed so that a render can be repeated.
    bool dither = false;
};

// The seed of the dither's generator.
constexpr uint64_t ditherSeed = 0x5EED;

struct FileResult {
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
    int outputFormat = 0;
    bool rf64 = false;  // written as RF64: too long for a WAV file
    bool formatFromName = false;  // the output format came from OUT's extension
    int64_t clipped = 0;  // samples beyond the integer output's range
    double elapsed = 0.0;  // seconds of wall-clock time
    float peakIn = 0.0f;
    float peakOut = 0.0f;
    Loudness loudnessIn, loudnessOut;  // true peak, integrated loudness and range of the whole input and output
    std::string error;  // set when the file failed
    std::vector<std::string> warnings;  // said after the report: a short input, an owner not kept
    double kbpsIn = 0.0, kbpsOut = 0.0;  // average bitrates of lossy input and output, else 0
};

// The bytes of one chunk buffer.
constexpr size_t chunkBytes = 512 * 1024;

// Frames per chunk: a multiple of the block size within chunkBytes for all
// channels (one block when a block alone is larger), or the whole file when
// its known length (-1 for unknown) is shorter.
int64_t chunkFramesFor(int32_t blockSize, int channels, int64_t knownFrames);

// [one thread per file: the command's for a single file, or a worker of
// the command's pool, one file per task] Renders in into out; channels are
// spread over pool (null: all on the caller), which the calling thread
// owns: files on a pool's workers get none, since a task may not run its
// own pool. settings, params and factory are shared by the files and only
// read; progress is added to by the file's writing thread; *result is the
// file's own. Returns false with result->error set on failure, and then
// leaves no output file.
bool renderFile(const std::string& in, const std::string& out, const RenderSettings& settings,
                const std::vector<AutomatedParameter>& params, IPluginFactory3* factory, WorkerPool* pool,
                Progress& progress, FileResult* result);

// [set by a signal handler; read by every render's reading thread] Stops
// every render at its next chunk; an atomic (lock-free, so a handler may
// set it) rather than a plain flag, read relaxed: it orders nothing else.
extern std::atomic<int> renderInterrupted;

}  // namespace render
