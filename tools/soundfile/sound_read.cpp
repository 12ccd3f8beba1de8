// Reading: opening a file (a stream spooled first, raw input with its
// layout), finding its true length (headers that promise more than the file
// holds, stream-written files that do not say), and reading its frames.
#include "soundfile/sound_file.h"

#include "soundfile/mpeg_frames.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/sound_file_parts.h"
#include "platform/platform.h"
#include "platform/stream_spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// libsndfile keeps the reason of a failed open in one global: opens and
// the reading of that reason are made one at a time, so that each thread
// gets its own file's reason.
std::mutex openLock;

}  // namespace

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

bool soundInputIsStream(const std::string& path) {
    return path == "-" || platform::pathKind(path) != platform::PathKind::File;
}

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
    // Headerless samples end on a whole frame: bytes left over are a wrong
    // layout or a file cut short, not something to drop unsaid.
    if (rawLayout_.format != 0) {
        const int64_t frameBytes = static_cast<int64_t>(rawLayout_.channels) * soundBytesPerSample(rawLayout_.format);
        const int64_t bytes = sizeOf(fd_);
        if (bytes % frameBytes != 0) {
            *error = "cannot read " + name + ": its " + std::to_string(bytes) + " bytes are not a whole number of " +
                     soundFormatText(rawLayout_.format) + " frames of " + std::to_string(rawLayout_.channels) +
                     " channel" + (rawLayout_.channels == 1 ? "" : "s") + " (" + std::to_string(frameBytes) +
                     " bytes each); " + std::to_string(bytes % frameBytes) +
                     (bytes % frameBytes == 1 ? " byte is" : " bytes are") + " left over";
            close();
            return false;
        }
    }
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
        // (An MP3's length is a promise only when a Xing or Info frame
        // states it; without one libsndfile estimates it from the size.)
        const bool stated = major != SF_FORMAT_MPEG || mpegFrames(fd_).counted;
        if (header != SF_COUNT_MAX && header > frames && stated) promisedFrames_ = header;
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
    floatsOfPcm(raw_.data(), samples, rawBytes_, interleaved);
    position_ += frames;
    return frames;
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

void SoundReader::close() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) closeDescriptor(fd_);
    fd_ = -1;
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
