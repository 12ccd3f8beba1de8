// phasecurl-host render with the sound files users have and the outputs
// they name: files written as a stream or cut short (made with sox, as
// other tools write them), standard input and output, every --format name
// read back for what it really wrote, links, FIFOs, modes, and a disk that
// fills up.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "soundfile/flac_comments.h"
#include "tools/phasecurl-host/render/render_files.h"
#include "reproducible/bits.h"

namespace {

using namespace rendertest;
using reproducible::bitsOf;

const std::string hostTool = PHASECURL_HOST_TOOL;
const std::string bundle = PHASECURL_BUNDLE_DIR;

std::string host(const std::string& args) {
    return quoted(hostTool) + " render " + quoted(bundle) + " " + args;
}

using rendertest::operator<<;

// The first `frames` frames of a sound.
std::vector<float> head(const Sound& s, int64_t frames) {
    return std::vector<float>(s.samples.begin(), s.samples.begin() + frames * s.channels);
}

size_t differing(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += bitsOf(a[i]) != bitsOf(b[i]);
    return n;
}

struct InputCase {
    const char* name;
    const char* make;     // shell commands making DIR/in.* from DIR/src.wav (16-bit stereo, 9000 frames)
    const char* command;  // the render arguments before OUT; "cat ... |" goes before the tool
    const char* pipe;     // what runs in front of the tool, or ""
    int64_t frames;       // frames the result holds
    const char* warning;  // part of a warning the tool must give, or null for none
};

class RenderStreamWritten : public ::testing::TestWithParam<InputCase> {};

// A file written as a stream (its length unknown or never filled in), cut
// short, or arriving on a pipe, renders what it holds: the same samples as
// the start of the whole file's render, with a warning (both counts) when a
// header promised more.
TEST_P(RenderStreamWritten, RendersWhatTheFileHolds) {
    const InputCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string src = dir + "/src.wav", out = dir + "/out.wav", ref = dir + "/ref.wav";
    ASSERT_TRUE(writeSound(src, noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 9000)));
    const ToolRun made = run("cd " + quoted(dir) + " && " + c.make);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(run(host(quoted(src) + " " + quoted(ref) + " --format wav-float --q 3")).status, 0);
    const ToolRun r = run(replaced(c.pipe, "DIR", dir) + " " +
                          host(replaced(c.command, "DIR", dir) + " " + quoted(out) + " --format wav-float --q 3"));
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.warning != nullptr) {
        EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
    } else {
        EXPECT_EQ(r.output.find("promises"), std::string::npos) << r.output;
    }
    const Sound got = readSound(out), whole = readSound(ref);
    ASSERT_EQ(got.frames(), c.frames);
    EXPECT_EQ(differing(got.samples, head(whole, c.frames)), 0u);
}

// DATA_SIZE: the offset of the data chunk's size in DIR/in.wav.
#define DATA_SIZE "$(( $(grep -obUa data in.wav | head -1 | cut -d: -f1) + 4 ))"
#define PATCH(bytes, offset) "printf '" bytes "' | dd of=in.wav bs=1 seek=" offset " conv=notrunc 2>/dev/null"

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStreamWritten,
    ::testing::Values(
        // A WAV from a pipe: both sizes 0xFFFFFFFF, as writers that cannot
        // seek back leave them.
        InputCase{"wav_sizes_unknown", "cp src.wav in.wav && " PATCH("\\377\\377\\377\\377", "4") " && " PATCH(
                      "\\377\\377\\377\\377", DATA_SIZE),
                  "DIR/in.wav", "", 9000, nullptr},
        // A FLAC from a pipe as ffmpeg writes it: no total in STREAMINFO.
        InputCase{"flac_length_unknown",
                  "sox src.wav in.flac && printf '\\360\\0\\0\\0\\0' | dd of=in.flac bs=1 seek=21 conv=notrunc "
                  "2>/dev/null",
                  "DIR/in.flac", "", 9000, nullptr},
        // sox turning a piped WAV into FLAC on a pipe: STREAMINFO keeps the
        // length the WAV header gave, far more than there is.
        InputCase{"flac_promising_more",
                  "cp src.wav in.wav && " PATCH("\\377\\377\\377\\377", DATA_SIZE) " && sox -t wav - -t flac - < "
                                                                                   "in.wav 2>/dev/null | cat > "
                                                                                   "in.flac",
                  "DIR/in.flac", "", 9000, "the file holds 9000"},
        InputCase{"empty_flac", "sox -n -r 48000 -c 2 -b 16 in.flac trim 0 0", "DIR/in.flac", "", 0, nullptr},
        // A recording cut short: the header promises 9000 frames.
        InputCase{"wav_cut_short", "head -c 20044 src.wav > in.wav", "DIR/in.wav", "", 5000,
                  "its header promises 9000 frames, the file holds 5000"},
        InputCase{"flac_on_standard_input", "sox src.wav in.flac", "-", "cat DIR/in.flac |", 9000, nullptr},
        InputCase{"wav_through_dev_stdin", "true", "/dev/stdin", "cat DIR/src.wav |", 9000, nullptr},
        InputCase{"raw_on_standard_input", "sox src.wav -t raw in.raw", "- --raw-input raw-16:48000:2",
                  "cat DIR/in.raw |", 9000, nullptr}),
    caseName);

