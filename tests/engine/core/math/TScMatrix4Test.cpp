/*
 * Checks the fixed-point 4x4 matrix against exact raw values, where 65536 (O) stands for 1.0.
 * Points are row vectors and the translation sits in elements 12 to 14, so a product applies its
 * left operand first. The fixture kA runs through the product, transform, inverse and
 * orthonormalize tests. Nearly all comparisons are exact to the raw unit, so a change in rounding
 * or in the order of multiplications inside the math code shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "tests/engine/core/FixedTestSupport.h"

using namespace tsc_test;

namespace {

const auto M4 = matrixFromRaw<TScMatrix4>;
const auto expectM4 = expectMatrixRaw<TScMatrix4>;

// Two test matrices, with golden values from an independent script of the same arithmetic.
// A = rotX(30000) * rotY(-70000) * translate(1, -2, 3), element 0 nudged so nothing is symmetric.
const TScMatrix4 kA = M4(
    {32572, 0, 57427, 0, -25376, 58787, 13951, 0, -51514, -28959, 28320, 0, 65536, -131072, 196608, 65536});
// B = rotZ(123456) * scale(2, 0.5, 3) with translation (5, -1, 0).
const TScMatrix4 kB =
    M4({-40352, 31175, 0, 0, -124702, -10088, 0, 0, 0, 0, 196608, 0, 327680, -65536, 0, 65536});

}  // namespace

TEST(TScMatrix4, Builders) {
    TScMatrix4 m;
    m.setIdentity();
    expectM4(m, {O, 0, 0, 0, 0, O, 0, 0, 0, 0, O, 0, 0, 0, 0, O});
    // The same m goes from builder to builder without a reset, so an element that a builder fails
    // to write keeps its old value and shows up. The quarter turn 102943 (pi/2) has a sine of
    // 65535, one unit short of 1.0, while the axis of rotation keeps an exact O.
    m.setRotationZ(F(102943));
    expectM4(m, {0, 65535, 0, 0, -65535, 0, 0, 0, 0, 0, O, 0, 0, 0, 0, O});
    EXPECT_EQ(m.transformPoint(V(O, 0, 0)), V(0, 65535, 0));
    m.setRotationX(F(102943));
    expectM4(m, {O, 0, 0, 0, 0, 0, 65535, 0, 0, -65535, 0, 0, 0, 0, 0, O});
    m.setRotationY(F(102943));
    expectM4(m, {0, 0, -65535, 0, 0, O, 0, 0, 65535, 0, 0, 0, 0, 0, 0, O});
    m.setTranslation(V(1, 2, 3));
    expectM4(m, {O, 0, 0, 0, 0, O, 0, 0, 0, 0, O, 0, 1, 2, 3, O});
    m.setScale(F(3 * O));
    expectM4(m, {3 * O, 0, 0, 0, 0, 3 * O, 0, 0, 0, 0, 3 * O, 0, 0, 0, 0, O});
    m.setScale(V(1, 2, 3));
    expectM4(m, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, O});
    const TScVector3 axes[3] = {V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)};
    m.setFromAxes(axes, V(10, 11, 12));
    expectM4(m, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, O});
}

TEST(TScMatrix4, ProductAppliesFirstOperandFirstAndMayAlias) {
    // Element 12 shows the order: row 3 of kA (1, -2, 3, 1) times column 0 of kB gives -40352 + 2
    // * 124702 + 327680 = 536732. Negative results round down: element 0 is 32572 * -40352 / 65536
    // = -20055.3, stored as -20056.
    const std::initializer_list<int32_t> ab = {-20056, 15494,  172281, 0, -96236, -21122, 41853,  0,
                                               86821,  -20048, 84960,  0, 536732, -14185, 589824, 65536};
    const std::initializer_list<int32_t> ba = {-32128,  27964,  -28724, 0, -58073, -9050,   -111421, 0,
                                               -154542, -86877, 84960,  0, 253772, -189859, 469792,  65536};
    expectM4(kA * kB, ab);
    expectM4(kB * kA, ba);
    TScMatrix4 r = kA;
    // Writing straight into the result would overwrite elements that later sums still read, so
    // both aliasing cases must match the product made in a fresh matrix.
    r.setProduct(r, kB);  // result is the first operand
    expectM4(r, ab);
    r = kA;
    r.setProduct(kB, r);  // result is the second operand
    expectM4(r, ba);
    r = kA;
    r *= kB;
    expectM4(r, ab);
    // Applying the product equals applying a, then b.
    const TScVector3 p = V(O, 2 * O, -O);
    const TScVector3 viaBoth = kB.transformPoint(kA.transformPoint(p));
    const TScVector3 viaProduct = (kA * kB).transformPoint(p);
    // The two routes round at different points, hence a tolerance of 8 raw units instead of
    // equality.
    EXPECT_NEAR(viaBoth.x.raw(), viaProduct.x.raw(), 8);
    EXPECT_NEAR(viaBoth.y.raw(), viaProduct.y.raw(), 8);
    EXPECT_NEAR(viaBoth.z.raw(), viaProduct.z.raw(), 8);
}

TEST(TScMatrix4, CombiningOperationsPutTheNewTransformFirst) {
    TScMatrix4 m = kA;
    m.translate(V(O, 2 * O, 3 * O));
    // The origin lands where the old matrix puts the translation.
    EXPECT_EQ(m.transformPoint(V(0, 0, 0)), kA.transformPoint(V(O, 2 * O, 3 * O)));
    m = kA;
    m.rotateX(F(12345));
    // A rotation about x placed in front mixes rows 1 and 2 and leaves rows 0 and 3 as they were
    // in kA.
    expectM4(m, {32572, 0, 57427, 0, -34570, 52325, 19004, 0, -45854, -39451, 25206, 0, 65536, -131072,
                 196608, 65536});
    m = kA;
    m.scale(V(2 * O, 3 * O, O / 2));
    // Each of the first three rows takes its own factor: 32572 * 2 = 65144, -25376 * 3 = -76128,
    // and -28959 / 2 = -14479.5 rounds down to -14480. The translation is not scaled.
    expectM4(m, {65144, 0, 114854, 0, -76128, 176361, 41853, 0, -25757, -14480, 14160, 0, 65536, -131072,
                 196608, 65536});
    TScMatrix4 r;
    m = kA;
    m.rotateY(F(-4000));
    r.setRotationY(F(-4000));
    EXPECT_EQ(m, r * kA);
    m = kA;
    m.rotateZ(F(99999));
    r.setRotationZ(F(99999));
    EXPECT_EQ(m, r * kA);
    m = kA;
    m.scale(F(3 * O));
    r.setScale(F(3 * O));
    EXPECT_EQ(m, r * kA);
}

TEST(TScMatrix4, Transforms) {
    // Each product rounds down before the sum. For x that is 97716 + 8458 - 9704 + 65536 = 162006;
    // rounding the sum once would give 162007.
    EXPECT_EQ(kA.transformPoint(V(3 * O, -21846, 12345)), V(162006, -156124, 369572));
    // A vector ignores the translation, so the expected value is the point's result less (1, -2,
    // 3).
    EXPECT_EQ(kA.transformVector(V(3 * O, -21846, 12345)), V(162006 - O, -156124 + 2 * O, 369572 - 3 * O));
    TScVector4 out;
    // With w = 0.5 half of the translation is added: x is 162006 - 65536 + 32768 = 129238, and w
    // passes through.
    kA.transformVector4(TScVector4(F(3 * O), F(-21846), F(12345), F(32768)), out);
    EXPECT_EQ(out, TScVector4(F(129238), F(-90588), F(271268), F(32768)));
    // Same object as input and output.
    TScVector3 p = V(3 * O, -21846, 12345);
    kA.transformPoint(p, p);
    EXPECT_EQ(p, V(162006, -156124, 369572));
    TScMatrix4 t = kA;
    t.transpose();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m[4 * r + c], kA.m[4 * c + r]);
        }
    }
}

TEST(TScMatrix4, Invert) {
    TScMatrix4 m;
    m.setIdentity();
    ASSERT_TRUE(m.invert());
    expectM4(m, {O, 0, 0, 0, 0, O, 0, 0, 0, 0, O, 0, 0, 0, 0, O});
    m.setScale(F(2 * O));
    ASSERT_TRUE(m.invert());
    expectM4(m, {32768, 0, 0, 0, 0, 32768, 0, 0, 0, 0, 32768, 0, 0, 0, 0, O});
    m = kA;
    ASSERT_TRUE(m.invertGeneral());
    expectM4(m, {31347, -25193, -51145, 0, 1, 58793, -28961, 0, 57010, 14289, 29009, 0, -202375, 99912,
                 -93804, 65536});
    // A zero pivot (here a 90-degree rotation about z, invertible but m[0] = 0) gives no inverse and
    // must not leave a half-reduced matrix behind.
    m.setRotationZ(F(102943));
    const TScMatrix4 before = m;
    EXPECT_FALSE(m.invert());
    EXPECT_EQ(m, before);
    // A later zero pivot too.
    m = M4({O, 0, 0, 0, 0, 0, O, 0, 0, O, 0, 0, 0, 0, 0, O});
    const TScMatrix4 swapped = m;
    // Here m[0] is 1.0 and the zero sits in m[5]. The matrix merely swaps y and z, so it has an
    // inverse, yet the call reports failure and must leave all elements as they were.
    EXPECT_FALSE(m.invert());
    EXPECT_EQ(m, swapped);
}

TEST(TScMatrix4, InvertRigid) {
    TScMatrix4 m;
    m.setTranslation(V(O, 2 * O, 3 * O));
    m.invertRigid();
    expectM4(m, {O, 0, 0, 0, 0, O, 0, 0, 0, 0, O, 0, -O, -2 * O, -3 * O, O});
    m.setRotationY(F(40000));
    TScMatrix4 expected = m;
    expected.transpose();
    m.invertRigid();
    EXPECT_EQ(m, expected);
    m = kA;
    m.invertRigid();
    // The 3x3 part is simply transposed and the translation is taken through it and negated: x is
    // -(32572 + 3 * 57427) = -204853. Since kA is not an exact rotation, this differs from the
    // general inverse above.
    expectM4(m, {32572, -25376, -51514, 0, 0, 58787, -28959, 0, 57427, 13951, 28320, 0, -204853, 101097,
                 -91364, 65536});
}

TEST(TScMatrix4, Orthonormalize) {
    TScMatrix4 m = kA;
    m.m[1] = F(m.m[1].raw() + 3000);
    m.m[6] = F(m.m[6].raw() - 2000);
    m.orthonormalize();
    // The two nudges skew rows 0 and 1. Afterwards the rows are perpendicular and of unit length
    // again to within rounding (row 0 measures about 65537 raw), and the translation is untouched.
    expectM4(m, {32332, 1568, 56985, 0, -25191, 59161, 12662, 0, -51138, -28157, 29790, 0, 65536, -131072,
                 196608, 65536});
}

TEST(TScMatrix4, LookAt) {
    TScMatrix4 m;
    m.setLookAt(V(0, 0, 0), V(0, 0, 5 * O), V(0, O, 0));
    expectM4(m, {O, 0, 0, 0, 0, O, 0, 0, 0, 0, O, 0, 0, 0, 0, O});
    m.setLookAt(V(O, 2 * O, 3 * O), V(-4 * O, O / 2, 7 * O), V(O / 10, O, 0));
    // Row 2 is the unit direction from the first point to the second: (-5, -1.5, 4) has length
    // 6.5765, so x is -5 / 6.5765 = -49826 raw. Row 3 is the first point itself, not its negative,
    // and the third argument need not be perpendicular to the direction.
    expectM4(m, {41613, -4162, 50455, 0, -8978, 63670, 12656, 0, -49826, -14947, 39861, 0, 65536, 131072,
                 196608, 65536});
}

TEST(TScMatrix4, Projections) {
    TScMatrix4 m;
    m.setFrustum(F(-O), F(O), F(-3 * O / 4), F(3 * O / 4), F(O / 2), F(50 * O));
    expectM4(m, {3276800, 0, 0, 0, 0, 4369066, 0, 0, 0, 0, 66197, O, 0, 0, -33098, 0});
    // Depth: near maps to exactly 0 and far to 65535 after the division by w.
    TScVector4 clip;
    // At z = 0.5 the depth is 66197 / 2, rounded down to 33098, minus 33098, which is exactly 0.
    // Element 11 copies z into w for the later division.
    m.transformVector4(TScVector4(F(0), F(0), F(O / 2), F(O)), clip);
    EXPECT_EQ(clip.z.raw(), 0);
    m.transformVector4(TScVector4(F(0), F(0), F(50 * O), F(O)), clip);
    EXPECT_EQ((clip.z / clip.w).raw(), 65535);

    m.setPerspective(F(480 * O), F(640 * O), F(80000), F(O / 2), F(200 * O), F(0), F(640 * O), F(0),
                     F(480 * O));
    // The y scale comes from the angle and the x scale is that times 480 / 640: 93696 * 0.75 =
    // 70272.
    expectM4(m, {70272, 0, 0, 0, 0, 93696, 0, 0, 0, 0, 65700, O, 0, 0, -32850, 0});
    m.setPerspective(F(480 * O), F(640 * O), F(80000), F(O / 2), F(200 * O), F(100 * O), F(300 * O),
                     F(50 * O), F(200 * O));
    // A window 200 wide and 150 high within 640 by 480 enlarges the scales by 3.2 each. Its
    // offsets stand in row 2, where they are multiplied by z, so the division by w turns them into
    // a constant shift.
    expectM4(m, {224870, 0, 0, 0, 0, 299827, 0, 0, 78643, -100488, 65700, O, 0, 0, -32850, 0});
    m.setPerspectiveFov(F(480 * O), F(640 * O), F(80000), F(O / 2), F(200 * O));
    expectM4(m, {70271, 0, 0, 0, 0, 93695, 0, 0, 0, 0, 65700, O, 0, 0, -32850, 0});

    m.setOrtho(F(0), F(640 * O), F(0), F(480 * O), F(0), F(100 * O));
    expectM4(m, {204, 0, 0, 0, 0, -272, 0, 0, 0, 0, 655, 0, -65280, 65280, 0, O});
    EXPECT_EQ(m.transformPoint(V(0, 0, 0)), V(-65280, 65280, 0));
    const TScVector3 corner = m.transformPoint(V(640 * O, 480 * O, 0));
    // The scale 2 / 640 is cut to 204 raw, so the far edge reaches 204 * 640 - 65280 = 65280,
    // slightly inside 1.0. The y axis is flipped.
    EXPECT_EQ(corner.x.raw(), 65280);
    EXPECT_EQ(corner.y.raw(), -65280);
}

TEST(TScMatrix4, FromQuaternion) {
    TScQuaternion q;
    q.setEuler(F(30000), F(-50000), F(70000));
    TScMatrix4 m;
    m.setFromQuaternion(q);
    expectM4(m, {22824, 41512, 45285, 0, -61162, 10791, 20932, 0, 5801, -49553, 42500, 0, 0, 0, 0, O});
    // It rotates row vectors as the quaternion rotates vectors.
    const TScVector3 v = V(2 * O, -O, O / 2);
    // For x the matrix gives 2 * 22824 + 61162 + 2900 = 109710. The quaternion's own route below
    // rounds differently, by up to 6 units here.
    EXPECT_EQ(m.transformPoint(v), V(109710, 47456, 90888));
    EXPECT_EQ(q.rotateVector(v), V(109710, 47462, 90887));
    // Non-unit quaternions give (nearly) the same matrix.
    m.setFromQuaternion(q.scaled(F(2 * O)));
    expectM4(m, {22825, 41512, 45284, 0, -61158, 10792, 20931, 0, 5802, -49550, 42499, 0, 0, 0, 0, O});
}
