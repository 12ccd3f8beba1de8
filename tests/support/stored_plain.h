// The plain value the processor keeps for a normalized value it takes in:
// mapped by the parameter's rule, rounded and clamped, as a 32-bit float.
// The module's own rules are the reference the tests compare with.
#pragma once

#include "params/params.h"

namespace testsupport {

inline float storedPlain(int row, double normalized) {
    const ParameterData& r = parameterInData[row];
    return static_cast<float>(paramRoundAndClamp(r, paramMapToPlain(r, normalized)));
}

}  // namespace testsupport