// A result read back; a raw one (which says nothing of itself) as the
// format, rate and channels it was written with.
Sound readBack(const std::string& path, int format, int rate, int channels) {
    Sound s;
    SoundReader r;
    std::string error;
    RawLayout raw;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) raw = RawLayout{format, rate, channels};
    EXPECT_TRUE(r.open(path, &error, raw)) << error;
    s.format = r.info().format;
    s.rate = r.info().samplerate;
    s.channels = r.info().channels;
    std::vector<float> chunk(4096 * static_cast<size_t>(std::max(1, s.channels)));
    for (int64_t n; (n = r.read(chunk.data(), 4096, &error)) > 0;) {
        s.samples.insert(s.samples.end(), chunk.begin(), chunk.begin() + n * s.channels);
    }
    return s;
}

struct FormatCase {
    const char* name;  // the --format name
    int format;        // what the file must read back as
};

class RenderFormatNames : public ::testing::TestWithParam<FormatCase> {};

// Each --format name writes that format: read back, the file is of that
// major type and sample type, and holds every frame.
TEST_P(RenderFormatNames, WriteTheFormatTheyName) {
    const FormatCase& c = GetParam();
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 4000)));
    const ToolRun r = run(host(quoted(dir + "/in.wav") + " " + quoted(dir + "/out") + " --format " + c.name));
    ASSERT_EQ(r.status, 0) << r.output;
    const Sound got = readBack(dir + "/out", c.format, 48000, 2);
    EXPECT_EQ(got.format, c.format) << std::hex << got.format;
    EXPECT_EQ(got.frames(), 4000);
}

// Written out here, not taken from the tool's own table, so that a wrong
// entry there (wav-24 writing 16 bits) shows.
const FormatCase formatNames[] = {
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

INSTANTIATE_TEST_SUITE_P(Names, RenderFormatNames, ::testing::ValuesIn(formatNames),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return replaced(info.param.name, "-", "_");
                         });

// An empty input gives an empty file that reads back, in every format
// (libsndfile writes no FLAC header for a file without frames unless
// asked), or, for MP3, a refusal.
TEST(RenderFormatNames, EmptyInputGivesAValidEmptyFile) {
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0)));
    for (const FormatCase& c : formatNames) {
        const std::string out = dir + "/out-" + c.name;
        const ToolRun r = run(host(quoted(dir + "/in.wav") + " " + quoted(out) + " --format " + c.name));
        if (std::string(c.name) == "mp3") {
            // Refused instead: libsndfile's MP3 writer leaves an empty sound unreadable.
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("no readable mp3 file for an empty sound"), std::string::npos) << r.output;
            EXPECT_FALSE(exists(out));
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        const Sound got = readBack(out, c.format, 48000, 2);
        EXPECT_EQ(got.format, c.format) << c.name;
        EXPECT_EQ(got.frames(), 0) << c.name;
    }
}

