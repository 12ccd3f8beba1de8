#include "soundfile/sound_file.h"

#include "soundfile/flac_comments.h"
#include "platform/stream_spool.h"

#include <vorbis/vorbisfile.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>

#include "platform/platform.h"

namespace {

// libsndfile keeps the reason of a failed open in one global: opens and
// the reading of that reason are made one at a time, so that each thread
// gets its own file's reason.
std::mutex openLock;

//
// libsndfile gets a copy of fd, its own to close (it closes the one it is
// given when an open fails, whatever it is told), so fd stays the caller's.
SNDFILE* openChecked(int fd, int mode, SF_INFO* info, std::string* reason) {
    const int copy = platform::duplicate(fd);
    if (copy < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(openLock);
    SNDFILE* f = sf_open_fd(copy, mode, info, SF_TRUE);
    if (f == nullptr) *reason = sf_strerror(nullptr);
    return f;
}

const std::vector<SoundFormat> formats = {
    {"wav-16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},     {"wav-24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"wav-32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},     {"wav-float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"wav-double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE}, {"wav-8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    {"rf64-16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},   {"rf64-24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
    {"rf64-float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT}, {"aiff-16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"aiff-24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},   {"aiff-float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"flac-16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},   {"flac-24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},       {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {"raw-16", SF_FORMAT_RAW | SF_FORMAT_PCM_16},     {"raw-24", SF_FORMAT_RAW | SF_FORMAT_PCM_24},
    {"raw-32", SF_FORMAT_RAW | SF_FORMAT_PCM_32},     {"raw-float", SF_FORMAT_RAW | SF_FORMAT_FLOAT},
};

std::string majorName(int code) {
    SF_FORMAT_INFO info{};
    info.format = code & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return "unknown";
    return info.name;
}

std::string subtypeName(int code) {
    SF_FORMAT_INFO info{};
    info.format = code & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return "unknown";
    return info.name;
}

std::string baseOf(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::isSeparator(path[start - 1])) --start;
    return path.substr(start);
}

}  // namespace

const std::vector<SoundFormat>& soundFormats() {
    return formats;
}

int soundFormatByName(const std::string& name) {
    for (const SoundFormat& f : formats) {
        if (name == f.name) return f.code;
    }
    return 0;
}

std::string soundFormatText(int code) {
    for (const SoundFormat& f : formats) {
        if (f.code == code) return f.name;
    }
    return majorName(code) + ", " + subtypeName(code);
}

bool soundExtensionFits(const std::string& path, int code) {
    const std::string base = baseOf(path);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return true;
    std::string ext = base.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int major = code & SF_FORMAT_TYPEMASK;
    const struct {
        const char* ext;
        std::vector<int> majors;
    } known[] = {
        {"wav", {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}},
        {"wave", {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}},
        {"rf64", {SF_FORMAT_RF64}},
        {"aif", {SF_FORMAT_AIFF}},
        {"aiff", {SF_FORMAT_AIFF}},
        {"aifc", {SF_FORMAT_AIFF}},
        {"flac", {SF_FORMAT_FLAC}},
        {"ogg", {SF_FORMAT_OGG}},
        {"oga", {SF_FORMAT_OGG}},
        {"opus", {SF_FORMAT_OGG}},
        {"mp3", {SF_FORMAT_MPEG}},
        {"caf", {SF_FORMAT_CAF}},
        {"w64", {SF_FORMAT_W64}},
        {"au", {SF_FORMAT_AU}},
        {"snd", {SF_FORMAT_AU}},
        {"raw", {SF_FORMAT_RAW}},
        {"pcm", {SF_FORMAT_RAW}},
    };
    for (const auto& k : known) {
        if (ext != k.ext) continue;
        for (int m : k.majors) {
            if (m == major) return true;
        }
        return false;
    }
    return true;
}

std::vector<std::string> soundFormatsFitting(const std::string& path) {
    std::vector<std::string> names;
    for (const SoundFormat& f : formats) {
        if (soundExtensionFits(path, f.code)) names.push_back(f.name);
    }
    return names;
}

int soundBytesPerSample(int code) {
    switch (code & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 4;
    }
}

bool soundFormatIsFloat(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

bool soundInputIsStream(const std::string& path) {
    return path == "-" || platform::pathKind(path) != platform::PathKind::File;
}

bool soundFormatIsLossy(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS || sub == SF_FORMAT_MPEG_LAYER_I ||
           sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

namespace {

// Average kb/s of a file of `bytes` bytes holding frames at rate.
double kbpsOf(int64_t bytes, int64_t frames, int rate) {
    return frames > 0 && rate > 0 ? bytes * 8.0 / (static_cast<double>(frames) / rate) / 1000.0 : 0.0;
}

int64_t sizeOf(int fd) {
    const int64_t size = platform::fileSize(fd);
    return size > 0 ? size : 0;
}

// libsndfile's compression level (0 best, 1 smallest) for an average
// bitrate. MP3: the level runs evenly over the bitrates of the layer's
// table (32 to 320 kb/s, 8 to 160 below 32 kHz). Vorbis: the level is one
// less its quality, and the quality gives these bitrates for two channels.
double levelForKbps(int format, int channels, int rate, double kbps) {
    double level = 0.0;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        const double low = rate >= 32000 ? 32.0 : 8.0, high = rate >= 32000 ? 320.0 : 160.0;
        level = (high - kbps) / (high - low);
    } else {
        static const double stereoKbps[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
        const double pair = kbps * 2.0 / channels;
        double quality = 1.0;
        for (int i = 0; i < 10; ++i) {
            if (pair <= stereoKbps[i + 1]) {
                quality = (i + std::max(0.0, pair - stereoKbps[i]) / (stereoKbps[i + 1] - stereoKbps[i])) / 10.0;
                break;
            }
        }
        level = 1.0 - quality;
    }
    return std::min(1.0, std::max(0.0, level));
}

}  // namespace

SoundReader::~SoundReader() {
    close();
}

namespace {

// What a header says its sound data holds, in bytes, from libsndfile's log
// of a file that holds less ("data : 176400 (should be 49920)"); 0 when the
// log says nothing of the kind. 0xFFFFFFFF and 0 are what a writer that
// could not go back to its header leaves there, not a promise.
int64_t promisedDataBytes(SNDFILE* file) {
    char log[8192] = "";
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::string line;
    for (const char* p = log;; ++p) {
        if (*p != '\n' && *p != '\0') {
            line += *p;
            continue;
        }
        const size_t colon = line.find(':');
        if ((line.rfind("data", 0) == 0 || line.rfind("SSND", 0) == 0) && colon != std::string::npos &&
            line.find("should be") != std::string::npos) {
            const long long bytes = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
            if (bytes > 0 && bytes != 0xFFFFFFFFLL) return bytes;
        }
        line.clear();
        if (*p == '\0') return 0;
    }
}

}  // namespace

bool SoundReader::open(const std::string& path, std::string* error, const RawLayout& raw) {
    close();
    path_ = path;
    rawLayout_ = raw;
    lengthFromHeader_ = true;
    promisedFrames_ = 0;
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    // Opened here first, so that a missing or unreadable file gets the
    // system's own reason, and a folder is not taken for a file.
    if (!standardInput && platform::pathKind(path) == platform::PathKind::Folder) {
        *error = "cannot open " + path + ": it is a folder";
        return false;
    }
    int fd = standardInput ? platform::standardInput() : platform::openForReading(path);
    if (fd < 0) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    if (standardInput && platform::isTerminal(fd)) {
        closeDescriptor(fd);
        *error = "standard input is a terminal; send a sound file into it, or name the file";
        return false;
    }
    // A pipe or a FIFO is read through once, into a temporary file that
    // libsndfile can seek in (FLAC cannot be read from a pipe otherwise).
    if (!seekable(fd)) {
        const int spool = spoolToTemporaryFile(fd, name, error);
        closeDescriptor(fd);
        if (spool < 0) return false;
        fd = spool;
    }
    fd_ = fd;
    if (!reopen(name, error)) return false;
    if (info_.channels < 1 || info_.samplerate < 1) {
        *error = "cannot open " + name + ": it claims " + std::to_string(info_.channels) + " channels at " +
                 std::to_string(info_.samplerate) + " Hz";
        close();
        return false;
    }
    // libsndfile reads a file whose header promises more data than it
    // holds, and gives the frames it holds.
    if (const int64_t bytes = promisedDataBytes(file_)) {
        const int64_t frameBytes = static_cast<int64_t>(info_.channels) * soundBytesPerSample(info_.format);
        if (bytes / frameBytes > info_.frames) promisedFrames_ = bytes / frameBytes;
    }
    // A file written as a stream (FLAC or Ogg through a pipe) may not say
    // its length, or say one it never reached (a FLAC whose writer could
    // not go back to its header); libsndfile gives what such a header says.
    // The length is then counted by reading the file through once.
    const int major = info_.format & SF_FORMAT_TYPEMASK;
    const bool compressed = major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
    bool count = info_.frames == SF_COUNT_MAX || info_.frames < 0;
    if (!count && compressed && info_.frames > 0) {
        std::vector<float> last(static_cast<size_t>(info_.channels));
        count = sf_seek(file_, info_.frames - 1, SEEK_SET) != info_.frames - 1 ||
                sf_readf_float(file_, last.data(), 1) != 1;
        if (!count && sf_seek(file_, 0, SEEK_SET) != 0) count = true;
    }
    if (count) {
        const int64_t header = info_.frames;
        lengthFromHeader_ = false;
        if (!reopen(name, error)) return false;
        std::vector<float> buffer(4096 * static_cast<size_t>(info_.channels));
        int64_t frames = 0;
        for (sf_count_t n; (n = sf_readf_float(file_, buffer.data(), 4096)) > 0;) frames += n;
        if (sf_error(file_) != SF_ERR_NO_ERROR) {
            *error = "cannot read " + name + ": " + sf_strerror(file_);
            close();
            return false;
        }
        if (!reopen(name, error)) return false;
        if (header != SF_COUNT_MAX && header > frames) promisedFrames_ = header;
        info_.frames = frames;
    }
    // 16 and 24-bit PCM in the host's byte order are read as the bytes that
    // lie in the file and converted here, in one pass into the frames:
    // libsndfile's float reading scales them by 2^-15 and 2^-23, which is
    // exact in a float, so the samples are the same to the bit.
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    rawBytes_ = 0;
    if ((sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24) && !compressed &&
        sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE) {
        rawBytes_ = sub == SF_FORMAT_PCM_16 ? 2 : 3;
    }
    position_ = 0;
    return true;
}

int64_t SoundReader::read(float* interleaved, int64_t frames, std::string* error) {
    if (rawBytes_ > 0) return readRaw(interleaved, frames, error);
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        *error = "cannot read " + path_ + ": " + sf_strerror(file_);
        return -1;
    }
    return got;
}

int64_t SoundReader::readRaw(float* interleaved, int64_t frames, std::string* error) {
    if (frames > info_.frames - position_) frames = info_.frames - position_;
    if (frames <= 0) return 0;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(info_.channels);
    const size_t bytes = samples * static_cast<size_t>(rawBytes_);
    if (raw_.size() < bytes) raw_.resize(bytes);
    const sf_count_t got = sf_read_raw(file_, raw_.data(), static_cast<sf_count_t>(bytes));
    if (got != static_cast<sf_count_t>(bytes)) {
        *error = "cannot read " + path_ + ": " +
                 (sf_error(file_) != SF_ERR_NO_ERROR ? std::string(sf_strerror(file_)) : "it ends before its last frame");
        return -1;
    }
    const unsigned char* b = raw_.data();
    if (rawBytes_ == 2) {
        for (size_t i = 0; i < samples; ++i) {
            const int32_t v = (b[2 * i] | b[2 * i + 1] << 8) - ((b[2 * i + 1] & 0x80) << 9);
            interleaved[i] = static_cast<float>(v) * (1.0f / 32768.0f);
        }
    } else {
        for (size_t i = 0; i < samples; ++i) {
            const int32_t v = (b[3 * i] | b[3 * i + 1] << 8 | b[3 * i + 2] << 16) - ((b[3 * i + 2] & 0x80) << 17);
            interleaved[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
        }
    }
    position_ += frames;
    return frames;
}

SoundTags SoundReader::tags() const {
    SoundTags t;
    for (int type : {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE,
                     SF_STR_ALBUM, SF_STR_LICENSE, SF_STR_TRACKNUMBER, SF_STR_GENRE}) {
        if (const char* text = sf_get_string(file_, type)) t.strings.emplace_back(type, text);
    }
    std::vector<int> map(static_cast<size_t>(info_.channels));
    if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
        SF_TRUE) {
        t.channelMap = map;
    }
    // FLAC: libsndfile reads neither the speaker mask nor comments beyond
    // its own few.
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        static const char* const carried[] = {"TITLE",   "COPYRIGHT", "SOFTWARE", "ARTIST",      "COMMENT",
                                              "DATE",    "ALBUM",     "LICENSE",  "TRACKNUMBER", "GENRE"};
        for (const std::string& c : flacComments(fd_)) {
            std::string key = c.substr(0, c.find('='));
            for (char& k : key) k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
            if (key == "WAVEFORMATEXTENSIBLE_CHANNEL_MASK") {
                const uint32_t mask = static_cast<uint32_t>(std::strtoul(c.c_str() + key.size() + 1, nullptr, 0));
                if (t.channelMap.empty()) t.channelMap = channelMapOf(mask, info_.channels);
            } else if (std::find(std::begin(carried), std::end(carried), key) == std::end(carried)) {
                t.otherComments.push_back(c);
            }
        }
    }
    return t;
}

bool SoundReader::reopen(const std::string& name, std::string* error) {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    info_ = SF_INFO{};
    if (rawLayout_.format != 0) {
        info_.format = rawLayout_.format;
        info_.samplerate = rawLayout_.rate;
        info_.channels = rawLayout_.channels;
    }
    std::string reason;
    if (!seekToStart(fd_)) {
        reason = std::strerror(errno);
    } else {
        file_ = openChecked(fd_, SFM_READ, &info_, &reason);
    }
    if (file_ == nullptr) {
        *error = "cannot open " + name + ": " + reason;
        close();
        return false;
    }
    return true;
}

double SoundReader::averageKbps() const {
    return soundFormatIsLossy(info_.format) ? kbpsOf(sizeOf(fd_), info_.frames, info_.samplerate) : 0.0;
}

namespace {

// The bitrate an Ogg Vorbis file was made for (its quality setting), in
// kb/s, read with libvorbisfile through fd without moving fd's offset;
// 0 when it does not say.
double vorbisNominalKbps(int fd) {
    FileCursor source{fd};
    ov_callbacks io{};
    io.read_func = [](void* to, size_t size, size_t count, void* from) -> size_t {
        return static_cast<FileCursor*>(from)->read(to, size * count) / size;
    };
    io.seek_func = [](void* from, ogg_int64_t offset, int whence) -> int {
        return static_cast<FileCursor*>(from)->seek(offset, whence) ? 0 : -1;
    };
    io.tell_func = [](void* from) -> long { return static_cast<long>(static_cast<FileCursor*>(from)->at); };
    OggVorbis_File vf;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, io) != 0) return 0.0;
    const vorbis_info* vi = ov_info(&vf, -1);
    const double kbps = vi != nullptr && vi->bitrate_nominal > 0 ? vi->bitrate_nominal / 1000.0 : 0.0;
    ov_clear(&vf);
    return kbps;
}

}  // namespace

SoundQuality SoundReader::qualityToKeep() const {
    SoundQuality q;
    q.keepKbps = averageKbps();
    // Vorbis's bitrate follows the sound as much as the setting: its nominal
    // bitrate says the setting.
    if ((info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS) {
        if (const double nominal = vorbisNominalKbps(fd_)) q.keepKbps = nominal;
    }
    q.constant = file_ != nullptr && sf_command(file_, SFC_GET_BITRATE_MODE, nullptr, 0) == SF_BITRATE_MODE_CONSTANT;
    return q;
}

void SoundReader::close() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) closeDescriptor(fd_);
    fd_ = -1;
}

