#include "render/render_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <exception>
#include <new>

#include "shared/channel_runs.h"
#include "shared/chunk_pipeline.h"
#include "common/options.h"
#include "platform/platform.h"
#include "render/output_format.h"
#include "reproducible/split_mix.h"
#include "soundfile/sound_file.h"

namespace render {

std::atomic<int> renderInterrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

namespace {

// Chunks on their way through the pipeline at once: one being read, one
// filtered, one written and one to spare, so that a stage that runs late
// for a moment does not hold up the others.
constexpr int chunkSlots = 4;

// "at 0.257 s (frame 12346, channel 2)" for a frame and channel from 0.
std::string placeText(int64_t frame, int channel, int rate) {
    char text[96];
    std::snprintf(text, sizeof text, "at %.3f s (frame %lld, channel %d)", static_cast<double>(frame) / rate,
                  static_cast<long long>(frame + 1), channel + 1);
    return text;
}

// The output checks that need no writing: a name that fits the format, a
// channel that exists, not a folder, not the input. Also decides RF64.
bool checkOutput(const std::string& in, const std::string& out, const RenderSettings& settings, const SF_INFO& info,
                 FileResult* r) {
    r->outputFormat = renderOutputFormat(out, info.format, settings.format, &r->formatFromName);
    if (!soundExtensionFits(out, r->outputFormat)) {
        const std::vector<std::string> fitting = soundFormatsFitting(out);
        r->error = out + " does not name " + withArticle(soundFormatText(r->outputFormat)) + " file; " +
                   (fitting.empty() ? "give a name that fits it"
                                    : "give --format " + joined(fitting, " or ") + ", or a name that fits");
        return false;
    }
    // A WAV file holds at most 4 GB; a longer result goes into RF64, WAV's
    // 64-bit form.
    const int major = r->outputFormat & SF_FORMAT_TYPEMASK;
    if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
        static_cast<double>(info.frames) * info.channels * soundBytesPerSample(r->outputFormat) > 4294967295.0 - 65536.0) {
        r->outputFormat = SF_FORMAT_RF64 | (r->outputFormat & SF_FORMAT_SUBMASK);
        r->rf64 = true;
    }
    if (!settings.channels.empty() && settings.channels.back() >= info.channels) {
        r->error = in + " has " + std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s") +
                   ", so --channel goes from 1 to " + std::to_string(info.channels) + "; there is no channel " +
                   std::to_string(settings.channels.back() + 1);
        return false;
    }
    if (platform::pathKind(out) == platform::PathKind::Folder) {
        r->error = out + " is a folder; name the output file, or write into the folder with --out-dir";
        return false;
    }
    if (platform::sameFile(in, out)) {
        r->error = out + " is the input file; write the result to another file";
        return false;
    }
    return true;
}

// The bits of an integer output's samples (8 to 32), 0 for float and lossy
// output.
int integerOutputBits(int format) {
    if (soundFormatIsFloat(format) || soundFormatIsLossy(format)) return 0;
    return soundBytesPerSample(format) * 8;
}

// Samples that an integer output of `bits` cannot hold: those that round
// (to nearest) beyond its largest or smallest value.
int64_t clippedSamples(const float* x, size_t n, int bits) {
    const double step = std::ldexp(1.0, -(bits - 1));
    const double high = 1.0 - 0.5 * step, low = -1.0 - 0.5 * step;
    int64_t clipped = 0;
    for (size_t i = 0; i < n; ++i) clipped += (x[i] >= high || x[i] < low) ? 1 : 0;
    return clipped;
}

// TPDF dither: the difference of two uniform draws, one step of `bits` wide
// each, added to every sample.
void addDither(float* x, size_t n, int bits, reproducible::SplitMix64& rng) {
    const double step = std::ldexp(1.0, -(bits - 1));
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(x[i] + (rng.unit() - rng.unit()) * step);
}

// The queue points of each block of a chunk, for every automated parameter,
// made in the file's order (the lanes are asked for their blocks in order).
// [filter stage] make runs on the filter's thread before a chunk's tasks
// start; fill is then called by the tasks at once, reading only.
class BlockChanges {
public:
    BlockChanges(std::vector<LaneSchedule> schedules, std::vector<ParamID> ids)
        : schedules_(std::move(schedules)), ids_(std::move(ids)) {}

