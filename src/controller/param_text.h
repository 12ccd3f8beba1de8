// The text form of parameter values: an optional minus sign, the integer
// digits, a point and two decimals, with no unit. Both directions work on
// UTF-16 text, use only the parameter tables and keep no state.
#pragma once

#include "vst3/edit_controller.h"

// Units of the host's String128 text buffer, terminator included.
constexpr int paramTextUnits = 128;

// Writes the text of a plain value from out[0]; never more than
// paramTextUnits units, always zero-terminated.
void paramTextWrite(double plain, TChar* out);

// Reads a decimal number from the start of zero-terminated text into *value
// and tells whether at least one digit was taken in. The module also exports
// it, reporting nothing, as TCharToD (module/exports.h).
bool paramTextRead(const TChar* text, double* value);

// Fills the host's String128 with the text of the plain value of a normalized
// value. kResultFalse, nothing written, for an ID that names no parameter.
tresult paramStringByValue(ParamID id, ParamValue normalized, TChar* out);

// Reads a plain value from text and gives its normalized value (not clamped).
// kResultFalse, output untouched, for an ID that names no parameter, for text
// that holds no digit before the first unit the reader stops at, and when the
// normalized value would be NaN (a negative Cutoff).
tresult paramValueByString(ParamID id, const TChar* text, ParamValue* normalized);
