/*
 * Evaluates trigonometry, logarithms, powers and ramps on 16.16 numbers with table lookups, shifts
 * and CORDIC passes. The accurate inverse functions feed magnitudes through one vectoring pass and
 * restore the quadrant from the signs. Table readers share one atomic pointer and fall back to a
 * set built here on first use. The last two helpers serve the table builders, so they must work
 * before any table exists.
 */
#include "engine/core/math/TScMath.h"

#include <atomic>
#include <cmath>
#include <new>

#include "engine/core/math/TScMathTables.h"

const TScMathTables* TScMath::fallbackTables() {
    // Static storage, not the heap: this set may be needed before an engine heap exists or after it
    // is gone.
    // Never destroyed, so that functions called from static destructors still find it.
    static TScMathTables::Storage storage;
    alignas(TScMathTables) static unsigned char holder[sizeof(TScMathTables)];
    // Runs once even when threads arrive together. Nothing called from buildInto may ask for the
    // current tables, as that could re-enter this unfinished initializer.
    static const TScMathTables* const tables = [] {
        TScMathTables* t = new (holder) TScMathTables;
        t->buildInto(&storage);
        return t;
    }();
    return tables;
}

namespace {

inline const TScMathTables* current() {
    return TScMath::tables();
}

inline const int32_t* sineTable() {
    return current()->sine();
}

}  // namespace

void TScMath::setTables(const TScMathTables* tables) {
    // Pairs with the acquire load in tables(), so a reader of the pointer also sees the filled
    // tables. The set is not owned and must outlive its use; null returns to the fallback.
    s_installed.store(tables, std::memory_order_release);
}

TScFixed TScMath::tan(TScFixed angle) {
    const int32_t* table = sineTable();
    const int32_t s = tscSinLookup(angle.raw(), table);
    const int32_t c = tscCosLookup(angle.raw(), table);
    // Near a quarter turn the cosine can shift down to zero; the result then saturates by the
    // sine's sign.
    if (c == 0) {
        return TScFixed::fromRaw(s < 0 ? INT32_MIN : INT32_MAX);
    }
    return TScFixed::fromRaw(tscFixedDivWrap(s, c));
}

void TScMath::cordicNormalize(int32_t& x, int32_t& y, int32_t& z) {
    // The OR has the same highest bit as the largest magnitude. For 1.0 (2^16) that is bit 16, so
    // all three words move left by 12, which keeps their ratio.
    const uint32_t m = tscMagnitude32(x) | tscMagnitude32(y) | tscMagnitude32(z);
    const int s = 28 - tscHighestBit32(m);
    if (s > 0) {
        x = tscShl32(x, s);
        y = tscShl32(y, s);
        z = tscShl32(z, s);
    } else if (s < 0) {
        x >>= -s;
        y >>= -s;
        z >>= -s;
    }
}

namespace {

// One CORDIC pass; vectoring mode steers y to zero, rotation mode steers z to zero.
template <bool Rotate>
void cordic(int32_t& x, int32_t& y, int32_t& z, const int32_t* atanTable) {
    int32_t cx = x;
    int32_t cy = y;
    int32_t cz = z;
    for (int i = 0; i < TScMathTables::CORDIC_SIZE; ++i) {
        const int32_t a = atanTable[i];
        const int32_t tx = cx >> i;
        const int32_t ty = cy >> i;
        // Every step turns one way or the other, even at zero, which keeps the gain constant. With
        // x = y = 2^28 the first vectoring step leaves y = 0 and z = pi/4; later steps swing
        // around that.
        if (Rotate ? cz < 0 : cy > 0) {
            cx = tscAdd32(cx, ty);
            cy = tscSub32(cy, tx);
            cz = tscAdd32(cz, a);
        } else {
            cx = tscSub32(cx, ty);
            cy = tscAdd32(cy, tx);
            cz = tscSub32(cz, a);
        }
    }
    x = cx;
    y = cy;
    z = cz;
}

}  // namespace

void TScMath::cordicVector(int32_t& x, int32_t& y, int32_t& z, const int32_t* atanTable) {
    cordic<false>(x, y, z, atanTable);
}

void TScMath::cordicRotate(int32_t& x, int32_t& y, int32_t& z, const int32_t* atanTable) {
    cordic<true>(x, y, z, atanTable);
}

void TScMath::cordicVector(int32_t& x, int32_t& y, int32_t& z) {
    cordicVector(x, y, z, current()->cordicAtan());
}

void TScMath::cordicRotate(int32_t& x, int32_t& y, int32_t& z) {
    cordicRotate(x, y, z, current()->cordicAtan());
}