    void make(int64_t position, int64_t frames, int32_t blockSize) {
        entries_.clear();
        firstOfBlock_.clear();
        for (int64_t start = 0; start < frames; start += blockSize) {
            firstOfBlock_.push_back(entries_.size());
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames - start, blockSize));
            for (size_t l = 0; l < schedules_.size(); ++l) {
                schedules_[l].blockPoints(position + start, n, &points_);
                for (const QueuePoint& p : points_) entries_.push_back({ids_[l], p});
            }
        }
        firstOfBlock_.push_back(entries_.size());
    }

    // Fills the queues with the points of block b of the chunk.
    void fill(size_t b, host::ParamChanges& queues) const {
        queues.clear();
        for (size_t e = firstOfBlock_[b]; e < firstOfBlock_[b + 1]; ++e) {
            queues.addPoint(entries_[e].id, entries_[e].point.offset, entries_[e].point.value);
        }
    }

private:
    struct Entry {
        ParamID id;
        QueuePoint point;
    };
    std::vector<LaneSchedule> schedules_;
    std::vector<ParamID> ids_;
    std::vector<Entry> entries_;
    std::vector<size_t> firstOfBlock_;  // index into entries_, one more than the blocks
    std::vector<QueuePoint> points_;
};

// The instances of the processed channels: one per stage of the chain for
// each, started on the values of the first sample and activated for the
// file's rate. [file's thread] start and finish run before and after the
// pipeline; [filter stage, task i] process(i) drives channel i's instances
// only, so each instance is driven by one thread at a time: the audio
// thread of that instance for the chunk (a chunk's task may run on another
// of the pool's threads than the last one; the pool's lock orders them).
class ChannelChains {
public:
    bool start(const std::string& in, const std::vector<ChainStage>& stages, const std::vector<int>& processed,
               IPluginFactory3* factory, double rate, int32_t blockSize, std::string* error) {
        in_ = in;
        processed_ = processed;
        stages_ = stages.size();
        for (size_t i = 0; i < processed.size(); ++i) {
            for (size_t k = 0; k < stages_; ++k) {
                instances_.push_back(std::make_unique<PluginInstance>());
                PluginInstance& p = *instances_.back();
                const ChainStage& stage = stages[k];
                if (!p.create(factory) ||
                    !(stage.componentState.empty() ? p.startWith(stage.cutoff, stage.q)
                                                   : p.startFromState(stage.componentState, stage.controllerState)) ||
                    !p.activate(rate, blockSize)) {
                    *error = where(i, k) + ": " + p.error();
                    return false;
                }
            }
        }
        return true;
    }

    ParamID idOf(int parameter) const { return instances_.front()->parameters()[parameter].record.id; }

    // Runs the blocks of channel i's run through its stages, in place;
    // false with error set when a stage fails.
    bool process(size_t i, float* samples, int64_t frames, int32_t blockSize, const BlockChanges& changes,
                 host::ParamChanges& queues, std::string* error) {
        size_t b = 0;
        for (int64_t start = 0; start < frames; start += blockSize, ++b) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames - start, blockSize));
            changes.fill(b, queues);
            for (size_t k = 0; k < stages_; ++k) {
                PluginInstance& p = *instances_[i * stages_ + k];
                if (!p.process(samples + start, n, queues)) {
                    *error = where(i, k) + ": " + p.error();
                    return false;
                }
            }
        }
        return true;
    }

    bool finish(std::string* error) {
        for (size_t j = 0; j < instances_.size(); ++j) {
            if (!instances_[j]->finish()) {
                *error = where(j / stages_, j % stages_) + ": " + instances_[j]->error();
                return false;
            }
        }
        return true;
    }

private:
    std::string where(size_t i, size_t k) const {
        std::string w = in_ + ", channel " + std::to_string(processed_[i] + 1);
        if (stages_ > 1) w += ", stage " + std::to_string(k + 1);
        return w;
    }

    std::string in_;
    std::vector<int> processed_;
    size_t stages_ = 1;
    std::vector<std::unique_ptr<PluginInstance>> instances_;  // stage k of channel i at i * stages_ + k
};

