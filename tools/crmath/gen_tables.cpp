// Writes src/params/cr_tables.cpp, the constant tables of crExp and crLog,
// computed with MPFR at 600 bits. Usage: crmath-gen-tables > src/params/cr_tables.cpp
#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>

#include "params/cr_tables.h"
#include "common/tool_exit.h"

namespace {

constexpr mpfr_prec_t prec = 600;

struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, prec); }
    ~Big() { mpfr_clear(v); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
};

// v rounded to `bits` significant bits, as a double.
double roundedTo(const mpfr_t v, mpfr_prec_t bits) {
    mpfr_t t;
    mpfr_init2(t, bits);
    mpfr_set(t, v, MPFR_RNDN);
    const double d = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return d;
}

// "{hi, lo}" of the double-double nearest v.
void printDoubleDouble(const mpfr_t v) {
    Big rest;
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(rest.v, v, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(rest.v, MPFR_RNDN);
    std::printf("%a, %a", hi, lo);
}

// The limbs of v * 2^192 rounded to an integer, two's complement.
void printWide(const mpfr_t v) {
    Big scaled;
    mpfr_mul_2ui(scaled.v, v, 192, MPFR_RNDN);
    mpz_t z, mod;
    mpz_init(z);
    mpz_init(mod);
    mpfr_get_z(z, scaled.v, MPFR_RNDN);
    mpz_ui_pow_ui(mod, 2, 256);
    mpz_mod(z, z, mod);  // two's complement
    std::printf("{{");
    for (int i = 0; i < 4; ++i) {
        mpz_t limb;
        mpz_init(limb);
        mpz_fdiv_q_2exp(limb, z, 64 * i);
        mpz_fdiv_r_2exp(limb, limb, 64);
        std::printf("%s0x%016llXull", i ? ", " : "", static_cast<unsigned long long>(mpz_get_ui(limb)));
        mpz_clear(limb);
    }
    std::printf("}}");
    mpz_clear(z);
    mpz_clear(mod);
}

int run() {
    Big ln2, t, u;
    mpfr_const_log2(ln2.v, MPFR_RNDN);

    std::printf("// Written by tools/crmath/gen_tables.cpp; do not edit.\n");
    std::printf("#include \"params/cr_tables.h\"\n\nnamespace crmath {\n\n");

    // exp
    mpfr_ui_div(t.v, crmath::expTableSize, ln2.v, MPFR_RNDN);
    std::printf("const double expInvLn2By128 = %a;\n", mpfr_get_d(t.v, MPFR_RNDN));
    Big c;
    mpfr_div_ui(c.v, ln2.v, 128, MPFR_RNDN);
    const double c1 = roundedTo(c.v, 35);
    mpfr_sub_d(t.v, c.v, c1, MPFR_RNDN);
    const double c2 = roundedTo(t.v, 35);
    mpfr_sub_d(t.v, t.v, c2, MPFR_RNDN);
    const double c3 = mpfr_get_d(t.v, MPFR_RNDN);
    std::printf("const double expLn2By128[3] = {%a, %a, %a};\n", c1, c2, c3);
    std::printf("const Wide expLn2By128Wide = ");
    printWide(c.v);
    std::printf(";\n\nconst Wide expTableWide[expTableSize] = {\n");
    double fast[3][crmath::expTableSize];
    for (int j = 0; j < crmath::expTableSize; ++j) {
        mpfr_set_si(t.v, j, MPFR_RNDN);
        mpfr_div_ui(t.v, t.v, 128, MPFR_RNDN);
        mpfr_exp2(t.v, t.v, MPFR_RNDN);
        const double hi = mpfr_get_d(t.v, MPFR_RNDN);
        mpfr_sub_d(u.v, t.v, hi, MPFR_RNDN);
        fast[crmath::expHi][j] = hi;
        fast[crmath::expLo][j] = mpfr_get_d(u.v, MPFR_RNDN);
        mpfr_set_d(u.v, hi, MPFR_RNDN);
        fast[crmath::expHiLead][j] = roundedTo(u.v, 19);
        std::printf("    ");
        printWide(t.v);
        std::printf(",\n");
    }
    std::printf("};\n\nconst double expTable[3][expTableSize] = {\n");
    for (const double* row : fast) {
        std::printf("    {");
        for (int j = 0; j < crmath::expTableSize; ++j) std::printf("%s%a", j == 0 ? "" : j % 4 == 0 ? ",\n     " : ", ", row[j]);
        std::printf("},\n");
    }
    std::printf("};\n\nconst Wide expCoef[expCoefCount] = {\n");
    mpfr_set_ui(u.v, 1, MPFR_RNDN);  // n!
    for (int n = 0; n < crmath::expCoefCount; ++n) {
        if (n > 0) mpfr_mul_ui(u.v, u.v, n, MPFR_RNDN);
        mpfr_ui_div(t.v, 1, u.v, MPFR_RNDN);
        std::printf("    ");
        printWide(t.v);
        std::printf(",  // 1/%d!\n", n);
    }
    std::printf("};\n\n");

    // log
    const double l1 = roundedTo(ln2.v, 42);
    mpfr_sub_d(t.v, ln2.v, l1, MPFR_RNDN);
    std::printf("const double logLn2Hi = %a;\n", l1);
    std::printf("const double logLn2Lo = %a;\n", mpfr_get_d(t.v, MPFR_RNDN));
    std::printf("const Wide logLn2Wide = ");
    printWide(ln2.v);
    std::printf(";\n\nconst LogEntry logTable[logTableSize] = {\n");
    for (int i = crmath::logIndexMin; i <= crmath::logIndexMax; ++i) {
        mpfr_set_si(t.v, 128 + i, MPFR_RNDN);
        mpfr_ui_div(t.v, 128, t.v, MPFR_RNDN);
        const double ci = roundedTo(t.v, 26);  // 26 bits: m * c splits into exact products
        mpfr_set_d(u.v, ci, MPFR_RNDN);
        mpfr_log(u.v, u.v, MPFR_RNDN);
        if (!mpfr_zero_p(u.v)) mpfr_neg(u.v, u.v, MPFR_RNDN);
        std::printf("    {%a, ", ci);
        printDoubleDouble(u.v);
        std::printf(", ");
        printWide(u.v);
        std::printf("},  // i = %d\n", i);
    }
    std::printf("};\n\nconst Wide logCoef[logCoefCount] = {\n    {{0, 0, 0, 0}},\n");
    for (int n = 1; n < crmath::logCoefCount; ++n) {
        mpfr_set_ui(t.v, 1, MPFR_RNDN);
        mpfr_div_ui(t.v, t.v, n, MPFR_RNDN);
        std::printf("    ");
        printWide(t.v);
        std::printf(",  // 1/%d\n", n);
    }
    std::printf("};\n\n}  // namespace crmath\n");
    return 0;
}

}  // namespace

// --version prints the version; a table that did not reach standard output
// whole (a full disk) fails.
int main(int argc, char** argv) {
    if (asksVersion(argc, argv)) return printVersion("crmath-gen-tables");
    return finishStandardOutput("crmath-gen-tables", run());
}
