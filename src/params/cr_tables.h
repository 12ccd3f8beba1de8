// Constant tables of crExp and crLog, written by tools/crmath/gen_tables.cpp
// (which computes them with MPFR) into cr_tables.cpp.
#pragma once

#include "params/cr_wide.h"

namespace crmath {

// exp: x = k ln2 / 128 + r, with 2^(j/128) for j = k mod 128 from the table.
constexpr int expTableSize = 128;
constexpr int expCoefCount = 14;  // 1/n! for n = 0..13

struct ExpEntry {
    double hi, lo;  // 2^(j/128) as a double-double, rounded
    Wide wide;      // 2^(j/128) rounded to 2^-192
};

extern const double expInvLn2By128;   // 128 / ln 2, rounded
extern const double expLn2By128[3];   // ln2/128 = sum, the first two with 35 significant bits
extern const Wide expLn2By128Wide;    // ln2 / 128 rounded to 2^-192
extern const ExpEntry expTable[expTableSize];
extern const Wide expCoef[expCoefCount];

// log: x = 2^e m with m in [sqrt(2)/2, sqrt(2)], i = round((m - 1) * 128),
// ln x = e ln2 - ln c_i + ln(m c_i), with c_i near 1 / (1 + i/128).
constexpr int logIndexMin = -37;
constexpr int logIndexMax = 53;
constexpr int logTableSize = logIndexMax - logIndexMin + 1;
constexpr int logCoefCount = 21;  // 1/n for n = 1..20; entry 0 unused

struct LogEntry {
    double c;       // 1 / (1 + i/128) rounded to 26 significant bits (exactly 1 for i = 0)
    double hi, lo;  // -ln c as a double-double, rounded
    Wide wide;      // -ln c rounded to 2^-192
};

extern const double logLn2Hi;   // ln 2 with 42 significant bits
extern const double logLn2Lo;   // ln 2 - logLn2Hi, rounded
extern const Wide logLn2Wide;   // ln 2 rounded to 2^-192
extern const LogEntry logTable[logTableSize];
extern const Wide logCoef[logCoefCount];

}  // namespace crmath
