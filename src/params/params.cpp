/*
 * Holds the constant rows of both parameters and converts values between the host's normalized
 * scale and plain units. An ID is looked up to an index, the index leads to a data row, and the
 * row's flags choose the logarithmic or linear mapping. Storing a value maps it first, then
 * rounds, then clamps.
 */
#include "params/params.h"

#include <cmath>

#include "params/cr_math.h"

// The normalized default must agree with defaultValue in the matching data row, since nothing here
// derives one from the other.
const ParameterInfo parameterInfo[paramCount] = {
    {paramIdCutoff, u"Cutoff", u"Cutoff", u"Hz", 0,
     0x1.21F521D3AC100p-1,  // 0.5663233347786729: ln(1000 / 20) / ln(1000)
     kRootUnitId, kCanAutomate},
    {paramIdQ, u"Q", u"Q", u"", 0, 0.0, kRootUnitId, kCanAutomate},
};

// logRange is precomputed, so a change to minValue or maxValue of a logarithmic row needs a new
// one.
const ParameterData parameterInData[paramCount] = {
    {0, 20.0, 20000.0, 1000.0, paramFlagLogScale,
     0x1.BA18A998FFFA0p+2},  // 6.907755278982137, the double nearest ln(20000 / 20)
    {1, 0.5, 10.0, 0.5, 0, 0.0},
};

const uint64_t parameterInfoToDataIndex[paramCount] = {0, 1};

int32_t paramIndexFromId(ParamID id) {
    for (int32_t i = 0; i < paramCount; ++i) {
        if (parameterInfo[i].id == id) return i;
    }
    return -1;
}

const ParameterData* paramRowFromId(ParamID id) {
    const int32_t index = paramIndexFromId(id);
    if (index < 0) return nullptr;
    return &parameterInData[parameterInfoToDataIndex[index]];
}

double paramMapToPlain(const ParameterData& row, double normalized) {
    if (row.flags & paramFlagLogScale) {
        const double exponent = normalized * row.logRange;
        // Cutoff at 0.5663 gives an exponent of about 3.912, and e^3.912 * 20 is about 1000 Hz.
        return crExp(exponent) * row.minValue;
    }
    const double scaled = (row.maxValue - row.minValue) * normalized;
    return scaled + row.minValue;
}

double paramMapToNormalized(const ParameterData& row, double plain) {
    if (row.flags & paramFlagLogScale) {
        return crLog(plain / row.minValue) / row.logRange;
    }
    return (plain - row.minValue) / (row.maxValue - row.minValue);
}

double paramRoundAndClamp(const ParameterData& row, double v) {
    if (row.flags & paramFlagOnOffMask) {
        v = (v >= 0.5) ? 1.0 : 0.0;
    } else if ((row.flags & paramFlagRoundToWhole) && !std::isnan(v)) {
        // Halves move away from zero, as truncation follows: 2.5 becomes 3, -2.5 becomes -3.
        const double shifted = (v >= 0.0) ? v + 0.5 : v - 0.5;
        // Within the 32-bit range the value goes through an integer, as stored
        // whole numbers always have; beyond it truncation in double gives the
        // same rule without an out-of-range conversion.
        if (shifted > -2147483648.0 && shifted < 2147483648.0) {
            v = static_cast<double>(static_cast<int32_t>(shifted));
        } else {
            v = std::trunc(shifted);
        }
    }
    // Clamping comes last so that rounding cannot leave the range; a NaN fails both comparisons.
    if (v < row.minValue) return row.minValue;
    if (v > row.maxValue) return row.maxValue;
    return v;
}

double paramStoredPlain(const ParameterData& row, double normalized) {
    return paramRoundAndClamp(row, paramMapToPlain(row, normalized));
}
