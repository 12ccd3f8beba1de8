#include "vst3host/text.h"

#include <cstdio>
#include <cstring>

namespace host {

std::string fieldText8(const char* field, size_t width) {
    const void* end = std::memchr(field, 0, width);
    return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : width);
}

namespace {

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
        if (high && i + 1 < units && field[i + 1] >= 0xDC00 && field[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (field[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // an unpaired surrogate
        }
        appendUtf8(out, cp);
    }
    return out;
}

bool utf8ToUtf16(const std::string& text, std::u16string* out) {
    std::u16string w;
    w.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            cp = b, len = 1, min = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, len = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, len = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, len = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return false;
        if (cp >= 0x10000) {
            w += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            w += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            w += static_cast<char16_t>(cp);
        }
        i += len;
    }
    *out = w;
    return true;
}

std::string tuidHex(const char* bytes) {
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
        out += digits;
    }
    return out;
}

std::string tuidCanonicalHex(const char* bytes) {
#if defined(_WIN32)
    // COM order: the first word and the two halves of the second stored least significant byte first.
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

std::string resultName(tresult r) {
    switch (r) {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kNoInterface: return "kNoInterface";
        case kOutOfMemory: return "kOutOfMemory";
        default: return std::to_string(r);
    }
}

}  // namespace host