SoundWriter::~SoundWriter() {
    abandon();
}

bool SoundWriter::create(const std::string& path, int format, int channels, int sampleRate, std::string* error,
                         const SoundTags* tags, const SoundQuality& quality) {
    abandon();
    path_ = path;
    format_ = format;
    rate_ = sampleRate;
    channels_ = channels;
    written_ = 0;
    kbps_ = 0.0;
    flacComments_.clear();
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    if (!sf_format_check(&info)) {
        *error = "cannot write " + path + " as " + soundFormatText(format) + " with " + std::to_string(channels) +
                 " channels at " + std::to_string(sampleRate) + " Hz; choose another format with --format";
        return false;
    }
    if (path == "-" && platform::standardOutputIsTerminal()) {
        *error = "standard output is a terminal; send the sound to a file or a pipe";
        return false;
    }
    if (!output_.open(path, error)) return false;
    std::string reason;
    file_ = openChecked(output_.descriptor(), SFM_WRITE, &info, &reason);
    if (file_ == nullptr) {
        *error = "cannot create " + path + ": " + reason;
        abandon();
        return false;
    }
    // Integer formats: libsndfile clips out-of-range samples instead of
    // letting them wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // 16 and 24-bit PCM of a container in the host's byte order are
    // converted here and written as bytes, the way libsndfile converts them
    // with clipping on (see pcmBytesOf).
    const int sub = format & SF_FORMAT_SUBMASK;
    const int major = format & SF_FORMAT_TYPEMASK;
    rawBytes_ = 0;
#if defined(__SSE2__)
    if ((sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24) &&
        (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
        sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE) {
        rawBytes_ = sub == SF_FORMAT_PCM_16 ? 2 : 3;
    }
#else
    (void)sub;
    (void)major;
#endif
    // Lossy formats: the quality asked for, else the input's bitrate kept
    // (a constant one as constant), else libsndfile's default.
    if (soundFormatIsLossy(format) && (quality.asked >= 0.0 || quality.keepKbps > 0.0)) {
        const bool mpeg = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
        int mode = quality.asked >= 0.0 ? SF_BITRATE_MODE_VARIABLE
                                        : quality.constant ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_AVERAGE;
        if (mpeg) sf_command(file_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = quality.asked >= 0.0 ? 1.0 - quality.asked
                                            : levelForKbps(format, channels, sampleRate, quality.keepKbps);
        // LAME's variable bitrate takes qualities below 10 only.
        if (mpeg && mode == SF_BITRATE_MODE_VARIABLE) level = std::min(level, 0.99);
        if (sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
            *error = "cannot set the quality of " + path + " (" + soundFormatText(format) + ")";
            abandon();
            return false;
        }
    }
    // Tags a format cannot hold are left out.
    if (tags != nullptr) {
        for (const auto& s : tags->strings) sf_set_string(file_, s.first, s.second.c_str());
        if (tags->channelMap.size() == static_cast<size_t>(channels)) {
            std::vector<int> map = tags->channelMap;
            sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
        }
        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
            flacComments_ = tags->otherComments;
            const uint32_t mask =
                tags->channelMap.size() == static_cast<size_t>(channels) ? speakerMaskOf(tags->channelMap) : 0;
            if (mask != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x%X", mask);
                flacComments_.push_back(text);
            }
        }
    }
    return true;
}

namespace {

// The reason of a failed write: the system's, when the last call that
// failed was a write that the system refused (libsndfile's own text for
// such failures is often "Unspecified internal error"), else libsndfile's.
std::string writeFailure(int systemError, const char* library) {
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
        case EPIPE:
        case EROFS: return std::strerror(systemError);
        default: return library;
    }
}

}  // namespace

