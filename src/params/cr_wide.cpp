#include "params/cr_wide.h"

#include "params/cr_double_double.h"

namespace crmath {

namespace {

using u128 = unsigned __int128;

bool isNegative(const Wide& a) { return (a.w[3] >> 63) != 0; }

// Bit n of a (0 beyond the top).
uint64_t bitAt(const Wide& a, int n) {
    if (n < 0 || n >= 256) return 0;
    return (a.w[n / 64] >> (n % 64)) & 1;
}

// Bits n..n+63 of a, those beyond the top being 0 (0 <= n).
uint64_t bitsFrom(const Wide& a, int n) {
    if (n >= 256) return 0;
    const int limb = n / 64, off = n % 64;
    uint64_t r = a.w[limb] >> off;
    if (off != 0 && limb + 1 < 4) r |= a.w[limb + 1] << (64 - off);
    return r;
}

// True when a bit below bit n of a is set.
bool anyBelow(const Wide& a, int n) {
    if (n <= 0) return false;
    if (n > 256) n = 256;
    const int full = n / 64, rest = n % 64;
    for (int i = 0; i < full; ++i) {
        if (a.w[i] != 0) return true;
    }
    return rest != 0 && (a.w[full] & ((uint64_t{1} << rest) - 1)) != 0;
}

int topBit(const Wide& a) {
    for (int i = 3; i >= 0; --i) {
        if (a.w[i] != 0) return i * 64 + 63 - __builtin_clzll(a.w[i]);
    }
    return -1;
}

}  // namespace

Wide wideAdd(const Wide& a, const Wide& b) {
    Wide r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

Wide wideNeg(const Wide& a) {
    Wide r;
    uint64_t carry = 1;
    for (int i = 0; i < 4; ++i) {
        const u128 s = static_cast<u128>(~a.w[i]) + carry;
        r.w[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

Wide wideSub(const Wide& a, const Wide& b) { return wideAdd(a, wideNeg(b)); }

Wide wideMul(const Wide& a, const Wide& b) {
    const bool neg = isNegative(a) != isNegative(b);
    const Wide x = isNegative(a) ? wideNeg(a) : a;
    const Wide y = isNegative(b) ? wideNeg(b) : b;
    uint64_t p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const u128 t = static_cast<u128>(x.w[i]) * y.w[j] + p[i + j] + carry;
            p[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        p[i + 4] = carry;
    }
    // Keep bits 192..447, rounding on bit 191.
    Wide r = {{p[3], p[4], p[5], p[6]}};
    if (p[2] >> 63) r = wideAdd(r, Wide{{1, 0, 0, 0}});
    return neg ? wideNeg(r) : r;
}

Wide wideMulInt(const Wide& a, int64_t k) {
    const bool neg = isNegative(a) != (k < 0);
    const Wide x = isNegative(a) ? wideNeg(a) : a;
    const uint64_t m = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    Wide r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 t = static_cast<u128>(x.w[i]) * m + carry;
        r.w[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return neg ? wideNeg(r) : r;
}

Wide wideFromScaled(u128 m, int shift) {
    Wide r = {{0, 0, 0, 0}};
    const uint64_t lo = static_cast<uint64_t>(m), hi = static_cast<uint64_t>(m >> 64);
    const int limb = shift / 64, off = shift % 64;
    const uint64_t parts[3] = {
        lo << off,
        off == 0 ? hi : (hi << off) | (lo >> (64 - off)),
        off == 0 ? 0 : hi >> (64 - off),
    };
    for (int i = 0; i < 3 && limb + i < 4; ++i) r.w[limb + i] = parts[i];
    return r;
}

Wide wideFromDouble(double v) {
    const uint64_t b = bitsOf(v);
    const int biased = static_cast<int>((b >> 52) & 0x7FF);
    if (biased == 0) return Wide{{0, 0, 0, 0}};  // only zero qualifies among subnormals
    const uint64_t mant = (b & 0x000FFFFFFFFFFFFFull) | (uint64_t{1} << 52);
    // v = mant * 2^(biased - 1075); in units of 2^-192 that is a shift by
    // biased - 1075 + 192.
    const Wide r = wideFromScaled(mant, biased - 1075 + 192);
    return (b >> 63) ? wideNeg(r) : r;
}

double wideToDouble(const Wide& v, int scale) {
    const bool neg = isNegative(v);
    const Wide a = neg ? wideNeg(v) : v;
    const uint64_t sign = neg ? uint64_t{1} << 63 : 0;
    const int top = topBit(a);
    if (top < 0) return doubleOf(sign);
    // a * 2^(scale - 192) lies in [2^e, 2^(e+1)).
    const long e = static_cast<long>(top) - 192 + scale;
    if (e > 1023) return doubleOf(sign | 0x7FF0000000000000ull);
    // The result's last bit is bit `low` of a: 53 bits for a normal result,
    // fewer for a subnormal one, whose last bit weighs 2^-1074.
    long low = top - 52;
    if (e < -1022) low += -1022 - e;
    if (low > 257) return doubleOf(sign);  // far below 2^-1075
    const int s = static_cast<int>(low);
    uint64_t m = s >= 0 ? bitsFrom(a, s) & ((uint64_t{1} << 53) - 1) : a.w[0] << -s;  // a < 2^53 when s < 0
    if (bitAt(a, s - 1) && (anyBelow(a, s - 1) || (m & 1))) ++m;
    if (e < -1022) return doubleOf(sign | m);  // 2^52 here is the smallest normal, as it should be
    long be = e + 1023;
    if (m >> 53) {
        m >>= 1;
        ++be;
        if (be >= 2047) return doubleOf(sign | 0x7FF0000000000000ull);
    }
    return doubleOf(sign | (static_cast<uint64_t>(be) << 52) | (m & 0x000FFFFFFFFFFFFFull));
}

}  // namespace crmath
