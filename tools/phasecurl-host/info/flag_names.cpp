/*
 * Turns a flag word into text by naming the bits found in the caller's table and adding the rest
 * as one hex number: 0x5 with only bit 0x1 named "A" gives "A | 0x4".
 */
#include "info/flag_names.h"

#include <cstdio>

std::string flagNames(uint32_t flags, const FlagName* names, size_t count) {
    std::string out;
    uint32_t rest = flags;
    for (size_t i = 0; i < count; ++i) {
        if ((flags & names[i].bit) == 0) continue;
        if (!out.empty()) out += " | ";
        out += names[i].name;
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
