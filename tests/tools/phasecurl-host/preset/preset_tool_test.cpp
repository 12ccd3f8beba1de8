// phasecurl-host preset, suggest --preset and render --preset: the files
// written read back field by field against moduleinfo.json and the module's
// own getState, and presets that are not this plug-in's or not whole refused
// with one line and nothing written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/plugin_instance.h"
#include "tools/phasecurl-host/render/render_files.h"
#include "vst3host/module.h"
#include "vst3host/state_bytes.h"

namespace {

using rendertest::exists;
using rendertest::quoted;
using rendertest::run;

// Begins and ends with a slash, so a test joins it straight between the home folder and a file
// name. The tests expect a preset named without a folder to land here.
const char presetFolder[] = "/.vst3/presets/Nuvelant/Quillstone 2nd-order allpass example/";

// The assignment before the command sets HOME for that one run only. With a scratch folder as
// home, the presets a test writes stay out of the real user's folder.
std::string tool(const std::string& home) {
    return "HOME=" + quoted(home) + " " + PHASECURL_HOST_TOOL;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed when the statement ends and a tool
// started next reads the whole file.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Reads n bytes, at most 8, lowest first: 38 00 00 00 in hex gives 56. An offset past the end
// throws from at(), which gtest reports as a failure, instead of reading stray memory.
uint64_t le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b.at(at + i)) << (8 * i);
    return v;
}

// The inverse of le. It overwrites bytes in place and never grows the vector, so the caller
// resizes first.
void putLe(std::vector<uint8_t>* b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b->at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The processor's CID as the bundle's moduleinfo.json gives it.
std::string moduleinfoCid() {
    std::ifstream f(std::string(PHASECURL_BUNDLE_DIR) + "/Contents/Resources/moduleinfo.json");
    // With exceptions off, a malformed file gives a discarded value instead of a throw.
    const nlohmann::json j = nlohmann::json::parse(f, nullptr, false);
    for (const nlohmann::json& c : j["Classes"]) {
        if (c["Category"] == "Audio Module Class") return c["CID"];
    }
    return "";
}

// What the module's processor writes in getState once started on the values.
std::vector<uint8_t> moduleState(double cutoff, double q) {
    // Declared before the plug-in instance, so it is destroyed after it: the instance is made from
    // this module's factory.
    host::Module module;
    std::string error;
    EXPECT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
    PluginInstance p;
    std::vector<uint8_t> component, controller;
    // The steps depend on each other in this order, and && stops at the first that fails, whose
    // reason p.error() then adds to the message.
    EXPECT_TRUE(p.create(module.factory()) && p.startWith(cutoff, q) && p.saveState(&component, &controller))
        << p.error();
    return component;
}

// Checks a preset's bytes field by field: header, chunk list, the "Comp"
// chunk against the module's getState for the values and an empty "Cont"
// (the controller keeps no state of its own).
void expectPreset(const std::string& path, double cutoff, double q) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> b = fileBytes(path);
    // The header is 48 bytes: magic at 0, version at 4, 32 characters of class ID at 8, list
    // offset at 40. The slices below rely on at least that many.
    ASSERT_GE(b.size(), 48u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VST3");
    EXPECT_EQ(le(b, 4, 4), 1u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 40), moduleinfoCid());
    const uint64_t list = le(b, 40, 8);
    // The list must end the file exactly: 8 bytes of ID and count, then two entries of 20. With 8
    // bytes of state it starts at 56, and 56 + 8 + 40 = 104.
    ASSERT_EQ(list + 8 + 2 * 20, b.size());
    EXPECT_EQ(std::string(b.begin() + static_cast<long>(list), b.begin() + static_cast<long>(list) + 4), "List");
    ASSERT_EQ(le(b, list + 4, 4), 2u);
    const std::vector<uint8_t> state = moduleState(cutoff, q);
    const char* ids[2] = {"Comp", "Cont"};
    const uint64_t sizes[2] = {state.size(), 0};
    // Chunks must lie back to back from the end of the header, so each entry's offset is the sum
    // of the sizes before it. With 8 bytes of state, "Comp" is at 48 and the empty "Cont" at 56.
    uint64_t next = 48;
    for (int k = 0; k < 2; ++k) {
        const size_t e = list + 8 + 20 * k;
        EXPECT_EQ(std::string(b.begin() + static_cast<long>(e), b.begin() + static_cast<long>(e) + 4), ids[k]);
        EXPECT_EQ(le(b, e + 4, 8), next);
        EXPECT_EQ(le(b, e + 12, 8), sizes[k]);
        next += sizes[k];
    }
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 48, b.begin() + 48 + static_cast<long>(state.size())), state);
}

