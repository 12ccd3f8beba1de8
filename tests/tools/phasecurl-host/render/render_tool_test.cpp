// phasecurl-host render as a user runs it: sound files made here with
// libsndfile, driven through the built bundle, and held against the
// reference renderer (the engine run directly), against the formats they
// came in, and against the messages and exit codes of bad invocations.
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/phasecurl-host/render/render_files.h"
#include "reproducible/bits.h"
#include "support/sanitized.h"

namespace {

using namespace rendertest;
using reproducible::bitsOf;

// The tool and the bundle under test: this build's, unless the environment
// names others (the Windows stage runs these tables through
// phasecurl-host.exe and the Windows DLL under Wine).
std::string givenOr(const char* variable, const char* built) {
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? given : built;
}

const std::string hostTool = givenOr("PHASECURL_TEST_HOST_TOOL", PHASECURL_HOST_TOOL);
const std::string renderTool = PHASECURL_RENDER_TOOL;
const std::string bundle = givenOr("PHASECURL_TEST_BUNDLE", PHASECURL_BUNDLE_DIR);

using rendertest::operator<<;

std::string host(const std::string& args) {
    return quoted(hostTool) + " render " + quoted(bundle) + " " + args;
}

void expectBitEqual(const Sound& expected, const Sound& actual, const std::string& what) {
    ASSERT_EQ(actual.rate, expected.rate) << what;
    ASSERT_EQ(actual.channels, expected.channels) << what;
    ASSERT_EQ(actual.samples.size(), expected.samples.size()) << what;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.samples.size(); ++i) {
        if (bitsOf(expected.samples[i]) != bitsOf(actual.samples[i]) && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << what << ": first difference at frame " << first / expected.channels << " channel "
                             << first % expected.channels + 1 << ": " << actual.samples[first] << " instead of "
                             << expected.samples[first];
}

struct MatchCase {
    const char* name;
    int channels;
    int rate;
    double seconds;
    const char* settings;    // given to both tools
    const char* automation;  // contents of an automation file, or null
    const char* hostOnly;    // given to the host tool only (-j, --quiet)
};

class RenderMatchesReference : public ::testing::TestWithParam<MatchCase> {};

// Through the bundle, one instance per channel, the float file equals the
// engine run directly over each channel with the same start values and the
// same queue points, bit for bit; fixed settings are heard from the first
// sample (the reference starts the engine on them).
TEST_P(RenderMatchesReference, EveryChannelBitForBit) {
    const MatchCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", out = dir + "/out.wav", ref = dir + "/ref.wav";
    ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, c.rate,
                                     std::llround(c.seconds * c.rate))));
    std::string settings = c.settings;
    if (c.automation != nullptr) {
        const std::string file = dir + "/automation.txt";
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.automation, f);
        std::fclose(f);
        settings += " --automation " + quoted(file);
    }
    const ToolRun h = run(host(quoted(in) + " " + quoted(out) + " " + settings + " " + c.hostOnly));
    ASSERT_EQ(h.status, 0) << h.output;
    const ToolRun r = run(quoted(renderTool) + " render " + quoted(in) + " " + quoted(ref) + " " + settings);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NO_FATAL_FAILURE(expectBitEqual(readSound(ref), readSound(out), c.name));
    // The report names the file, the shape, and says every input was finite;
    // the progress line is for terminals only.
    EXPECT_NE(h.output.find(out + ": " + std::to_string(std::llround(c.seconds * c.rate)) + " samples x " +
                            std::to_string(c.channels) + " channel"),
              std::string::npos)
        << h.output;
    EXPECT_NE(h.output.find("every input sample finite"), std::string::npos) << h.output;
    EXPECT_EQ(h.output.find("rendering"), std::string::npos) << h.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMatchesReference,
    ::testing::Values(
        MatchCase{"fixed_mono", 1, 48000, 0.4, "--cutoff 632.455 --q 2", nullptr, ""},
        MatchCase{"fixed_stereo_two_threads", 2, 44100, 0.3, "--cutoff=20 --q=10 --block 1", nullptr, "-j 2"},
        MatchCase{"fixed_edges_of_the_range", 3, 96000, 0.3, "--cutoff 20000 --q 0.5 --block 4096", nullptr, "-j 1"},
        MatchCase{"defaults", 2, 48000, 0.2, "", nullptr, ""},
        MatchCase{"ramp_over_the_file", 2, 48000, 0.5, "--ramp cutoff=200:8000 --q 3 --block 100", nullptr, ""},
        MatchCase{"ramps_over_spans", 2, 48000, 0.6, "--ramp cutoff=8000:50@0.1s-0.3s --ramp q=0.5:10@200ms-0.5",
                  nullptr, "-j 2"},
        MatchCase{"automation_file", 2, 48000, 0.5, "--block 256",
                  "# a jump at 0.25 s, Q rising in between\n0 cutoff 300\n0.1 q 5\n0.25 cutoff 5000\n"
                  "0.25 cutoff 100\n0.45s q 0.5\n",
                  ""},
        MatchCase{"automate_sweep", 1, 48000, 0.4, "--automate --q 2 --block 512", nullptr, ""},
        // Files of several chunks, each read, filtered and written by its own thread.
        MatchCase{"ramps_across_chunks", 2, 48000, 4.0, "--ramp cutoff=100:10000 --ramp q=0.5:8@1s-3s --block 100",
                  nullptr, "-j 2"},
        MatchCase{"five_channels_across_chunks", 5, 44100, 1.5, "--automate --block 64", nullptr, "-j 3"}),
    caseName);

struct ChannelCase {
    const char* name;
    int channels;
    const char* option;
    std::vector<int> filtered;  // counted from 0
};

class RenderChannel : public ::testing::TestWithParam<ChannelCase> {};