TScFixed TScMath::atan2(TScFixed yf, TScFixed xf) {
    const int32_t y = yf.raw();
    const int32_t x = xf.raw();
    if (y == 0) {
        return TScFixed::fromRaw(x < 0 ? TSC_FIXED_PI : 0);
    }
    if (x == 0) {
        return TScFixed::fromRaw(y > 0 ? TSC_FIXED_HALF_PI : -TSC_FIXED_HALF_PI);
    }
    // The steps total about 1.74 radians, too few for the whole left half-plane, so the pass gets
    // magnitudes. For y = 1.0 and x = -1.0 it finds pi/4, and the last return makes that 3pi/4.
    int32_t cx = abs(xf).raw();
    int32_t cy = abs(yf).raw();
    int32_t cz = 0;
    cordicNormalize(cx, cy, cz);
    cordicVector(cx, cy, cz);
    const int32_t r = cz >> 13;
    if (x > 0) {
        return TScFixed::fromRaw(y > 0 ? r : -r);
    }
    return TScFixed::fromRaw(y > 0 ? TSC_FIXED_PI - r : r - TSC_FIXED_PI);
}

TScFixed TScMath::atan(TScFixed xf) {
    int32_t cx = TSC_FIXED_ONE;
    int32_t cy = abs(xf).raw();
    int32_t cz = 0;
    cordicNormalize(cx, cy, cz);
    cordicVector(cx, cy, cz);
    const int32_t r = cz >> 13;
    return TScFixed::fromRaw(xf.raw() > 0 ? r : -r);
}

TScFixed TScMath::asin(TScFixed x) {
    const TScFixed s = sqrt(TScFixed::fromRaw(TSC_FIXED_ONE) - x * x);
    // x must lie in [-1.0, 1.0]. From about 0.9 in magnitude the complementary angle is used: at x
    // = -1.0, s is 0, atan2 gives pi and the result is -pi/2.
    if (x.raw() > -58982 && x.raw() < 58982) {
        return atan2(x, s);
    }
    return TScFixed::fromRaw(TSC_FIXED_HALF_PI) - atan2(s, x);
}

TScFixed TScMath::acosAccurate(TScFixed x) {
    const TScFixed s = sqrt(TScFixed::fromRaw(TSC_FIXED_ONE) - x * x);
    if (x.raw() >= -58982 && x.raw() <= 58982) {
        return TScFixed::fromRaw(TSC_FIXED_HALF_PI) - atan2(x, s);
    }
    return atan2(s, x);
}

TScFixed TScMath::acos(TScFixed x) {
    const TScFixed u = TScFixed::fromRaw(x.raw() % 92681);
    const auto k = [](int32_t v) { return TScFixed::fromRaw(v); };
    // Two cubics by Horner; the divisor p stays positive over [-1.0, 1.0]. At 0 the quotient is
    // 143745 / 91510, about pi/2.
    const TScFixed p = ((k(9065) * u + k(-20029)) * u + k(-66368)) * u + k(91510);
    const TScFixed q = ((k(19597) * u + k(34828)) * u + k(-195758)) * u + k(143745);
    return q / p;
}

TScFixed TScMath::exp(TScFixed x) {
    if (x.raw() == 0) {
        return TScFixed::fromRaw(TSC_FIXED_ONE);
    }
    const TScMathTables* t = current();
    const int32_t* table = x.raw() > 0 ? t->exp() : t->expNeg();
    uint32_t m = tscMagnitude32(x.raw());
    // Caps the bit index at 19, the last table entry; larger magnitudes count as just below 16.0.
    if (m > 0xFFFFFu) {
        m = 0xFFFFFu;
    }
    int32_t r = TSC_FIXED_ONE;
    for (int k = 0; m != 0; ++k, m >>= 1) {
        // Each set bit k contributes e^(2^(k-16)), or its inverse for negative x: 1.5 sets bits 15
        // and 16, giving e^0.5 * e.
        if (m & 1u) {
            r = tscFixedMulQ16(r, table[k]);
        }
    }
    return TScFixed::fromRaw(r);
}