struct WrittenCase {
    const char* name;
    const char* args;       // after "preset write NAME"
    double cutoff, q;       // what the preset holds
    const char* givenName;  // NAME; with a folder it is used as given
    const char* file;       // where it goes: under HOME's preset folder, or in the scratch folder
    const char* shown;      // what preset show says of the values
};

class PresetWritten : public ::testing::TestWithParam<WrittenCase> {};

// Writes a preset through the tool, checks the bytes without the tool's own reader, then has
// preset show read the same file, so a mistake shared by writer and reader still shows up in
// expectPreset.
TEST_P(PresetWritten, ReadsBackFieldByFieldAndShowsItsValues) {
    const WrittenCase& c = GetParam();
    const std::string dir = rendertest::scratchDir();
    // A slash in the name decides where the file goes. "plain" goes to the preset folder under
    // HOME, while "./mid" is put below the scratch folder and passed as a path.
    const bool inFolder = std::strchr(c.givenName, '/') == nullptr;
    const std::string name = inFolder ? c.givenName : dir + "/" + c.givenName;
    const std::string path = inFolder ? dir + presetFolder + c.file : dir + "/" + c.file;
    const rendertest::ToolRun w = run(tool(dir) + " preset " + quoted(PHASECURL_BUNDLE_DIR) + " write " +
                                      rendertest::quoted(name) + " " + c.args);
    ASSERT_EQ(w.status, 0) << w.output;
    EXPECT_NE(w.output.find("preset written: " + path), std::string::npos) << w.output;
    expectPreset(path, c.cutoff, c.q);
    const rendertest::ToolRun s = run(tool(dir) + " preset " + quoted(PHASECURL_BUNDLE_DIR) + " show " + quoted(path));
    ASSERT_EQ(s.status, 0) << s.output;
    EXPECT_NE(s.output.find("this plug-in's"), std::string::npos) << s.output;
    EXPECT_NE(s.output.find(c.shown), std::string::npos) << s.output;
}

using rendertest::operator<<;
// The names also cover the extension: "plain" and "./mid" gain .vstpreset, and "ends.vstpreset"
// must not get a second one. The path is compared as printed text, so the "./" stays in the
// expected file name. Defaults passes no options and so pins the tool's default Cutoff and Q.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetWritten,
    ::testing::Values(WrittenCase{"Defaults", "", 1000.0, 0.5, "plain", "plain.vstpreset", "  Cutoff 1000 Hz\n  Q 0.5\n"},
                      WrittenCase{"RangeEnds", "--cutoff 20000 --q 10", 20000.0, 10.0, "ends.vstpreset",
                                  "ends.vstpreset", "  Cutoff 20000 Hz\n  Q 10\n"},
                      WrittenCase{"GivenPath", "--cutoff 632.4555 --q 0.707", 632.4555, 0.707, "./mid",
                                  "./mid.vstpreset", "  Cutoff 632.4555 Hz\n  Q 0.707\n"}),
    rendertest::caseName);

