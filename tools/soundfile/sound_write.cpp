// Writing: a temporary file for the format, its frames written (16 and
// 24-bit PCM converted here), closed, read back, and only then committed.
#include "soundfile/sound_file.h"

#include "soundfile/flac_comments.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/sound_file_parts.h"
#include "platform/platform.h"
#include "platform/stream_spool.h"

#include <cerrno>
#include <cstring>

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
    // Integer PCM is rounded and clipped here (sample_conversion.h), the
    // same for every format: 16 and 24-bit PCM of a container in the host's
    // byte order is written as its bytes, other PCM handed to libsndfile as
    // ints that it only shifts down to the width. (libsndfile's own
    // conversion of floats rounds some formats down, 16 and 24-bit WAV by
    // keeping the top bytes of a 32-bit value, and others, FLAC, to the
    // nearest.) The clipping of libsndfile's float writing is for the
    // formats it converts itself.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int sub = format & SF_FORMAT_SUBMASK;
    const int major = format & SF_FORMAT_TYPEMASK;
    rawBytes_ = 0;
    pcmBits_ = 0;
    switch (sub) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: pcmBits_ = 8; break;
        case SF_FORMAT_PCM_16: pcmBits_ = 16; break;
        case SF_FORMAT_PCM_24: pcmBits_ = 24; break;
        case SF_FORMAT_PCM_32: pcmBits_ = 32; break;
        default: break;
    }
    if ((pcmBits_ == 16 || pcmBits_ == 24) &&
        (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
        sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE) {
        rawBytes_ = pcmBits_ / 8;
    }
    if (!setQuality(file_, format, channels, sampleRate, quality)) {
        *error = "cannot set the quality of " + path + " (" + soundFormatText(format) + ")";
        abandon();
        return false;
    }
    if (tags != nullptr) flacComments_ = setTags(file_, format, channels, *tags);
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

bool SoundWriter::write(const float* interleaved, int64_t frames, std::string* error) {
    errno = 0;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    bool ok;
    if (rawBytes_ > 0) {
        const size_t bytes = samples * static_cast<size_t>(rawBytes_);
        if (raw_.size() < bytes) raw_.resize(bytes);
        pcmBytesOf(interleaved, samples, rawBytes_, raw_.data());
        ok = sf_write_raw(file_, raw_.data(), static_cast<sf_count_t>(bytes)) == static_cast<sf_count_t>(bytes);
    } else if (pcmBits_ > 0) {
        if (ints_.size() < samples) ints_.resize(samples);
        pcmIntsOf(interleaved, samples, pcmBits_, ints_.data());
        ok = sf_writef_int(file_, ints_.data(), frames) == frames;
    } else {
        ok = sf_writef_float(file_, interleaved, frames) == frames;
    }
    if (!ok || sf_error(file_) != SF_ERR_NO_ERROR) {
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

bool writeSound(const std::string& path, const Sound& s, std::string* error, const SoundTags* tags) {
    SoundWriter w;
    return w.create(path, s.format, s.channels, s.rate, error, tags) && w.write(s.samples.data(), s.frames(), error) &&
           w.commit(error);
}
