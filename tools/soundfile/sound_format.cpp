// The output formats by name, and what a format code says of its files:
// names, extensions, sample sizes, float or lossy.
#include "soundfile/sound_file.h"

#include <cctype>

#include "platform/platform.h"

namespace {

// Codes here are libsndfile's: container bits (SF_FORMAT_TYPEMASK) or'ed with sample encoding bits
// (SF_FORMAT_SUBMASK), and the functions below mostly mask out one half to answer a question about
// it. This table ties short names to whole codes, and is scanned in order for name lookup, for
// text and for the formats that fit a path. Its order is therefore the order of the names
// soundFormatsFitting returns. Codes outside the table still get a text, a sample size and the
// float and lossy answers.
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

// With only the container bits left, libsndfile looks up the container's name; the query needs no
// open file, hence the null handle.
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

// A path ending in a separator gives an empty name, one without separators comes back whole.
std::string baseOf(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::isSeparator(path[start - 1])) --start;
    return path.substr(start);
}

}  // namespace

const std::vector<SoundFormat>& soundFormats() {
    return formats;
}

// The match is exact, case included. 0 can stand for an unknown name because each code in the
// table has container bits set.
int soundFormatByName(const std::string& name) {
    for (const SoundFormat& f : formats) {
        if (name == f.name) return f.code;
    }
    return 0;
}

std::string soundFormatText(int code) {
    for (const SoundFormat& f : formats) {
        // Whole codes are compared, so a WAVEX file with 16-bit PCM is not "wav-16" but gets
        // libsndfile's two names.
        if (f.code == code) return f.name;
    }
    return majorName(code) + ", " + subtypeName(code);
}

bool soundExtensionFits(const std::string& path, int code) {
    const std::string base = baseOf(path);
    const size_t dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".wav" fits any format, as does "mix".
    if (dot == std::string::npos || dot == 0) return true;
    std::string ext = base.substr(dot + 1);
    // The cast matters for bytes above 127: std::tolower is undefined for negative values other
    // than EOF.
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
        // A known extension settles the answer: "mix.rf64" refuses plain WAV, while "mix.wav"
        // takes RF64 too.
        return false;
    }
    return true;
}

// "mix.flac" gives flac-16 and flac-24, an unknown extension gives every name, and "mix.au" gives
// none, as the table has no AU entry.
std::vector<std::string> soundFormatsFitting(const std::string& path) {
    std::vector<std::string> names;
    for (const SoundFormat& f : formats) {
        if (soundExtensionFits(path, f.code)) names.push_back(f.name);
    }
    return names;
}

// SoundReader::open multiplies this by the channels to get a frame's bytes (24-bit stereo: 3 * 2 =
// 6) and divides by it, so it must not become 0.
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

// Size alone cannot tell: 32-bit PCM takes 4 bytes as float does.
bool soundFormatIsFloat(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// setQuality leaves a file alone when this is false, and averageKbps then gives 0.
bool soundFormatIsLossy(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS || sub == SF_FORMAT_MPEG_LAYER_I ||
           sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}