// Every name --format takes has its row above.
TEST(RenderFormatNames, EveryNameHasARow) {
    std::set<std::string> rows;
    for (const FormatCase& c : formatNames) rows.insert(c.name);
    for (const SoundFormat& f : soundFormats()) EXPECT_EQ(rows.count(f.name), 1u) << f.name;
}

struct QualityCase {
    const char* name;
    const char* make;     // shell commands in DIR making in.* (HOST is the tool with its bundle)
    const char* args;     // IN, OUT and options
    bool kept;            // the output's bitrate is at least 90% of the input's
    const char* message;  // part of the report
    const char* absent;   // what the tool must not say, or null
    const char* check;    // a shell test in DIR that must hold afterwards, or ""
};

class RenderLossy : public ::testing::TestWithParam<QualityCase> {};

// A lossy input keeps its bitrate in a lossy output unless --quality sets
// another, and the report says when the output is below the input.
TEST_P(RenderLossy, KeepTheInputsBitrateOrSaySo) {
    const QualityCase& c = GetParam();
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/src.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 4)));
    const ToolRun made = run("cd " + quoted(dir) + " && " + replaced(c.make, "HOST", host("")));
    ASSERT_EQ(made.status, 0) << made.output;
    const ToolRun r = run("cd " + quoted(dir) + " && " + host(c.args));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.absent != nullptr) {
        EXPECT_EQ(r.output.find(c.absent), std::string::npos) << r.output;
    }
    if (*c.check != '\0') {
        EXPECT_EQ(run("cd " + quoted(dir) + " && " + c.check).status, 0) << c.check;
    }
    struct stat in{}, out{};
    ASSERT_EQ(stat((dir + "/in" + std::string(std::strchr(c.args, '.'), 4)).c_str(), &in), 0);
    ASSERT_EQ(stat((dir + "/" + std::string(std::strstr(c.args, "out."), 7)).c_str(), &out), 0);
    EXPECT_EQ(out.st_size >= 0.9 * in.st_size, c.kept) << in.st_size << " bytes in, " << out.st_size << " out";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderLossy,
    ::testing::Values(
        QualityCase{"ogg_kept", "sox src.wav -C 8 in.ogg", "in.ogg out.ogg", true, "; lossy at ", "lower in quality", ""},
        QualityCase{"ogg_mono_kept", "sox src.wav -c 1 -C 8 in.ogg", "in.ogg out.ogg", true, "; lossy at ",
                    "lower in quality", ""},
        QualityCase{"mp3_kept", "HOST src.wav in.mp3 --format mp3 --quality 0.9 --quiet", "in.mp3 out.mp3", true,
                    "; lossy at ", "lower in quality", ""},
        // ffmpeg writes an Info frame, which libsndfile takes for a
        // variable bitrate; the frames say 128 kb/s, and so do the result's.
        QualityCase{"mp3_constant_from_ffmpeg_kept", "ffmpeg -loglevel error -i src.wav -b:a 128k in.mp3",
                    "in.mp3 out.mp3", true, "; lossy at ", "lower in quality",
                    "test \"$(ffprobe -v error -show_entries stream=bit_rate -of csv=p=0 out.mp3)\" = 128000"},
        // sox writes no Xing frame: libsndfile's length is an estimate, not a
        // header's promise.
        QualityCase{"mp3_from_sox_whole", "sox src.wav -C 192 in.mp3", "in.mp3 out.mp3", true, "; lossy at ",
                    "promises", "test \"$(ffprobe -v error -show_entries stream=bit_rate -of csv=p=0 out.mp3)\" = 192000"},
        QualityCase{"ogg_lowered", "sox src.wav -C 8 in.ogg", "in.ogg out.ogg --quality 0.1", false,
                    "lower in quality than the input's", nullptr, ""},
        QualityCase{"mp3_lowered", "HOST src.wav in.mp3 --format mp3 --quality 0.9 --quiet", "in.mp3 out.mp3 --quality 0", false,
                    "lower in quality than the input's", nullptr, ""}),
    caseName);

struct LayoutCase {
    const char* name;
    const char* command;  // render arguments and OUT; in.flac (from sox) and in.wav (WAVEX) are at hand
    bool encoder;         // the result must carry in.flac's ENCODER comment
};

class RenderLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The speaker layout (a 5.1 with side speakers) and FLAC's comments that
// libsndfile leaves out (ENCODER) come through into a FLAC result.
TEST_P(RenderLayouts, CarryTheSpeakersAndTheComments) {
    const LayoutCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::vector<int> side51 = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                                     SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
    SoundTags given;
    given.channelMap = side51;
    std::string error;
    ASSERT_TRUE(::writeSound(dir + "/in.wav", noise(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000, 3000), &error,
                             &given))
        << error;
    const ToolRun made = run("cd " + quoted(dir) +
                             " && sox in.wav --comment ENCODER=Lavf60.3.100 --comment "
                             "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x60F -b 24 in.flac");
    ASSERT_EQ(made.status, 0) << made.output;
    const ToolRun r = run("cd " + quoted(dir) + " && " + host(c.command));
    ASSERT_EQ(r.status, 0) << r.output;
    Sound got;
    SoundTags tags;
    ASSERT_TRUE(::readSound(dir + "/out.flac", &got, &error, &tags)) << error;
    EXPECT_EQ(got.frames(), 3000);
    EXPECT_EQ(tags.channelMap, side51);
    const bool encoder =
        std::find(tags.otherComments.begin(), tags.otherComments.end(), "ENCODER=Lavf60.3.100") != tags.otherComments.end();
    EXPECT_EQ(encoder, c.encoder);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderLayouts,
                         ::testing::Values(LayoutCase{"flac_to_flac", "in.flac out.flac", true},
                                           LayoutCase{"flac_on_standard_input", "- out.flac < in.flac", true},
                                           LayoutCase{"wav_extensible_to_flac", "in.wav out.flac --format flac-24", false}),
                         caseName);

struct CommentCase {
    const char* name;
    const char* make;     // shell commands in DIR making in.flac from src.wav
    const char* warning;  // part of the warning the render must give, or null for none
    std::vector<const char*> kept;  // comments out.flac must hold, each once
};

class RenderFlacComments : public ::testing::TestWithParam<CommentCase> {};

// FLAC comments come through to a FLAC result as they are, names given
// more than once too; a comment no FLAC file may hold is left out with a
// warning instead of failing the result (or being read past its end).
TEST_P(RenderFlacComments, ComeThroughOrAreLeftOutWithAWarning) {
    const CommentCase& c = GetParam();
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/src.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3000)));
    const ToolRun made = run("cd " + quoted(dir) + " && " + c.make);
    ASSERT_EQ(made.status, 0) << made.output;
    const ToolRun r = run("cd " + quoted(dir) + " && " + host("in.flac out.flac"));
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.warning != nullptr) {
        EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
    } else {
        EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
    }
    const int fd = open((dir + "/out.flac").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> got = flacComments(fd);
    close(fd);
    for (const char* k : c.kept) {
        EXPECT_EQ(std::count(got.begin(), got.end(), std::string(k)), 1) << k;
    }
    EXPECT_EQ(readSound(dir + "/out.flac").frames(), 3000);
}