// One chunk on its way: the samples as one run per channel (channel c at
// c * the chunk's frames), and the peaks the stages found in them. A chunk
// is a slot of the pipeline: it belongs to the stage that holds the slot,
// and each stage writes only its own fields (the reader all but peakOut,
// the filter the runs in place and peakOut; the writer only reads).
struct Chunk {
    std::unique_ptr<float[]> runs;
    int64_t position = 0;
    int64_t frames = 0;
    float peakIn = 0.0f;
    float peakPassed = 0.0f;  // of the channels passed unchanged
    float peakOut = 0.0f;
};

// The scan of a chunk's processed runs, one after another, from the bits of
// each run's largest magnitude: the peak of the finite runs and the first
// sample that is not finite (its frame within the chunk, -1 for none, and
// its channel).
struct RunScan {
    float peak = 0.0f;
    int64_t badFrame = -1;
    int badChannel = 0;

    void take(const float* run, int64_t frames, uint32_t bits, int channel) {
        if (bits < nonFiniteBits) {
            peak = std::max(peak, magnitudeOfBits(bits));
            return;
        }
        const int64_t f = firstNonFinite(run, frames);
        if (badFrame < 0 || f < badFrame) {
            badFrame = f;
            badChannel = channel;
        }
    }
};

// One file's render: opened and checked, instances started, then its
// chunks through the pipeline. run and the set-up run on the file's
// thread; readChunk on the pipeline's reading thread, filterChunk on the
// file's thread (its tasks on the pool), writeChunk on the writing thread.
// The fields below say whose they are while the pipeline runs; before and
// after it the file's thread has them all.
class FileRender {
public:
    FileRender(const std::string& in, const std::string& out, const RenderSettings& settings,
               const std::vector<AutomatedParameter>& params, WorkerPool* pool, Progress& progress, FileResult* r)
        : in_(in), out_(out), settings_(settings), params_(params), pool_(pool), progress_(progress), r_(r),
          reader_(settings.openedInput != nullptr ? *settings.openedInput : ownReader_) {}

