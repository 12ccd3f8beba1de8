// SoundReader reads and SoundWriter writes 16 and 24-bit PCM as the
// samples' own bytes, converting them itself: the floats read must be
// libsndfile's own float reading of the same file, bit for bit, frame for
// frame, whatever the chunk sizes asked for, for every container, channel
// count and a file cut short; the values written must be libsndfile's own
// conversion with clipping, for every float.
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

// The samples of a PCM file as libsndfile reads them into int32.
std::vector<int> pcmValues(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (f == nullptr) return {};
    std::vector<int> v(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(f, v.data(), info.frames), info.frames) << path;
    sf_close(f);
    return v;
}

TEST(SoundWrite, PcmBytesAsLibsndfileConvertsThem) {
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    std::system(("mkdir -p '" + dir + "'").c_str());
    // Floats of every kind: any bit pattern below 4 in magnitude (the
    // denormals among them), even spread across full scale and beyond,
    // the halfway points of both widths near zero and near full scale,
    // and what does not fit at all.
    std::vector<float> x;
    reproducible::SplitMix64 random{9};
    while (x.size() < 300000) {
        const uint32_t u = static_cast<uint32_t>(random.next());
        float f;
        std::memcpy(&f, &u, sizeof f);
        if (std::fabs(f) < 4.0f) x.push_back(f);
    }
    for (int i = 0; i < 100000; ++i) x.push_back(static_cast<float>(random.unit() * 2.2 - 1.1));
    for (const double full : {32768.0, 8388608.0}) {
        for (int k = -40; k <= 40; ++k) {
            for (const double step : {0.0, 0.5, -0.5, 0.25}) {
                x.push_back(static_cast<float>((k + step) / full));
                x.push_back(static_cast<float>((full - 1 - k + step) / full));
                x.push_back(static_cast<float>((-full + k + step) / full));
            }
        }
    }
    for (const float f : {1.0f, -1.0f, INFINITY, -INFINITY, NAN, 2147483648.0f, -2147483648.0f}) x.push_back(f);
    const struct {
        const char* name;
        int format;
        int channels;
    } cases[] = {
        {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"wavex24_three", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 3},
        {"rf64_16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2},
        {"aiff24_big_endian", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
    };
    for (const auto& c : cases) {
        const int64_t frames = static_cast<int64_t>(x.size()) / c.channels;
        const std::string ours = dir + "/ours-" + c.name, theirs = dir + "/theirs-" + c.name;
        std::string error;
        SoundWriter w;
        ASSERT_TRUE(w.create(ours, c.format, c.channels, 48000, &error)) << c.name << ": " << error;
        // Uneven pieces, so that the ends of the vector loop are crossed.
        for (int64_t at = 0; at < frames;) {
            const int64_t n = std::min<int64_t>(frames - at, 1 + (at * 7919) % 4099);
            ASSERT_TRUE(w.write(x.data() + at * c.channels, n, &error)) << c.name << ": " << error;
            at += n;
        }
        ASSERT_TRUE(w.commit(&error)) << c.name << ": " << error;
        SF_INFO info{};
        info.format = c.format;
        info.channels = c.channels;
        info.samplerate = 48000;
        SNDFILE* f = sf_open(theirs.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        ASSERT_EQ(sf_writef_float(f, x.data(), frames), frames);
        sf_close(f);
        const std::vector<int> got = pcmValues(ours), want = pcmValues(theirs);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << c.name << ": sample " << i << " (" << x[i] << ")";
        }
    }
}

}  // namespace
