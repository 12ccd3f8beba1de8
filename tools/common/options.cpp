/*
 * Reads command lines against a table of options and lays out the help from the same kind of
 * table. parseArgs sorts the arguments into options and positionals, keeping values as text;
 * numberOption, wholeOption and readChannels turn such text into numbers later and word the
 * message when it does not fit. The other functions format numbers, quoted words and lists for
 * messages, and usageError and usageHelp print and return the exit status for their caller.
 */
#include "common/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ParsedArgs::has(const char* name) const {
    return last(name) != nullptr;
}

// Runs through the whole list, so the last of several uses of an option wins. The pointer leads
// into this object's options and must not be used after they change; null means the option was not
// given.
const std::string* ParsedArgs::last(const char* name) const {
    const std::string* found = nullptr;
    for (const auto& o : options) {
        if (o.first == name) found = &o.second;
    }
    return found;
}

// Keeps command-line order and repeats. A flag contributes an empty string for each time it was
// given.
std::vector<std::string> ParsedArgs::all(const char* name) const {
    std::vector<std::string> values;
    for (const auto& o : options) {
        if (o.first == name) values.push_back(o.second);
    }
    return values;
}

// Reads from argv[0] on, so the caller has to pass the arguments without the program's name in
// front. It stops at the first fault, with whatever came before already in *out.
bool parseArgs(int argc, char** argv, const std::vector<OptionSpec>& known, ParsedArgs* out, std::string* error) {
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is too short to be an option and counts as positional, as does everything
        // after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            out->positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Recognized without an entry in the table. Parsing goes on, so a faulty option after
        // --help still makes the call fail.
        if (a == "--help" || a == "-h") {
            out->help = true;
            continue;
        }
        // With no '=' this is npos, and substr then takes the whole argument as the name.
        size_t equals = a.find('=');
        std::string name = a.substr(0, equals);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : known) {
            // Operand entries are skipped here: they describe positional arguments in the help and
            // cannot be given as options.
            if (s.kind != OptionSpec::Operand && (name == s.name || (s.shortName != nullptr && name == s.shortName))) {
                option = &s;
            }
        }
        // A short option takes its value glued on too: -j4.
        if (option == nullptr && a[1] != '-') {
            for (const OptionSpec& s : known) {
                if (s.kind == OptionSpec::Value && s.shortName != nullptr && a.compare(0, 2, s.shortName) == 0) {
                    option = &s;
                    name = s.shortName;
                    // Set so that equals + 1 is the first character behind the two of the short
                    // name: "-j4" gives the value "4". For "-j=4" the loop above already matched,
                    // and the '=' itself divides name and value.
                    equals = 1;
                }
            }
        }
        if (option == nullptr) {
            *error = "unknown option " + name;
            return false;
        }
        if (option->kind == OptionSpec::Flag) {
            // Even "--name=" with nothing behind the '=' is refused for a flag.
            if (equals != std::string::npos) {
                *error = name + " takes no value";
                return false;
            }
            out->options.emplace_back(name, "");
        } else if (equals != std::string::npos) {
            // Cut at the first '=', so the value may hold further ones, and it may be empty.
            out->options.emplace_back(name, a.substr(equals + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so a negative number such as -6
            // can be a value.
            out->options.emplace_back(name, argv[++i]);
        } else {
            *error = name + " needs a value";
            return false;
        }
    }
    return true;
}

