// The module's two class identifiers.
#pragma once

#include "vst3/base.h"

// Builds the two class identifiers from four 32-bit words each and checks at compile time how the
// first one's bytes are laid out. The factory hands out these bytes and compares requested ones
// with them, so changing a word changes the class a host finds.
inline constexpr Tuid dataPluginCID = makeTuid(0x89A2E5DB, 0x96114130, 0xA2B45D1C, 0xA20B4D92);
inline constexpr Tuid dataControllerCID = makeTuid(0x36C5C270, 0x1B434536, 0xAA35B720, 0xB9E9CE47);

// The stored bytes of dataPluginCID in this platform's identifier layout.
#if defined(_WIN32)
static_assert(dataPluginCID.bytes[0] == '\xDB' && dataPluginCID.bytes[1] == '\xE5' && dataPluginCID.bytes[2] == '\xA2' &&
                  dataPluginCID.bytes[3] == '\x89' && dataPluginCID.bytes[4] == '\x11' &&
                  dataPluginCID.bytes[5] == '\x96' && dataPluginCID.bytes[6] == '\x30' && dataPluginCID.bytes[7] == '\x41',
              "COM GUID order: first word and both halves of the second word least significant byte first");
#else
// Here 0x89A2E5DB is stored as 89 A2 E5 DB.
static_assert(dataPluginCID.bytes[0] == '\x89' && dataPluginCID.bytes[1] == '\xA2' && dataPluginCID.bytes[2] == '\xE5' &&
                  dataPluginCID.bytes[3] == '\xDB' && dataPluginCID.bytes[4] == '\x96' &&
                  dataPluginCID.bytes[5] == '\x11' && dataPluginCID.bytes[6] == '\x41' && dataPluginCID.bytes[7] == '\x30',
              "every word most significant byte first");
#endif
// Checks both ends of each word: 0xA2B45D1C fills bytes 8 to 11, 0xA20B4D92 bytes 12 to 15.
static_assert(dataPluginCID.bytes[8] == '\xA2' && dataPluginCID.bytes[11] == '\x1C' && dataPluginCID.bytes[12] == '\xA2' &&
                  dataPluginCID.bytes[15] == '\x92',
              "the last eight bytes are the same on every platform");