    bool run(IPluginFactory3* factory) {
        if (settings_.openedInput == nullptr && !reader_.open(in_, &r_->error, settings_.rawInput)) return false;
        const SF_INFO& info = reader_.info();
        if (reader_.promisedFrames() > 0) {
            r_->warnings.push_back(in_ + ": its header promises " + std::to_string(reader_.promisedFrames()) +
                                   " frames, the file holds " + std::to_string(info.frames) +
                                   "; rendered what it holds");
        }
        r_->channels = info.channels;
        r_->sampleRate = info.samplerate;
        if (!checkOutput(in_, out_, settings_, info, r_)) return false;
        const SoundTags tags = reader_.tags();
        if ((r_->outputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
            for (const std::string& c : tags.leftOut) {
                r_->warnings.push_back(in_ + ": its comment " + shownQuoted(c, 40) +
                                       " is no valid FLAC comment (NAME=value, the name printable ASCII); left out");
            }
        }
        if (settings_.quality >= 0.0 && !soundFormatIsLossy(r_->outputFormat)) {
            r_->error = "--quality is for lossy output (ogg, mp3); " + out_ + " is " + soundFormatText(r_->outputFormat);
            return false;
        }
        outputBits_ = integerOutputBits(r_->outputFormat);
        if (settings_.dither && outputBits_ == 0) {
            r_->error = "--dither is for integer output (wav-16, flac-24, ...); " + out_ + " is " +
                        soundFormatText(r_->outputFormat);
            return false;
        }
        SoundQuality quality = reader_.qualityToKeep();
        quality.asked = settings_.quality;
        if (!writer_.create(out_, r_->outputFormat, info.channels, info.samplerate, &r_->error, &tags, quality)) {
            return false;
        }
        if (!startInstances(factory) || !allocate()) return false;
        if (settings_.measureLoudness && !startMeters()) return false;
        ChunkStages stages;
        stages.read = [this](int slot, std::string* error) { return readChunk(chunks_[slot], error); };
        stages.filter = [this](int slot, std::string* error) { return filterChunk(chunks_[slot], error); };
        stages.write = [this](int slot, std::string* error) { return writeChunk(chunks_[slot], error); };
        const bool streamed = runChunkPipeline(chunkSlots, stages, &r_->error);
        r_->frames = written_;
        // A stage's exception ("out of memory") names no file: it gets the
        // file's name, as one thrown outside the pipeline does.
        if (!streamed && r_->error.find(in_) == std::string::npos && r_->error.find(out_) == std::string::npos) {
            r_->error = in_ + ": " + r_->error + "; " + out_ + " was not written";
        }
        if (!streamed) return false;
        if (info.frames > 0 && written_ < info.frames) {
            r_->error = in_ + " is cut short: its header promises " + std::to_string(info.frames) +
                        " frames, it holds " + std::to_string(written_) + "; " + out_ + " was not written";
            return false;
        }
        if (!chains_->finish(&r_->error)) return false;
        if (settings_.beforeCommit && !settings_.beforeCommit(*r_, &r_->error)) return false;
        if (!writer_.commit(&r_->error)) return false;
        if (!writer_.warning().empty()) r_->warnings.push_back(writer_.warning());
        if (settings_.measureLoudness) {
            r_->loudnessIn = meterIn_.result();
            r_->loudnessOut = meterOut_.result();
            // A channel passed unchanged peaks in the output as in the input.
            for (int ch = 0; ch < info.channels; ++ch) {
                const double in = truePeakIn_[static_cast<size_t>(ch)]->peak();
                const bool passed = processedAt_[static_cast<size_t>(ch)] < 0;
                r_->loudnessIn.truePeak = std::max(r_->loudnessIn.truePeak, in);
                r_->loudnessOut.truePeak = std::max(r_->loudnessOut.truePeak,
                                                    passed ? in : truePeakOut_[static_cast<size_t>(ch)]->peak());
            }
        }
        r_->kbpsIn = reader_.averageKbps();
        r_->kbpsOut = writer_.averageKbps();
        return true;
    }

    // Drops the output of a failed render; what could not be removed, or "".
    std::string abandon() {
        writer_.abandon();
        return writer_.leftBehind();
    }

private:
    // The loudness of all channels on the reading and the writing thread,
    // the true peaks (the costly part) a channel at a time with its filter.
    bool startMeters() {
        const SF_INFO& info = reader_.info();
        if (!meterIn_.start(info.channels, info.samplerate, &r_->error, false) ||
            !meterOut_.start(info.channels, info.samplerate, &r_->error, false)) {
            return false;
        }
        for (int ch = 0; ch < info.channels; ++ch) {
            truePeakIn_.push_back(std::make_unique<TruePeakMeter>());
            truePeakOut_.push_back(std::make_unique<TruePeakMeter>());
            if (!truePeakIn_.back()->start(info.samplerate, &r_->error) ||
                !truePeakOut_.back()->start(info.samplerate, &r_->error)) {
                return false;
            }
        }
        return true;
    }

    bool startInstances(IPluginFactory3* factory) {
        const SF_INFO& info = reader_.info();
        processed_ = settings_.channels;
        if (processed_.empty()) {
            for (int c = 0; c < info.channels; ++c) processed_.push_back(c);
        }
        processedAt_.assign(static_cast<size_t>(info.channels), -1);
        for (size_t i = 0; i < processed_.size(); ++i) processedAt_[static_cast<size_t>(processed_[i])] = static_cast<int>(i);
        std::vector<LaneSchedule> schedules;
        std::vector<double> firstPlain = settings_.fixedPlain;
        firstPlain.resize(params_.size(), NAN);
        for (const Lane& lane : settings_.lanes) {
            schedules.emplace_back(lane, info.samplerate, info.frames, settings_.blockSize);
            firstPlain[lane.parameter] = schedules.back().firstPlain();
        }
        std::vector<ChainStage> stages = settings_.chain;
        if (stages.empty()) stages.push_back({firstPlain[settings_.cutoff], firstPlain[settings_.q], {}, {}});
        chains_ = std::make_unique<ChannelChains>();
        if (!chains_->start(in_, stages, processed_, factory, static_cast<double>(info.samplerate),
                            settings_.blockSize, &r_->error)) {
            return false;
        }
        std::vector<ParamID> ids;
        for (const Lane& lane : settings_.lanes) ids.push_back(chains_->idOf(lane.parameter));
        changes_ = std::make_unique<BlockChanges>(std::move(schedules), std::move(ids));
        queues_.reset(new host::ParamChanges[processed_.size()]);
        channelErrors_.resize(processed_.size());
        channelOk_.resize(processed_.size());
        outBits_.resize(processed_.size());
        return true;
    }

    // The chunks' runs and the interleaved frames of the reader and the
    // writer, bounded in bytes; a request the machine cannot meet fails
    // the file instead of ending the tool.
    bool allocate() {
        const SF_INFO& info = reader_.info();
        const int64_t known = info.frames > 0 ? info.frames : -1;
        chunkFrames_ = chunkFramesFor(settings_.blockSize, info.channels, known);
        const size_t samples = static_cast<size_t>(chunkFrames_) * static_cast<size_t>(info.channels);
        const int buffers = chunkSlots + (info.channels > 1 ? 1 : 0) + (info.channels > 1 || settings_.dither ? 1 : 0) +
                            (settings_.wet != 1.0 ? 1 : 0);
        try {
            for (Chunk& c : chunks_) c.runs.reset(new float[samples]);
            if (info.channels > 1) readFrames_.reset(new float[samples]);
            if (info.channels > 1 || settings_.dither) writeFrames_.reset(new float[samples]);
            if (settings_.wet != 1.0) {
                dry_.reset(new float[static_cast<size_t>(chunkFrames_) * processed_.size()]);
            }
        } catch (const std::bad_alloc&) {
            char text[64];
            std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(samples) * sizeof(float) * buffers / 1e6);
            r_->error = in_ + ": not enough memory for the sample buffers (" + text + " for " +
                        std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels") + " of " +
                        std::to_string(chunkFrames_) +
                        " frames); give a smaller --block; " + out_ + " was not written";
            return false;
        }
        return true;
    }