namespace {

// libsndfile's conversion of floats to 16 or 24-bit PCM with clipping: the
// sample scaled to 32 bits, 2^31 and beyond (and infinity) to the largest
// value, -2^31 and below to the smallest, else rounded to the nearest
// (lrintf, as the floating-point unit rounds; NaN gives the smallest) and
// the top bytes kept, which rounds down. The bytes in little-endian order.
// Only where the 32-bit conversion of SSE2 is what libsndfile's lrintf is.
#if defined(__SSE2__)
void pcmBytesOf(const float* x, size_t n, int bytes, unsigned char* out) {
    size_t i = 0;
    const __m128 scale = _mm_set1_ps(2147483648.0f);
    const __m128 top = _mm_set1_ps(2147483648.0f);
    const __m128 bottom = _mm_set1_ps(-2147483648.0f);
    const __m128i largest = _mm_set1_epi32(0x7fffffff);
    const __m128i smallest = _mm_set1_epi32(static_cast<int>(0x80000000u));
    alignas(16) int32_t v[4];
    for (; i + 4 <= n; i += 4) {
        const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(x + i), scale);
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(scaled, top));
        const __m128i low = _mm_castps_si128(_mm_cmple_ps(scaled, bottom));
        __m128i r = _mm_cvtps_epi32(scaled);
        r = _mm_or_si128(_mm_andnot_si128(high, r), _mm_and_si128(high, largest));
        r = _mm_or_si128(_mm_andnot_si128(low, r), _mm_and_si128(low, smallest));
        _mm_store_si128(reinterpret_cast<__m128i*>(v), r);
        for (int k = 0; k < 4; ++k) {
            const uint32_t u = static_cast<uint32_t>(v[k]);
            unsigned char* o = out + (i + static_cast<size_t>(k)) * static_cast<size_t>(bytes);
            if (bytes == 3) *o++ = static_cast<unsigned char>(u >> 8);
            o[0] = static_cast<unsigned char>(u >> 16);
            o[1] = static_cast<unsigned char>(u >> 24);
        }
    }
    for (; i < n; ++i) {
        const float scaled = x[i] * 2147483648.0f;
        uint32_t u;
        if (scaled >= 2147483648.0f) {
            u = 0x7fffffffu;
        } else if (scaled <= -2147483648.0f) {
            u = 0x80000000u;
        } else {
            // The 32-bit conversion, as in the vector loop: NaN gives the
            // smallest value.
            u = static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(scaled)));
        }
        unsigned char* o = out + i * static_cast<size_t>(bytes);
        if (bytes == 3) *o++ = static_cast<unsigned char>(u >> 8);
        o[0] = static_cast<unsigned char>(u >> 16);
        o[1] = static_cast<unsigned char>(u >> 24);
    }
}
#endif

}  // namespace

