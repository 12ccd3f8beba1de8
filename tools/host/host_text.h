// Turning the module's records into printable text, as a host reads them:
// fixed-width fields are never read past their end.
#pragma once

#include <cstddef>
#include <string>

#include "vst3/base.h"

// The 8-bit text at the start of a field of `width` bytes, up to its zero.
std::string fieldText8(const char* field, size_t width);

// The UTF-16 text at the start of a field of `units` code units, as UTF-8.
std::string fieldText16(const char16* field, size_t units);

// An identifier's 16 bytes in their stored order, as 32 hex digits in groups
// of four bytes.
std::string tuidHex(const char* bytes);

// An identifier as the 32 hex digits of its four 32-bit words, the text that
// hosts read on every platform: its bytes in stored order on Linux and macOS;
// on Windows, whose GUID layout stores the first word and the two halves of
// the second least significant byte first, those are turned back.
std::string tuidCanonicalHex(const char* bytes);

// The set bits of flags by name, "none" when none is set; unnamed bits in hex.
struct FlagName {
    uint32_t bit;
    const char* name;
};
std::string flagNames(uint32_t flags, const FlagName* names, size_t count);
