#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMathTables.h"

// The truncated integer square root of v < 2^48: the double holds v exactly, its correctly rounded
// root never crosses the next whole number there, and truncation takes the floor.
inline uint32_t tscSqrt48(uint64_t v) {
    // Signed conversions are single instructions; v and its root are far below 2^63.
    return static_cast<uint32_t>(
        static_cast<int64_t>(std::sqrt(static_cast<double>(static_cast<int64_t>(v)))));
}

// Square roots as shift-and-subtract on the argument's bits taken as unsigned would give them.
// 24 steps: the truncated square root of x * 2^16, i.e. the 16.16 root rounded down.
inline uint32_t tscSqrtFixed(uint32_t x) {
    return tscSqrt48(static_cast<uint64_t>(x) << 16);
}
// 16 steps, shifted left by 8: the truncated root of x times 256 (the 8 low bits are 0).
inline uint32_t tscSqrtFixedFast(uint32_t x) {
    return tscSqrt48(x) << 8;
}

// Table sine and cosine of a 16.16 angle in radians over the quarter-wave table in 2.30; p is a
// phase 0-0xFFFF. Written without branches: phases of arbitrary angles defeat prediction.
inline int32_t tscSinCosPhase(uint32_t p, const int32_t* sineTable) {
    const uint32_t negate = p >> 15;  // second half-turn
    p &= 0x7FFF;
    // The mirror reads one step past the exact angle; that asymmetry is part of the results.
    p = p > 0x3FFF ? 0x7FFF - p : p;
    const int32_t v = sineTable[p];
    return (negate ? -v : v) >> 14;
}
// Angle in 1/65536 turns, rounded toward minus infinity (0x28BE60DC is 2^32 / 2pi).
inline uint32_t tscAnglePhase(int32_t angle) {
    return static_cast<uint32_t>((static_cast<int64_t>(angle) * 0x28BE60DC) >> 32) & 0xFFFFu;
}
inline int32_t tscSinLookup(int32_t angle, const int32_t* sineTable) {
    return tscSinCosPhase(tscAnglePhase(angle), sineTable);
}
inline int32_t tscCosLookup(int32_t angle, const int32_t* sineTable) {
    return tscSinCosPhase((tscAnglePhase(angle) + 0x4000) & 0xFFFFu, sineTable);
}

// The static fixed-point function set. Functions that read tables use the tables installed with
// setTables (the engine context installs its own at creation); without installed tables they fall
// back to a private set built on first use, so tools and tests need no context.
class TScMath {
public:
    static void setTables(const TScMathTables* tables);
    static const TScMathTables* tables() {
        const TScMathTables* t = s_installed.load(std::memory_order_acquire);
        return t ? t : fallbackTables();
    }

    static TScFixed floor(TScFixed x) { return TScFixed::fromRaw(static_cast<int32_t>(x.raw() & ~0xFFFF)); }
    static TScFixed ceil(TScFixed x) {
        return TScFixed::fromRaw(static_cast<int32_t>(tscAdd32(x.raw(), 0xFFFF) & ~0xFFFF));
    }
    static TScFixed abs(TScFixed x) { return x.raw() < 0 ? x.negate() : x; }
    static TScFixed square(TScFixed x) { return x * x; }
    static TScFixed sqrt(TScFixed x) {
        return TScFixed::fromRaw(static_cast<int32_t>(tscSqrtFixed(static_cast<uint32_t>(x.raw()))));
    }
    static TScFixed sqrtFast(TScFixed x) {
        return TScFixed::fromRaw(static_cast<int32_t>(tscSqrtFixedFast(static_cast<uint32_t>(x.raw()))));
    }

    static TScFixed sin(TScFixed angle) {
        return TScFixed::fromRaw(tscSinLookup(angle.raw(), tables()->sine()));
    }
    static TScFixed cos(TScFixed angle) {
        return TScFixed::fromRaw(tscCosLookup(angle.raw(), tables()->sine()));
    }
    // Both of one angle: one phase, one table, the same values as sin and cos.
    static void sinCos(TScFixed angle, TScFixed* sine, TScFixed* cosine) {
        const int32_t* table = tables()->sine();
        const uint32_t p = tscAnglePhase(angle.raw());
        *sine = TScFixed::fromRaw(tscSinCosPhase(p, table));
        *cosine = TScFixed::fromRaw(tscSinCosPhase((p + 0x4000) & 0xFFFFu, table));
    }
    static TScFixed tan(TScFixed angle);
    static TScFixed atan2(TScFixed y, TScFixed x);
    static TScFixed atan(TScFixed x);
    static TScFixed asin(TScFixed x);
    static TScFixed acosAccurate(TScFixed x);
    // Rational fit: close in the middle, loose at the ends (acos(1.0) is 11149).
    static TScFixed acos(TScFixed x);

    static TScFixed exp(TScFixed x);
    // Natural logarithm; for x <= 0 (no logarithm) the most negative value.
    static TScFixed ln(TScFixed x);
    static TScFixed lnFast(TScFixed x);
    // x^y; a negative base with an exponent that is not a whole positive number gives 0.
    static TScFixed pow(TScFixed x, TScFixed y);

    static TScFixed clamp(TScFixed x, TScFixed lo, TScFixed hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static TScFixed step(TScFixed x, TScFixed edge) {
        return TScFixed::fromRaw(x < edge ? 0 : TSC_FIXED_ONE);
    }
    static TScFixed box(TScFixed x, TScFixed lo, TScFixed hi) {
        return TScFixed::fromRaw(((x >= lo ? 1 : 0) - (x >= hi ? 1 : 0)) * TSC_FIXED_ONE);
    }
    static TScFixed linearStep(TScFixed x, TScFixed lo, TScFixed hi);
    static TScFixed smoothStep(TScFixed x, TScFixed lo, TScFixed hi);
    static TScFixed easeIn(TScFixed x, TScFixed lo, TScFixed hi);
    static TScFixed easeOut(TScFixed x, TScFixed lo, TScFixed hi);
    static TScFixed linearPulse(TScFixed x, TScFixed a, TScFixed b, TScFixed c, TScFixed d) {
        return linearStep(x, a, b) - linearStep(x, c, d);
    }
    static TScFixed smoothPulse(TScFixed x, TScFixed a, TScFixed b, TScFixed c, TScFixed d) {
        return smoothStep(x, a, b) - smoothStep(x, c, d);
    }

    // CORDIC on 2.29 words. Normalize scales all three so that the largest magnitude lies in
    // [2^28, 2^29); vector drives y to 0 accumulating the angle in z; rotate drives z to 0 rotating
    // (x, y) (with the gain 1.6467602). The overloads without a table use the installed tables.
    static void cordicNormalize(int32_t& x, int32_t& y, int32_t& z);
    static void cordicVector(int32_t& x, int32_t& y, int32_t& z, const int32_t* atanTable);
    static void cordicRotate(int32_t& x, int32_t& y, int32_t& z, const int32_t* atanTable);
    static void cordicVector(int32_t& x, int32_t& y, int32_t& z);
    static void cordicRotate(int32_t& x, int32_t& y, int32_t& z);

    // 2^n / a rounded to nearest, by n + 1 restoring-division steps (a > 0).
    static int32_t roundedReciprocal(int32_t a, int n);
    // Sum of c[k] * 2^(-shift * k) for k = 0 to highestPower, by Horner from the top.
    static int32_t evalShiftedSeries(int shift, int highestPower, const int32_t* coefficients);

private:
    // A private set built on first use, for callers without installed tables.
    static const TScMathTables* fallbackTables();

    static inline std::atomic<const TScMathTables*> s_installed{nullptr};
};
