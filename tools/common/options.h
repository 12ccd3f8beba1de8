// Command-line options of the tools' commands: "--name value" and
// "--name=value" alike, flags, repeated options, "--" to end the options,
// and the number readers that turn a value into a checked number with a
// message a user can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Exit statuses of every command: done, failed, or asked wrongly.
constexpr int exitDone = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// One row of a command's option table: what the parser takes and what
// --help says of it, so that the two cannot disagree. An operand (a
// positional argument such as BUNDLE_DIR) is a row of the help only.
struct OptionSpec {
    enum Kind { Flag, Value, Operand };
    const char* name;  // with its leading "--"; an operand's name as the usage writes it
    Kind kind;
    const char* argument = "";  // what the value is called in the help (HZ, FILE); "" for a flag or an operand
    // One line of help, wrapped to the width of the help; a '\n' starts a
    // new line in the same column.
    const char* help = "";
    const char* shortName = nullptr;  // a one-letter form of a value option ("-j"), also taken as "-j4"
};

// The parts of a command's --help around its option table.
struct CommandHelp {
    // The "usage:" lines; "{options}" in them stands for "[--name ARG]" of
    // every option of the table, in its order.
    const char* usage;
    const char* about;  // what the command does, before the table ("" for nothing)
    int column;         // where the rows' help begins; a longer name puts it on the next line
    const char* after;  // after the table, before the exit status line ("" for nothing)
};

// The command's whole --help: the usage, the text around the table, a row
// per entry of the table, and the exit status line.
std::string helpText(const CommandHelp& help, const std::vector<OptionSpec>& table);

// The rows alone, "  NAME ARG   help", the help from `column` on and every
// line at most helpWidth columns wide where the words allow.
std::string helpRows(const std::vector<OptionSpec>& table, int column);
constexpr size_t helpWidth = 100;

// The closing line of every command's help.
extern const char exitStatusHelp[];

struct ParsedArgs {
    // Options in the order given, each with its value ("" for a flag).
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    bool help = false;  // --help or -h was given

    bool has(const char* name) const;
    // The last value given for the option, or null.
    const std::string* last(const char* name) const;
    // Every value given for a repeated option, in order.
    std::vector<std::string> all(const char* name) const;
};

// Splits argv into options and positional arguments, each option recorded
// under the name it was given by ("-j" or "--jobs"). On an unknown option,
// a value given to a flag or a missing value, sets error and returns false.
bool parseArgs(int argc, char** argv, const std::vector<OptionSpec>& known, ParsedArgs* out, std::string* error);

// A finite decimal number (strtod's forms; "inf" and "nan" refused).
bool parseNumber(const std::string& text, double* out);

// A whole decimal number from min to max.
bool parseWhole(const std::string& text, int64_t min, int64_t max, int64_t* out);

// The value of option `name` as a finite number, when given: false with
// "--name needs a number, not "text"" when it is not one.
bool numberOption(const ParsedArgs& args, const char* name, bool* given, double* out, std::string* error);

// The value of option `name` as a whole number from min to max, when given.
bool wholeOption(const ParsedArgs& args, const char* name, int64_t min, int64_t max, bool* given, int64_t* out,
                 std::string* error);

// The channels of every --channel, each a list such as "1,3", counted from
// 1: into ascending numbers from 0, each once; false with the message when
// an item is not a channel number.
bool readChannels(const std::vector<std::string>& given, std::vector<int>* channels, std::string* error);

// A number as a user reads it: the shortest of %g's forms that reads back
// to the same double (20, 0.5, 632.455).
std::string numberText(double value);

// A 32-bit value as the plug-in holds it: the shortest decimal text without
// an exponent that reads back to the same float (234.5048, 3.7751095).
std::string floatNumberText(float value);

// The noun with "a" or "an" before it, as it is spoken: "an" before a vowel
// ("an aiff-24") and before the letters M, N, R, S, X and H spelled out
// ("an MPEG-1/2", "an rf64-16"), else "a" ("a wav-16", "a FLAC").
std::string withArticle(const std::string& noun);

// A text of the user's (a word of a file, a comment) as a message shows
// it: quoted, bytes that are not printable ASCII (and '"', '\\') as \xNN, cut
// after `most` bytes with "..." after the quote.
std::string shownQuoted(const std::string& text, size_t most);

// The texts joined with ", " and the last with `last` (" or "): "a, b or c".
std::string joined(const std::vector<std::string>& texts, const char* last);

// The items of a list such as "1,3" between the separators, empty ones too
// ("" is one empty item).
std::vector<std::string> listItems(const std::string& text, char separator);

// Prints "phasecurl-host COMMAND: why" and where the usage is to stderr and
// returns exitUsage.
int usageError(const char* command, const std::string& why);

// Prints the command's usage to stdout and returns exitDone (for --help);
// exitFailure, with the reason on stderr, when it cannot be written.
int usageHelp(const std::string& usage);