// PATCH_FLAC(from, to): bytes of in.flac replaced (perl, as binary).
#define PATCH_FLAC(from, to) " && perl -0777 -pi -e 's/" from "/" to "/' in.flac"

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFlacComments,
    ::testing::Values(
        CommentCase{"repeated_names",
                    "sox src.wav --comment PERFORMER=Alice --comment PERFORMER=Bob --comment ARTIST=A --comment "
                    "ARTIST=B in.flac",
                    nullptr,
                    {"PERFORMER=Alice", "PERFORMER=Bob", "ARTIST=A", "ARTIST=B"}},
        // sox writes "Comment=NAME" for a comment without '=', and an empty
        // "Comment=" after it; the bytes are then changed into the comment
        // without its '=' (the next one longer by as much).
        CommentCase{"speaker_mask_without_its_value",
                    "sox src.wav --comment WAVEFORMATEXTENSIBLE_CHANNEL_MASK --comment ENCODER=x in.flac" PATCH_FLAC(
                        "\\x29\\0\\0\\0Comment=(WAVEFORMATEXTENSIBLE_CHANNEL_MASK)\\x08\\0\\0\\0Comment=",
                        "\\x21\\0\\0\\0$1\\x10\\0\\0\\0Comment=xxxxxxxx"),
                    "in.flac: its comment \"WAVEFORMATEXTENSIBLE_CHANNEL_MASK\" is no valid FLAC comment",
                    {"ENCODER=x"}},
        CommentCase{"empty_comment",
                    "sox src.wav --comment ENCODER=x --comment A=1 in.flac" PATCH_FLAC(
                        "\\x09\\0\\0\\0ENCODER=x\\x08\\0\\0\\0Comment=", "\\0\\0\\0\\0\\x11\\0\\0\\0Comment=xxxxxxxxx"),
                    "in.flac: its comment \"\" is no valid FLAC comment", {"A=1"}},
        CommentCase{"name_not_ascii",
                    "sox src.wav --comment abc --comment ENCODER=x in.flac" PATCH_FLAC(
                        "\\x0b\\0\\0\\0Comment=abc", "\\x0b\\0\\0\\0\\xc3\\x89=abcdefgh"),
                    "in.flac: its comment \"\\xc3\\x89=abcdefgh\" is no valid FLAC comment", {"ENCODER=x"}}),
    caseName);

struct OutputCase {
    const char* name;
    const char* setup;   // shell commands in DIR before the render
    const char* out;     // OUT as given
    const char* after;   // shell commands in DIR after it, or ""
    const char* result;  // the file (in DIR) that must hold the whole result
    int mode;            // its mode, or -1
    const char* check;   // a shell test in DIR that must hold afterwards, or ""
};

class RenderOutputs : public ::testing::TestWithParam<OutputCase> {};

// Whatever OUT names, the result lands whole where it should, with the
// mode it should have, and nothing else is left in the folder.
TEST_P(RenderOutputs, LandWholeWhereTheyShould) {
    const OutputCase& c = GetParam();
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 6000)));
    const std::string cd = "cd " + quoted(dir) + " && umask 022 && ";
    ASSERT_EQ(run(cd + c.setup).status, 0);
    const ToolRun r = run(cd + replaced(host("in.wav " + std::string(c.out)), "DIR", dir));
    ASSERT_EQ(r.status, 0) << r.output;
    if (*c.after != '\0') {
        ASSERT_EQ(run(cd + c.after).status, 0);
    }
    const Sound got = readSound(dir + "/" + c.result);
    EXPECT_EQ(got.frames(), 6000);
    EXPECT_EQ(got.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    struct stat st{};
    ASSERT_EQ(stat((dir + "/" + c.result).c_str(), &st), 0);
    if (c.mode >= 0) {
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
    }
    if (*c.check != '\0') {
        EXPECT_EQ(run(cd + c.check).status, 0) << c.check;
    }
    for (const std::string& n : listing(dir)) EXPECT_EQ(n.find(".partial"), std::string::npos) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOutputs,
    ::testing::Values(
        // A new file has the usual mode of a new file, not a temporary
        // file's private 0600.
        OutputCase{"new_file_mode_follows_the_umask", "true", "out.wav", "", "out.wav", 0644, ""},
        OutputCase{"existing_file_keeps_its_mode", "touch out.wav && chmod 0640 out.wav", "out.wav", "", "out.wav",
                   0640, ""},
        // Another user's file keeps its owner (as root; otherwise the owner
        // is the tool's user both before and after).
        OutputCase{"existing_file_keeps_its_owner",
                   "touch out.wav && { chown 65534:65534 out.wav 2>/dev/null || true; } && stat -c %u:%g out.wav > "
                   "owner.txt",
                   "out.wav", "", "out.wav", 0644, "test \"$(stat -c %u:%g out.wav)\" = \"$(cat owner.txt)\""},
        OutputCase{"link_is_followed", "mkdir real && touch real/out.wav && ln -s real/out.wav out.wav", "out.wav",
                   "", "real/out.wav", 0644, "test -L out.wav"},
        OutputCase{"name_at_the_folders_limit", "true",
                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.wav",
                   "", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.wav",
                   -1, ""},
        // Standard output: the whole WAV (sizes filled in) on the pipe, the
        // report on stderr, and no file named "-".
        OutputCase{"standard_output", "true", "- 2>report.txt | cat > got.wav", "", "got.wav", -1,
                   "test ! -e ./- && grep -q '^-: 6000 samples' report.txt"},
        OutputCase{"fifo", "mkfifo fifo && (cat fifo > got.wav 2>/dev/null &)", "fifo", "sleep 0.2", "got.wav", -1,
                   "test -p fifo"}),
    caseName);

