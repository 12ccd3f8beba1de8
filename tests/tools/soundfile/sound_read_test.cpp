// SoundReader reads and SoundWriter writes 16 and 24-bit PCM as the
// samples' own bytes, converting them itself: the floats read must be
// libsndfile's own float reading of the same file, bit for bit, frame for
// frame, whatever the chunk sizes asked for, for every container, channel
// count and a file cut short. Integer output, whichever way it is written,
// is rounded to the nearest step and clipped.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "reproducible/bits.h"
#include "reproducible/noise.h"
#include "reproducible/split_mix.h"
#include "soundfile/sound_file.h"

namespace {

// libsndfile's own reading of the whole file.
std::vector<float> libsndfileFloats(const std::string& path, int* channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr) return {};
    *channels = info.channels;
    std::vector<float> all, chunk(1000 * static_cast<size_t>(info.channels));
    for (sf_count_t n; (n = sf_readf_float(f, chunk.data(), 1000)) > 0;) {
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * info.channels);
    }
    sf_close(f);
    return all;
}

TEST(SoundRead, PcmBytesReadAsLibsndfileReadsThem) {
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    std::system(("mkdir -p '" + dir + "'").c_str());
    const struct {
        const char* name;
        int format;
        int channels;
        int cutBytes;  // taken off the end of the file
    } cases[] = {
        {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0},
        {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 0},
        {"wav24_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0},
        {"wavex24_five", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 5, 0},
        {"rf64_16_three", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 3, 0},
        {"aiff24_big_endian", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 0},
        {"wav24_cut_mid_frame", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 4},
        {"wav16_cut_mid_frame", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 3},
    };
    for (const auto& c : cases) {
        // Noise, full scale both ways and beyond (clipped as written), and
        // the smallest steps around zero; tags after the samples.
        Sound s{c.format, 44100, c.channels, std::vector<float>(static_cast<size_t>(7001) * c.channels)};
        reproducible::fillNoise(s.samples, 5);
        const float edges[] = {1.0f, -1.0f, 2.0f, -2.0f, 0.0f, -0.0f, 1.0f / 8388608.0f, -1.0f / 32768.0f};
        for (size_t i = 0; i < sizeof edges / sizeof edges[0]; ++i) s.samples[i * 3] = edges[i];
        SoundTags tags;
        if (c.cutBytes == 0) tags.strings = {{SF_STR_TITLE, "after the samples"}};
        const std::string path = dir + "/" + c.name;
        std::string error;
        ASSERT_TRUE(writeSound(path, s, &error, &tags)) << c.name << ": " << error;
        if (c.cutBytes > 0) {
            FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fclose(f);
            ASSERT_EQ(truncate(path.c_str(), size - c.cutBytes), 0);
        }
        int channels = 0;
        const std::vector<float> expected = libsndfileFloats(path, &channels);
        SoundReader reader;
        ASSERT_TRUE(reader.open(path, &error)) << c.name << ": " << error;
        std::vector<float> got, chunk(333 * static_cast<size_t>(channels));
        for (int64_t n; (n = reader.read(chunk.data(), 333, &error)) > 0;) {
            got.insert(got.end(), chunk.begin(), chunk.begin() + n * channels);
        }
        ASSERT_TRUE(error.empty()) << c.name << ": " << error;
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(reproducible::bitsOf(got[i]), reproducible::bitsOf(expected[i]))
                << c.name << ": sample " << i << ": " << got[i] << " instead of " << expected[i];
        }
    }
}

// The PCM value a float must be written as, worked out here in double:
// the sample times 2^(bits-1), rounded to the nearest (ties to even),
// clipped to the width; NaN is 0.
int64_t expectedPcm(float x, int bits) {
    if (std::isnan(x)) return 0;
    const double full = std::ldexp(1.0, bits - 1);
    const double v = std::nearbyint(static_cast<double>(x) * full);
    return static_cast<int64_t>(std::max(-full, std::min(full - 1, v)));
}