    int64_t readChunk(Chunk& c, std::string* error) {
        if (renderInterrupted.load(std::memory_order_relaxed) != 0) {
            *error = "interrupted; " + out_ + " was not written";
            return -1;
        }
        const int channels = r_->channels;
        float* frames = channels == 1 ? c.runs.get() : readFrames_.get();
        const int64_t got = reader_.read(frames, chunkFrames_, error);
        if (got <= 0) return got;
        if (meterIn_.started() && !meterIn_.add(frames, got)) {
            *error = "libebur128 ran out of memory measuring " + in_ + "; " + out_ + " was not written";
            return -1;
        }
        if (channels > 1) splitChannels(frames, got, channels, c.runs.get(), static_cast<size_t>(got));
        c.position = readPosition_;
        c.frames = got;
        c.peakPassed = 0.0f;
        // The first sample that is not a finite number in a processed
        // channel ends the render: the filter would stay NaN from there on.
        RunScan scan;
        for (int ch = 0; ch < channels; ++ch) {
            const float* run = c.runs.get() + static_cast<size_t>(ch) * static_cast<size_t>(got);
            if (processedAt_[static_cast<size_t>(ch)] < 0) {
                if (!truePeakIn_.empty() && !truePeakIn_[static_cast<size_t>(ch)]->add(run, got)) {
                    *error = "libebur128 ran out of memory measuring " + in_ + "; " + out_ + " was not written";
                    return -1;
                }
                c.peakPassed = std::max(c.peakPassed, peakOf(run, got));
                continue;
            }
            scan.take(run, got, largestMagnitudeBits(run, got), ch);
        }
        c.peakIn = std::max(scan.peak, c.peakPassed);
        if (scan.badFrame >= 0) {
            *error = in_ + ": input sample " + placeText(c.position + scan.badFrame, scan.badChannel, r_->sampleRate) +
                     " is not a finite number; the filter would stay NaN from there until it is next activated, "
                     "so " + out_ + " was not written";
            return -1;
        }
        readPosition_ += got;
        return got;
    }