bool SoundWriter::write(const float* interleaved, int64_t frames, std::string* error) {
    errno = 0;
#if defined(__SSE2__)
    if (rawBytes_ > 0) {
        const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
        const size_t bytes = samples * static_cast<size_t>(rawBytes_);
        if (raw_.size() < bytes) raw_.resize(bytes);
        pcmBytesOf(interleaved, samples, rawBytes_, raw_.data());
        if (sf_write_raw(file_, raw_.data(), static_cast<sf_count_t>(bytes)) != static_cast<sf_count_t>(bytes) ||
            sf_error(file_) != SF_ERR_NO_ERROR) {
            *error = "cannot write " + path_ + ": " + writeFailure(errno, sf_strerror(file_));
            abandon();
            return false;
        }
        written_ += frames;
        return true;
    }
#endif
    if (sf_writef_float(file_, interleaved, frames) != frames || sf_error(file_) != SF_ERR_NO_ERROR) {
        *error = "cannot write " + path_ + ": " + writeFailure(errno, sf_strerror(file_));
        abandon();
        return false;
    }
    written_ += frames;
    return true;
}

namespace {

// Reads back the file written to fd: it must open as the format written,
// and hold every frame, to the last one.
bool readsBack(int fd, int format, int channels, int rate, int64_t frames, std::string* why) {
    if (!seekToStart(fd)) {
        *why = std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    // A raw file says nothing of itself: it is read as written.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        info.format = format;
        info.channels = channels;
        info.samplerate = rate;
    }
    SNDFILE* f = openChecked(fd, SFM_READ, &info, why);
    if (f == nullptr) return false;
    bool ok = true;
    if ((info.format & SF_FORMAT_TYPEMASK) != (format & SF_FORMAT_TYPEMASK)) {
        *why = "it reads back as " + soundFormatText(info.format);
        ok = false;
    } else if (info.frames != SF_COUNT_MAX && info.frames != frames) {
        *why = "it reads back with " + std::to_string(info.frames) + " of the " + std::to_string(frames) +
               " frames written";
        ok = false;
    } else {
        // The last frames, decoded: a file whose header is right but whose
        // end is missing does not get through.
        sf_count_t at = frames > 4096 ? frames - 4096 : 0;
        if (at > 0 && sf_seek(f, at, SEEK_SET) != at) at = sf_seek(f, 0, SEEK_SET) == 0 ? 0 : -1;
        std::vector<float> buffer(4096 * static_cast<size_t>(info.channels));
        int64_t got = 0;
        for (sf_count_t n; at >= 0 && (n = sf_readf_float(f, buffer.data(), 4096)) > 0;) got += n;
        if (at < 0 || at + got != frames) {
            *why = "it reads back with " + std::to_string(at < 0 ? 0 : at + got) + " of the " +
                   std::to_string(frames) + " frames written";
            ok = false;
        }
    }
    sf_close(f);
    return ok;
}

}  // namespace

