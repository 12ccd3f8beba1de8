// The module's two class identifiers.
#pragma once

#include "vst3/base.h"

inline constexpr Tuid dataPluginCID = makeTuid(0x89A2E5DB, 0x96114130, 0xA2B45D1C, 0xA20B4D92);
inline constexpr Tuid dataControllerCID = makeTuid(0x36C5C270, 0x1B434536, 0xAA35B720, 0xB9E9CE47);
