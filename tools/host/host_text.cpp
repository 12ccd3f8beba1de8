/*
 * Turns fixed-width text fields, 16-byte identifiers and flag words into strings. The text readers
 * stop at the first zero or at the field's width, whichever comes first. For UTF-16, fieldText16
 * joins surrogate pairs into code points and appendUtf8 encodes each of them.
 */
#include "host_text.h"

#include <cstdio>
#include <cstring>

std::string fieldText8(const char* field, size_t width) {
    // memchr gives null when the text fills the whole field without a zero; the full width is then
    // the length.
    const void* end = std::memchr(field, 0, width);
    return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : width);
}

namespace {

// The first byte holds the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string fieldText16(const char16* field, size_t units) {
    std::string out;
    for (size_t i = 0; i < units && field[i] != 0; ++i) {
        uint32_t cp = field[i];
        const bool high = cp >= 0xD800 && cp < 0xDC00;
        // The test of i + 1 keeps the look-ahead inside the field; a high surrogate in the last
        // unit counts as unpaired.
        if (high && i + 1 < units && field[i + 1] >= 0xDC00 && field[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the
            // low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (field[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // an unpaired surrogate
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string tuidHex(const char* bytes) {
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        // Without the cast, a negative char would be widened with its sign and print as FFFFFF..
        // instead of its two digits.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
        out += digits;
    }
    return out;
}

std::string tuidCanonicalHex(const char* bytes) {
#if defined(_WIN32)
    // Each entry is the stored byte to print next: the stored bytes 78 56 34 12 come out as
    // 12345678.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    std::string out;
    char digits[3];
    for (int i : order) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
        out += digits;
    }
    return out;
}

std::string flagNames(uint32_t flags, const FlagName* names, size_t count) {
    std::string out;
    uint32_t rest = flags;
    for (size_t i = 0; i < count; ++i) {
        if ((flags & names[i].bit) == 0) continue;
        if (!out.empty()) out += " | ";
        out += names[i].name;
        // What stays in rest has no name in the table and is printed as hex below.
        rest &= ~names[i].bit;
    }
    if (rest != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", rest);
        if (!out.empty()) out += " | ";
        out += hex;
    }
    return out.empty() ? "none" : out;
}
