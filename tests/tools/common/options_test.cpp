// The rows of a command's help, laid out from its option table, the usage
// made from the same table, and the short form of a value option as the
// parser takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"

namespace {

TEST(OptionHelp, RowsFromTheTable) {
    const std::string column(13, ' ');
    const std::string longWord(helpWidth, 'w');
    const std::string wrapping = "word " + longWord + " two";
    const struct {
        OptionSpec row;
        std::string want;
    } cases[] = {
        // The help begins at the column, after a label that leaves a space.
        {{"--rate", OptionSpec::Value, "HZ", "sample rate"}, "  --rate HZ  sample rate\n"},
        {{"--quiet", OptionSpec::Flag, "", "errors only"}, "  --quiet    errors only\n"},
        // A longer label puts the help on the next line, in the column.
        {{"--jobs", OptionSpec::Value, "N", "threads", "-j"}, "  -j N, --jobs N\n" + column + "threads\n"},
        // A line break of the help keeps the column; words wrap before the
        // width, and a word longer than a line stands alone on it.
        {{"IN", OptionSpec::Operand, "", "one\ntwo"}, "  IN" + column.substr(4) + "one\n" + column + "two\n"},
        {{"IN", OptionSpec::Operand, "", wrapping.c_str()},
         "  IN" + column.substr(4) + "word\n" + column + longWord + "\n" + column + "two\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name);
        EXPECT_EQ(helpRows({c.row}, 13), c.want);
    }
    std::string many;
    for (int i = 0; i < 60; ++i) many += "word ";
    for (const std::string& line : listItems(helpRows({{"--x", OptionSpec::Flag, "", many.c_str()}}, 21), '\n')) {
        EXPECT_LE(line.size(), helpWidth) << line;
    }
}

TEST(OptionHelp, UsageListsTheOptionsOfTheTable) {
    const std::vector<OptionSpec> table = {
        {"BUNDLE_DIR", OptionSpec::Operand, "", "the bundle"},
        {"--rate", OptionSpec::Value, "HZ", "sample rate"},
        {"--json", OptionSpec::Flag, "", "as JSON"},
    };
    EXPECT_EQ(helpText({"usage: x [BUNDLE_DIR] {options}\n", "About.\n", 14, "After.\n"}, table),
              "usage: x [BUNDLE_DIR] [--rate HZ] [--json]\nAbout.\n"
              "  BUNDLE_DIR  the bundle\n  --rate HZ   sample rate\n  --json      as JSON\nAfter.\n" +
                  std::string(exitStatusHelp));
}

TEST(OptionParse, ShortFormAndOperandRows) {
    const std::vector<OptionSpec> table = {
        {"IN", OptionSpec::Operand, "", ""},
        {"--jobs", OptionSpec::Value, "N", "", "-j"},
    };
    using Options = std::vector<std::pair<std::string, std::string>>;
    const struct {
        std::vector<const char*> argv;
        const char* error;  // null when taken
        Options options;
        std::vector<std::string> positional;
    } cases[] = {
        {{"-j", "4"}, nullptr, {{"-j", "4"}}, {}},
        {{"-j4"}, nullptr, {{"-j", "4"}}, {}},
        {{"--jobs=2", "-j", "3"}, nullptr, {{"--jobs", "2"}, {"-j", "3"}}, {}},
        // An operand's row is no option.
        {{"IN"}, nullptr, {}, {"IN"}},
        {{"--IN"}, "unknown option --IN", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.front());
        std::vector<char*> argv;
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        ParsedArgs args;
        std::string error;
        EXPECT_EQ(parseArgs(static_cast<int>(argv.size()), argv.data(), table, &args, &error), c.error == nullptr);
        EXPECT_EQ(error, c.error == nullptr ? "" : c.error);
        if (c.error != nullptr) continue;
        EXPECT_EQ(args.options, c.options);
        EXPECT_EQ(args.positional, c.positional);
    }
}

}  // namespace