// suggest --preset writes one file per stage into the user's folder with the
// chain it reports, and render --preset of them gives render --chain's output
// bit for bit.
TEST(PresetSuggest, OneFilePerStageThatRendersAsTheChain) {
    const std::string dir = rendertest::scratchDir();
    Sound in = rendertest::noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 4800);
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", in));
    for (const int stages : {1, 2}) {
        SCOPED_TRACE(stages);
        // Both rounds share one home folder, so the stage count in the name keeps their files
        // apart.
        const std::string name = "take" + std::to_string(stages);
        const rendertest::ToolRun r = run(tool(dir) + " suggest " + quoted(PHASECURL_BUNDLE_DIR) + " peak " +
                                          quoted(dir + "/in.wav") + " --json --stages " + std::to_string(stages) +
                                          " --preset " + name);
        ASSERT_EQ(r.status, 0) << r.output;
        // The entire output has to parse, so any other text printed alongside the JSON fails here.
        const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.output;
        ASSERT_EQ(j["presets"].size(), static_cast<size_t>(stages));
        std::string files;
        for (int k = 0; k < stages; ++k) {
            // A single stage keeps the bare name, take1.vstpreset; two stages are numbered from 1,
            // take2-1.vstpreset and take2-2.vstpreset.
            const std::string path = dir + presetFolder + name + (stages == 1 ? "" : "-" + std::to_string(k + 1)) +
                                     ".vstpreset";
            EXPECT_EQ(j["presets"][k], path);
            expectPreset(path, j["best"]["chain"][k]["cutoff"].get<double>(), j["best"]["chain"][k]["q"].get<double>());
            // Joined with commas in stage order, the form in which --preset takes a chain.
            files += (k == 0 ? "" : ",") + path;
        }
        const std::string render = tool(dir) + " render " + quoted(PHASECURL_BUNDLE_DIR) + " " +
                                   quoted(dir + "/in.wav") + " ";
        ASSERT_EQ(run(render + quoted(dir + "/preset.wav") + " --quiet --preset " + rendertest::quoted(files)).status, 0);
        ASSERT_EQ(run(render + quoted(dir + "/chain.wav") + " --quiet --chain " +
                      j["best"]["chain_text"].get<std::string>()).status, 0);
        // The samples bit for bit (the files' PEAK chunks carry the time of writing).
        const Sound fromPreset = rendertest::readSound(dir + "/preset.wav");
        const Sound fromChain = rendertest::readSound(dir + "/chain.wav");
        // Equal sizes come first, since memcmp reads the first sound's length from both buffers.
        ASSERT_EQ(fromPreset.samples.size(), fromChain.samples.size());
        EXPECT_EQ(std::memcmp(fromPreset.samples.data(), fromChain.samples.data(),
                              fromPreset.samples.size() * sizeof(float)),
                  0);
    }
}

// A good preset's bytes (Cutoff 500, Q 3) with one fault each.
struct BadCase {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*spoil)(std::vector<uint8_t>*);
    const char* message;  // part of the one line on stderr
};

// Builds the file by hand, independently of the tool's writer. The 8 state bytes follow the
// 48-byte header, and the list starts at 56 with its count at 60. The "Comp" entry is at 64, with
// its offset at 68 and size at 76; the "Cont" entry is at 84, and the file ends at 104. The faults
// below write to these fixed positions, so a change in layout has to be carried over to them.
std::vector<uint8_t> goodPreset() {
    std::vector<uint8_t> b = {'V', 'S', 'T', '3', 1, 0, 0, 0};
    const std::string cid = moduleinfoCid();
    b.insert(b.end(), cid.begin(), cid.end());
    b.resize(48);
    putLe(&b, 40, 56, 8);
    const std::vector<uint8_t> state = host::stateBytes(500.0f, 3.0f);
    b.insert(b.end(), state.begin(), state.end());
    // The literal holds a ninth byte, its terminating zero, so only 8 are copied: the ID and the
    // count 2, lowest byte first.
    const char list[] = "List\x02\0\0\0";
    b.insert(b.end(), list, list + 8);
    for (const char* id : {"Comp", "Cont"}) {
        const size_t e = b.size();
        b.resize(e + 20);
        std::memcpy(&b[e], id, 4);
        // "Cont" has size 0 and so starts where "Comp" ends, at 56, which is also where the list
        // begins.
        putLe(&b, e + 4, std::strcmp(id, "Comp") == 0 ? 48 : 56, 8);
        putLe(&b, e + 12, std::strcmp(id, "Comp") == 0 ? 8 : 0, 8);
    }
    return b;
}