bool SoundWriter::commit(std::string* error) {
    if (file_ == nullptr) {
        *error = "cannot write " + path_ + ": it is not open";
        return false;
    }
    // libsndfile starts a FLAC stream at its first write; an empty one
    // gets its header when asked for it.
    if (written_ == 0 && (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    const int pending = sf_error(file_);
    errno = 0;
    const int closed = sf_close(file_);
    const int systemError = errno;
    file_ = nullptr;
    if (pending != SF_ERR_NO_ERROR || closed != 0) {
        *error = "cannot write " + path_ + ": " +
                 writeFailure(systemError, sf_error_number(pending != SF_ERR_NO_ERROR ? pending : closed));
        abandon();
        return false;
    }
    std::string unwritten;
    if (!addFlacComments(output_.descriptor(), flacComments_, &unwritten)) {
        *error = "cannot write " + path_ + ": cannot add its comments: " + unwritten;
        abandon();
        return false;
    }
    std::string why;
    if (!readsBack(output_.descriptor(), format_, channels_, rate_, written_, &why) && written_ == 0) {
        // MP3: libsndfile writes nothing readable for an empty sound.
        *error = "cannot write " + path_ + ": libsndfile writes no readable " + soundFormatText(format_) +
                 " file for an empty sound; choose another format with --format";
        abandon();
        return false;
    }
    if (!why.empty()) {
        *error = "cannot write " + path_ + ": " +
                 (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG || systemError == EIO
                      ? writeFailure(systemError, "") + "; "
                      : std::string()) +
                 "the finished file does not read back (" + why + ")";
        abandon();
        return false;
    }
    if (soundFormatIsLossy(format_)) kbps_ = kbpsOf(sizeOf(output_.descriptor()), written_, rate_);
    return output_.commit(error);
}

void SoundWriter::abandon() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    output_.abandon();
}

bool readSound(const std::string& path, Sound* out, std::string* error, SoundTags* tags) {
    SoundReader r;
    if (!r.open(path, error)) return false;
    out->format = r.info().format;
    out->rate = r.info().samplerate;
    out->channels = r.info().channels;
    out->samples.clear();
    if (tags != nullptr) *tags = r.tags();
    constexpr int64_t chunkFrames = 65536;
    std::vector<float> chunk(chunkFrames * static_cast<size_t>(out->channels));
    for (;;) {
        const int64_t got = r.read(chunk.data(), chunkFrames, error);
        if (got < 0) return false;
        if (got == 0) return true;
        out->samples.insert(out->samples.end(), chunk.begin(), chunk.begin() + got * out->channels);
    }
}

bool writeSound(const std::string& path, const Sound& s, std::string* error, const SoundTags* tags) {
    SoundWriter w;
    return w.create(path, s.format, s.channels, s.rate, error, tags) && w.write(s.samples.data(), s.frames(), error) &&
           w.commit(error);
}
