/*
 * Builds the constant tables behind the fixed-point functions, either in heap arrays the object
 * owns or in storage the caller provides. Both ways run the same builders, with the arc tangents
 * first because the sine table is computed by CORDIC rotation over them. One ownership flag covers
 * all six pointers and decides whether release frees them.
 */
#include "engine/core/math/TScMathTables.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMath.h"

TScMathTables::~TScMathTables() {
    release();
}

bool TScMathTables::build() {
    release();
    m_cordicAtan = new (std::nothrow) int32_t[CORDIC_SIZE];
    m_cordicHyp = new (std::nothrow) int32_t[CORDIC_SIZE];
    // Set before the null check so that release also frees the one array that may have succeeded.
    m_owned = true;
    if (m_cordicAtan == nullptr || m_cordicHyp == nullptr) {
        release();
        return false;
    }
    tscBuildCordicTables(m_cordicAtan, m_cordicHyp);
    m_sine = new (std::nothrow) int32_t[SINE_SIZE];
    if (m_sine == nullptr) {
        release();
        return false;
    }
    tscBuildSineTable(m_sine, m_cordicAtan);
    m_ln = new (std::nothrow) int32_t[LN_SIZE];
    if (m_ln == nullptr) {
        release();
        return false;
    }
    tscBuildLnTable(m_ln);
    m_exp = new (std::nothrow) int32_t[EXP_SIZE];
    m_expNeg = new (std::nothrow) int32_t[EXP_SIZE];
    if (m_exp == nullptr || m_expNeg == nullptr) {
        release();
        return false;
    }
    tscBuildExpTables(m_exp, m_expNeg);
    return true;
}

void TScMathTables::buildInto(Storage* storage) {
    release();
    tscBuildCordicTables(storage->cordicAtan, storage->cordicHyperbolic);
    tscBuildSineTable(storage->sine, storage->cordicAtan);
    tscBuildLnTable(storage->ln);
    tscBuildExpTables(storage->exp, storage->expNeg);
    // Only pointers are kept, so the storage must outlive every use of these tables.
    m_cordicAtan = storage->cordicAtan;
    m_cordicHyp = storage->cordicHyperbolic;
    m_sine = storage->sine;
    m_ln = storage->ln;
    m_exp = storage->exp;
    m_expNeg = storage->expNeg;
    m_owned = false;
}

void TScMathTables::release() {
    if (m_owned) {
        delete[] m_cordicAtan;
        delete[] m_cordicHyp;
        delete[] m_sine;
        delete[] m_ln;
        delete[] m_exp;
        delete[] m_expNeg;
    }
    m_cordicAtan = m_cordicHyp = m_sine = m_ln = m_exp = m_expNeg = nullptr;
    m_owned = false;
}

void tscBuildCordicTables(int32_t* atanTable, int32_t* hyperbolicTable) {
    static const int kHighestPower[11] = {0, 27, 14, 9, 7, 5, 4, 4, 3, 3, 3};
    int32_t c[28];
    for (int m = 0; m < 28; ++m) {
        c[m] = (m & 1) ? TScMath::roundedReciprocal(m, 29) : 0;
    }
    // Both tables sum series in x = 2^-i; the powers left out add less than one unit in 2.29.
    // Entry 0 is just c[0] = 0, as atanh(1) is infinite. This loop must run before the
    // coefficients change sign in place.
    for (int i = 0; i <= 10; ++i) {
        hyperbolicTable[i] = TScMath::evalShiftedSeries(i, kHighestPower[i], c);
    }
    // atan(x) is the atanh series with every second odd term negated.
    for (int m = 3; m < 28; m += 4) {
        c[m] = -c[m];
    }
    // pi/4 in 2.29, set directly because the series converges too slowly at x = 1.
    atanTable[0] = 0x1921FB54;
    for (int i = 1; i <= 10; ++i) {
        atanTable[i] = TScMath::evalShiftedSeries(i, kHighestPower[i], c);
    }
    // From here on the cubic term is below half a unit, so the value is just 2^-i; the last entry,
    // i = 29, is 1.
    for (int i = 11; i < TScMathTables::CORDIC_SIZE; ++i) {
        atanTable[i] = hyperbolicTable[i] = int32_t{1} << (29 - i);
    }
}

void tscBuildSineTable(int32_t* sineTable, const int32_t* atanTable) {
    // 2^29 * (pi/2) / 16384 as the single the table was always built with.
    const uint32_t stepBits = 0x47490FDBu;
    float step;
    std::memcpy(&step, &stepBits, sizeof step);
    for (int i = 0; i < TScMathTables::SINE_SIZE; ++i) {
        const float angle = static_cast<float>(i) * step;
        int32_t z = static_cast<int32_t>(angle);
        int32_t x = 0x136E9DB3;  // inverse CORDIC gain in 2.29
        int32_t y = 0;
        // Starting at the inverse gain makes y come out as the sine. The table is passed in
        // because the overload without one could re-enter the fallback set while it is being
        // built.
        TScMath::cordicRotate(x, y, z, atanTable);
        sineTable[i] = tscShl32(y, 1);
    }
}

void tscBuildLnTable(int32_t* lnTable) {
    lnTable[0] = 45426;
    for (int i = 1; i < TScMathTables::LN_SIZE; ++i) {
        const int32_t a = int32_t{1} << (i + 1);
        // This is a / (a - 1) in 16.16: 1.0 plus 21845 for i = 1. At i = 16 the fraction truncates
        // to 0, and so the entry is 0.
        const int32_t x = (a / (a - 1)) * 65536 + ((a % (a - 1)) * 65536) / (a - 1);
        int32_t d = x - TSC_FIXED_ONE;
        int32_t c = TSC_FIXED_ONE;
        int32_t k = 1;
        int32_t sign = 1;
        int32_t sum = 0;
        // Alternating series of ln(1 + d), stopped when a term truncates to 0; c starts nonzero
        // only to enter the loop.
        while (c != 0) {
            c = (d * sign) / k;
            d = tscFixedMulQ16(x - TSC_FIXED_ONE, d);
            ++k;
            sign = -sign;
            sum += c;
        }
        lnTable[i] = sum;
    }
}

namespace {

int32_t expSeries(int32_t a) {
    int32_t c = a;
    int32_t s = tscAdd32(TSC_FIXED_ONE, a);
    for (int32_t j = 2; j <= 32; ++j) {
        c = tscFixedMulQ16(c, a) / j;
        s = tscAdd32(s, c);
    }
    return s;
}

}  // namespace

void tscBuildExpTables(int32_t* expTable, int32_t* expNegTable) {
    for (int i = 0; i < TScMathTables::EXP_SIZE; ++i) {
        // Raw 2^i means 2^(i-16), from 1/65536 up to 8.0. e^8 is about 2981 and fits 16.16; a
        // further entry, e^16, would not.
        const int32_t a = int32_t{1} << i;
        expTable[i] = expSeries(a);
        expNegTable[i] = expSeries(-a);
    }
}
