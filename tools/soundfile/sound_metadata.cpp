// Metadata: the tags and speaker layout a file carries over (libsndfile's
// own, and FLAC's comments through libFLAC), and the bitrate of lossy
// files: read from an input, kept in an output.
#include "soundfile/sound_file.h"

#include "soundfile/flac_comments.h"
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
    for (const auto& s : tags.strings) sf_set_string(file, s.first, s.second.c_str());
    if (tags.channelMap.size() == static_cast<size_t>(channels)) {
        std::vector<int> map = tags.channelMap;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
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
