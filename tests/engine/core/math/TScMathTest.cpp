/*
 * Pins the fixed-point number type, its lookup tables and the math functions built on them to
 * exact raw results. Most values are 16.16, so 65536 stands for 1.0, while the CORDIC angles use
 * 2.29. The tables are built first and checked entry by entry, because the trigonometric functions
 * read whichever set is installed globally. Arithmetic comes next, with its rounding, wrapping and
 * saturation rules, and then the functions. Square roots and sine lookups are also compared with
 * slow, literal versions over large input ranges, so a faster implementation must agree bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMathTables.h"
#include "tests/engine/core/FixedTestSupport.h"

using namespace tsc_test;

// ---- Tables ---------------------------------------------------------------------------------------

TEST(TScMathTables, BuildsTheDocumentedTables) {
    TScMathTables t;
    ASSERT_FALSE(t.isBuilt());
    ASSERT_TRUE(t.build());
    ASSERT_TRUE(t.isBuilt());

    // Entry i is close to -ln(1 - 2^-(i+1)) in 16.16: entry 0 is ln 2, 0.693147 * 65536 = 45426,
    // and entry 1 is -ln(0.75), about 18853.5, stored as 18853.
    const int32_t ln[17] = {45426, 18853, 8751, 4230, 2080, 1032, 514, 257, 128, 64, 32, 16, 8, 4, 2, 1, 0};
    // Entry i approximates e^(2^(i-16)) in 16.16, so entry 16 is e itself and entry 19 is e^8. The
    // values carry small build errors: e * 65536 is about 178145, but the table holds 178143, and
    // exp(1.0) returns that same number.
    const int32_t exp[20] = {65537, 65538, 65540, 65544, 65552, 65568,  65600,  65664,  65792,   66050,
                             66568, 67616, 69762, 74261, 84148, 108049, 178143, 484245, 3578132, 195360033};
    // The matching negative powers, e^-(2^(i-16)): entry 16 is 1/e, 0.36788 * 65536 = 24109.
    const int32_t expNeg[20] = {65535, 65534, 65532, 65528, 65520, 65504, 65472, 65408, 65280, 65026,
                                64520, 63520, 61566, 57835, 51040, 39749, 24109, 8869,  1200,  21};
    // Entry i is atan(2^-i) in 2.29, which makes entry 0 pi/4.
    const int32_t atan[11] = {0x1921FB54, 0x0ED63382, 0x07D6DD7E, 0x03FAB753, 0x01FF55BB, 0x00FFEAAD,
                              0x007FFD55, 0x003FFFAA, 0x001FFFF5, 0x000FFFFE, 0x0007FFFF};
    // Entry i is atanh(2^-i) in 2.29. Entry 0 is held at 0 because atanh(1) is infinite.
    const int32_t hyp[11] = {0,          0x1193EA7A, 0x082C577D, 0x04056247, 0x0200AB11, 0x01001558,
                             0x008002AA, 0x00400055, 0x0020000A, 0x00100001, 0x00080000};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(t.ln()[i], ln[i]) << "ln " << i;
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(t.exp()[i], exp[i]) << "exp " << i;
        EXPECT_EQ(t.expNeg()[i], expNeg[i]) << "expNeg " << i;
    }
    for (int i = 0; i < 30; ++i) {
        // From index 11 on, both functions equal their argument at this precision: the cubic term
        // is 2^(29-3i)/3, about 0.02 of a unit at i = 11. The expected entry is therefore the
        // plain power 2^(29-i).
        const int32_t a = i <= 10 ? atan[i] : (1 << (29 - i));
        const int32_t h = i <= 10 ? hyp[i] : (1 << (29 - i));
        EXPECT_EQ(t.cordicAtan()[i], a) << "atan " << i;
        EXPECT_EQ(t.cordicHyperbolic()[i], h) << "hyperbolic " << i;
    }
    const struct {
        // The sine table covers a quarter wave scaled by 2^30. Entry 8192 is the middle, 0.7071 *
        // 2^30, and the last entry stays just below 2^30.
        int index;
        int32_t value;
    } sineRows[] = {
        {0, 2}, {1, 102932}, {4096, 410903220}, {8192, 759250136}, {12288, 992008090}, {16383, 1073741810}};
    for (const auto& row : sineRows) {
        EXPECT_EQ(t.sine()[row.index], row.value) << "sine " << row.index;
    }
    // Every entry, against a polynomial hash and the sum computed by an independent script.
    uint64_t hash = 0;
    // The total is about 1.1e13, far beyond 32 bits.
    int64_t sum = 0;
    for (int i = 0; i < TScMathTables::SINE_SIZE; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, so the result is the same on every platform. The
        // hash depends on the order of the entries and catches swapped ones, which the sum cannot.
        hash = hash * 1000003u + static_cast<uint32_t>(t.sine()[i]);
        sum += t.sine()[i];
    }
    EXPECT_EQ(hash, 8185339579465045458ull);
    EXPECT_EQ(sum, 11198996724866ll);

    t.release();
    EXPECT_FALSE(t.isBuilt());
}

TEST(TScMathTables, CallerStorageMatchesHeapTablesAndInstalledTablesAreRead) {
    TScMathTables heap;
    ASSERT_TRUE(heap.build());
    // The borrowing object keeps pointing into this storage, as the edit below shows by changing
    // what cos returns. The storage must therefore outlive the table object.
    static TScMathTables::Storage storage;
    TScMathTables borrowed;
    borrowed.buildInto(&storage);
    EXPECT_EQ(0, std::memcmp(heap.sine(), borrowed.sine(), sizeof storage.sine));
    EXPECT_EQ(0, std::memcmp(heap.cordicAtan(), borrowed.cordicAtan(), sizeof storage.cordicAtan));

    // The functions must read the installed set, not a private one.
    storage.sine[0x3FFF] = 0;  // cos(0) reads this entry
    TScMath::setTables(&borrowed);
    EXPECT_EQ(TScMath::tables(), &borrowed);
    EXPECT_EQ(TScMath::cos(F(0)).raw(), 0);
    // The installed set is a global pointer to a local object, so it has to be reset before this
    // test returns. Null brings back a usable default set, with cos(0) at 65535 again.
    TScMath::setTables(nullptr);
    EXPECT_EQ(TScMath::cos(F(0)).raw(), 65535);
    EXPECT_NE(TScMath::tables(), nullptr);
}

TEST(TScMathTables, RoundedReciprocalAndSeries) {
    EXPECT_EQ(TScMath::roundedReciprocal(1, 29), 1 << 29);
    EXPECT_EQ(TScMath::roundedReciprocal(3, 29), 178956971);  // 2^29/3 = 178956970.67
    EXPECT_EQ(TScMath::roundedReciprocal(7, 29), 76695845);   // 76695844.57
    EXPECT_EQ(TScMath::roundedReciprocal(5, 4), 3);           // 16/5 = 3.2
    const int32_t c[3] = {100, 64, 32};
    // The second argument is the index of the last coefficient, not the count, so three terms are
    // added.
    EXPECT_EQ(TScMath::evalShiftedSeries(0, 2, c), 196);
    // Term i is shifted right by i times the first argument: 100 + (64 >> 2) + (32 >> 4) = 118.
    EXPECT_EQ(TScMath::evalShiftedSeries(2, 2, c), 100 + 16 + 2);
}

// ---- TScFixed -------------------------------------------------------------------------------------

TEST(TScFixed, FromFloatTruncatesAndWraps) {
    // The float is multiplied by 65536, cut toward zero and reduced to its low 32 bits. So 0.1
    // becomes 6553 from 6553.6, and 40000.0 becomes 2621440000 - 2^32 = -1673527296. Infinities
    // and NaN give 0.
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {1.5f, 98304},
        {-0.75f, -49152},
        {1e-10f, 0},
        {40000.0f, -1673527296},  // 40000 * 65536 keeps its low 32 bits
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.0f, 0},
        {-0.0f, 0},
        {1e-45f, 0},   // denormal
        {0.1f, 6553},  // truncation toward zero
        {-0.1f, -6553},
        {-32768.0f, INT32_MIN},
        {32767.99f, 2147483008},  // the single is 32767.990234375,
        {1.0f / 65536.0f, 1},
        {0.99f / 65536.0f, 0},
        {65536.0f, 0},  // 2^32 loses every bit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TScFixed(c.in).raw(), c.out) << c.in;
    }
}

TEST(TScFixed, ProductRoundsTowardMinusInfinity) {
    // The 64-bit product is shifted right arithmetically by 16, which rounds down: -32768 >> 16 is
    // -1, while +32768 >> 16 is 0. Negating a product is therefore not the same as negating a
    // factor.
    EXPECT_EQ((F(32768) * F(-1)).raw(), -1);
    EXPECT_EQ((F(-1) * F(32768)).raw(), -1);
    EXPECT_EQ((F(32768) * F(1)).raw(), 0);
    EXPECT_EQ((F(-98304) * F(98304)).raw(), -147456);  // -1.5 * 1.5 = -2.25
    EXPECT_EQ((F(-3) * F(21845)).raw(), -1);           // -0.99.. rounds down
    // Only the low 32 bits of a large product survive.
    EXPECT_EQ((F(200 << 16) * F(200 << 16)).raw(), static_cast<int32_t>(40000u << 16));
    TScFixed a = F(3 << 16);
    a *= F(-32768);
    EXPECT_EQ(a.raw(), -98304);
}

TEST(TScFixed, QuotientTruncatesAndSaturatesOnZero) {
    EXPECT_EQ((F(65536) / F(3 << 16)).raw(), 21845);
    EXPECT_EQ((F(-65536) / F(3 << 16)).raw(), -21845);
    // The dividend is scaled up first, 7 * 65536 / -131072 = -3.5, and the quotient is cut toward
    // zero to -3. Products round down instead, so the two operators treat negative values
    // differently.
    EXPECT_EQ((F(7) / F(-131072)).raw(), -3);
    // A quotient that does not fit keeps its low 32 bits: 2^47 has none.
    EXPECT_EQ((F(INT32_MIN) / F(-1)).raw(), 0);
    // Division by zero does not trap; the sign of the dividend picks the limit, and 0 / 0 gives 0.
    EXPECT_EQ((F(5) / F(0)).raw(), INT32_MAX);
    EXPECT_EQ((F(-5) / F(0)).raw(), INT32_MIN);
    EXPECT_EQ((F(0) / F(0)).raw(), 0);
    TScFixed a = F(3 << 16);
    a /= F(2 << 16);
    EXPECT_EQ(a.raw(), 98304);
}

TEST(TScFixed, IntegerOperatorsAndWrapping) {
    // An int operand means a whole number, not a raw value: 0.5 + 2 is 2.5. With * and / it acts
    // directly on the raw value without a 16-bit shift.
    EXPECT_EQ((F(32768) + 2).raw(), 2 * 65536 + 32768);
    EXPECT_EQ((F(32768) * 3).raw(), 98304);
    EXPECT_EQ((F(-7) / 2).raw(), -3);
    // The true result, 2^31, does not fit. The integer form saturates here, while the fixed-point
    // quotient of the same raw values wraps to 0.
    EXPECT_EQ((F(INT32_MIN) / -1).raw(), INT32_MAX);
    EXPECT_EQ((F(9) / 0).raw(), INT32_MAX);
    EXPECT_EQ((F(-9) / 0).raw(), INT32_MIN);
    EXPECT_EQ((F(INT32_MAX) + F(1)).raw(), INT32_MIN);
    EXPECT_EQ((F(INT32_MIN) - F(1)).raw(), INT32_MAX);
    // The smallest value has no positive counterpart, so negating it wraps back to itself.
    EXPECT_EQ(F(INT32_MIN).negate().raw(), INT32_MIN);
    EXPECT_EQ((-F(5)).raw(), -5);
    EXPECT_EQ((F(0x40000000) * 4).raw(), 0);
    EXPECT_EQ(TScFixed::fromInt(-3).raw(), -3 * 65536);
    // Conversion to int rounds down, so the smallest negative fraction becomes -1 and not 0.
    EXPECT_EQ(F(-1).toInt(), -1);
}

TEST(TScFixed, FloatFactors) {
    EXPECT_EQ(tscFixedMulFloat(0.5f, F(3 << 16)).raw(), 98304);
    // The factor is converted first, with its truncation: 6553 * 10 = 65530, six units short of
    // 1.0.
    EXPECT_EQ(tscFixedMulFloat(0.1f, F(10 << 16)).raw(), 65530);  // 0.1 is 6553
    EXPECT_EQ(tscFixedDivFloat(F(1 << 16), 0.5f).raw(), 131072);
    EXPECT_EQ(tscFixedDivFloat(F(1 << 16), 0.0f).raw(), INT32_MAX);
    // An oversized factor saturates here, whereas the converting constructor turns 65536.0 into 0
    // by wrapping.
    EXPECT_EQ(tscFixedMulFloat(1e30f, F(1 << 16)).raw(), INT32_MAX);
}

TEST(TScFixed, LeafKernels) {
    EXPECT_EQ(tscFixedMulQ16(-1, 32768), -1);
    // In this kernel the first factor has 22 fraction bits, so 1 << 22 is one and returns the
    // other factor unchanged.
    EXPECT_EQ(tscFixedMulQ22(1 << 22, 12345), 12345);
    EXPECT_EQ(tscFixedMulQ22(-1, 1), -1);
    // The third argument is the shift of the 64-bit product: 2^30 * 2^30 >> 31 = 2^29.
    EXPECT_EQ(tscFixedMulShift(0x40000000, 0x40000000, 31), 0x20000000);
    EXPECT_EQ(tscFixedMulShift(-3, 5, 0), -15);
    EXPECT_EQ(tscFixedDivQ16(1 << 16, 3 << 16), 21845);
    EXPECT_EQ(tscFixedDivQ16(-(1 << 16), 3 << 16), -21845);
    // The suffix gives the left shift of the dividend: 2^22 / 3 = 1398101.33, cut toward zero.
    // With 21 bits and -1 it is -699050.67, cut to -699050.
    EXPECT_EQ(tscFixedDivQ22(1, 3), 1398101);
    EXPECT_EQ(tscFixedDivQ21(-1, 3), -699050);
    // Outside the contract the hardware divide would trap; these saturate.
    EXPECT_EQ(tscFixedDivQ16(INT32_MIN, -1), INT32_MAX);
    // The quotient would be 2^36. Unlike the fixed-point operator, which keeps the low 32 bits,
    // this kernel clamps to the limit on the side of the true sign.
    EXPECT_EQ(tscFixedDivQ16(1 << 20, 1), INT32_MAX);
    EXPECT_EQ(tscFixedDivQ16(-(1 << 20), 1), INT32_MIN);
    EXPECT_EQ(tscFixedDivQ16(1, 0), INT32_MAX);
    EXPECT_EQ(tscFixedDivQ22(-1, 0), INT32_MIN);
    EXPECT_EQ(tscFixedDivQ21(0, 0), 0);
}

// ---- TScMath --------------------------------------------------------------------------------------

TEST(TScMath, RoundingAndSelection) {
    // Floor goes toward minus infinity, so -0.5 becomes -1.0, and ceil takes -1.5 to the same
    // -1.0.
    EXPECT_EQ(TScMath::floor(F(-32768)).raw(), -65536);
    EXPECT_EQ(TScMath::floor(F(98304)).raw(), 65536);
    EXPECT_EQ(TScMath::ceil(F(0)).raw(), 0);
    EXPECT_EQ(TScMath::ceil(F(1)).raw(), 65536);
    EXPECT_EQ(TScMath::ceil(F(-98304)).raw(), -65536);
    EXPECT_EQ(TScMath::abs(F(-7)).raw(), 7);
    // As with negate, the smallest value stays negative, so a caller cannot rely on abs being
    // non-negative.
    EXPECT_EQ(TScMath::abs(F(INT32_MIN)).raw(), INT32_MIN);
    EXPECT_EQ(TScMath::square(F(-98304)).raw(), 147456);
    EXPECT_EQ(TScMath::clamp(F(5), F(1), F(9)).raw(), 5);
    EXPECT_EQ(TScMath::clamp(F(-5), F(1), F(9)).raw(), 1);
    EXPECT_EQ(TScMath::clamp(F(50), F(1), F(9)).raw(), 9);
    // The first argument is the value and the second the edge; the result turns to 1.0 at the edge
    // itself.
    EXPECT_EQ(TScMath::step(F(4), F(5)).raw(), 0);
    EXPECT_EQ(TScMath::step(F(5), F(5)).raw(), 65536);
    // The interval includes its lower end and excludes its upper end. The reversed case below
    // yields -1.0, which matches step at lo minus step at hi: 0 - 1.
    EXPECT_EQ(TScMath::box(F(5), F(5), F(6)).raw(), 65536);
    EXPECT_EQ(TScMath::box(F(6), F(5), F(6)).raw(), 0);
    EXPECT_EQ(TScMath::box(F(4), F(5), F(6)).raw(), 0);
    EXPECT_EQ(TScMath::box(F(5), F(6), F(2)).raw(), -65536);  // hi < lo
}

TEST(TScMath, FunctionResults) {
    // Values from the documented examples and from an independent script of the same rules.
    enum Fn { SIN, COS, TAN, SQRT, SQRTF, ATAN, ASIN, ACOSA, ACOS, EXP, LN, LNF };
    // Inputs and results are raw 16.16, so 102943 is pi/2 and 205887 is pi. Tangent is the
    // quotient of the two lookups: for 12345, 12267 * 65536 / 64376 = 12488. At pi/2 the cosine is
    // 0 and the quotient saturates. Square roots read their input as unsigned, so -1 means
    // 0xFFFFFFFF and gives 16777215. Logarithms of zero and negative inputs give INT32_MIN, and
    // exp returns the same wrapped value for 16.0 and for INT32_MAX.
    const struct {
        Fn fn;
        int32_t x;
        int32_t out;
    } cases[] = {
        {SIN, 0, 0},
        {COS, 0, 65535},
        {SIN, 102943, 65535},
        {COS, 205887, -65536},
        {SIN, -102943, -65536},
        {SIN, 411774, -1},
        {SIN, 65536, 55145},
        {COS, 65536, 35405},
        {SIN, 1, 0},
        {SIN, -1, -1},
        {SIN, 12345, 12267},
        {COS, 12345, 64376},
        {SIN, -98765, -65403},
        {COS, -98765, 4175},
        {SIN, 300000, -64942},
        {COS, 300000, -8802},
        {SIN, -300000, 64941},
        {SIN, 1000000, 28456},
        {COS, -2000000, 40818},
        {SIN, INT32_MAX, 60806},
        {SIN, INT32_MIN, -60807},
        {COS, INT32_MIN, 24439},
        {TAN, 12345, 12488},
        {TAN, -98765, -1026646},
        {TAN, 300000, 483530},
        {TAN, -300000, -483523},
        {TAN, 102943, INT32_MAX},
        {TAN, -102943, INT32_MIN},
        {TAN, 0, 0},
        {SQRT, 65536, 65536},
        {SQRT, 131072, 92681},
        {SQRTF, 131072, 92672},
        {SQRT, 1, 256},
        {SQRT, 0, 0},
        {SQRT, 2, 362},
        {SQRT, 1234567, 284444},
        {SQRTF, 1234567, 284416},
        {SQRT, INT32_MAX, 11863283},
        {SQRTF, INT32_MAX, 11863040},
        {SQRT, -1, 16777215},
        {SQRTF, 3, 256},
        {ATAN, 0, 1},
        {ATAN, 65536, 51471},
        {ATAN, -65536, -51471},
        {ATAN, 3276800, 101633},
        {ATAN, -1000, -999},
        {ASIN, 65536, 102943},
        {ACOSA, 65536, 0},
        {ACOSA, -65536, 205887},
        {ASIN, 0, 0},
        {ASIN, 30000, 31161},
        {ACOSA, 30000, 71782},
        {ASIN, -30000, -31161},
        {ACOSA, -30000, 134104},
        {ASIN, 58981, 73381},
        {ASIN, 58982, 73384},
        {ASIN, -58982, -73385},
        {ACOSA, 58982, 29559},
        {ACOSA, -58982, 176327},
        {ASIN, 60000, 75812},
        {ACOSA, -60000, 178756},
        {ASIN, 65535, 102581},
        {ACOS, 0, 102944},
        {ACOS, 32768, 68630},
        {ACOS, -32768, 137028},
        {ACOS, 65536, 11149},
        {ACOS, -65536, 180518},
        {ACOS, 30000, 71783},
        {ACOS, -58982, 170387},
        {ACOS, 100000, 95610},
        {ACOS, -100000, 110277},
        {EXP, 0, 65536},
        {EXP, 65536, 178143},
        {EXP, -65536, 24109},
        {EXP, 131072, 484245},
        {EXP, 655360, 1443513781},
        {EXP, 1, 65537},
        {EXP, -1, 65535},
        {EXP, 12345, 79117},
        {EXP, -12345, 54283},
        {EXP, 300000, 6375130},
        {EXP, -300000, 673},
        {EXP, 16 << 16, -1860272174},
        {EXP, INT32_MAX, -1860272174},
        {EXP, -(16 << 16), 0},
        {LN, 65536, 0},
        {LN, 131072, 45426},
        {LN, 32768, -45426},
        {LN, 178145, 65536},
        {LN, 655360, 150903},
        {LN, 1, -726816},
        {LN, 3, -654817},
        {LN, 1000, -274109},
        {LN, 65537, 1},
        {LN, 123456, 41502},
        {LN, 1000000, 178597},
        {LN, INT32_MAX, 681390},
        {LN, 0, INT32_MIN},
        {LN, -65536, INT32_MIN},
        {LNF, 3, -387126},
        {LNF, 1000, -258204},
        {LNF, 65536, 0},
        {LNF, 123456, 41526},
        {LNF, 1000000, 175848},
    };
    for (const auto& c : cases) {
        const TScFixed x = F(c.x);
        TScFixed r;
        switch (c.fn) {
            case SIN:
                r = TScMath::sin(x);
                break;
            case COS:
                r = TScMath::cos(x);
                break;
            case TAN:
                r = TScMath::tan(x);
                break;
            case SQRT:
                r = TScMath::sqrt(x);
                break;
            case SQRTF:
                r = TScMath::sqrtFast(x);
                break;
            case ATAN:
                r = TScMath::atan(x);
                break;
            case ASIN:
                r = TScMath::asin(x);
                break;
            case ACOSA:
                r = TScMath::acosAccurate(x);
                break;
            case ACOS:
                r = TScMath::acos(x);
                break;
            case EXP:
                r = TScMath::exp(x);
                break;
            case LN:
                r = TScMath::ln(x);
                break;
            case LNF:
                r = TScMath::lnFast(x);
                break;
        }
        // The message prints the enumerator as a number counted from SIN = 0, so function 2 is
        // TAN.
        EXPECT_EQ(r.raw(), c.out) << "function " << c.fn << " of " << c.x;
    }
}

TEST(TScMath, Atan2Quadrants) {
    // The y argument comes first. Points on the axes have exact results, and the origin gives 0.
    // In the third quadrant pi is taken from the first-quadrant angle: 51471 - 205887 = -154416.
    // Expected values away from the axes include the small errors of the iteration, such as -1 for
    // a tiny positive y.
    const struct {
        int32_t y, x, out;
    } cases[] = {
        {65536, 65536, 51471},
        {-65536, -65536, -154416},
        {0, -65536, 205887},
        {0, 0, 0},
        {0, 5, 0},
        {7, 0, 102943},
        {-7, 0, -102943},
        {196608, 262144, 42172},
        {-5, 7, -40648},
        {100000, -3, 102946},
        {-6553600, -1, -102944},
        {1, INT32_MAX, -1},
        {INT32_MIN, 12345, 102944},
        {INT32_MAX, INT32_MIN, 91639},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TScMath::atan2(F(c.y), F(c.x)).raw(), c.out) << c.y << ", " << c.x;
    }
}

TEST(TScMath, Power) {
    // Positive whole exponents are exact here because they multiply, which also gives negative
    // bases their sign: (-2)^3 = -8. Other exponents go through logarithm and exponential and
    // carry their errors: 1 / (300000 / 65536) would be 14316 raw, but the result is 14315.
    const struct {
        int32_t x, y, out;
    } cases[] = {
        {131072, 196608, 524288},  // multiplies three times: exactly 8.0
        {131072, 0, 65536},        // through exp(0)
        {98304, 32768, 80258},    {300000, -65536, 14315}, {-131072, 196608, -524288},
        {196608, 131072, 589824}, {12345, 98304, 5357},    {0, 65536, 0},
        {-131072, 32768, 0},  // negative base, fractional exponent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TScMath::pow(F(c.x), F(c.y)).raw(), c.out) << c.x << " ^ " << c.y;
    }
}

TEST(TScMath, ShapingFunctions) {
    // With t as the position between the edges, the columns are t, t^2 * (3 - 2t), t^2 and 1 - (1
    // - t)^2. At t = 0.25 these are 16384, 10240, 4096 and 28672. Near the ends the rounding
    // shows: at raw 65535 the square of the remaining 1 drops to 0, so easeOut already reaches
    // 65536.
    const struct {
        int32_t x, linear, smooth, easeIn, easeOut;
    } cases[] = {
        {-1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {1, 1, 0, 0, 2},
        {16384, 16384, 10240, 4096, 28672},
        {32768, 32768, 32768, 16384, 49152},
        {49152, 49152, 55296, 36864, 61440},
        {65535, 65535, 65535, 65534, 65536},
        {65536, 65536, 65536, 65536, 65536},
    };
    const TScFixed lo = F(0);
    const TScFixed hi = F(65536);
    for (const auto& c : cases) {
        EXPECT_EQ(TScMath::linearStep(F(c.x), lo, hi).raw(), c.linear) << c.x;
        EXPECT_EQ(TScMath::smoothStep(F(c.x), lo, hi).raw(), c.smooth) << c.x;
        EXPECT_EQ(TScMath::easeIn(F(c.x), lo, hi).raw(), c.easeIn) << c.x;
        EXPECT_EQ(TScMath::easeOut(F(c.x), lo, hi).raw(), c.easeOut) << c.x;
    }
    // Here t is 4464 / 131072, or 2232 raw. Its square rounds down to 76, and 76 * (196608 - 4464)
    // >> 16 = 222, so the intermediate rounding is part of the expected value.
    EXPECT_EQ(TScMath::smoothStep(F(70000), F(65536), F(196608)).raw(), 222);
    EXPECT_EQ(TScMath::smoothStep(F(150000), F(65536), F(196608)).raw(), 46568);
    EXPECT_EQ(TScMath::linearStep(F(-20000), F(-65536), F(65536)).raw(), 22768);
    // Pulses: rising edge on [0, 1), falling edge on [2, 3).
    EXPECT_EQ(TScMath::linearPulse(F(32768), F(0), F(65536), F(131072), F(196608)).raw(), 32768);
    EXPECT_EQ(TScMath::linearPulse(F(98304), F(0), F(65536), F(131072), F(196608)).raw(), 65536);
    EXPECT_EQ(TScMath::linearPulse(F(163840), F(0), F(65536), F(131072), F(196608)).raw(), 32768);
    // The input lies a quarter into the falling edge, so the smooth value 10240 is taken away from
    // 1.0.
    EXPECT_EQ(TScMath::smoothPulse(F(147456), F(0), F(65536), F(131072), F(196608)).raw(), 65536 - 10240);
    EXPECT_EQ(TScMath::smoothPulse(F(300000), F(0), F(65536), F(131072), F(196608)).raw(), 0);
}

TEST(TScMath, CordicKernels) {
    // Normalising puts the largest magnitude in [2^28, 2^29).
    int32_t x = 3, y = -1, z = 0;
    // One shift, chosen from the largest magnitude, is applied to both coordinates: 3 << 27 is
    // about 4.0e8, between 2^28 and 2^29. A common shift keeps the ratio, and with it the angle.
    TScMath::cordicNormalize(x, y, z);
    EXPECT_EQ(x, 3 << 27);
    EXPECT_EQ(y, -(1 << 27));
    x = 0x7FFFFFFF, y = 0, z = -16;
    TScMath::cordicNormalize(x, y, z);
    // Values that are too large are shifted right, and z moves with them: -16 >> 2 = -4.
    EXPECT_EQ(x, 0x7FFFFFFF >> 2);
    EXPECT_EQ(z, -4);
    // Vectoring (1, 1) yields pi/4 in 2.29 and rotating by it turns (1/gain, 0) onto the diagonal.
    x = 1 << 28, y = 1 << 28, z = 0;
    TScMath::cordicVector(x, y, z);
    // Dropping 13 bits turns 2.29 into 16.16, where pi/4 is 51471.
    EXPECT_EQ(z >> 13, 51471);
    EXPECT_LE(std::abs(y), 2);
    // The starting length is 0.60725 in 2.29, the inverse of the factor by which the rotation
    // steps stretch a vector. The result then has length 1.0, or 2^29.
    x = 0x136E9DB3, y = 0, z = 0x1921FB54;
    TScMath::cordicRotate(x, y, z);
    EXPECT_NEAR(x, 379625062, 64);  // 2^29 * cos(pi/4)
    EXPECT_NEAR(y, 379625062, 64);
    EXPECT_LE(std::abs(z), 2);
}

namespace {

// The documented shift-and-subtract root, step by step.
uint32_t literalRoot(uint32_t x, int n) {
    // Here r is the remainder and q the root so far. Each round brings in two bits of x and yields
    // one bit of q. After 16 rounds x is used up and zeros follow, so 24 rounds give the floor
    // root of x * 65536: for x = 2 that is floor(sqrt(131072)) = 362.
    uint32_t r = 0, q = 0;
    for (int i = 0; i < n; ++i) {
        r = (r << 2) | (x >> 30);
        x <<= 2;
        // Appending a 1 bit to q raises its square by (2q + 1)^2 - (2q)^2 = 4q + 1, so this is the
        // amount the remainder must cover. It has to be computed before q is doubled.
        const uint32_t t = (q << 2) | 1u;
        q <<= 1;
        if (r >= t) {
            r -= t;
            q |= 1u;
        }
    }
    return q;
}

}  // namespace

TEST(TScMath, SquareRootsMatchTheShiftAndSubtractLoop) {
    std::vector<uint32_t> xs;
    for (uint32_t i = 0; i < 70000; ++i) {
        xs.push_back(i);
    }
    for (uint32_t k = 1; k < 65536; ++k) {  // perfect squares and their neighbours, both widths
        xs.push_back(k * k);
        xs.push_back(k * k - 1);
        // The product is formed in 64 bits because it passes 2^32 from k = 256 on; the check below
        // drops those values.
        const uint64_t big = static_cast<uint64_t>(k) * k * 65536;  // root of big/65536 is k in 16.16
        if (big <= 0xFFFFFFFFull) {
            xs.push_back(static_cast<uint32_t>(big));
            xs.push_back(static_cast<uint32_t>(big - 1));
        }
    }
    uint32_t s = 1;
    for (int i = 0; i < 200000; ++i) {
        // A fixed start value and unsigned wrapping make the sequence the same on every run, so a
        // failing input can be reproduced.
        s = s * 1664525u + 1013904223u;
        xs.push_back(s);
    }
    xs.push_back(0xFFFFFFFFu);
    xs.push_back(0x80000000u);
    for (uint32_t x : xs) {
        ASSERT_EQ(tscSqrtFixed(x), literalRoot(x, 24)) << x;
        // Sixteen rounds give just the whole root of the raw value. The shift by 8 puts it on the
        // 16.16 scale, since sqrt(65536) is 256, and leaves the low 8 bits zero.
        ASSERT_EQ(tscSqrtFixedFast(x), literalRoot(x, 16) << 8) << x;
    }
}

// The truncated double root is the floor root for every v < 2^48: the correctly rounded root is
// monotone, so it suffices that it stays below k just under each square k^2 and reaches k at it.
TEST(TScMath, TruncatedDoubleRootIsExactBelow2To48) {
    for (uint64_t k = 1; k <= (1u << 24); ++k) {
        ASSERT_EQ(tscSqrt48(k * k - 1), k - 1) << k;
        // At k = 2^24 the square is 2^48, which lies outside the range, so the last round tests
        // just the value below it.
        if (k < (1u << 24)) {
            ASSERT_EQ(tscSqrt48(k * k), k) << k;
        }
    }
}

namespace {

// The quarter-wave lookup as branches, the way it reads.
int32_t branchingPhase(uint32_t p, const int32_t* table) {
    // A full turn has 65536 phases. The second half repeats the first with its sign flipped, and
    // the second quarter runs backwards through the table, so phases 0x3FFF and 0x4000 both read
    // the last entry.
    bool negate = false;
    if (p > 0x7FFF) {
        negate = true;
        p -= 0x8000;
    }
    if (p > 0x3FFF)
        p = 0x7FFF - p;
    const int32_t v = table[p];
    // The sign is applied before the shift, and the shift rounds down. The last entry, 1073741810,
    // therefore gives 65535 but its negative gives -65536. Changing the order would alter the
    // negative half of the wave.
    return (negate ? -v : v) >> 14;
}

}  // namespace

// Every phase, and seeded angles of every size: sinCos gives what sin and cos give.
TEST(TScMath, SinCosSharesThePhase) {
    const int32_t* table = TScMath::tables()->sine();
    for (uint32_t p = 0; p <= 0xFFFF; ++p) ASSERT_EQ(tscSinCosPhase(p, table), branchingPhase(p, table)) << p;
    std::mt19937 rng(1140);
    for (int i = 0; i < 300000; ++i) {
        // The first 100000 angles span the full 32-bit range, and the rest lie in [-8.0, 8.0), a
        // few turns around zero. The subtraction wraps in unsigned arithmetic and the cast brings
        // back the negative values.
        const int32_t a = static_cast<int32_t>(i < 100000 ? rng() : rng() % 0x100000 - 0x80000);
        TScFixed s, c;
        TScMath::sinCos(F(a), &s, &c);
        ASSERT_EQ(s, TScMath::sin(F(a))) << a;
        ASSERT_EQ(c, TScMath::cos(F(a))) << a;
        ASSERT_EQ(s.raw(), branchingPhase(tscAnglePhase(a), table)) << a;
        // Cosine is sine a quarter turn ahead, 0x4000 phases, and the mask wraps sums past a full
        // turn back to the start.
        ASSERT_EQ(c.raw(), branchingPhase((tscAnglePhase(a) + 0x4000) & 0xFFFF, table)) << a;
    }
}
