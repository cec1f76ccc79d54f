/*
 * Exercises the 2D and 3D fixed-point vectors on raw values: operators, dot and cross products,
 * prescaling and normalization. Prescaling shifts a vector by a power of two and returns the
 * factor used, and normalization has to cope with inputs from a single raw unit up to INT32_MIN.
 * The tables list such extremes beside ordinary vectors, and the 2D cases are also run through the
 * 3D code with z = 0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/math/TScVector.h"
#include "tests/engine/core/FixedTestSupport.h"

using namespace tsc_test;

namespace {

void expectVec(const TScVector3& v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x.raw(), x);
    EXPECT_EQ(v.y.raw(), y);
    EXPECT_EQ(v.z.raw(), z);
}

}  // namespace

TEST(TScVector3, ComponentOperatorsAndProducts) {
    const TScVector3 a = V(O, -2 * O, 32768);
    const TScVector3 b = V(3 * O, O / 4, -O);
    expectVec(a + b, 4 * O, -2 * O + O / 4, 32768 - O);
    expectVec(a - b, -2 * O, -2 * O - O / 4, 32768 + O);
    expectVec(a * F(-32768), -32768, O, -16384);
    expectVec(a / F(2 * O), 32768, -O, 16384);
    // Each product rounds on its own: 0.5 * -1/65536 rounds down before the sum.
    EXPECT_EQ(V(32768, 32768, 0).dot(V(-1, -1, 5)).raw(), -2);
    // The terms are 3.0, -0.5 and -0.5, all exact, so rounding plays no part.
    EXPECT_EQ(a.dot(b).raw(), 3 * O - O / 2 - 32768);
    EXPECT_EQ(V(3 * O, 4 * O, 0).lengthSquared().raw(), 25 * O);
    TScVector3 c = a;
    c += b;
    c *= F(2 * O);
    expectVec(c, 8 * O, 2 * (-2 * O + O / 4), 2 * (32768 - O));
    c /= F(2 * O);
    expectVec(c, 4 * O, -2 * O + O / 4, 32768 - O);
    // Sums wrap in 32 bits.
    expectVec(V(INT32_MAX, 0, 0) + V(1, 0, 0), INT32_MIN, 0, 0);
}

TEST(TScVector3, CrossProductOrder) {
    // b x a in the usual notation.
    expectVec(V(O, 0, 0).cross(V(0, O, 0)), 0, 0, -O);
    expectVec(V(0, O, 0).cross(V(0, 0, O)), -O, 0, 0);
    expectVec(V(0, 0, O).cross(V(O, 0, 0)), 0, -O, 0);
    // The usual a x b of these vectors is (-3, 6, -3); all signs come out reversed, so swapping
    // the operands in a caller changes the direction of the result.
    expectVec(V(2 * O, 3 * O, 4 * O).cross(V(5 * O, 6 * O, 7 * O)), 3 * O, -6 * O, 3 * O);
}

TEST(TScVector3, Prescale) {
    // A nonzero vector is shifted until its largest component lies from 1.0 to below 2.0 in size.
    // For INT32_MIN that is 15 places right, with factor 65536 >> 15 = 2. For a raw 1 it is 16
    // places left, and the factor 2^32 no longer fits, leaving 0.
    const struct {
        int32_t x, y, z;
        int32_t outX, outY, outZ, factor;
    } cases[] = {
        {16384, 0, 0, O, 0, 0, 4 * O},      // 0.25: left by 2, factor 4.0
        {5 * O, 0, 0, 81920, 0, 0, 16384},  // 5.0: right by 2, factor 0.25
        {0, 0, 0, 0, 0, 0, 0},              // 2^32 keeps no bits
        {1, 0, 0, O, 0, 0, 0},
        {INT32_MIN, 0, 0, -O, 0, 0, 2},
        {O, -O, 3 * O / 2, O, -O, 3 * O / 2, O},
    };
    for (const auto& c : cases) {
        TScVector3 v = V(c.x, c.y, c.z);
        EXPECT_EQ(v.prescale().raw(), c.factor) << c.x;
        expectVec(v, c.outX, c.outY, c.outZ);
    }
}

TEST(TScVector3, NormalizeByBisection) {
    // Squaring these directly would fail at both ends: a raw 1 squared rounds to 0, and 3000
    // squared is beyond the 16.16 range. A zero vector stays zero.
    const struct {
        int32_t x, y, z;
        int32_t outX, outY, outZ;
    } cases[] = {
        {3 * O, 0, 0, O, 0, 0},
        {O, O, O, 37837, 37837, 37837},
        {-5 * O, 12 * O, 0, -25207, 60496, 0},
        {0, 0, 0, 0, 0, 0},
        {1, 2, 3, 17515, 35031, 52546},
        {12345, -67890, 5, 11726, -64479, 4},
        {1000 * O, 2000 * O, -3000 * O, 17514, 35028, -52545},
        {INT32_MIN, 0, 0, -O, 0, 0},
    };
    for (const auto& c : cases) {
        TScVector3 v = V(c.x, c.y, c.z);
        v.normalize();
        expectVec(v, c.outX, c.outY, c.outZ);
    }
}

TEST(TScVector2, Operators) {
    const TScVector2 a(F(O), F(-O));
    const TScVector2 b(F(32768), F(2 * O));
    EXPECT_EQ(a + b, TScVector2(F(O + 32768), F(O)));
    EXPECT_EQ(a - b, TScVector2(F(32768), F(-3 * O)));
    EXPECT_EQ(a * F(32768), TScVector2(F(32768), F(-32768)));
    EXPECT_EQ(a.dot(b).raw(), 32768 - 2 * O);
}

// Values from an independent exact-integer model; every case also equals the 3D result with z = 0.
TEST(TScVector2, PrescaleAndNormalize) {
    // Opposite inputs are not exact mirrors, since results round down: (-5, 12) gives -25207 and
    // 60496, while (5, -12) gives 25206 and -60497.
    const struct {
        int32_t x, y;
        int32_t prescaledX, prescaledY, factor;
        int32_t unitX, unitY;
    } cases[] = {
        {3 * O, 4 * O, 49152, O, 16384, 39322, 52429},
        {16384, 0, O, 0, 4 * O, O, 0},
        {-5 * O, 12 * O, -40960, 98304, 8192, -25207, 60496},
        {5 * O, -12 * O, 40960, -98304, 8192, 25206, -60497},
        {1, 2, 32768, O, INT32_MIN, 29309, 58617},  // 1.0 shifted to bit 31
        {0, 0, 0, 0, 0, 0, 0},
        {INT32_MIN, 0, -O, 0, 2, -O, 0},
        {12345, -67890, 12345, -67890, O, 11726, -64479},
        {1000 * O, -3000 * O, 32000, -96000, 32, 20724, -62173},
    };
    for (const auto& c : cases) {
        // Names the table row, as the loop reports the same source line for all of them.
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        TScVector2 p = V2(c.x, c.y);
        EXPECT_EQ(p.prescale().raw(), c.factor);
        EXPECT_EQ(p, V2(c.prescaledX, c.prescaledY));
        // A fresh copy is needed because prescale() has already changed p.
        TScVector2 u = V2(c.x, c.y);
        u.normalize();
        EXPECT_EQ(u, V2(c.unitX, c.unitY));
        TScVector3 u3 = V(c.x, c.y, 0);
        u3.normalize();
        expectVec(u3, c.unitX, c.unitY, 0);
    }
}