    bool filterChunk(Chunk& c, std::string* error) {
        const int64_t frames = c.frames;
        changes_->make(c.position, frames, settings_.blockSize);
        auto task = [&](int i) {
            float* run = c.runs.get() + static_cast<size_t>(processed_[i]) * static_cast<size_t>(frames);
            const size_t n = static_cast<size_t>(frames);
            const size_t ch = static_cast<size_t>(processed_[i]);
            bool measured = truePeakIn_.empty() || truePeakIn_[ch]->add(run, frames);
            const float gain = settings_.gain;
            if (gain != 1.0f) {
                for (size_t j = 0; j < n; ++j) run[j] *= gain;
            }
            float* dry = dry_ ? dry_.get() + static_cast<size_t>(i) * static_cast<size_t>(chunkFrames_) : nullptr;
            if (dry != nullptr) std::copy(run, run + n, dry);
            channelOk_[i] = chains_->process(static_cast<size_t>(i), run, frames, settings_.blockSize, *changes_,
                                             queues_[i], &channelErrors_[i]);
            if (channelOk_[i] && dry != nullptr) {
                const float wet = static_cast<float>(settings_.wet), dryShare = static_cast<float>(1.0 - settings_.wet);
                for (size_t j = 0; j < n; ++j) run[j] = wet * run[j] + dryShare * dry[j];
            }
            if (channelOk_[i] && settings_.invert) {
                for (size_t j = 0; j < n; ++j) run[j] = -run[j];
            }
            if (channelOk_[i] && !truePeakOut_.empty()) measured = truePeakOut_[ch]->add(run, frames) && measured;
            if (channelOk_[i] && !measured) {
                channelOk_[i] = false;
                channelErrors_[i] = "libebur128 ran out of memory measuring the true peak; " + out_ + " was not written";
            }
            outBits_[i] = channelOk_[i] ? largestMagnitudeBits(run, frames) : 0;
        };
        const int count = static_cast<int>(processed_.size());
        if (pool_ != nullptr) {
            pool_->run(count, task);
        } else {
            for (int i = 0; i < count; ++i) task(i);
        }
        filterPeakIn_ = std::max(filterPeakIn_, c.peakIn);
        RunScan scan;
        scan.peak = c.peakPassed;
        for (size_t i = 0; i < processed_.size(); ++i) {
            if (!channelOk_[i]) {
                *error = channelErrors_[i];
                return false;
            }
            const float* run = c.runs.get() + static_cast<size_t>(processed_[i]) * static_cast<size_t>(frames);
            scan.take(run, frames, outBits_[i], processed_[i]);
        }
        c.peakOut = scan.peak;
        if (scan.badFrame >= 0) {
            // Finite input, but beyond what the filter's float arithmetic
            // holds: its state overflows to infinity, and NaN follows.
            char peak[32];
            std::snprintf(peak, sizeof peak, "%g", static_cast<double>(filterPeakIn_));
            *error = in_ + ": output sample " + placeText(c.position + scan.badFrame, scan.badChannel, r_->sampleRate) +
                     " is not a finite number, though every input sample up to there is: the input holds values "
                     "far beyond full scale (" + peak + " at its peak so far; full scale is 1); " + out_ +
                     " was not written";
            return false;
        }
        return true;
    }

    bool writeChunk(const Chunk& c, std::string* error) {
        const int channels = r_->channels;
        const float* frames = c.runs.get();
        const size_t samples = static_cast<size_t>(c.frames) * static_cast<size_t>(channels);
        if (channels > 1) {
            mergeChannels(c.runs.get(), static_cast<size_t>(c.frames), c.frames, channels, writeFrames_.get());
            frames = writeFrames_.get();
        }
        if (settings_.dither) {
            if (channels == 1) std::copy(c.runs.get(), c.runs.get() + samples, writeFrames_.get());
            addDither(writeFrames_.get(), samples, outputBits_, dither_);
            frames = writeFrames_.get();
        }
        if (outputBits_ > 0) r_->clipped += clippedSamples(frames, samples, outputBits_);
        if (!writer_.write(frames, c.frames, error)) return false;
        if (meterOut_.started() && !meterOut_.add(frames, c.frames)) {
            *error = "libebur128 ran out of memory measuring " + out_ + "; it was not written";
            return false;
        }
        r_->peakIn = std::max(r_->peakIn, c.peakIn);
        r_->peakOut = std::max(r_->peakOut, c.peakOut);
        written_ += c.frames;
        progress_.add(c.frames * channels);
        return true;
    }

