// phasecurl-host render as a user runs it: the built bundle driven through
// WAV files. Its output is held against the engine run directly (by
// phasecurl-render, or here for the automation), its report against the
// parameter texts and the state bytes, and its failures against clear
// messages and non-zero exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "host/mxcsr.h"
#include "host/state_bytes.h"
#include "params/params.h"
#include "support/bits.h"
#include "support/stored_plain.h"
#include "wav.h"

namespace {

using testsupport::bitsOf;

const std::string hostTool = PHASECURL_HOST_TOOL;
const std::string renderTool = PHASECURL_RENDER_TOOL;
const std::string bundle = PHASECURL_BUNDLE_DIR;

// Status is the tool's exit code, or -1 when it could not be started or did not exit normally, so
// a crash by a signal cannot pass for one of the codes 0, 1 or 2 the tests expect.
struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the command through the shell and merges stderr into stdout, so that a test can search
// reports and error messages in one string.
ToolRun run(const std::string& command) {
    ToolRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    // The pipe has been read to its end by now; waiting first could hang, with the tool blocked on
    // a full pipe. The value is a wait status, from which the exit code has to be extracted.
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Single quotes keep spaces and shell characters in a path literal. The string itself must hold no
// single quote, which would end the quoting early.
std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

// A scratch file named after the running test, so that tests run in parallel
// never share one.
std::string scratch(const std::string& name) {
    // The result of mkdir is ignored because the folder usually exists already. It makes one
    // level, so the parent folder must be there.
    const std::string dir = PHASECURL_TEST_WORK_DIR;
    mkdir(dir.c_str(), 0755);
    // This is null outside a running test, so the function has to be called from a test or its
    // helpers, not from a static initializer.
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(t->test_suite_name()) + "." + t->name();
    // Names of parameterized tests contain slashes, such as Settings/RenderFixed, which would
    // otherwise be taken as folders in the path.
    for (char& c : stem) {
        if (c == '/') c = '_';
    }
    const std::string path = dir + "/" + stem + "." + name;
    // Removes what an earlier run left behind. The failure tests rely on this: an output file
    // found afterwards must come from the present run. A second call with the same name in one
    // test also deletes the file made under the first.
    std::remove(path.c_str());
    return path;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Lets phasecurl-render write the input as in.wav in the test's scratch files. A failure is
// recorded without stopping, since a function that returns a value cannot use the ASSERT macros.
std::string makeSignal(uint32_t rate, double seconds) {
    const std::string path = scratch("in.wav");
    const ToolRun r = run(shellQuoted(renderTool) + " signal " + shellQuoted(path) + " --seconds " +
                          std::to_string(seconds) + " --rate " + std::to_string(rate));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// On a read error the failure is recorded and the caller goes on with whatever the reader left in
// the record.
MonoWav readWav(const std::string& path) {
    MonoWav w;
    std::string error;
    EXPECT_TRUE(wavRead(path, &w, &error)) << error;
    return w;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN equals one with
// the same bits. An ASSERT here leaves just this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void expectBitEqual(const MonoWav& expected, const MonoWav& actual) {
    ASSERT_EQ(actual.sampleRate, expected.sampleRate);
    ASSERT_EQ(actual.samples.size(), expected.samples.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.samples.size(); ++i) {
        // The count goes up only when the bits differ, because && stops early; the old count is 0
        // just once, so first keeps the earliest difference.
        if (bitsOf(expected.samples[i]) != bitsOf(actual.samples[i]) && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first difference at sample " << first << ": " << actual.samples[first]
                             << " instead of " << expected.samples[first];
}

using testsupport::storedPlain;

// The normalized value a host sends for a plain value: the controller's
// mapping, kept within 0..1.
double sentNormalized(int row, double plain) {
    // With the ranges used here, Cutoff 50000 ends as 1 and Q 0.1 as 0, which is why the last
    // fixed case expects the texts 19999.99 and 0.50.
    const double n = paramMapToNormalized(parameterInData[row], plain);
    return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

// Writes the state bytes as the report prints them, two capital hex digits each with single spaces
// between: 0x0A, 0xFF gives "0A FF".
std::string stateHex(float cutoff, float q) {
    std::string out;
    // Holds the longest piece exactly: a space, two digits and the terminating null.
    char digits[4];
    const std::vector<uint8_t> bytes = host::stateBytes(cutoff, q);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(bytes[i]));
        out += digits;
    }
    return out;
}

// The largest magnitude with six decimals, to match the report's text. No samples give 0.000000,
// and fmax passes over a NaN sample.
std::string peakText(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float v : samples) peak = std::fmax(peak, std::fabs(v));
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

// One render with constant settings. The cutoff and q are what the command line asks for and may
// lie outside the parameter ranges.
struct FixedCase {
    uint32_t rate;
    double seconds;
    double cutoff;
    double q;
    int32_t block;
    const char* cutoffText;  // the controller's text after the state, "" when not checked
    const char* qText;
};

// GoogleTest finds this by argument lookup and prints the case in its messages with it, instead of
// dumping the bytes of the struct.
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.rate << " Hz, Cutoff " << c.cutoff << ", Q " << c.q << ", block " << c.block;
}

class RenderFixed : public ::testing::TestWithParam<FixedCase> {};

// The file through the bundle equals the engine run directly over the whole
// file with the values arriving at its first sample, whatever the block size;
// the report carries the controller's texts, the state and the peaks.
TEST_P(RenderFixed, EqualsTheEngineDirectRenderingAndReportsIt) {
    const FixedCase& c = GetParam();
    const std::string in = makeSignal(c.rate, c.seconds);
    const std::string out = scratch("out.wav");
    const std::string ref = scratch("ref.wav");
    char values[128];
    // Seventeen significant digits carry a double through text unchanged, so both tools parse the
    // same values.
    std::snprintf(values, sizeof values, " --cutoff %.17g --q %.17g", c.cutoff, c.q);

    const ToolRun host = run(shellQuoted(hostTool) + " render " + shellQuoted(bundle) + " " + shellQuoted(in) + " " +
                             shellQuoted(out) + values + " --block " + std::to_string(c.block));
    ASSERT_EQ(host.status, 0) << host.output;
    const ToolRun reference = run(shellQuoted(renderTool) + " render " + shellQuoted(in) + " " + shellQuoted(ref) +
                                  values + " --arrival first-block");
    ASSERT_EQ(reference.status, 0) << reference.output;

    const MonoWav input = readWav(in);
    const MonoWav expected = readWav(ref);
    // Once this has passed, the peak of the reference file can stand for that of the host's output
    // below.
    ASSERT_NO_FATAL_FAILURE(expectBitEqual(expected, readWav(out)));

    const size_t n = input.samples.size();
    // Rounds up, since a partly filled last block counts too: 19200 samples in blocks of 512 give
    // 19711 / 512 = 38, the last one half full.
    const size_t blocks = (n + static_cast<size_t>(c.block) - 1) / static_cast<size_t>(c.block);
    EXPECT_NE(host.output.find("processed  " + std::to_string(n) + " samples in " + std::to_string(blocks) +
                               " blocks of " + std::to_string(c.block) + "\n"),
              std::string::npos)
        << host.output;
    EXPECT_NE(host.output.find("peak       in " + peakText(input.samples) + ", out " + peakText(expected.samples)),
              std::string::npos)
        << host.output;
    // The expected state follows the host's route, from plain to normalized to stored value,
    // rather than the number asked for; the two differ for settings outside the range.
    const std::string state =
        stateHex(storedPlain(0, sentNormalized(0, c.cutoff)), storedPlain(1, sentNormalized(1, c.q)));
    EXPECT_NE(host.output.find("state      " + state + "\n"), std::string::npos) << host.output;
    // An empty cutoffText turns off the check of both texts, that of Q included.
    if (*c.cutoffText != '\0') {
        EXPECT_NE(host.output.find(std::string("  Cutoff ") + c.cutoffText + " Hz\n"), std::string::npos)
            << host.output;
        EXPECT_NE(host.output.find(std::string("  Q ") + c.qText + "\n"), std::string::npos) << host.output;
    }
}

// Block sizes run from a single sample to 100000, more than the 14400 samples of 0.3 s at 48 kHz,
// so that one block holds the whole file. The texts are compared to the last digit: Cutoff 1000 is
// expected as 999.99.
INSTANTIATE_TEST_SUITE_P(Settings, RenderFixed,
                         ::testing::Values(FixedCase{48000, 0.4, 632.455, 2.0, 512, "632.45", "2.00"},
                                           FixedCase{44100, 0.3, 20.0, 10.0, 1, "20.00", "10.00"},
                                           FixedCase{96000, 0.3, 20000.0, 0.5, 4096, "19999.99", "0.50"},
                                           FixedCase{48000, 0.3, 1000.0, 5.25, 100000, "999.99", "5.24"},
                                           FixedCase{48000, 0.4, 7500.5, 0.7071, 37, "", ""},
                                           // Outside the range: the host keeps the normalized value within 0..1.
                                           FixedCase{48000, 0.3, 50000.0, 0.1, 512, "19999.99", "0.50"}),
                         [](const ::testing::TestParamInfo<FixedCase>& info) {
                             // Test names may hold only letters, digits and underscores, so Cutoff
                             // and Q with their decimal points stay out. The index keeps the names
                             // unique.
                             return "case" + std::to_string(info.index) + "_" + std::to_string(info.param.rate) +
                                    "Hz_block" + std::to_string(info.param.block);
                         });

// --automate: block b of B gets one Cutoff point at its first sample with the
// normalized value b / (B - 1). The engine run block by block with the same
// values gives the same samples bit for bit.
TEST(RenderAutomation, SweepsCutoffOnePointPerBlock) {
    constexpr uint32_t rate = 48000;
    constexpr int32_t block = 256;
    constexpr double q = 3.0;
    const std::string in = makeSignal(rate, 0.4);
    const std::string out = scratch("out.wav");
    const ToolRun host = run(shellQuoted(hostTool) + " render " + shellQuoted(bundle) + " " + shellQuoted(in) + " " +
                             shellQuoted(out) + " --q 3 --automate --block " + std::to_string(block));
    ASSERT_EQ(host.status, 0) << host.output;

    // Starts as a copy of the input and is processed in place below, which also gives it the right
    // sample rate for the comparison.
    MonoWav expected = readWav(in);
    const int64_t n = static_cast<int64_t>(expected.samples.size());
    const int64_t blocks = (n + block - 1) / block;
    Engine engine;
    engineInit(&engine);
    // The engine starts from the parameter defaults, so that Q 3 and the first sweep value reach
    // it as changes at the first block and not as its initial state.
    for (int row = 0; row < paramCount; ++row) {
        engineSetParameter(&engine, parameterInData[row].index, static_cast<float>(parameterInData[row].defaultValue));
    }
    engineSetSampleRate(&engine, static_cast<float>(rate));
    engineReset(&engine);
    {
        // The flushing mode can change the bits of very small results, so the direct run needs the
        // same mode as the host's. The braces restore the previous one afterwards.
        const host::MxcsrScope flushing(host::mxcsrFlushing());  // as inside the process call
        for (int64_t b = 0; b < blocks; ++b) {
            if (b == 0) engineSetParameter(&engine, parameterInData[1].index, storedPlain(1, sentNormalized(1, q)));
            // Runs from 0 to exactly 1: 19200 samples make 75 blocks, and the last has 74 / 74. At
            // least two blocks are needed, as one would divide 0 by 0.
            const double sweep = static_cast<double>(b) / static_cast<double>(blocks - 1);
            engineSetParameter(&engine, parameterInData[0].index, storedPlain(0, sweep));
            // The engine takes an array of channel pointers; the address of this one pointer
            // serves as a one-channel array for input and output alike.
            float* samples = expected.samples.data() + b * block;
            // The minimum cuts a last block that would run past the end of the samples.
            engineProcess(&engine, &samples, &samples, static_cast<int32_t>(std::min<int64_t>(block, n - b * block)));
        }
    }

    ASSERT_NO_FATAL_FAILURE(expectBitEqual(expected, readWav(out)));
    // The last point is 1, so the sweep leaves Cutoff at the top of its range in the state, while
    // the text expected for it reads 19999.99.
    EXPECT_NE(host.output.find("state      " + stateHex(20000.0f, 3.0f) + "\n"), std::string::npos) << host.output;
    EXPECT_NE(host.output.find("  Cutoff 19999.99 Hz\n  Q 3.00\n"), std::string::npos) << host.output;
}

// Appends the low bytes of v, lowest first, as RIFF wants them: 48000 (0xBB80) in four bytes
// becomes 80 BB 00 00. At most four bytes, since a shift by 32 is undefined.
void putLe(std::string& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A RIFF/WAVE file with the given format and four zero data bytes.
std::string writeWav(const std::string& name, uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate) {
    std::string b = "RIFF";
    // The RIFF size counts what follows it: the WAVE tag, the format chunk's header and 16 bytes,
    // and the data chunk's header and 4 bytes. That is 40, in a file of 48 bytes.
    putLe(b, 4 + 8 + 16 + 8 + 4, 4);
    b += "WAVEfmt ";
    putLe(b, 16, 4);
    putLe(b, tag, 2);
    putLe(b, channels, 2);
    putLe(b, rate, 4);
    // Bytes per second, then bytes per frame: two channels of 32 bits at 48000 Hz give 384000 and
    // 8. The header stays consistent, so that the tool has just the intended field to object to.
    putLe(b, rate * channels * bits / 8, 4);
    putLe(b, channels * bits / 8, 2);
    putLe(b, bits, 2);
    b += "data";
    putLe(b, 4, 4);
    putLe(b, 0, 4);
    const std::string path = scratch(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return path;
}

// The name selects the setup in the test body and also becomes the test's name; message is a part
// of the output that must appear. In the table, status 2 goes with command lines that do not
// parse, and 1 with files, bundles or values that are refused later.
struct FailureCase {
    const char* name;
    int status;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderFailure : public ::testing::TestWithParam<FailureCase> {};

// Each failure names its cause, exits non-zero and writes no output file.
TEST_P(RenderFailure, SaysWhyAndWritesNothing) {
    const FailureCase& c = GetParam();
    // A std::string, so that the comparisons below compare text and not pointers.
    const std::string name = c.name;
    const std::string out = scratch("out.wav");
    std::string in;
    std::string bundleDir = bundle;
    std::string outPath = out;
    std::string options;
    if (name == "missing_input") {
        in = scratch("missing.wav");
    } else if (name == "pcm16_input") {
        in = writeWav("pcm16.wav", 1, 1, 16, 48000);
    } else if (name == "stereo_input") {
        in = writeWav("stereo.wav", 3, 2, 32, 48000);
    } else if (name == "zero_rate_input") {
        in = writeWav("zero-rate.wav", 3, 1, 32, 0);
    } else {
        in = makeSignal(48000, 0.01);
        // The remaining cases start from a valid input, which leaves the one fault named by the
        // case. A new case needs its own branch here: an unmatched name would run an ordinary
        // render with nothing wrong.
        if (name == "not_a_wav") {
            in = scratch("text.wav");
            FILE* f = std::fopen(in.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("not a sound file\n", f);
            std::fclose(f);
        } else if (name == "missing_bundle") {
            // scratch returns a path without creating anything there, so the bundle is missing;
            // the output folder below is missing for the same reason.
            bundleDir = scratch("no-such.vst3");
        } else if (name == "output_folder_missing") {
            outPath = scratch("no-such-folder") + "/out.wav";
        } else if (name == "negative_cutoff") {
            options = " --cutoff -5";
        } else if (name == "block_zero") {
            options = " --block 0";
        } else if (name == "q_not_a_number") {
            options = " --q abc";
        } else if (name == "cutoff_with_automate") {
            options = " --cutoff 500 --automate";
        } else if (name == "unknown_option") {
            options = " --gain 2";
        } else if (name == "value_missing") {
            // The option is the last word of the command, so no value follows it.
            options = " --q";
        }
    }
    const ToolRun r = run(shellQuoted(hostTool) + " render " + shellQuoted(bundleDir) + " " + shellQuoted(in) + " " +
                          shellQuoted(outPath) + options);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Tells something because scratch deleted any older out.wav before the run.
    EXPECT_FALSE(exists(outPath));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    ::testing::Values(FailureCase{"missing_input", 1, "cannot open"},
                      FailureCase{"not_a_wav", 1, "is not a RIFF/WAVE file"},
                      FailureCase{"pcm16_input", 1, "not one channel of 32-bit floats (tag 1, 1 channels, 16 bits)"},
                      FailureCase{"stereo_input", 1, "not one channel of 32-bit floats (tag 3, 2 channels, 32 bits)"},
                      FailureCase{"zero_rate_input", 1, "has a sample rate of 0"},
                      FailureCase{"missing_bundle", 1, "cannot load"},
                      FailureCase{"output_folder_missing", 1, "cannot create"},
                      FailureCase{"negative_cutoff", 1, "-5 is not a value of Cutoff"},
                      FailureCase{"block_zero", 2, "--block needs a whole number from 1 to"},
                      FailureCase{"q_not_a_number", 2, "--q needs a finite number, not \"abc\""},
                      FailureCase{"cutoff_with_automate", 2, "leave out --cutoff"},
                      FailureCase{"unknown_option", 2, "unknown option --gain"},
                      FailureCase{"value_missing", 2, "--q needs a value"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