// Every integer format, on both ways of writing it: 16 and 24-bit WAV (and
// RF64, WAVEX) as bytes converted here, the others through libsndfile.
const struct IntegerFormat {
    const char* name;
    int format;
    int bits;
} integerFormats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
    {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24},
    {"wavex24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24},
    {"rf64_16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 16},
    {"wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8},
    {"wav32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32},
    {"aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16},
    {"aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24},
    {"aiff32", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 32},
    {"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16},
    {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24},
    {"raw16", SF_FORMAT_RAW | SF_FORMAT_PCM_16, 16},
    {"raw24", SF_FORMAT_RAW | SF_FORMAT_PCM_24, 24},
    {"raw32", SF_FORMAT_RAW | SF_FORMAT_PCM_32, 32},
};

// Writes x through SoundWriter in uneven pieces and reads the values back
// (libsndfile's int reading puts them at the top of an int32).
std::vector<int64_t> writtenValues(const std::string& path, const IntegerFormat& f, const std::vector<float>& x,
                                   std::string* error) {
    SoundWriter w;
    const int64_t frames = static_cast<int64_t>(x.size());
    if (!w.create(path, f.format, 1, 48000, error)) return {};
    // Uneven pieces, so that the ends of the vector loop are crossed.
    for (int64_t at = 0; at < frames;) {
        const int64_t n = std::min<int64_t>(frames - at, 1 + (at * 7919) % 4099);
        if (!w.write(x.data() + at, n, error)) return {};
        at += n;
    }
    if (!w.commit(error)) return {};
    SF_INFO info{};
    if ((f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) info = SF_INFO{0, 48000, 1, f.format, 0, 0};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        return {};
    }
    std::vector<int> v(static_cast<size_t>(info.frames));
    const sf_count_t got = sf_readf_int(file, v.data(), info.frames);
    sf_close(file);
    std::vector<int64_t> values;
    for (sf_count_t i = 0; i < got; ++i) values.push_back(v[static_cast<size_t>(i)] >> (32 - f.bits));
    return values;
}

// Integer output is rounded to the nearest step, ties to even, and clipped,
// in every integer format and both ways of writing: the values halfway
// between two steps and the floats just above and below them, near zero
// and near full scale both ways, full scale and beyond, and floats of
// every other kind (any bit pattern below 4 in magnitude, denormals among
// them; an even spread across full scale and beyond).
TEST(SoundWrite, IntegerOutputRoundsToNearestEven) {
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::vector<float> common;
    reproducible::SplitMix64 random{9};
    while (common.size() < 100000) {
        const uint32_t u = static_cast<uint32_t>(random.next());
        float f;
        std::memcpy(&f, &u, sizeof f);
        if (std::fabs(f) < 4.0f) common.push_back(f);
    }
    for (int i = 0; i < 50000; ++i) common.push_back(static_cast<float>(random.unit() * 2.2 - 1.1));
    for (const float f : {1.0f, -1.0f, 2.0f, -2.0f, 0.0f, -0.0f, 2147483648.0f, -2147483648.0f, 1e30f, INFINITY,
                          -INFINITY, NAN}) {
        common.push_back(f);
    }
    for (const IntegerFormat& f : integerFormats) {
        std::vector<float> x = common;
        const double full = std::ldexp(1.0, f.bits - 1);
        for (int k = -40; k <= 40; ++k) {
            for (const double step : {k + 0.5, full - 1 - k + 0.5, -full + k + 0.5, k + 0.0}) {
                const float half = static_cast<float>(step / full);
                x.insert(x.end(), {half, std::nextafter(half, 2.0f), std::nextafter(half, -2.0f)});
            }
        }
        std::string error;
        const std::vector<int64_t> got = writtenValues(dir + "/round-" + f.name, f, x, &error);
        ASSERT_TRUE(error.empty()) << f.name << ": " << error;
        ASSERT_EQ(got.size(), x.size()) << f.name;
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(got[i], expectedPcm(x[i], f.bits))
                << f.name << ": sample " << i << " (" << x[i] << " = " << static_cast<double>(x[i]) * full
                << " steps)";
        }
    }
}

// A write of one to three samples (no whole vector of four) ending in full
// scale, an infinity or NaN gives the largest, the smallest value or 0, in
// every integer format.
TEST(SoundWrite, ShortWritesEndingInTheEdges) {
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    std::system(("mkdir -p '" + dir + "'").c_str());
    for (const IntegerFormat& f : integerFormats) {
        for (const float last : {1.0f, INFINITY, -INFINITY, NAN}) {
            for (size_t n = 1; n <= 3; ++n) {
                std::vector<float> x = {0.25f, -0.75f, last};
                x.erase(x.begin(), x.begin() + static_cast<long>(3 - n));
                std::string error;
                const std::vector<int64_t> got = writtenValues(dir + "/short-" + f.name, f, x, &error);
                ASSERT_TRUE(error.empty()) << f.name << ": " << error;
                ASSERT_EQ(got.size(), n) << f.name;
                for (size_t i = 0; i < n; ++i) {
                    EXPECT_EQ(got[i], expectedPcm(x[i], f.bits)) << f.name << ": " << n << " samples ending in " << last;
                }
            }
        }
    }
}

// A comment that no FLAC file may hold, handed to the writer, fails the
// file with the comment named as the reason, and leaves nothing.
TEST(SoundWrite, ACommentNoFlacFileMayHoldIsNamed) {
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string path = dir + "/bad-comment.flac";
    SoundTags tags;
    tags.otherComments = {"ENCODER=x", "NO EQUALS SIGN"};
    const Sound s{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, std::vector<float>(100, 0.25f)};
    std::string error;
    EXPECT_FALSE(writeSound(path, s, &error, &tags));
    EXPECT_NE(error.find("\"NO EQUALS SIGN\" is not a FLAC comment"), std::string::npos) << error;
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