struct FullDiskCase {
    const char* name;
    const char* format;
    const char* size;  // of the disk, or null: one page less than the result needs, so that
                       // only its last bytes (written when libsndfile closes it) find no room
    int64_t frames;    // of stereo noise at 48 kHz: more than the disk holds in this format
};

class RenderFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// A disk that fills up while the file is written, even at its last bytes
// (libsndfile writes FLAC's and Ogg's ends when the file is closed), fails
// the render with the system's reason and leaves nothing on the disk.
TEST_P(RenderFullDisk, FailsAndLeavesNothing) {
    const FullDiskCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string disk = dir + "/disk";
    mkdir(disk.c_str(), 0755);
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, c.frames)));
    const std::string render = host(quoted(dir + "/in.wav") + " DEST --format " + c.format);
    std::string size = c.size != nullptr ? c.size : "";
    int64_t fillerPages = 0;
    if (c.size == nullptr) {
        // The result's size, from a render where there is room.
        ASSERT_EQ(run(replaced(render, "DEST", quoted(dir + "/probe"))).status, 0);
        struct stat st{};
        ASSERT_EQ(stat((dir + "/probe").c_str(), &st), 0);
        const int64_t pages = (st.st_size + 4095) / 4096;
        fillerPages = 17;
        size = std::to_string((pages + fillerPages - 1) * 4096);
    }
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    if (fillerPages > 0) {
        run("dd if=/dev/zero of=" + quoted(disk + "/filler") + " bs=4096 count=" + std::to_string(fillerPages) +
            " 2>/dev/null");
    }
    const ToolRun r = run(replaced(render, "DEST", quoted(disk + "/out")));
    std::vector<std::string> left = listing(disk);
    left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
    umount(disk.c_str());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write " + disk + "/out: No space left on device"), std::string::npos)
        << r.output;
    EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFullDisk,
                         ::testing::Values(FullDiskCase{"flac_16", "flac-16", "1m", 484800},
                                           FullDiskCase{"ogg", "ogg", "256k", 48000 * 40},
                                           FullDiskCase{"wav_16", "wav-16", "256k", 96000},
                                           FullDiskCase{"aiff_24", "aiff-24", "256k", 96000},
                                           FullDiskCase{"flac_16_last_bytes", "flac-16", nullptr, 96000},
                                           FullDiskCase{"ogg_last_bytes", "ogg", nullptr, 480000}),
                         caseName);

// Files failing at once on several threads each get their own reason
// (libsndfile keeps the last open error in one global).
TEST(RenderThreads, EachFailedOpenGetsItsOwnReason) {
    const std::string dir = scratchDir();
    std::string inputs;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        run("cd " + quoted(dir) + " && printf 'not a sound file\\n' > text" + n + ".wav && printf 'RIFF\\044\\0\\0\\0WAVEfmt ' > riff" +
            n + ".wav");
        inputs += " " + quoted(dir + "/text" + n + ".wav") + " " + quoted(dir + "/riff" + n + ".wav");
    }
    for (int round = 0; round < 5; ++round) {
        const ToolRun r = run(host("--out-dir " + quoted(dir + "/out") + inputs + " -j 16"));
        EXPECT_EQ(r.status, 1);
        for (int i = 0; i < 8; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_NE(r.output.find("cannot open " + dir + "/text" + n + ".wav: Format not recognised"),
                      std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("cannot open " + dir + "/riff" + n + ".wav: Error in WAV file"), std::string::npos)
                << r.output;
        }
    }
}

}  // namespace
