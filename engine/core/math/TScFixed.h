#pragma once

#include <cstdint>
#include <cstring>

// 16.16 fixed-point arithmetic. Every result below is bit-exact by contract: physics, animation and
// race logic replay on these words, so the rounding of each operation matters.
//
// Overflow wraps in 32 bits. It is written through uint32/int64 so that it never becomes signed
// overflow (undefined in C++); right shifts of negative values are arithmetic on every compiler we use.

constexpr int32_t TSC_FIXED_ONE = 0x10000;
constexpr int32_t TSC_FIXED_HALF = 0x8000;
constexpr int32_t TSC_FIXED_TWO = 0x20000;
constexpr int32_t TSC_FIXED_PI = 205887;
constexpr int32_t TSC_FIXED_HALF_PI = 102943;
constexpr int32_t TSC_FIXED_TWO_PI = 411774;

// --- 32-bit wrapping helpers -------------------------------------------------------------------

inline constexpr int32_t tscWrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}
inline constexpr int32_t tscAdd32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline constexpr int32_t tscSub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline constexpr int32_t tscNeg32(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
inline constexpr int32_t tscMulInt32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Left shift of a possibly negative word, low 32 bits kept; n must be 0-31.
inline constexpr int32_t tscShl32(int32_t a, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}
// |a| as an unsigned magnitude (0x80000000 stays 0x80000000).
inline constexpr uint32_t tscMagnitude32(int32_t a) {
    return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
}
// Index of the highest set bit, 0 for 0.
inline int tscHighestBit32(uint32_t m) {
    return m == 0 ? 0 : 31 - __builtin_clz(m);
}

// --- Leaf kernels --------------------------------------------------------------------------------

// Bits n to n+31 of the signed 64-bit product (n 0-31): rounds toward minus infinity.
inline int32_t tscFixedMulShift(int32_t a, int32_t b, int n) {
    return tscWrap32((static_cast<int64_t>(a) * b) >> n);
}
inline int32_t tscFixedMulQ16(int32_t a, int32_t b) {
    return tscWrap32((static_cast<int64_t>(a) * b) >> 16);
}
inline int32_t tscFixedMulQ22(int32_t a, int32_t b) {
    return tscWrap32((static_cast<int64_t>(a) * b) >> 22);
}

// (a * 2^k) / b truncated toward zero. Only defined while the true quotient fits; the hardware divide
// traps outside that range, so here a quotient that does not fit (including b = 0 and INT_MIN / -1
// style overflows) saturates to the extreme of its sign, and 0 / 0 gives 0.
inline int32_t tscFixedDivShift(int32_t a, int32_t b, int k) {
    const int64_t num = static_cast<int64_t>(a) * (int64_t{1} << k);
    if (b == 0) {
        return num > 0 ? INT32_MAX : (num < 0 ? INT32_MIN : 0);
    }
    const int64_t q = num / b;
    if (q > INT32_MAX) {
        return INT32_MAX;
    }
    if (q < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(q);
}
inline int32_t tscFixedDivQ16(int32_t a, int32_t b) {
    return tscFixedDivShift(a, b, 16);
}
inline int32_t tscFixedDivQ22(int32_t a, int32_t b) {
    return tscFixedDivShift(a, b, 22);
}
inline int32_t tscFixedDivQ21(int32_t a, int32_t b) {
    return tscFixedDivShift(a, b, 21);
}

// Quotient of the 16.16 operator: (a * 65536) / b truncated, low 32 bits kept. Division by zero
// saturates (the hardware would trap).
inline int32_t tscFixedDivWrap(int32_t a, int32_t b) {
    if (b == 0) {
        return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    }
    return tscWrap32((static_cast<int64_t>(a) * 65536) / b);
}

// 2^32 / b truncated, low 32 bits kept; b = 0 saturates to INT32_MAX.
inline int32_t tscFixedReciprocal(int32_t b) {
    if (b == 0) {
        return INT32_MAX;
    }
    return tscWrap32((int64_t{1} << 32) / b);
}

// Plain integer quotient truncated toward zero; x / 0 and INT_MIN / -1 saturate instead of trapping.
inline int32_t tscIntDiv32(int32_t a, int32_t b) {
    if (b == 0) {
        return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    }
    if (b == -1) {
        return a == INT32_MIN ? INT32_MAX : -a;
    }
    return a / b;
}

// 16.16 word of an IEEE single given by its bit pattern: truncates toward zero, wraps out of range,
// 0 for zeros, denormals, infinities and NaN.
inline int32_t tscFixedFromFloatBits(uint32_t u) {
    const int e = static_cast<int>((u >> 23) & 0xFF);
    if (e == 0) {
        return 0;
    }
    const uint32_t m = (u & 0x7FFFFFu) | 0x800000u;
    const int s = e - 134;
    uint32_t mag;
    if (s < 0) {
        mag = -s >= 32 ? 0u : m >> -s;
    } else {
        mag = s >= 32 ? 0u : m << s;
    }
    return (u & 0x80000000u) ? static_cast<int32_t>(0u - mag) : static_cast<int32_t>(mag);
}

inline uint32_t tscFloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// (int)f as the C cast would give it for in-range values; out of range or NaN, where the cast is
// undefined, saturates (NaN gives 0).
inline int32_t tscFloatToInt32(float f) {
    if (!(f == f)) {
        return 0;
    }
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(f);
}

// --- TScFixed ------------------------------------------------------------------------------------

class TScFixed {
public:
    // Leaves the word unset, like the built-in types.
    TScFixed() = default;
    // Converts an IEEE single through its bit pattern (truncation toward zero).
    explicit TScFixed(float f) : m_v(tscFixedFromFloatBits(tscFloatBits(f))) {}

    static constexpr TScFixed fromRaw(int32_t v) { return TScFixed(v, RawTag{}); }
    // The integer n as n * 65536 (wrapping).
    static constexpr TScFixed fromInt(int32_t n) { return TScFixed(tscShl32(n, 16), RawTag{}); }

    constexpr int32_t raw() const { return m_v; }
    void setRaw(int32_t v) { m_v = v; }
    // Integer part rounded toward minus infinity.
    constexpr int32_t toInt() const { return m_v >> 16; }
    float toFloat() const { return static_cast<float>(m_v) / 65536.0f; }

    constexpr TScFixed operator+(TScFixed b) const { return fromRaw(tscAdd32(m_v, b.m_v)); }
    constexpr TScFixed operator-(TScFixed b) const { return fromRaw(tscSub32(m_v, b.m_v)); }
    constexpr TScFixed operator-() const { return fromRaw(tscNeg32(m_v)); }
    constexpr TScFixed negate() const { return fromRaw(tscNeg32(m_v)); }
    TScFixed operator*(TScFixed b) const { return fromRaw(tscFixedMulQ16(m_v, b.m_v)); }
    TScFixed operator/(TScFixed b) const { return fromRaw(tscFixedDivWrap(m_v, b.m_v)); }

    // Adds the integer n as n * 65536.
    constexpr TScFixed operator+(int n) const { return fromRaw(tscAdd32(m_v, tscShl32(n, 16))); }
    // Plain 32-bit product: an integer times a 16.16 value is a 16.16 value.
    constexpr TScFixed operator*(int n) const { return fromRaw(tscMulInt32(m_v, n)); }
    // Quotient by a plain integer, truncated toward zero.
    TScFixed operator/(int n) const { return fromRaw(tscIntDiv32(m_v, n)); }

    TScFixed& operator+=(TScFixed b) { return *this = *this + b; }
    TScFixed& operator-=(TScFixed b) { return *this = *this - b; }
    TScFixed& operator*=(TScFixed b) { return *this = *this * b; }
    TScFixed& operator/=(TScFixed b) { return *this = *this / b; }

    constexpr bool operator==(TScFixed b) const { return m_v == b.m_v; }
    constexpr bool operator!=(TScFixed b) const { return m_v != b.m_v; }
    constexpr bool operator<(TScFixed b) const { return m_v < b.m_v; }
    constexpr bool operator<=(TScFixed b) const { return m_v <= b.m_v; }
    constexpr bool operator>(TScFixed b) const { return m_v > b.m_v; }
    constexpr bool operator>=(TScFixed b) const { return m_v >= b.m_v; }

private:
    struct RawTag {};
    constexpr TScFixed(int32_t v, RawTag) : m_v(v) {}

    int32_t m_v;
};

static_assert(sizeof(TScFixed) == 4, "TScFixed is one 32-bit word");

// value times a float factor; the factor becomes 16.16 as (int)(65536 * factor) in single precision.
inline TScFixed tscFixedMulFloat(float factor, TScFixed value) {
    const float scaled = 65536.0f * factor;
    return TScFixed::fromRaw(tscFixedMulQ16(tscFloatToInt32(scaled), value.raw()));
}

// value divided by a float factor converted the same way.
inline TScFixed tscFixedDivFloat(TScFixed value, float factor) {
    const float scaled = 65536.0f * factor;
    return TScFixed::fromRaw(tscFixedDivWrap(value.raw(), tscFloatToInt32(scaled)));
}