    // [read by every stage] Set before the pipeline; r_'s channels and
    // rate too. The rest of *r_ is the writing stage's (peaks), and the
    // file's thread's after it.
    const std::string& in_;
    const std::string& out_;
    const RenderSettings& settings_;
    const std::vector<AutomatedParameter>& params_;
    WorkerPool* pool_;
    Progress& progress_;
    FileResult* r_;

    SoundReader ownReader_;
    SoundReader& reader_;  // [reading stage] ownReader_, or the input opened by the caller
    SoundWriter writer_;  // [writing stage]
    LoudnessMeter meterIn_;   // [reading stage]
    LoudnessMeter meterOut_;  // [writing stage]
    // [filter stage] Entry c is fed by the task of file channel c (by the
    // reading stage for a channel passed unchanged); read once the
    // pipeline is done.
    std::vector<std::unique_ptr<TruePeakMeter>> truePeakIn_, truePeakOut_;
    std::vector<int> processed_;    // [read by every stage] the processed channels, in order
    std::vector<int> processedAt_;  // [read by every stage] per channel: its place in processed_, or -1
    // [filter stage] Entry i of each per-channel array (its instances, its
    // queues, its outcome) belongs to task i while a chunk's tasks run.
    std::unique_ptr<ChannelChains> chains_;
    std::unique_ptr<BlockChanges> changes_;
    std::unique_ptr<host::ParamChanges[]> queues_;  // per processed channel
    std::vector<std::string> channelErrors_;
    std::vector<char> channelOk_;
    std::vector<uint32_t> outBits_;

    int64_t chunkFrames_ = 0;  // [read by every stage]
    Chunk chunks_[chunkSlots];  // the pipeline's slots: each the stage's that holds it
    std::unique_ptr<float[]> readFrames_;   // [reading stage] its interleaved frames
    std::unique_ptr<float[]> writeFrames_;  // [writing stage] its interleaved frames
    std::unique_ptr<float[]> dry_;          // [filter stage] the processed channels' input, for --mix
    int outputBits_ = 0;                    // [read by every stage] of integer output, else 0
    reproducible::SplitMix64 dither_{ditherSeed};  // [writing stage]
    int64_t readPosition_ = 0;   // [reading stage]
    float filterPeakIn_ = 0.0f;  // [filter stage]
    int64_t written_ = 0;        // [writing stage]
};

}  // namespace

int64_t chunkFramesFor(int32_t blockSize, int channels, int64_t knownFrames) {
    const int64_t byBytes = std::max<int64_t>(1, static_cast<int64_t>(chunkBytes / sizeof(float)) / channels);
    const int64_t frames = std::max<int64_t>(blockSize, byBytes / blockSize * blockSize);
    if (knownFrames >= 0 && knownFrames < frames) return std::max<int64_t>(knownFrames, 1);
    return frames;
}

bool renderFile(const std::string& in, const std::string& out, const RenderSettings& settings,
                const std::vector<AutomatedParameter>& params, IPluginFactory3* factory, WorkerPool* pool,
                Progress& progress, FileResult* r) {
    const auto started = std::chrono::steady_clock::now();
    const std::string interrupted = "interrupted; " + out + " was not written";
    // A stop ends a batch: the files not yet begun are not opened.
    if (renderInterrupted.load(std::memory_order_relaxed) != 0) {
        r->error = interrupted;
        return false;
    }
    bool ok = false;
    std::string leftBehind;
    {
        FileRender job(in, out, settings, params, pool, progress, r);
        // What a stage throws (memory the machine cannot give, on whichever
        // thread) fails this file with its reason, and its output goes.
        try {
            ok = job.run(factory);
        } catch (const std::bad_alloc&) {
            r->error = in + ": out of memory; " + out + " was not written";
        } catch (const std::exception& e) {
            r->error = in + ": " + e.what() + "; " + out + " was not written";
        }
        if (!ok) leftBehind = job.abandon();
    }
    // Whatever failed once a stop came failed because of it.
    if (!ok && renderInterrupted.load(std::memory_order_relaxed) != 0) r->error = interrupted;
    if (!leftBehind.empty() && r->error.find(leftBehind) == std::string::npos) r->error += "; " + leftBehind;
    r->elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return ok;
}

}  // namespace render