TScFixed TScMath::ln(TScFixed xf) {
    int32_t x = xf.raw();
    if (x <= 0) {
        // The reduction below never ends for these.
        return TScFixed::fromRaw(INT32_MIN);
    }
    const int32_t* table = current()->ln();
    int32_t b = 0;
    // Scales x into [1.0, 2.0), counting ln 2 per doubling in b. 2.0 is halved once, so b = -45426
    // and the result is 45426.
    if (x < TSC_FIXED_TWO) {
        while ((x & 0x10000) == 0) {
            x <<= 1;
            b += 45426;
        }
    } else {
        while ((static_cast<uint32_t>(x) & 0xFFFE0000u) != 0) {
            x >>= 1;
            b -= 45426;
        }
    }
    int32_t s = 0;
    int i = 1;
    int32_t c = x >> 1;
    // Each hit multiplies x by 1 - 2^-i and adds the matching logarithm, keeping i for another
    // try. At i = 16, c is 1 and the subtraction succeeds until x reaches 1.0, so the loop ends
    // and the table index stays within 15.
    while (x > TSC_FIXED_ONE) {
        const int32_t d = x - c;
        if (d >= TSC_FIXED_ONE) {
            x = d;
            c = d >> i;
            s += table[i - 1];
        } else {
            c >>= 1;
            ++i;
        }
    }
    return TScFixed::fromRaw(s - b);
}

TScFixed TScMath::lnFast(TScFixed x) {
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    // Needs no table. At 4.0 this gives 6 * 3 / (4 + 1 + 8), about 1.385 against ln 4 = 1.386.
    const TScFixed q = (x - one) / (x + one + sqrtFast(x) * 4);
    return q * 6;
}

TScFixed TScMath::pow(TScFixed x, TScFixed y) {
    if (x.raw() == 0) {
        return x;
    }
    // Only whole positive exponents reach the loop, which keeps a negative base's sign, as in
    // (-2)^3 = -8, and costs one multiplication per unit of y.
    if (y.raw() <= 0 || (y.raw() & 0xFFFF) != 0) {
        if (x.raw() < 0) {
            return TScFixed::fromRaw(0);
        }
        return exp(ln(x) * y);
    }
    TScFixed r = TScFixed::fromRaw(TSC_FIXED_ONE);
    for (int64_t count = 0; count * 65536 < y.raw(); ++count) {
        r = r * x;
    }
    return r;
}

namespace {

// d = (x - lo) / (hi - lo) for lo <= x < hi; *edge is set outside the ramp.
bool rampPosition(TScFixed x, TScFixed lo, TScFixed hi, TScFixed* value) {
    if (x < lo) {
        *value = TScFixed::fromRaw(0);
        return false;
    }
    // With lo == hi every x is settled by one of these two tests, so the division below never sees
    // a zero width.
    if (x >= hi) {
        *value = TScFixed::fromRaw(TSC_FIXED_ONE);
        return false;
    }
    *value = (x - lo) / (hi - lo);
    return true;
}

}  // namespace

TScFixed TScMath::linearStep(TScFixed x, TScFixed lo, TScFixed hi) {
    TScFixed d;
    if (!rampPosition(x, lo, hi, &d)) {
        return d;
    }
    return clamp(d, TScFixed::fromRaw(0), TScFixed::fromRaw(TSC_FIXED_ONE));
}

TScFixed TScMath::smoothStep(TScFixed x, TScFixed lo, TScFixed hi) {
    TScFixed d;
    if (!rampPosition(x, lo, hi, &d)) {
        return d;
    }
    const TScFixed dd = d * d;
    return (TScFixed::fromRaw(3 * TSC_FIXED_ONE) - d * 2) * dd;
}

TScFixed TScMath::easeIn(TScFixed x, TScFixed lo, TScFixed hi) {
    TScFixed d;
    if (!rampPosition(x, lo, hi, &d)) {
        return d;
    }
    return d * d;
}

TScFixed TScMath::easeOut(TScFixed x, TScFixed lo, TScFixed hi) {
    TScFixed d;
    if (!rampPosition(x, lo, hi, &d)) {
        return d;
    }
    return d * 2 - d * d;
}

int32_t TScMath::roundedReciprocal(int32_t a, int n) {
    uint32_t q = 0;
    int64_t rem = 1;
    for (int bit = 0; bit <= n; ++bit) {
        q <<= 1;
        if (rem >= a) {
            rem -= a;
            q |= 1u;
        }
        rem <<= 1;
    }
    // rem was doubled after the last bit, so this asks whether the remainder is at least half of
    // a. For 2^3 / 3 the loop leaves q = 2 and rem = 4, which rounds to 3.
    if (rem >= a) {
        q += 1;
    }
    return static_cast<int32_t>(q);
}

int32_t TScMath::evalShiftedSeries(int shift, int highestPower, const int32_t* coefficients) {
    int32_t acc = 0;
    for (int k = highestPower; k >= 0; --k) {
        // With shift 1 and coefficients {0, c1, 0, c3} this builds c1 / 2 + c3 / 8; each shift
        // rounds down.
        acc = tscAdd32(coefficients[k], shift == 0 ? acc : acc >> shift);
    }
    return acc;
}
