// SoundReader reads 16 and 24-bit PCM from the samples' own bytes: the
// floats it gives must be libsndfile's own float reading of the same file,
// bit for bit, frame for frame, whatever the chunk sizes asked for, for
// every container, channel count and a file cut short.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "reproducible/bits.h"
#include "reproducible/noise.h"
#include "sound_file.h"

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

}  // namespace
