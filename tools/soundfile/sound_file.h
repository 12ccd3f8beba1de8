// Sound files through libsndfile, read and written a block of frames at a
// time: every format and sample type libsndfile reads, and the formats it
// writes by name (wav-float, flac-24, ...). A file is written through an
// OutputFile (a temporary name renamed into place when complete, or a
// stream), and read back before it is committed, so a failed or
// interrupted run leaves nothing behind and a success is a checked one.
#pragma once

#include <sndfile.h>

#include "platform/output_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct SoundFormat {
    const char* name;  // as --format takes it
    int code;          // libsndfile's major type | sample type
};

// The output formats by name, in the order the usage lists them.
const std::vector<SoundFormat>& soundFormats();

// The format named `name`, or 0.
int soundFormatByName(const std::string& name);

// A short description of a libsndfile format code: its name from the table
// when it has one ("wav-24"), else libsndfile's own names of its parts.
std::string soundFormatText(int code);

// False when path ends in the extension of another kind of file than the
// format's (".flac" for a WAV file); names without a known extension fit.
bool soundExtensionFits(const std::string& path, int code);

// The names of the formats (as --format takes them) that fit path's
// extension, in the table's order.
std::vector<std::string> soundFormatsFitting(const std::string& path);

// Bytes of one sample in the file for formats of fixed size (1 to 8), else 4.
int soundBytesPerSample(int code);

// True for formats whose samples are floating point (written unchanged).
bool soundFormatIsFloat(int code);

// True for the lossy formats (Ogg Vorbis, Opus, MP3), whose quality is set
// by a SoundQuality.
bool soundFormatIsLossy(int code);

// The quality of a lossy output, as libsndfile sets it.
struct SoundQuality {
    double asked = -1.0;    // --quality: 0 (smallest) to 1 (best); -1 when not given
    double keepKbps = 0.0;  // otherwise the average bitrate to keep (a lossy input's), or 0 for the default
    bool constant = false;  // MP3: the input had a constant bitrate, so does the output
};

// What a file says about itself beyond its samples: its text tags (title,
// artist, ...) and the speaker of each channel, carried over to the result.
struct SoundTags {
    std::vector<std::pair<int, std::string>> strings;  // SF_STR_* and text
    std::vector<int> channelMap;                       // SF_CHANNEL_MAP_*, empty when the file names none
    // FLAC's comments that libsndfile does not carry ("ENCODER=..."), kept
    // for a FLAC result; its speaker mask comes in channelMap.
    std::vector<std::string> otherComments;
    // FLAC's comments that no FLAC file may hold ("", a name that is not
    // printable ASCII, a value that is not UTF-8): read, but not carried.
    std::vector<std::string> leftOut;
};

// True for "-" (standard input) and for paths that name no regular file
// (a pipe, a FIFO, /dev/stdin): those can be read only once.
bool soundInputIsStream(const std::string& path);

// What a headerless (raw) input holds, since it cannot say: a raw format
// (raw-16, ...), its rate and channel count. format 0: the file has a header.
struct RawLayout {
    int format = 0;
    int rate = 0;
    int channels = 0;
};

class SoundReader {
public:
    SoundReader() = default;
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;
    ~SoundReader();

    // Opens path for reading ("-": standard input); on failure says why in
    // error: "cannot open PATH: REASON" with the system's or libsndfile's
    // reason. A pipe or FIFO is first read into a temporary file. A raw
    // layout given reads the file as headerless samples of that layout.
    bool open(const std::string& path, std::string* error, const RawLayout& raw = RawLayout());
    // Reads up to `frames` interleaved frames as floats (integer samples
    // scaled to -1..1); returns how many were read, 0 at the end, -1 on a
    // read error (with error set).
    int64_t read(float* interleaved, int64_t frames, std::string* error);
    void close();

    // info().frames is the number of frames the file holds: from its
    // header, or, for a file written as a stream that leaves its length
    // unknown (libsndfile's SF_COUNT_MAX), counted when it was opened.
    const SF_INFO& info() const { return info_; }
    // False when the header left the length unknown and it was counted.
    bool lengthFromHeader() const { return lengthFromHeader_; }
    // The frames a header promised when the file holds fewer (a recording
    // cut short), else 0. Such a file is read for what it holds.
    int64_t promisedFrames() const { return promisedFrames_; }
    const std::string& path() const { return path_; }
    SoundTags tags() const;
    // For lossy files: the average bitrate in kb/s (the file's size over
    // its length), else 0; and the quality that keeps it in a lossy output.
    double averageKbps() const;
    SoundQuality qualityToKeep() const;

private:
    // Opens the file anew from its start (libsndfile cannot always seek
    // back after reading to the end or past it).
    bool reopen(const std::string& name, std::string* error);

    int fd_ = -1;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    RawLayout rawLayout_;
    std::string path_;
    bool lengthFromHeader_ = true;
    int64_t promisedFrames_ = 0;
    // Reads the samples' own bytes and converts them (rawBytes_ each).
    int64_t readRaw(float* interleaved, int64_t frames, std::string* error);
    int rawBytes_ = 0;  // 2 or 3 when read() takes that path, else 0
    int64_t position_ = 0;  // frames read so far on that path
    std::vector<unsigned char> raw_;
};

class SoundWriter {
public:
    SoundWriter() = default;
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;
    // Removes the temporary file when the writer was not committed.
    ~SoundWriter();

    // Creates a temporary file beside path (so its folder is checked now)
    // for the given format, channel count and rate, with the tags that the
    // format can hold.
    bool create(const std::string& path, int format, int channels, int sampleRate, std::string* error,
                const SoundTags* tags = nullptr, const SoundQuality& quality = SoundQuality());
    bool write(const float* interleaved, int64_t frames, std::string* error);
    // Closes the file, checking libsndfile's error state and its close,
    // reads the result back (its format and every frame written), and
    // only then puts it in place (OutputFile::commit).
    bool commit(std::string* error);
    // Closes and removes the temporary file.
    void abandon();

    const std::string& path() const { return path_; }
    // Said by the output file when an existing file's owner was not kept.
    const std::string& warning() const { return output_.warning(); }
    // Said by the output file when its temporary file could not be removed.
    const std::string& leftBehind() const { return output_.leftBehind(); }
    // Once committed, for lossy formats: the average bitrate in kb/s, else 0.
    double averageKbps() const { return kbps_; }

private:
    SNDFILE* file_ = nullptr;
    OutputFile output_;
    std::string path_;
    int format_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    int64_t written_ = 0;
    double kbps_ = 0.0;
    std::vector<std::string> flacComments_;  // added to a FLAC result once libsndfile is done
    int rawBytes_ = 0;  // 2 or 3 when write() writes PCM as its bytes, else 0
    std::vector<unsigned char> raw_;
    int pcmBits_ = 0;   // the width of integer PCM, rounded here; 0 for other formats
    std::vector<int32_t> ints_;
};

// A whole sound file in memory, for files small enough to hold at once.
struct Sound {
    int format = 0;  // libsndfile's format code: as read, or to write
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// Reads the whole file at path, and its tags when asked; false with error
// set as SoundReader says it.
bool readSound(const std::string& path, Sound* out, std::string* error, SoundTags* tags = nullptr);

// Writes the whole sound in its format (complete or not at all, as
// SoundWriter does), with the tags given; false with error set.
bool writeSound(const std::string& path, const Sound& s, std::string* error, const SoundTags* tags = nullptr);