bool parseNumber(const std::string& text, double* out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise
    // refuse a good number.
    errno = 0;
    const double v = std::strtod(begin, &end);
    // Nothing may follow the number ("4x" fails), and overflow, infinity and NaN are refused. *out
    // changes on success only, which numberOption relies on.
    if (text.empty() || end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool parseWhole(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    // Base 10 makes "010" ten and stops "0x10" at the x. ERANGE needs its own test because strtoll
    // returns the nearest limit on overflow, which could pass when max is the largest int64_t.
    if (text.empty() || end == begin || *end != '\0' || errno == ERANGE || v < min || v > max) return false;
    *out = v;
    return true;
}

// An absent option is a success with *given false and *out untouched, so a default put there
// beforehand survives. A bad number returns false with *given already true.
bool numberOption(const ParsedArgs& args, const char* name, bool* given, double* out, std::string* error) {
    const std::string* v = args.last(name);
    *given = v != nullptr;
    if (v == nullptr) return true;
    if (parseNumber(*v, out)) return true;
    *error = std::string(name) + " needs a number, not \"" + *v + "\"";
    return false;
}

// Works like numberOption, with min and max both allowed.
bool wholeOption(const ParsedArgs& args, const char* name, int64_t min, int64_t max, bool* given, int64_t* out,
                 std::string* error) {
    const std::string* v = args.last(name);
    *given = v != nullptr;
    if (v == nullptr) return true;
    if (parseWhole(*v, min, max, out)) return true;
    *error = std::string(name) + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not \"" + *v + "\"";
    return false;
}

std::string numberText(double value) {
    char text[40];
    // Takes the first precision that reads back as the same double: 0.1 is done at 6 digits, 1.0/3
    // needs 16. Seventeen are enough for every finite double, so the loop need not report failure.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string floatNumberText(float v) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        // A form with an exponent is passed over while more digits may avoid it: 440 gives
        // "4e+02", then "4.4e+02", then "440". Values that keep their exponent at nine digits,
        // such as 1e10, fall through to the last snprintf.
        if (std::string(text).find('e') == std::string::npos && static_cast<float>(std::strtod(text, nullptr)) == v) {
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

std::string withArticle(const std::string& noun) {
    auto lowered = [&noun](size_t i) {
        return i < noun.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(noun[i]))) : '\0';
    };
    // strchr also finds the terminating NUL of its string, so without the first test the end of a
    // short noun would count as a vowel.
    const auto vowel = [](char c) { return c != '\0' && std::strchr("aeiou", c) != nullptr; };
    const char first = lowered(0), second = lowered(1);
    // A letter followed by a consonant or a digit starts a word that is
    // spelled out; of the letters, these are spoken with a vowel first.
    const bool spelled = first != '\0' && std::strchr("hmnrsx", first) != nullptr && second != '\0' && !vowel(second);
    return (vowel(first) || spelled ? "an " : "a ") + noun;
}

// The limit counts bytes of text, not of the output, where an escaped byte takes four characters.
// Quotes and backslashes are escaped as well, so the closing quote cannot be mistaken, and the
// dots stand outside it. UTF-8 letters beyond ASCII come out as one escape per byte.
std::string shownQuoted(const std::string& text, size_t most) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (text.size() > most ? "\"..." : "\"");
}

std::string joined(const std::vector<std::string>& texts, const char* last) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The first item is tested before the last, so a single text gets no separator. Three
        // texts with " or " as last give "a, b or c".
        out += (i == 0 ? "" : i + 1 == texts.size() ? last : ", ") + texts[i];
    }
    return out;
}

// Empty items are kept: "1,,3" gives three and an empty text gives one, so the result is never
// empty. readChannels needs this to refuse a stray comma, while wrapInto skips the empty words.
std::vector<std::string> listItems(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return items;
        start = end + 1;
    }
}

// Returns the status so that a caller can print and leave in one statement.
int usageError(const char* command, const std::string& why) {
    std::fprintf(stderr, "phasecurl-host %s: %s\n(phasecurl-host help %s lists the options)\n", command, why.c_str(),
                 command);
    return exitUsage;
}

// The numbers are spelled out as text, so a change to the exit constants has to be made here too.
const char exitStatusHelp[] = "exit status: 0 done, 1 failed, 2 wrong usage\n";

