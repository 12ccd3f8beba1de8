// Flag words as text for the info command: the set bits by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The set bits of flags by name, "none" when none is set; unnamed bits in hex.
struct FlagName {
    uint32_t bit;
    const char* name;
};
std::string flagNames(uint32_t flags, const FlagName* names, size_t count);
