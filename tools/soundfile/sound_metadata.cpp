// Metadata: the tags and speaker layout a file carries over (libsndfile's
// own, and FLAC's comments through libFLAC), and the bitrate of lossy
// files: read from an input, kept in an output.
#include "soundfile/sound_file.h"

#include "soundfile/flac_comments.h"
#include "soundfile/mpeg_frames.h"
#include "soundfile/sound_file_parts.h"
#include "platform/platform.h"
#include "platform/stream_spool.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

// Average kb/s of a file of `bytes` bytes holding frames at rate.
double kbpsOf(int64_t bytes, int64_t frames, int rate) {
    return frames > 0 && rate > 0 ? bytes * 8.0 / (static_cast<double>(frames) / rate) / 1000.0 : 0.0;
}

int64_t sizeOf(int fd) {
    const int64_t size = platform::fileSize(fd);
    return size > 0 ? size : 0;
}

namespace {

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

namespace {

// The texts libsndfile reads and writes itself, with the name of each in a
// FLAC file's comments.
const struct {
    int type;
    const char* key;
} carriedStrings[] = {
    {SF_STR_TITLE, "TITLE"}, {SF_STR_COPYRIGHT, "COPYRIGHT"}, {SF_STR_SOFTWARE, "SOFTWARE"},
    {SF_STR_ARTIST, "ARTIST"}, {SF_STR_COMMENT, "COMMENT"},     {SF_STR_DATE, "DATE"},
    {SF_STR_ALBUM, "ALBUM"},   {SF_STR_LICENSE, "LICENSE"},     {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
    {SF_STR_GENRE, "GENRE"},
};

// A comment's name as FLAC compares it: up to its '=', in upper case.
std::string commentKey(const std::string& comment) {
    std::string key = comment.substr(0, comment.find('='));
    for (char& k : key) k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
    return key;
}

}  // namespace

bool setQuality(SNDFILE* file, int format, int channels, int rate, const SoundQuality& quality) {
    if (!soundFormatIsLossy(format) || (quality.asked < 0.0 && quality.keepKbps <= 0.0)) return true;
    const bool mpeg = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    int mode = quality.asked >= 0.0 ? SF_BITRATE_MODE_VARIABLE
                                    : quality.constant ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_AVERAGE;
    if (mpeg) sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = quality.asked >= 0.0 ? 1.0 - quality.asked : levelForKbps(format, channels, rate, quality.keepKbps);
    // LAME's variable bitrate takes qualities below 10 only.
    if (mpeg && mode == SF_BITRATE_MODE_VARIABLE) level = std::min(level, 0.99);
    return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
}

std::vector<std::string> setTags(SNDFILE* file, int format, int channels, const SoundTags& tags) {
    std::vector<std::string> flac;
    const bool isFlac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    for (const auto& s : tags.strings) {
        // A FLAC result takes a name that comes as comments from those alone.
        const bool asComments =
            isFlac && std::any_of(std::begin(carriedStrings), std::end(carriedStrings), [&](const auto& c) {
                return c.type == s.first && std::any_of(tags.otherComments.begin(), tags.otherComments.end(),
                                                        [&](const std::string& o) { return commentKey(o) == c.key; });
            });
        if (!asComments) sf_set_string(file, s.first, s.second.c_str());
    }
    if (tags.channelMap.size() == static_cast<size_t>(channels)) {
        std::vector<int> map = tags.channelMap;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
    if (isFlac) {
        flac = tags.otherComments;
        const uint32_t mask =
            tags.channelMap.size() == static_cast<size_t>(channels) ? speakerMaskOf(tags.channelMap) : 0;
        if (mask != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x%X", mask);
            flac.push_back(text);
        }
    }
    return flac;
}

SoundTags SoundReader::tags() const {
    SoundTags t;
    for (const auto& s : carriedStrings) {
        if (const char* text = sf_get_string(file_, s.type)) t.strings.emplace_back(s.type, text);
    }
    std::vector<int> map(static_cast<size_t>(info_.channels));
    if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
        SF_TRUE) {
        t.channelMap = map;
    }
    // FLAC: libsndfile reads neither the speaker mask nor comments beyond
    // its own few, and of those only one of each name; a name given more
    // than once (two PERFORMERs, two ARTISTs) is carried as its comments.
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        const std::vector<std::string> comments = flacComments(fd_, &t.leftOut);
        for (const std::string& c : comments) {
            const std::string key = commentKey(c);
            const bool carried = std::any_of(std::begin(carriedStrings), std::end(carriedStrings),
                                             [&key](const auto& s) { return key == s.key; });
            const bool repeated = std::count_if(comments.begin(), comments.end(), [&key](const std::string& o) {
                                      return commentKey(o) == key;
                                  }) > 1;
            if (key == "WAVEFORMATEXTENSIBLE_CHANNEL_MASK") {
                // (flacComments gives only comments with their '=')
                const uint32_t mask = static_cast<uint32_t>(std::strtoul(c.c_str() + key.size() + 1, nullptr, 0));
                if (t.channelMap.empty()) t.channelMap = channelMapOf(mask, info_.channels);
            } else if (!carried || repeated) {
                t.otherComments.push_back(c);
            }
        }
    }
    return t;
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
    // MP3: its frames say whether the bitrate is constant, and which it is
    // (libsndfile takes a Xing or Info frame for a variable bitrate). Below
    // 64 kb/s LAME's constant bitrate, as libsndfile sets it, writes a file
    // that does not read back with the length written (measured at 8 to
    // 56 kb/s, 16 to 48 kHz): those keep the average bitrate instead.
    if ((info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III) {
        const MpegFrames frames = mpegFrames(fd_);
        if (frames.read) q.constant = frames.constant && frames.kbps >= 64;
        if (q.constant && frames.read) q.keepKbps = frames.kbps;
    }
    return q;
}
