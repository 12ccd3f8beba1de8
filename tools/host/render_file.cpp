/*
 * Renders one sound file through the plug-in, chunk by chunk. Each chunk is read interleaved,
 * split into one row per processed channel, run block by block through that channel's chain of
 * instances, and put back among the untouched channels before it is written. Automation points are
 * worked out once per chunk and shared by the channels, which may run on a worker pool. The output
 * is committed only after the input ended as expected and the instances finished, so an earlier
 * error or interruption returns without a commit.
 */
#include "render_file.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "options.h"
#include "sound_file.h"

namespace render {

// Read once per chunk by renderFile. volatile sig_atomic_t is the type a signal handler may write,
// so a handler can set it while a render is running.
volatile std::sig_atomic_t renderInterrupted = 0;

namespace {

// The queue points of one block of a chunk, for every automated parameter.
struct BlockChanges {
    struct Entry {
        ParamID id;
        QueuePoint point;
    };
    // Block b owns the entries from firstOfBlock[b] up to, not including, firstOfBlock[b + 1], so
    // a block without points has two equal indexes.
    std::vector<Entry> entries;
    std::vector<size_t> firstOfBlock;  // index into entries, one more than the blocks
};

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // An output that does not exist yet makes stat fail and counts as a different file. Device and
    // inode together also catch links and other spellings of the same path.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Runs one channel's blocks of a chunk through its instances in a row, in
// place; returns the stage that failed, or -1.
int processChannel(std::unique_ptr<PluginInstance>* stages, size_t stageCount, float* samples, int64_t frames,
                   int32_t blockSize, const BlockChanges& changes, host::ParamChanges& queues) {
    size_t b = 0;
    for (int64_t start = 0; start < frames; start += blockSize, ++b) {
        const int32_t n = static_cast<int32_t>(frames - start < blockSize ? frames - start : blockSize);
        queues.clear();
        for (size_t e = changes.firstOfBlock[b]; e < changes.firstOfBlock[b + 1]; ++e) {
            queues.addPoint(changes.entries[e].id, changes.entries[e].point.offset, changes.entries[e].point.value);
        }
        // The stages all get this block and the same queues before the next block starts, each
        // working in place on what the stage before it left.
        for (size_t k = 0; k < stageCount; ++k) {
            if (!stages[k]->process(samples + start, n, queues)) return static_cast<int>(k);
        }
    }
    return -1;
}

}  // namespace

int64_t chunkFramesFor(int32_t blockSize) {
    constexpr int64_t least = 65536;
    // Rounds 65536 up to a whole number of blocks: 512 gives 65536, 1000 gives 66 * 1000 = 66000.
    // A full chunk thus holds no short block, so chunk ends do not shift the block boundaries.
    // blockSize must be above 0.
    return (least + blockSize - 1) / blockSize * blockSize;
}

bool renderFile(const std::string& in, const std::string& out, const RenderSettings& settings,
                const std::vector<AutomatedParameter>& params, IPluginFactory3* factory, WorkerPool* pool,
                Progress& progress, FileResult* r) {
    const auto started = std::chrono::steady_clock::now();
    SoundReader reader;
    if (!reader.open(in, &r->error)) return false;
    const SF_INFO& info = reader.info();
    if (reader.promisedFrames() > 0) {
        r->warnings.push_back(in + ": its header promises " + std::to_string(reader.promisedFrames()) +
                              " frames, the file holds " + std::to_string(info.frames) + "; rendered what it holds");
    }
    r->channels = info.channels;
    r->sampleRate = info.samplerate;
    r->outputFormat = settings.format != 0 ? settings.format : info.format;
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
    // The 65536 bytes kept free leave room for what the file holds besides samples. Stereo 32-bit
    // float takes 8 bytes a frame, so 536862720 frames or more switch to RF64. The name was
    // checked against the format before the switch.
    if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
        static_cast<double>(info.frames) * info.channels * soundBytesPerSample(r->outputFormat) > 4294967295.0 - 65536.0) {
        r->outputFormat = SF_FORMAT_RF64 | (r->outputFormat & SF_FORMAT_SUBMASK);
        r->rf64 = true;
    }
    // Only the last entry is compared, so settings.channels must be in rising order. Entries count
    // from 0 and messages from 1: for a stereo file a last entry of 2 is reported as channel 3.
    if (!settings.channels.empty() && settings.channels.back() >= info.channels) {
        r->error = in + " has " + std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s") +
                   ", so --channel goes from 1 to " + std::to_string(info.channels) + "; there is no channel " +
                   std::to_string(settings.channels.back() + 1);
        return false;
    }
    struct stat target;
    if (stat(out.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        r->error = out + " is a folder; name the output file, or write into the folder with --out-dir";
        return false;
    }
    if (sameFile(in, out)) {
        r->error = out + " is the input file; write the result to another file";
        return false;
    }
    SoundWriter writer;
    const SoundTags tags = reader.tags();
    if (!writer.create(out, r->outputFormat, info.channels, info.samplerate, &r->error, &tags)) return false;

    // One instance per processed channel, started on the values of the
    // first sample and activated for the file's rate.
    std::vector<int> processed = settings.channels;
    // An empty list selects every channel; channels left out of a given list reach the writer
    // unchanged.
    if (processed.empty()) {
        for (int c = 0; c < info.channels; ++c) processed.push_back(c);
    }
    std::vector<LaneSchedule> schedules;
    std::vector<double> firstPlain = settings.fixedPlain;
    // A parameter without a fixed value becomes NaN, and a lane then replaces the fixed value with
    // its own first one.
    firstPlain.resize(params.size(), NAN);
    for (const Lane& lane : settings.lanes) {
        schedules.emplace_back(lane, info.samplerate, info.frames, settings.blockSize);
        firstPlain[lane.parameter] = schedules.back().firstPlain();
    }
    std::vector<ChainStage> stages = settings.chain;
    // Without a chain there is a single stage with the file's starting Cutoff and Q; with one,
    // each stage brings its own and firstPlain is not used.
    if (stages.empty()) stages.push_back({firstPlain[settings.cutoff], firstPlain[settings.q]});
    const size_t stageCount = stages.size();
    // Instance k of channel i at i * stageCount + k.
    auto where = [&](size_t i, size_t k) {
        std::string w = in + ", channel " + std::to_string(processed[i] + 1);
        if (stageCount > 1) w += ", stage " + std::to_string(k + 1);
        return w;
    };
    // With two channels and three stages, channel index 1, stage index 2 is instance 1 * 3 + 2 =
    // 5; the finish loop turns 5 back into 5 / 3 = 1 and 5 % 3 = 2.
    std::vector<std::unique_ptr<PluginInstance>> instances;
    for (size_t i = 0; i < processed.size(); ++i) {
        for (size_t k = 0; k < stageCount; ++k) {
            instances.push_back(std::make_unique<PluginInstance>());
            PluginInstance& p = *instances.back();
            if (!p.create(factory) || !p.startWith(stages[k].cutoff, stages[k].q) ||
                !p.activate(static_cast<double>(info.samplerate), settings.blockSize)) {
                r->error = where(i, k) + ": " + p.error();
                return false;
            }
        }
    }
    // In the order of settings.lanes like schedules, so that ids[l] belongs to schedules[l].
    std::vector<ParamID> ids;
    for (const Lane& lane : settings.lanes) ids.push_back(instances[0]->parameters()[lane.parameter].record.id);

    const int64_t chunk = chunkFramesFor(settings.blockSize);
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> interleaved(static_cast<size_t>(chunk) * channels);
    std::vector<float> planar(static_cast<size_t>(chunk) * processed.size());
    // One queue set and one failure slot per channel, so tasks that run at the same time do not
    // write to the same object.
    std::vector<host::ParamChanges> queues(processed.size());
    std::vector<int> failed(processed.size(), -1);
    BlockChanges changes;
    std::vector<QueuePoint> points;
    int64_t position = 0;
    for (;;) {
        if (renderInterrupted) {
            r->error = "interrupted; " + out + " was not written";
            return false;
        }
        const int64_t got = reader.read(interleaved.data(), chunk, &r->error);
        if (got < 0) return false;
        if (got == 0) break;
        for (size_t i = 0; i < processed.size(); ++i) {
            float* dst = planar.data() + i * static_cast<size_t>(chunk);
            const float* src = interleaved.data() + processed[i];
            for (int64_t f = 0; f < got; ++f) dst[f] = src[static_cast<size_t>(f) * channels];
        }
        // Covers all channels, also those not processed, and has to run before the results
        // overwrite interleaved.
        for (size_t s = 0; s < static_cast<size_t>(got) * channels; ++s) {
            r->peakIn = std::fmax(r->peakIn, std::fabs(interleaved[s]));
        }
        // The first non-finite sample of a processed channel ends the render:
        // the filter would stay NaN from there on.
        for (size_t i = 0; i < processed.size(); ++i) {
            const float* x = planar.data() + i * static_cast<size_t>(chunk);
            for (int64_t f = 0; f < got; ++f) {
                if (!std::isfinite(x[f])) {
                    // Keeps the earliest frame over the channels: if the first has a bad sample at
                    // 100 and the second at 40, the second is reported. On a tie the channel that
                    // comes first in processed stays.
                    if (!r->nonFinite || position + f < r->nonFiniteFrame) {
                        r->nonFinite = true;
                        r->nonFiniteFrame = position + f;
                        r->nonFiniteChannel = processed[i];
                    }
                    break;
                }
            }
        }
        if (r->nonFinite) {
            r->frames = position;
            r->elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            r->error = in + ": input sample " + std::to_string(r->nonFiniteFrame) + " of channel " +
                       std::to_string(r->nonFiniteChannel + 1) +
                       " is not a finite number; the filter would stay NaN from there until it is next activated, "
                       "so " + out + " was not written";
            return false;
        }

        changes.entries.clear();
        changes.firstOfBlock.clear();
        // With 1200 frames and blocks of 512 the starts are 0, 512 and 1024, the last with n =
        // 176. One point per block would give firstOfBlock 0, 1, 2, 3.
        for (int64_t start = 0; start < got; start += settings.blockSize) {
            changes.firstOfBlock.push_back(changes.entries.size());
            const int32_t n = static_cast<int32_t>(got - start < settings.blockSize ? got - start : settings.blockSize);
            for (size_t l = 0; l < schedules.size(); ++l) {
                schedules[l].blockPoints(position + start, n, &points);
                for (const QueuePoint& p : points) changes.entries.push_back({ids[l], p});
            }
        }
        changes.firstOfBlock.push_back(changes.entries.size());

        auto task = [&](int i) {
            float* x = planar.data() + static_cast<size_t>(i) * static_cast<size_t>(chunk);
            failed[i] = processChannel(&instances[static_cast<size_t>(i) * stageCount], stageCount, x, got,
                                       settings.blockSize, changes, queues[i]);
        };
        if (pool != nullptr) {
            pool->run(static_cast<int>(processed.size()), task);
        } else {
            for (size_t i = 0; i < processed.size(); ++i) task(static_cast<int>(i));
        }
        for (size_t i = 0; i < processed.size(); ++i) {
            if (failed[i] >= 0) {
                const size_t k = static_cast<size_t>(failed[i]);
                r->error = where(i, k) + ": " + instances[i * stageCount + k]->error();
                return false;
            }
            const float* src = planar.data() + i * static_cast<size_t>(chunk);
            float* dst = interleaved.data() + processed[i];
            for (int64_t f = 0; f < got; ++f) dst[static_cast<size_t>(f) * channels] = src[f];
        }
        for (size_t s = 0; s < static_cast<size_t>(got) * channels; ++s) {
            r->peakOut = std::fmax(r->peakOut, std::fabs(interleaved[s]));
        }
        if (!writer.write(interleaved.data(), got, &r->error)) return false;
        position += got;
        progress.add(got * static_cast<int64_t>(channels));
    }
    r->frames = position;
    // A file that ends early fails here although its chunks were rendered; a header count of 0 is
    // not held against the input.
    if (info.frames > 0 && position < info.frames) {
        r->error = in + " is cut short: its header promises " + std::to_string(info.frames) + " frames, it holds " +
                   std::to_string(position) + "; " + out + " was not written";
        return false;
    }
    for (size_t i = 0; i < instances.size(); ++i) {
        if (!instances[i]->finish()) {
            r->error = where(i / stageCount, i % stageCount) + ": " + instances[i]->error();
            return false;
        }
    }
    if (!writer.commit(&r->error)) return false;
    if (!writer.warning().empty()) r->warnings.push_back(writer.warning());
    r->elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

}  // namespace render