// --channel filters the channels it lists only; the others come out as they
// went in.
TEST_P(RenderChannel, FiltersTheListedChannelsAndPassesTheOthers) {
    const ChannelCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", out = dir + "/out.wav", ref = dir + "/ref.wav";
    const Sound input = noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, 48000, 9000);
    ASSERT_TRUE(writeSound(in, input));
    const ToolRun h = run(host(quoted(in) + " " + quoted(out) + " --cutoff 300 " + c.option));
    ASSERT_EQ(h.status, 0) << h.output;
    ASSERT_EQ(run(quoted(renderTool) + " render " + quoted(in) + " " + quoted(ref) + " --cutoff 300").status, 0);
    const Sound got = readSound(out), filtered = readSound(ref);
    ASSERT_EQ(got.samples.size(), input.samples.size());
    std::vector<bool> isFiltered(static_cast<size_t>(c.channels), false);
    for (int f : c.filtered) isFiltered[static_cast<size_t>(f)] = true;
    for (size_t i = 0; i < got.samples.size(); ++i) {
        const size_t channel = i % static_cast<size_t>(c.channels);
        const float want = isFiltered[channel] ? filtered.samples[i] : input.samples[i];
        ASSERT_EQ(bitsOf(got.samples[i]), bitsOf(want)) << "frame " << i / c.channels << " channel " << channel + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderChannel,
    ::testing::Values(ChannelCase{"middle_of_three", 3, "--channel 2", {1}},
                      ChannelCase{"first_of_three", 3, "--channel 1", {0}},
                      ChannelCase{"only_channel_of_a_mono_file", 1, "--channel 1", {0}},
                      ChannelCase{"list_and_repeat", 4, "--channel 4,1 --channel=3,1", {0, 2, 3}}),
    caseName);

// --chain runs each channel through its instances in a row: the result
// equals the reference renderer run over the file once per stage, each
// time started on that stage's values.
TEST(RenderChain, EqualsTheReferenceStageAfterStage) {
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", out = dir + "/out.wav";
    ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 12000)));
    const struct {
        const char* chain;
        std::vector<const char*> stages;  // reference settings of each stage
        const char* hostOnly;
    } cases[] = {
        {"200:0.7,3000:2", {"--cutoff 200 --q 0.7", "--cutoff 3000 --q 2"}, "-j 2"},
        {"20:10,20000:0.5,632.455:2,1000:0.5",
         {"--cutoff 20 --q 10", "--cutoff 20000 --q 0.5", "--cutoff 632.455 --q 2", "--cutoff 1000 --q 0.5"},
         "-j 1 --block 1"},
    };
    for (const auto& c : cases) {
        const ToolRun h = run(host(quoted(in) + " " + quoted(out) + " --chain " + c.chain + " " + c.hostOnly));
        ASSERT_EQ(h.status, 0) << c.chain << "\n" << h.output;
        std::string stageIn = in;
        for (size_t k = 0; k < c.stages.size(); ++k) {
            const std::string ref = dir + "/ref" + std::to_string(k) + ".wav";
            ASSERT_EQ(run(quoted(renderTool) + " render " + rendertest::quoted(stageIn) + " " + quoted(ref) + " " + c.stages[k])
                          .status,
                      0);
            stageIn = ref;
        }
        ASSERT_NO_FATAL_FAILURE(expectBitEqual(readSound(stageIn), readSound(out), c.chain));
    }
}

// A sample that is not finite, in the input or in the output of a huge
// finite input, stops the file with its place: only the error is printed,
// no report, and nothing is left behind. Several chunks and threads, so the
// place is the first in the file's order, not the first a thread found.
TEST(RenderNonFinite, StopsTheFileAtItsFirstPlace) {
    const std::string dir = scratchDir();
    mkdir((dir + "/out").c_str(), 0755);
    const struct {
        const char* name;
        int64_t frame;  // where the bad value goes, channel 2
        float value;
        const char* settings;
        const char* message;
    } cases[] = {
        {"nan_in", 200000, NAN, "--q 3 -j 2", "input sample at 4.167 s (frame 200001, channel 2) is not a finite number"},
        {"inf_in", 3, INFINITY, "--q 3 -j 1", "input sample at 0.000 s (frame 4, channel 2) is not a finite number"},
        {"huge_in", 150000, 5e37f, "--cutoff 20000 --q 10 -j 2", "output sample at 3.125 s (frame 150004, channel 2)"},
    };
    for (const auto& c : cases) {
        Sound input = noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 320000);
        input.samples[static_cast<size_t>(c.frame) * 2 + 1] = c.value;
        input.samples[static_cast<size_t>(c.frame + 50000) * 2] = NAN;  // later, in channel 1
        const std::string in = dir + "/" + c.name + ".wav";
        ASSERT_TRUE(writeSound(in, input));
        const ToolRun r = run(host(quoted(in) + " " + quoted(dir + "/out/out.wav") + " " + c.settings));
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
        EXPECT_EQ(r.output.find("samples x"), std::string::npos) << c.name << ": " << r.output;
        if (c.value == 5e37f) {
            EXPECT_NE(r.output.find("far beyond full scale"), std::string::npos) << r.output;
        }
        EXPECT_TRUE(listing(dir + "/out").empty()) << c.name;
    }
}

struct OutDirCase {
    const char* name;
    int inputFormat;
    const char* inputExtension;
    const char* outDir;   // below the scratch folder
    const char* options;  // more than --q 4 -j 3
    const char* outputExtension;
};

class RenderOutDir : public ::testing::TestWithParam<OutDirCase> {};