class PresetBad : public ::testing::TestWithParam<BadCase> {};

// Runs each spoiled file through both commands that read a preset, render and preset show, which
// must refuse it with the same message.
TEST_P(PresetBad, OneLineNonZeroExitNothingWritten) {
    const std::string dir = rendertest::scratchDir();
    ASSERT_TRUE(rendertest::writeSound(dir + "/in.wav", rendertest::noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 480)));
    std::vector<uint8_t> b = goodPreset();
    GetParam().spoil(&b);
    writeBytes(dir + "/bad.vstpreset", b);
    const std::string bundle = quoted(PHASECURL_BUNDLE_DIR);
    for (const std::string& command :
         {" render " + bundle + " " + quoted(dir + "/in.wav") + " " + quoted(dir + "/out.wav") + " --quiet --preset " +
              quoted(dir + "/bad.vstpreset"),
          " preset " + bundle + " show " + quoted(dir + "/bad.vstpreset")}) {
        SCOPED_TRACE(command);
        const rendertest::ToolRun r = run(tool(dir) + command);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
        // The first newline must be the last character, which rules out a second line.
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
    }
    EXPECT_EQ(rendertest::listing(dir).size(), 2u);  // in.wav and the preset only
}

// Exactly 32 characters, so copying it over the class ID at byte 8 stops short of the list offset
// at 40.
const char* otherCid = "0123456789ABCDEF0123456789ABCDEF";

// Each fault changes one field and leaves the rest valid, so the message shows which check caught
// it. Three chunks would need 56 + 8 + 60 = 124 bytes of 104. A chunk of 9 bytes at 48 ends at 57,
// one past the list. The huge size guards against overflow: 48 plus it wraps round to 47, which a
// check on the plain sum would let through. StateRefused spoils only the last four state bytes, so
// the container is whole and the refusal comes from the processor's setState.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetBad,
    ::testing::Values(
        BadCase{"WrongMagic", [](std::vector<uint8_t>* b) { (*b)[3] = '2'; }, "is not a VST 3 preset"},
        BadCase{"CutShort", [](std::vector<uint8_t>* b) { b->resize(30); }, "is cut short: 30 bytes"},
        BadCase{"Version2", [](std::vector<uint8_t>* b) { (*b)[4] = 2; }, "of version 2, not of version 1"},
        BadCase{"OtherPlugin", [](std::vector<uint8_t>* b) { std::memcpy(&(*b)[8], otherCid, 32); },
                "is a preset of another plug-in, class 0123456789ABCDEF0123456789ABCDEF"},
        BadCase{"ListPastTheEnd", [](std::vector<uint8_t>* b) { putLe(b, 40, 1000, 8); },
                "names its chunk list at byte 1000, outside the file's 104 bytes"},
        BadCase{"MoreChunksThanBytes", [](std::vector<uint8_t>* b) { putLe(b, 60, 3, 4); },
                "lists 3 chunks, more than its 104 bytes hold"},
        BadCase{"ChunkPastTheList", [](std::vector<uint8_t>* b) { putLe(b, 76, 9, 8); },
                "has its \"Comp\" chunk of 9 bytes at byte 48, outside the chunk data between byte 48 and the list at "
                "byte 56"},
        BadCase{"ChunkSizeHuge", [](std::vector<uint8_t>* b) { putLe(b, 76, ~0ull, 8); },
                "has its \"Comp\" chunk of 18446744073709551615 bytes at byte 48, outside"},
        BadCase{"ChunkInTheHeader", [](std::vector<uint8_t>* b) { putLe(b, 68, 8, 8); },
                "has its \"Comp\" chunk of 8 bytes at byte 8, outside"},
        BadCase{"NoComp", [](std::vector<uint8_t>* b) { std::memcpy(&(*b)[64], "Info", 4); },
                "holds no \"Comp\" chunk"},
        BadCase{"StateRefused", [](std::vector<uint8_t>* b) { putLe(b, 52, 0x7FC00000u, 4); },
                "the plug-in refuses its state (setState of the processor failed with kResultFalse)"}),
    rendertest::caseName);

}  // namespace