namespace {

// "--name ARG", or "-j ARG, --jobs ARG" for an option with a short form.
std::string rowLabel(const OptionSpec& o) {
    // An empty argument means the option takes none; the pointer is read without a null test,
    // whereas shortName may be null.
    const std::string argument = *o.argument != '\0' ? std::string(" ") + o.argument : std::string();
    std::string label = o.shortName != nullptr ? o.shortName + argument + ", " : std::string();
    return label + o.name + argument;
}

// The words of `text`, begun at `column`, wrapped at helpWidth with each
// new line indented to `column`, and a line end after the last.
void wrapInto(std::string* out, const std::string& text, size_t column) {
    size_t used = column;
    bool first = true;
    for (const std::string& word : listItems(text, ' ')) {
        if (word.empty()) continue;
        // The 1 is the blank before the word. A word too long for any line is not split: as the
        // first on its line it is put there whole and runs over the width.
        if (!first && used + 1 + word.size() > helpWidth) {
            *out += "\n" + std::string(column, ' ');
            used = column;
            first = true;
        }
        if (!first) {
            *out += ' ';
            ++used;
        }
        *out += word;
        used += word.size();
        first = false;
    }
    *out += '\n';
}

}  // namespace

std::string helpRows(const std::vector<OptionSpec>& table, int column) {
    const size_t at = static_cast<size_t>(column);
    std::string out;
    for (const OptionSpec& o : table) {
        // With column 20, a label of 19 characters gets one blank and its help beside it; one of
        // 20 stands alone, and the help starts below at column 20.
        const std::string label = "  " + rowLabel(o);
        // A label needs a space at least before the help, else the help
        // begins on the next line.
        out += label.size() + 1 <= at ? label + std::string(at - label.size(), ' ') : label + "\n" + std::string(at, ' ');
        bool first = true;
        // A '\n' in the help text forces a new line, and each such piece is wrapped separately at
        // the same column.
        for (const std::string& line : listItems(o.help, '\n')) {
            if (!first) out += std::string(at, ' ');
            wrapInto(&out, line, at);
            first = false;
        }
    }
    return out;
}

std::string helpText(const CommandHelp& help, const std::vector<OptionSpec>& table) {
    std::string options;
    for (const OptionSpec& o : table) {
        // Operands are left out of the usage line's options but still get their row from helpRows.
        if (o.kind == OptionSpec::Operand) continue;
        options += (options.empty() ? "[" : " [") + std::string(o.name) +
                   (*o.argument != '\0' ? std::string(" ") + o.argument : std::string()) + "]";
    }
    std::string usage = help.usage;
    const std::string placeholder = "{options}";
    for (size_t at = usage.find(placeholder); at != std::string::npos; at = usage.find(placeholder, at)) {
        usage.replace(at, placeholder.size(), options);
        // Continues behind the inserted text, so a placeholder inside it could not make the loop
        // run forever.
        at += options.size();
    }
    return usage + help.about + helpRows(table, help.column) + help.after + exitStatusHelp;
}

int usageHelp(const std::string& usage) {
    // A usage longer than the output buffer is written out while it is put,
    // so a failure shows here, with its reason, and not at the last flush.
    if (std::fputs(usage.c_str(), stdout) == EOF) {
        // Saved first, as the calls that follow may change errno.
        const int reason = errno;
        std::clearerr(stdout);
        std::fprintf(stderr, "phasecurl-host: cannot write standard output: %s\n", std::strerror(reason));
        return exitFailure;
    }
    return exitDone;
}

// The channels of every --channel, each a list such as "1,3", counted from
// 1: into ascending numbers from 0, each once.
bool readChannels(const std::vector<std::string>& given, std::vector<int>* channels, std::string* error) {
    for (const std::string& list : given) {
        for (const std::string& item : listItems(list, ',')) {
            int64_t n = 0;
            // The upper limit keeps n - 1 within an int. An empty item, as in "1,,3", is no number
            // and is refused here.
            if (!parseWhole(item, 1, INT32_MAX, &n)) {
                *error = "--channel needs channel numbers counted from 1, as in 2 or 1,3, not \"" + list + "\"";
                return false;
            }
            channels->push_back(static_cast<int>(n - 1));
        }
    }
    // unique drops neighbours only, so the sort has to come first: "3,1" and "1" give 2, 0, 0,
    // then 0, 0, 2, and finally 0, 2.
    std::sort(channels->begin(), channels->end());
    channels->erase(std::unique(channels->begin(), channels->end()), channels->end());
    return true;
}
