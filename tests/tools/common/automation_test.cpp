// The queue points a host sends for automation lanes, block by block, and
// the lanes read from --ramp and automation files. A parameter of plain
// range 0..10 mapped linearly keeps the numbers readable.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/automation.h"

namespace {

std::vector<AutomatedParameter> params() {
    AutomatedParameter p;
    p.title = "Depth";
    p.min = 0.0;
    p.max = 10.0;
    p.toNormalized = [](double plain) { return plain / 10.0; };
    p.toPlain = [](double n) { return n * 10.0; };
    AutomatedParameter q = p;
    q.title = "Q";
    return {p, q};
}

// A lane of (seconds, plain) points; seconds -1 is the end of the file.
Lane lane(const std::vector<std::pair<double, double>>& points) {
    Lane l;
    l.parameter = 0;
    for (const auto& p : points) l.points.push_back({p.first, p.second, p.second / 10.0});
    return l;
}

struct BlockCase {
    const char* name;
    Lane lane;
    int64_t frames;
    double firstPlain;
    // The points of blocks 0, 1, 2, ... (blocks of 10 samples at 10 Hz).
    std::vector<std::vector<std::pair<int32_t, double>>> blocks;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class LaneBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(LaneBlocks, SendEachChangeAtItsOffset) {
    const BlockCase& c = GetParam();
    LaneSchedule s(c.lane, 10.0, c.frames, 10);
    EXPECT_EQ(s.firstPlain(), c.firstPlain);
    std::vector<QueuePoint> got;
    for (size_t b = 0; b < c.blocks.size(); ++b) {
        const int64_t start = static_cast<int64_t>(b) * 10;
        s.blockPoints(start, static_cast<int32_t>(c.frames - start < 10 ? c.frames - start : 10), &got);
        ASSERT_EQ(got.size(), c.blocks[b].size()) << "block " << b;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, c.blocks[b][i].first) << "block " << b << " point " << i;
            EXPECT_NEAR(got[i].value, c.blocks[b][i].second, 1e-12) << "block " << b << " point " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaneBlocks,
    ::testing::Values(
        // --ramp over the whole file: from sample 0 to the last one.
        BlockCase{"ramp_over_the_file", lane({{0.0, 0.0}, {-1.0, 10.0}}), 101, 0.0,
                  {{{9, 0.09}}, {{0, 0.1}, {9, 0.19}}}},
        BlockCase{"ramp_last_block_of_one_sample", lane({{0.0, 0.0}, {-1.0, 10.0}}), 11, 0.0,
                  {{{9, 0.9}}, {{0, 1.0}}, {}}},
        // A span from 1 s to 2 s: nothing before, the ramp inside, its end after.
        BlockCase{"ramp_over_a_span", lane({{1.0, 0.0}, {2.0, 10.0}}), 40, 0.0, {{}, {{9, 0.9}}, {{0, 1.0}}, {}}},
        // Two points at one time: a jump; each point that changes the value is sent.
        BlockCase{"jump_inside_a_block", lane({{0.5, 2.0}, {0.5, 8.0}}), 30, 2.0, {{{5, 0.8}}, {}, {}}},
        BlockCase{"jump_from_a_ramp", lane({{0.0, 0.0}, {0.5, 5.0}, {0.5, 1.0}}), 30, 0.0,
                  {{{5, 0.5}, {5, 0.1}}, {}, {}}},
        BlockCase{"jump_at_the_start", lane({{0.0, 2.0}, {0.0, 8.0}, {2.5, 8.0}}), 30, 8.0, {{}, {}, {}}},
        BlockCase{"point_on_a_block_start", lane({{0.0, 4.0}, {1.0, 6.0}}), 30, 4.0,
                  {{{9, 0.58}}, {{0, 0.6}}, {}}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// --automate: one point at the first sample of every block, 0 up to 1.
TEST(LaneBlocks, SweepSendsOnePointPerBlock) {
    LaneSchedule s(sweepLane(0, params()[0]), 10.0, 25, 10);
    EXPECT_EQ(s.firstPlain(), 0.0);
    std::vector<QueuePoint> got;
    for (int b = 0; b < 3; ++b) {
        s.blockPoints(b * 10, b == 2 ? 5 : 10, &got);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].offset, 0);
        EXPECT_EQ(got[0].value, b / 2.0);
    }
}

TEST(LaneParsing, RampsAndFilesGiveTheirPoints) {
    Lane l;
    std::string error;
    ASSERT_TRUE(parseRamp("depth=1:2@1.5s-4", params(), &l, &error)) << error;
    EXPECT_EQ(l.parameter, 0);
    ASSERT_EQ(l.points.size(), 2u);
    EXPECT_EQ(l.points[0].seconds, 1.5);
    EXPECT_EQ(l.points[1].seconds, 4.0);
    EXPECT_EQ(l.points[1].normalized, 0.2);
    ASSERT_TRUE(parseRamp("Q=3:1@250ms-500ms", params(), &l, &error)) << error;
    EXPECT_EQ(l.parameter, 1);
    EXPECT_EQ(l.points[0].seconds, 0.25);
    EXPECT_EQ(l.points[0].plain, 3.0);

    // Comments and blank lines are skipped, names match without case, and
    // each parameter's lines are put in time order, equal times kept in order.
    std::vector<Lane> lanes;
    ASSERT_TRUE(parseAutomation("# take 3\n\n2 q 1\n1.0 DEPTH 5  # up\n0 depth 1\n1 depth 9\n", "a.txt", params(),
                                &lanes, &error))
        << error;
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].parameter, 0);
    ASSERT_EQ(lanes[0].points.size(), 3u);
    EXPECT_EQ(lanes[0].points[0].plain, 1.0);
    EXPECT_EQ(lanes[0].points[1].plain, 5.0);
    EXPECT_EQ(lanes[0].points[2].plain, 9.0);
    EXPECT_EQ(lanes[1].parameter, 1);

}

// Lines out of time order are sorted, with one warning naming the first.
TEST(LaneParsing, LinesOutOfOrderWarnOnce) {
    std::vector<Lane> lanes;
    std::string error, warning;
    ASSERT_TRUE(parseAutomation("0 depth 1\n0.5 q 2\n2 depth 3\n1 depth 2\n0.2 q 1\n0 depth 4\n", "a.txt", params(),
                                &lanes, &error, &warning))
        << error;
    EXPECT_EQ(warning, "a.txt:4: depth at 1 is earlier than its line 3; the lines of each parameter are taken in time "
                       "order");
    ASSERT_EQ(lanes.size(), 2u);
    std::vector<double> plain;
    for (const LanePoint& p : lanes[0].points) plain.push_back(p.plain);
    EXPECT_EQ(plain, (std::vector<double>{1, 4, 2, 3}));
    warning.clear();
    ASSERT_TRUE(parseAutomation("0 depth 1\n1 q 2\n1 depth 2\n1 depth 3\n", "a.txt", params(), &lanes, &error, &warning));
    EXPECT_EQ(warning, "") << "equal times are a jump, in order";
}

// What an automation file is refused for, with its line and what is wrong;
// the file's own bytes are shown quoted and cut.
TEST(LaneParsing, BadFilesSayWhereAndWhy) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"0 depth 1\n1 depth\n", "a.txt:2: needs three words: seconds, parameter, value"},
        {"0 depth 1 2\n", "a.txt:1: needs three words: seconds, parameter, value"},
        {"-1 depth 1\n", "a.txt:1: \"-1\" is not a time in seconds"},
        {"4294967296.001 depth 1\n",
         "a.txt:1: 4294967296.001 is later than the latest time a sample position holds, 4294967296 s (136 years)"},
        {"4294967296 depth 1\n2e14ms q 1\n", "a.txt:2: 2e14ms is later than the latest time"},
        {"1 de\x1b[2Jpth 1\n", "a.txt:1: \"de\\x1b[2Jpth\" is not a parameter (depth or q)"},
        {std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0\x10\x11\x12 depth 1\n", 36),
         "a.txt:1: \"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x03\\x00>\\x00\\x01"
         "\\x00\\x00\\x00\"... is not a time in seconds"},
        {"1 depth 1,5\n", "a.txt:1: \"1,5\" is not a number"},
        {"", "a.txt holds no automation lines; each line is \"SECONDS PARAMETER VALUE\", as in \"1.5 depth 0\""},
        {"# only a comment\n\n", "a.txt holds no automation lines"},
    };
    for (const auto& c : cases) {
        std::vector<Lane> lanes;
        std::string error;
        EXPECT_FALSE(parseAutomation(c.text, "a.txt", params(), &lanes, &error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    Lane l;
    std::string error;
    EXPECT_FALSE(parseRamp("q=1:2@1s-5e9", params(), &l, &error));
    EXPECT_EQ(error, "--ramp q=1:2@1s-5e9: 5e9 is later than the latest time a sample position holds, 4294967296 s "
                     "(136 years)");
}

// The latest time taken lands on its sample, with no wrap round.
TEST(LaneBlocks, LatestTimeStaysInTheFuture) {
    Lane far = lane({{0.0, 0.0}, {maxLaneSeconds, 10.0}});
    LaneSchedule s(far, 2147483647.0, 30, 10);
    std::vector<QueuePoint> got;
    s.blockPoints(0, 10, &got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].offset, 9);
    EXPECT_LT(got[0].value, 1e-15);
}

}  // namespace
