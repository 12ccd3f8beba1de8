// The two parameters: constant tables and the rules that map, round and clamp
// their values. Everything here is pure and constant; any thread may use it.
#pragma once

#include <cstdint>

#include "vst3/edit_controller.h"

// Bits of ParameterData::flags.
constexpr uint32_t paramFlagOnOffMask = 0x3;
constexpr uint32_t paramFlagRoundToWhole = 0x4;
constexpr uint32_t paramFlagLogScale = 0x8;

struct ParameterData {
    uint64_t index;        // the engine's number for the parameter
    double minValue;       // smallest plain value
    double maxValue;       // largest plain value
    double defaultValue;   // plain default
    uint32_t flags;        // paramFlag* bits
    double logRange;       // ln(maxValue / minValue) for a logarithmic row, else 0
};

constexpr int paramCount = 2;
constexpr ParamID paramIdCutoff = 0x6A566FCD;
constexpr ParamID paramIdQ = 113;

extern const ParameterInfo parameterInfo[paramCount];
extern const ParameterData parameterInData[paramCount];
extern const uint64_t parameterInfoToDataIndex[paramCount];

// The parameter index of an ID (0 Cutoff, 1 Q), or -1 when the ID names no
// parameter.
int32_t paramIndexFromId(ParamID id);

// The row of parameterInData for an ID, or null when the ID names no parameter.
const ParameterData* paramRowFromId(ParamID id);

// Normalized to plain; neither rounds nor clamps.
double paramMapToPlain(const ParameterData& row, double normalized);
// Plain to normalized; does not clamp (Cutoff 0 gives -inf, a negative Cutoff NaN).
double paramMapToNormalized(const ParameterData& row, double plain);
// The plain value that a normalized value taken in is stored as: the mapping,
// then paramRoundAndClamp.
double paramStoredPlain(const ParameterData& row, double normalized);
// The plain value to store: on/off snap or whole-number rounding, then the
// clamp to the row's range. A NaN passes through.
double paramRoundAndClamp(const ParameterData& row, double plain);