// --out-dir takes several files, each under its own name (its extension
// following --format), spread over threads, into a folder it makes when
// missing; the report names each file with one slash after the folder.
TEST_P(RenderOutDir, WritesEachInputUnderItsName) {
    const OutDirCase& c = GetParam();
    const std::string dir = scratchDir();
    std::string outDir = dir + "/" + c.outDir;
    if (std::string(c.outDir) == "out") mkdir(outDir.c_str(), 0755);
    while (outDir.back() == '/') outDir.pop_back();
    std::string inputs;
    for (int i = 0; i < 3; ++i) {
        const std::string in = dir + "/take" + std::to_string(i) + c.inputExtension;
        ASSERT_TRUE(writeSound(in, noise(c.inputFormat, 2, 44100, 5000 + 1000 * i, 7 + i)));
        inputs += " " + quoted(in);
    }
    const ToolRun h = run(host("--out-dir " + quoted(dir + "/" + c.outDir) + inputs + " --q 4 -j 3 " + c.options));
    ASSERT_EQ(h.status, 0) << h.output;
    EXPECT_EQ(h.output.find("//"), std::string::npos) << h.output;
    EXPECT_EQ(listing(outDir).size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "take" + std::to_string(i);
        const std::string ref = dir + "/ref" + name + ".wav", out = outDir + "/" + name + c.outputExtension;
        EXPECT_NE(h.output.find(out + ": "), std::string::npos) << h.output;
        ASSERT_EQ(run(quoted(renderTool) + " render " + quoted(dir + "/" + name + c.inputExtension) + " " +
                      quoted(ref) + " --q 4")
                      .status,
                  0);
        ASSERT_NO_FATAL_FAILURE(expectBitEqual(readSound(ref), readSound(out), name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOutDir,
    ::testing::Values(OutDirCase{"existing_folder", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav", "out", "", ".wav"},
                      OutDirCase{"missing_folders_and_a_format", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac",
                                 "new/deeper//", "--format wav-float", ".wav"}),
    caseName);

// The input's text tags and speaker layout come along into the result.
TEST(RenderTags, CarriesTitleArtistAndChannelMap) {
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", out = dir + "/out.wav";
    const Sound input = noise(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 3, 48000, 2000);
    const std::vector<int> map = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER};
    SoundTags given;
    given.strings = {{SF_STR_TITLE, "Take 7"}, {SF_STR_ARTIST, "The Allpasses"}};
    given.channelMap = map;
    std::string error;
    ASSERT_TRUE(writeSound(in, input, &error, &given)) << error;
    const ToolRun h = run(host(quoted(in) + " " + quoted(out) + " --q 3"));
    ASSERT_EQ(h.status, 0) << h.output;
    Sound result;
    SoundTags got;
    ASSERT_TRUE(readSound(out, &result, &error, &got)) << error;
    EXPECT_EQ(got.channelMap, map);
    auto text = [&got](int type) {
        for (const auto& s : got.strings) {
            if (s.first == type) return s.second;
        }
        return std::string();
    };
    EXPECT_EQ(text(SF_STR_TITLE), "Take 7");
    EXPECT_EQ(text(SF_STR_ARTIST), "The Allpasses");
}

struct FormatCase {
    const char* name;
    int inputFormat;
    int rate;
    const char* option;  // --format, or ""
    int outputFormat;
};

class RenderFormats : public ::testing::TestWithParam<FormatCase> {};

// Whatever libsndfile reads goes through, and comes out in the input's
// format (or the one asked for) with its rate, channels and length.
TEST_P(RenderFormats, KeepTheShapeAndTheFormat) {
    const FormatCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string in = dir + "/in", out = dir + "/out";
    const Sound input = noise(c.inputFormat, 2, c.rate, 3001);
    ASSERT_TRUE(writeSound(in, input));
    const ToolRun h = run(host(quoted(in) + " " + quoted(out) + " --cutoff 500 " + c.option));
    ASSERT_EQ(h.status, 0) << h.output;
    const Sound got = readSound(out);
    EXPECT_EQ(got.format, c.outputFormat);
    EXPECT_EQ(got.rate, c.rate);
    EXPECT_EQ(got.channels, 2);
    EXPECT_EQ(got.frames(), 3001);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFormats,
    ::testing::Values(
        FormatCase{"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, "", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        FormatCase{"wav_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        FormatCase{"wav_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, "", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        FormatCase{"wav_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96000, "", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        FormatCase{"wav_double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000, "", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        FormatCase{"wav_extensible_24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, "",
                   SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        FormatCase{"rf64_float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 48000, "", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        FormatCase{"aiff_16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, "", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        FormatCase{"aiff_float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        FormatCase{"flac_16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        FormatCase{"flac_24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"ogg_vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        FormatCase{"flac_to_wav_float", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, "--format wav-float",
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        FormatCase{"wav_16_to_flac_24", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "--format=flac-24",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24}),
    caseName);

struct BadCase {
    const char* name;
    const char* args;  // IN, OUT and DIR stand for the scratch paths
    int status;
    const char* message;
};

class RenderRefuses : public ::testing::TestWithParam<BadCase> {};

// Each bad invocation says what is wrong, exits 1 (failed) or 2 (wrong
// usage), and leaves nothing in the output folder.
TEST_P(RenderRefuses, SaysWhyAndLeavesNothing) {
    const BadCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string outDir = dir + "/out";
    mkdir(outDir.c_str(), 0755);
    Sound good = noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 20000);
    ASSERT_TRUE(writeSound(dir + "/in.wav", good));
    good.samples[2 * 12345 + 1] = NAN;
    ASSERT_TRUE(writeSound(dir + "/nan.wav", good));
    run("printf 'not a sound file\\n' > " + quoted(dir + "/text.wav"));
    run("head -c 4000 " + quoted(dir + "/in.wav") + " > " + quoted(dir + "/cut.wav"));
    run("printf '0 cutoff 300\\n1.0 gain 2\\n' > " + quoted(dir + "/bad-name.txt"));
    run("printf '0 cutoff 300\\n1.0 q 11\\n' > " + quoted(dir + "/bad-value.txt"));
    run(": > " + quoted(dir + "/empty.txt"));
    run("printf '0 cutoff 300 400\\n' > " + quoted(dir + "/four-words.txt"));
    run("printf '0 cutoff 300\\n2e14 cutoff 400\\n' > " + quoted(dir + "/far.txt"));
    run("printf '\\177ELF\\001\\033[2J cutoff 300\\n' > " + quoted(dir + "/binary.txt"));
    run("printf '0 cutoff 40\\0000\\n' > " + quoted(dir + "/zero-byte.txt"));
    run("head -c 1001 /dev/zero > " + quoted(dir + "/odd.raw"));
    ASSERT_TRUE(writeSound(dir + "/in.mp3", noise(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 1152)));
    std::string args = replaced(replaced(c.args, "DIR", dir), "OUT", outDir + "/out.wav");
    const ToolRun r = run(quoted(hostTool) + " " + replaced(args, "BUNDLE", quoted(bundle)));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(replaced(c.message, "DIR", dir)), std::string::npos) << r.output;
    EXPECT_TRUE(listing(outDir).empty()) << listing(outDir).front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefuses,
    ::testing::Values(
        BadCase{"missing_input", "render BUNDLE DIR/none.wav OUT", 1,
                "cannot open DIR/none.wav: No such file or directory"},
        BadCase{"not_a_sound_file", "render BUNDLE DIR/text.wav OUT", 1, "cannot open DIR/text.wav: Format not recog"},
        BadCase{"output_is_a_device", "render BUNDLE DIR/in.wav /dev/null", 1,
                "/dev/null is a character device, not a regular file"},
        BadCase{"standard_input_with_out_dir", "render BUNDLE --out-dir DIR/out -", 2,
                "standard input (-) has no name to write under in --out-dir"},
        BadCase{"input_is_a_folder", "render BUNDLE DIR OUT", 1, "it is a folder"},
        BadCase{"output_folder_missing", "render BUNDLE DIR/in.wav DIR/out/none/out.wav", 1,
                "cannot create DIR/out/none/out.wav: No such file or directory"},
        BadCase{"output_is_a_folder", "render BUNDLE DIR/in.wav DIR/out", 1, "DIR/out is a folder"},
        BadCase{"output_is_the_input", "render BUNDLE DIR/in.wav DIR/in.wav", 1, "is the input file"},
        BadCase{"not_finite_input", "render BUNDLE DIR/nan.wav OUT", 1,
                "input sample at 0.257 s (frame 12346, channel 2) is not a finite number; the filter would stay NaN"},
        BadCase{"no_such_channel", "render BUNDLE DIR/in.wav OUT --channel 1,3", 1,
                "DIR/in.wav has 2 channels, so --channel goes from 1 to 2; there is no channel 3"},
        BadCase{"channel_zero", "render BUNDLE DIR/in.wav OUT --channel 1 --channel 0", 2,
                "--channel needs channel numbers counted from 1, as in 2 or 1,3, not \"0\""},
        BadCase{"channel_list_with_a_gap", "render BUNDLE DIR/in.wav OUT --channel 1,,2", 2,
                "--channel needs channel numbers counted from 1, as in 2 or 1,3, not \"1,,2\""},
        BadCase{"missing_bundle", "render DIR/none.vst3 DIR/in.wav OUT", 1, "cannot load"},
        BadCase{"cutoff_below_range", "render BUNDLE DIR/in.wav OUT --cutoff 0", 2,
                "--cutoff 0: Cutoff goes from 20 to 20000 Hz"},
        BadCase{"q_above_range", "render BUNDLE DIR/in.wav OUT --q=1000", 2, "--q 1000: Q goes from 0.5 to 10"},
        BadCase{"ramp_outside_range", "render BUNDLE DIR/in.wav OUT --ramp cutoff=10:100", 2,
                "Cutoff goes from 20 to 20000 Hz"},
        BadCase{"value_not_a_number", "render BUNDLE DIR/in.wav OUT --q abc", 2, "--q needs a number, not \"abc\""},
        BadCase{"value_empty", "render BUNDLE DIR/in.wav OUT --cutoff=", 2, "--cutoff needs a number, not \"\""},
        BadCase{"value_missing", "render BUNDLE DIR/in.wav OUT --q", 2, "--q needs a value"},
        BadCase{"block_zero", "render BUNDLE DIR/in.wav OUT --block 0", 2,
                "--block needs a whole number from 1 to 1048576"},
        BadCase{"ramp_malformed", "render BUNDLE DIR/in.wav OUT --ramp cutoff=200", 2, "needs two numbers FROM:TO"},
        BadCase{"ramp_span_backwards", "render BUNDLE DIR/in.wav OUT --ramp q=1:2@3s-1s", 2, "START no later than END"},
        BadCase{"automation_missing", "render BUNDLE DIR/in.wav OUT --automation DIR/none.txt", 1,
                "cannot open DIR/none.txt: No such file or directory"},
        BadCase{"automation_unknown_parameter", "render BUNDLE DIR/in.wav OUT --automation DIR/bad-name.txt", 1,
                "DIR/bad-name.txt:2: \"gain\" is not a parameter (cutoff or q)"},
        BadCase{"automation_value_outside_range", "render BUNDLE DIR/in.wav OUT --automation DIR/bad-value.txt", 1,
                "DIR/bad-value.txt:2: q 11: Q goes from 0.5 to 10"},
        BadCase{"two_sources_for_cutoff", "render BUNDLE DIR/in.wav OUT --cutoff 500 --ramp cutoff=20:40", 2,
                "--ramp cutoff=20:40 and --cutoff both set Cutoff"},
        BadCase{"chain_with_cutoff", "render BUNDLE DIR/in.wav OUT --chain 200:1 --cutoff 500", 2,
                "--chain sets Cutoff and Q of every stage; it cannot be combined with --cutoff"},
        BadCase{"chain_with_ramp", "render BUNDLE DIR/in.wav OUT --ramp q=1:2 --chain 200:1", 2,
                "it cannot be combined with --ramp"},
        BadCase{"chain_malformed", "render BUNDLE DIR/in.wav OUT --chain 200:1,300", 2,
                "--chain needs 1 to 4 pairs CUTOFF:Q separated by commas"},
        BadCase{"chain_five_stages", "render BUNDLE DIR/in.wav OUT --chain 1:1,2:1,3:1,4:1,5:1", 2,
                "--chain needs 1 to 4 pairs"},
        BadCase{"chain_outside_range", "render BUNDLE DIR/in.wav OUT --chain 200:1,300:12", 2,
                "--chain 300:12: Q goes from 0.5 to 10"},
        BadCase{"output_name_of_another_format", "render BUNDLE DIR/in.wav DIR/out/out.flac --format wav-float", 1,
                "DIR/out/out.flac does not name a wav-float file; give --format flac-16 or flac-24, or a name that fits"},
        BadCase{"output_name_no_format_fits", "render BUNDLE DIR/in.wav DIR/out/out.caf", 1,
                "DIR/out/out.caf does not name a wav-float file; give a name that fits it"},
        BadCase{"output_name_of_another_format_an", "render BUNDLE DIR/in.wav OUT --format mp3", 1,
                "out.wav does not name an "},
        BadCase{"unknown_format", "render BUNDLE DIR/in.wav OUT --format mp4", 2,
                "--format mp4 is not one of wav-16, wav-24, wav-32, wav-float, "},
        BadCase{"quality_for_lossless_output", "render BUNDLE DIR/in.wav OUT --quality 0.5", 1,
                "--quality is for lossy output (ogg, mp3); DIR/out/out.wav is wav-float"},
        BadCase{"quality_above_range", "render BUNDLE DIR/in.wav OUT --quality 2", 2,
                "--quality goes from 0 (smallest) to 1 (best), not 2"},
        BadCase{"raw_input_without_channels", "render BUNDLE DIR/in.wav OUT --raw-input raw-16:48000", 2,
                "--raw-input needs TYPE:RATE:CHANNELS with a raw type"},
        BadCase{"raw_input_rate_beyond_an_int", "render BUNDLE DIR/odd.raw OUT --raw-input raw-16:99999999999:2", 2,
                "--raw-input raw-16:99999999999:2: the rate goes from 1 to 2147483647 Hz"},
        BadCase{"raw_input_partial_frame", "render BUNDLE DIR/odd.raw OUT --raw-input raw-16:48000:2", 1,
                "cannot read DIR/odd.raw: its 1001 bytes are not a whole number of raw-16 frames of 2 channels (4 "
                "bytes each); 1 byte is left over"},
        BadCase{"output_name_too_long", "render BUNDLE DIR/in.wav DIR/out/"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.wav",
                1,
                "xxx.wav: its name is too long; the folder takes names of up to 255"},
        BadCase{"first_argument_a_folder_not_a_bundle", "render DIR DIR/in.wav OUT", 2,
                "DIR is a folder, but not a bundle (the name of a bundle ends in .vst3)"},
        BadCase{"first_of_three_not_a_bundle", "render DIR/phasecurl DIR/in.wav OUT", 2,
                "needs IN and OUT, not three files; the first, DIR/phasecurl, is not a bundle"},
        BadCase{"command_a_folder_not_a_bundle", "DIR render", 2,
                "phasecurl-host: DIR is a folder, but not a bundle (the name of a bundle ends in .vst3)"},
        BadCase{"out_dir_cannot_be_made", "render BUNDLE --out-dir DIR/in.wav/sub DIR/in.wav", 1,
                "cannot create the folder DIR/in.wav/sub: Not a directory"},
        BadCase{"out_dir_two_inputs_of_one_name", "render BUNDLE --out-dir DIR/out DIR/in.wav DIR/out/../in.wav", 2,
                 "DIR/in.wav and DIR/out/../in.wav would both be written to DIR/out/in.wav"},
        // The folders made for the output go again when nothing is put in them.
        BadCase{"out_dir_of_new_folders_for_a_failing_file", "render BUNDLE --out-dir DIR/out/new/deeper DIR/nan.wav", 1,
                "is not a finite number"},
        BadCase{"automation_empty", "render BUNDLE DIR/in.wav OUT --automation DIR/empty.txt", 1,
                "DIR/empty.txt holds no automation lines; each line is \"SECONDS PARAMETER VALUE\""},
        BadCase{"automation_fourth_word", "render BUNDLE DIR/in.wav OUT --automation DIR/four-words.txt", 1,
                "DIR/four-words.txt:1: needs three words: seconds, parameter, value"},
        BadCase{"automation_far_future", "render BUNDLE DIR/in.wav OUT --automation DIR/far.txt", 1,
                "DIR/far.txt:2: 2e14 is later than the latest time a sample position holds, 4294967296 s"},
        BadCase{"automation_binary_shown_quoted", "render BUNDLE DIR/in.wav OUT --automation DIR/binary.txt", 1,
                "DIR/binary.txt:1: \"\\x7fELF\\x01\\x1b[2J\" is not a time in seconds"},
        BadCase{"automation_nul_in_a_word", "render BUNDLE DIR/in.wav OUT --automation DIR/zero-byte.txt", 1,
                "DIR/zero-byte.txt:1: \"40\\x000\" is not a number"},
        BadCase{"unknown_option", "render BUNDLE DIR/in.wav OUT --volume 2", 2, "unknown option --volume"},
        BadCase{"flag_with_value", "render BUNDLE DIR/in.wav OUT --quiet=yes", 2, "--quiet takes no value"},
        BadCase{"no_output", "render BUNDLE DIR/in.wav", 2, "needs IN and OUT"},
        BadCase{"unknown_command", "rendr DIR/in.wav OUT", 2, "no command \"rendr\"\nusage: phasecurl-host COMMAND"},
        BadCase{"help_render", "help render", 0, "exit status: 0 done, 1 failed, 2 wrong usage"},
        BadCase{"render_help", "render --help", 0, "usage: phasecurl-host render ["}),
    caseName);

struct WarnCase {
    const char* name;
    int rate;
    int files;               // with more than one, through --out-dir
    const char* options;     // AUTOMATION stands for a file holding `automation`
    const char* automation;
    const char* warning;     // said once, or null for no warning
};

class RenderWarns : public ::testing::TestWithParam<WarnCase> {};

// Settings that do little, or a file that needed sorting, are rendered with
// one warning (not one per file), and none with --quiet.
TEST_P(RenderWarns, OnceAndRendersAnyway) {
    const WarnCase& c = GetParam();
    const std::string dir = scratchDir();
    std::string files;
    for (int i = 0; i < c.files; ++i) {
        const std::string in = dir + "/in" + std::to_string(i) + ".wav";
        ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, c.rate - 1000 * i, 2000)));
        files += " " + quoted(in);
    }
    run("printf '" + std::string(c.automation) + "' > " + quoted(dir + "/automation.txt"));
    const std::string options = replaced(c.options, "AUTOMATION", quoted(dir + "/automation.txt"));
    const ToolRun h = run(host((c.files > 1 ? "--out-dir " + quoted(dir + "/out") : "") + files +
                               (c.files > 1 ? "" : " " + quoted(dir + "/out.wav")) + " " + options));
    ASSERT_EQ(h.status, 0) << h.output;
    size_t warnings = 0;
    for (size_t at = h.output.find("warning:"); at != std::string::npos; at = h.output.find("warning:", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, c.warning != nullptr ? 1u : 0u) << h.output;
    if (c.warning != nullptr) {
        EXPECT_NE(h.output.find(replaced(c.warning, "DIR", dir)), std::string::npos) << h.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderWarns,
    ::testing::Values(
        WarnCase{"cutoff_above_nyquist", 8000, 1, "--cutoff 20000", "",
                 "warning: Cutoff 20000 Hz is above 3992 Hz, the highest that still turns the phase of DIR/in0.wav at "
                 "8000 Hz"},
        WarnCase{"cutoff_on_the_bound", 8000, 1, "--cutoff 3992", "", nullptr},
        WarnCase{"ramp_above_the_lower_rate_of_two", 12000, 2, "--ramp cutoff=100:5600@0-0.1", "",
                 "warning: Cutoff 5600 Hz is above 5489 Hz, the highest that still turns the phase of DIR/in1.wav at "
                 "11000 Hz"},
        WarnCase{"above_every_rate_of_three", 12000, 3, "--cutoff 20000", "", "warning: Cutoff 20000 Hz"},
        WarnCase{"automation_above_nyquist", 8000, 1, "--automation AUTOMATION", "0 cutoff 100\\n0.1 cutoff 4500\\n",
                 "Cutoff 4500 Hz is above 3992 Hz"},
        WarnCase{"quiet", 8000, 1, "--cutoff 20000 --quiet", "", nullptr},
        WarnCase{"automation_out_of_order", 48000, 1, "--automation AUTOMATION",
                 "0 cutoff 300\\n0.2 q 2\\n1 cutoff 500\\n0.5 cutoff 400\\n0.1 q 1\\n0.1 cutoff 100\\n",
                 "warning: DIR/automation.txt:4: cutoff at 0.5 is earlier than its line 3; the lines of each "
                 "parameter are taken in time order"}),
    caseName);

// What a stopped render leaves in the output folder.
enum class Leaves { Nothing, OldOutput, NewOutput };

struct StopCase {
    const char* name;
    int signal;   // sent once the tool is under way, or 0
    int signals;  // how many times, back to back
    // Shell words before the tool's (INPUT, SCRATCH and FAULTS stand for
    // the input file, the scratch folder and the library of system faults).
    const char* before;
    // IN (a file), - (standard input: a pipe the test holds open and never
    // writes to), FIFO (a FIFO no one writes to), BATCH (IN, then FIFO,
    // through --out-dir), or PAIR (a short file, then IN, through --out-dir
    // at -j 2, so that IN is most likely committed last, on a worker).
    const char* in;
    // OUT (a file) or FIFO (a FIFO no one reads).
    const char* out;
    int endedBy;  // the signal that ends the tool, or 0
    int status;   // the exit status when no signal ends it
    const char* message;
    Leaves leaves;
};

class RenderStops : public ::testing::TestWithParam<StopCase> {};

// A render stopped by a signal, by the file-size limit or by a failing
// disk leaves nothing new in the output folder (the old output, where one
// was, as it was); a stop signal then ends the tool itself, so that the
// shell sees it (a shell loop over files stops too). The first signal ends
// a wait on a silent input or a FIFO's other end; a second one ends the
// tool at once, and still leaves nothing. A stop that comes once the output
// is in place, or a signal ignored from the start, keeps the new output.
TEST_P(RenderStops, LeavesNothingAndEndsByTheSignal) {
    const StopCase& c = GetParam();
#if defined(PHASECURL_TEST_SANITIZED)
    if (std::string(c.before).find("FAULTS") != std::string::npos) GTEST_SKIP() << "the sanitizers' runtime must come first, before an LD_PRELOAD library";
#endif
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", outDir = dir + "/out", log = dir + "/log.txt";
    const bool pair = std::string(c.in) == "PAIR";
    const std::string name = std::string(c.out) == "FIFO" ? "out.fifo" : pair ? "in.wav" : "out.wav";
    const std::string out = outDir + "/" + name;
    mkdir(outDir.c_str(), 0755);
    constexpr int64_t frames = 48000 * 60;
    // Long enough, with a ramp on every one-sample block, to be still running
    // when the signal comes (about 2 s of work).
    ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, frames)));
    if (pair) {
        ASSERT_TRUE(writeSound(dir + "/short.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4800)));
    }
    if (std::string(c.in) == "FIFO" || std::string(c.in) == "BATCH") {
        ASSERT_EQ(mkfifo((dir + "/in.fifo").c_str(), 0600), 0);
    }
    if (std::string(c.out) == "FIFO") {
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    }
    if (c.leaves != Leaves::Nothing) {
        run("printf old > " + quoted(out));
    }
    const std::string input = std::string(c.in) == "IN" ? quoted(in)
                              : std::string(c.in) == "FIFO" ? quoted(dir + "/in.fifo")
                              : std::string(c.in) == "BATCH" ? "--out-dir " + quoted(outDir) + " " + quoted(in) + " " +
                                                                   quoted(dir + "/in.fifo")
                              : pair ? "--out-dir " + quoted(outDir) + " " + quoted(dir + "/short.wav") + " " + quoted(in)
                                     : "-";
    const std::string target = std::string(c.in) == "BATCH" || pair ? "" : quoted(out);
    const std::string before =
        replaced(replaced(replaced(c.before, "FAULTS", PHASECURL_SYSTEM_FAULTS), "SCRATCH", dir), "INPUT", quoted(in));
    const std::string command = before + " exec " + host(input + " " + target) +
                                 " --block 1 -j 1 --ramp cutoff=20:20000 --ramp q=0.5:10" + (pair ? " -j 2" : "") + " >" + quoted(log) + " 2>&1";
    int silent[2];
    ASSERT_EQ(pipe(silent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);
        dup2(silent[0], STDIN_FILENO);
        close(silent[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(silent[0]);
    const auto begun = [&] {
        for (const std::string& n : listing(outDir)) {
            if (n.find(".partial-") != std::string::npos) return true;
        }
        return false;
    };
    if (c.signal != 0) {
        if ((std::string(c.in) == "IN" || std::string(c.in) == "BATCH") && std::string(c.out) == "OUT") {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!begun() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_TRUE(begun()) << "the output file was never begun";
            // Two signals come in the midst of the chunks, where the first
            // one's clean-up waits for the chunk in hand.
            if (c.signals > 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else {
            // Waiting on the input or on the FIFO's reader by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // A millisecond apart: the same signal sent twice at once is taken
        // once.
        for (int i = 0; i < c.signals; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(pid, c.signal);
        }
    }
    int raw = 0;
    // The rows whose render runs to its end (a signal ignored, a stop after
    // the commit) take tens of times longer under the sanitizers: the limit
    // is for a tool that hangs, not for a slow build.
#if defined(PHASECURL_TEST_SANITIZED)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
#else
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
#endif
    pid_t ended = 0;
    while ((ended = waitpid(pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    close(silent[1]);
    const std::string output = run("cat " + quoted(log)).output;
    ASSERT_EQ(ended, pid) << "the tool did not end after the stop\n" << output;
    if (c.endedBy != 0) {
        ASSERT_TRUE(WIFSIGNALED(raw)) << "exit status " << WEXITSTATUS(raw) << "\n" << output;
        EXPECT_EQ(WTERMSIG(raw), c.endedBy) << output;
    } else {
        ASSERT_TRUE(WIFEXITED(raw)) << output;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << output;
    }
    EXPECT_NE(output.find(replaced(replaced(c.message, "OUT", out), "SCRATCH", dir)), std::string::npos) << output;
    std::string left;
    std::vector<std::string> names = listing(outDir);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) left += n + " ";
    // Nothing, or only the outputs (a FIFO, or the old file or the new).
    EXPECT_EQ(left, c.leaves == Leaves::Nothing && std::string(c.out) == "OUT" ? ""
                    : pair                                                  ? name + " short.wav "
                                                                            : name + " ");
    if (c.leaves == Leaves::OldOutput) {
        EXPECT_EQ(run("cat " + quoted(out)).output, "old");
    }
    if (c.leaves == Leaves::NewOutput) {
        EXPECT_EQ(readSound(out).samples.size(), static_cast<size_t>(frames) * 2);
    }
    unlink(in.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStops,
    ::testing::Values(
        StopCase{"ctrl_c", SIGINT, 1, "", "IN", "OUT", SIGINT, 0, "interrupted; OUT was not written", Leaves::Nothing},
        StopCase{"kill", SIGTERM, 1, "", "IN", "OUT", SIGTERM, 0, "interrupted; OUT was not written",
                 Leaves::Nothing},
        StopCase{"terminal_closed", SIGHUP, 1, "", "IN", "OUT", SIGHUP, 0, "interrupted; OUT was not written",
                 Leaves::Nothing},
        StopCase{"sigpipe_sent_by_kill", SIGPIPE, 1, "", "IN", "OUT", SIGPIPE, 0, "interrupted; OUT was not written",
                 Leaves::Nothing},
        // The second signal ends the tool before the first one's clean-up
        // could; it removes the temporary file itself.
        StopCase{"the_same_signal_twice", SIGTERM, 2, "", "IN", "OUT", SIGTERM, 0, "", Leaves::Nothing},
        StopCase{"silent_standard_input", SIGTERM, 1, "", "-", "OUT", SIGTERM, 0, "interrupted; OUT was not written",
                 Leaves::Nothing},
        StopCase{"fifo_input_without_a_writer", SIGHUP, 1, "", "FIFO", "OUT", SIGHUP, 0,
                 "interrupted; OUT was not written", Leaves::Nothing},
        StopCase{"fifo_output_without_a_reader", SIGTERM, 1, "", "IN", "FIFO", SIGTERM, 0,
                 "interrupted; OUT was not written", Leaves::Nothing},
        // The stop ends the batch: the next input is not waited for.
        StopCase{"batch_with_a_fifo_next", SIGTERM, 1, "", "BATCH", "OUT", SIGTERM, 0,
                 "interrupted; SCRATCH/out/in.fifo was not written", Leaves::Nothing},
        StopCase{"fifo_output_the_same_signal_twice", SIGTERM, 2, "", "IN", "FIFO", SIGTERM, 0, "", Leaves::Nothing},
        // After the last chunk, before the rename: the old output stays.
        StopCase{"stop_after_the_last_chunk", 0, 0, "LD_PRELOAD=FAULTS PHASECURL_FAULT=stop-before-rename", "IN",
                 "OUT", SIGTERM, 0, "interrupted; OUT was not written", Leaves::OldOutput},
        // Once the new output is in place the stop changes nothing.
        StopCase{"stop_once_the_output_is_in_place", 0, 0, "LD_PRELOAD=FAULTS PHASECURL_FAULT=stop-after-rename",
                 "IN", "OUT", 0, 0, "SIGTERM came after OUT was complete, too late to matter; it is kept",
                 Leaves::NewOutput},
        // A second stop after the commit is as late as the first: the
        // tool says so and ends with status 0, not by the signal.
        StopCase{"second_stop_after_the_commit", 0, 0, "LD_PRELOAD=FAULTS PHASECURL_FAULT=second-stop-after-commit",
                 "IN", "OUT", 0, 0, "SIGTERM came after OUT was complete, too late to matter; it is kept",
                 Leaves::NewOutput},
        // Two stops while a worker's commit of the last output is between
        // its rename and its bookkeeping: the clean-up waits for it, finds
        // every output committed, and the tool says so.
        StopCase{"batch_two_stops_in_the_last_commit", 0, 0,
                 "LD_PRELOAD=FAULTS PHASECURL_FAULT=two-stops-in-the-last-commit", "PAIR", "OUT", 0, 0,
                 "SIGTERM came after every output was complete, too late to matter; it is kept", Leaves::NewOutput},
        StopCase{"signal_ignored_at_start", SIGTERM, 1, "trap '' TERM;", "IN", "OUT", 0, 0,
                 "every input sample finite", Leaves::NewOutput},
        StopCase{"fsync_fails", 0, 0, "LD_PRELOAD=FAULTS PHASECURL_FAULT=fsync-fails", "IN", "OUT", 0, 1,
                 "cannot write OUT: Input/output error", Leaves::OldOutput},
        // 64 blocks of 512 or 1024 bytes, whichever the shell counts in.
        StopCase{"file_size_limit", 0, 0, "ulimit -f 64;", "IN", "OUT", 0, 1, "cannot write OUT: ", Leaves::Nothing},
        // A stream is spooled in $TMPDIR.
        StopCase{"spool_folder_missing", 0, 0, "cat INPUT | TMPDIR=SCRATCH/none", "-", "OUT", 0, 1,
                 "cannot create a temporary file in SCRATCH/none: No such file or directory", Leaves::Nothing}),
    caseName);

// Standard input or output that is a terminal is refused (sound is neither
// typed in nor shown), under a pseudo-terminal as in an interactive shell.
TEST(RenderTerminals, AreRefusedAsInputAndOutput) {
    const std::string dir = scratchDir();
    const std::string outDir = dir + "/out";
    mkdir(outDir.c_str(), 0755);
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 1000)));
    const std::pair<std::string, std::string> cases[] = {
        {"- " + quoted(outDir + "/out.wav"), "standard input is a terminal; send a sound file into it, or name the file"},
        {quoted(dir + "/in.wav") + " -", "standard output is a terminal; send the sound to a file or a pipe"}};
    for (const auto& c : cases) {
        const ToolRun r = run("script -qec " + quoted(host(c.first)) + " /dev/null < /dev/null");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.second), std::string::npos) << r.output;
        EXPECT_TRUE(listing(outDir).empty()) << listing(outDir).front();
    }
}

// Without BUNDLE_DIR the tool takes the first bundle of $VST3_PATH that
// holds a module, else the one built beside it, and says which.
TEST(RenderFindsBundle, FromVst3PathThenTheBuiltOne) {
    const std::string dir = scratchDir();
    const std::string plugins = dir + "/plugins";
    mkdir(plugins.c_str(), 0755);
    ASSERT_EQ(symlink(bundle.c_str(), (plugins + "/phasecurl.vst3").c_str()), 0);
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 1000)));
    const std::string files = " render " + quoted(dir + "/in.wav") + " " + quoted(dir + "/out.wav");
    ToolRun r = run("VST3_PATH=" + quoted(dir + "/empty:" + plugins) + " " + quoted(hostTool) + files);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("bundle " + plugins + "/phasecurl.vst3 ($VST3_PATH)"), std::string::npos) << r.output;
    // A folder named like the bundle without a module in it is passed over.
    ASSERT_EQ(run("mkdir -p " + quoted(dir + "/hollow/phasecurl.vst3/Contents/x86_64-linux")).status, 0);
    r = run("VST3_PATH=" + quoted(dir + "/hollow:" + plugins) + " " + quoted(hostTool) + files);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("bundle " + plugins + "/phasecurl.vst3 ($VST3_PATH)"), std::string::npos) << r.output;
    r = run("VST3_PATH=" + quoted(dir + "/empty") + " " + quoted(hostTool) + files);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("(the build tree's bundle)"), std::string::npos) << r.output;
}

}  // namespace
