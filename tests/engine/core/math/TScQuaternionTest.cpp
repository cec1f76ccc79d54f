/*
 * Pins the fixed-point quaternion to exact raw results, from component arithmetic and norms
 * through products, rotation setters, slerp and conversion from matrices. Components are ordered
 * x, y, z, w with 65536 as 1.0. A new rotation is multiplied in on the left, and several tests
 * compare a combined operation with the explicit product. Sines and cosines peak at 65535 and
 * products round down, so the expected lengths are often a few units short of 1.0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "tests/engine/core/FixedTestSupport.h"

using namespace tsc_test;

namespace {

TScQuaternion Q(int32_t x, int32_t y, int32_t z, int32_t w) {
    return TScQuaternion(F(x), F(y), F(z), F(w));
}

// Compares components one by one, so that a failure names the raw value that is off.
void expectQuat(const TScQuaternion& q, int32_t x, int32_t y, int32_t z, int32_t w) {
    EXPECT_EQ(q.x.raw(), x);
    EXPECT_EQ(q.y.raw(), y);
    EXPECT_EQ(q.z.raw(), z);
    EXPECT_EQ(q.w.raw(), w);
}

}  // namespace

TEST(TScQuaternion, ComponentOperations) {
    TScQuaternion q = Q(O, -2 * O, 3 * O, 4 * O);
    expectQuat(q + Q(1, 2, 3, 4), O + 1, -2 * O + 2, 3 * O + 3, 4 * O + 4);
    expectQuat(q.scaled(F(32768)), 32768, -O, 3 * O / 2, 2 * O);
    const TScQuaternion divided = q / F(2 * O);
    expectQuat(divided, 32768, -O, 3 * O / 2, 2 * O);
    expectQuat(q, O, -2 * O, 3 * O, 4 * O);  // operator/ leaves q alone
    // Unlike operator/, this changes q itself and also returns the new value. The steps that
    // follow build on the halved q.
    const TScQuaternion copy = q.divideInto(F(2 * O));
    expectQuat(q, 32768, -O, 3 * O / 2, 2 * O);
    EXPECT_EQ(copy, q);
    q.conjugate();
    expectQuat(q, -32768, O, -3 * O / 2, 2 * O);
    q += Q(1, 1, 1, 1);
    expectQuat(q, -32767, O + 1, -3 * O / 2 + 1, 2 * O + 1);
    q.setIdentity();
    expectQuat(q, 0, 0, 0, O);
}

TEST(TScQuaternion, Norms) {
    EXPECT_EQ(Q(0, 0, 0, O).getNorm().raw(), O);
    EXPECT_EQ(Q(O, O, O, O).getSquaredNorm().raw(), 4 * O);
    EXPECT_EQ(Q(O, O, O, O).getNorm().raw(), 2 * O);
    // 2 * 181.0^2 = 65522.0 overflows to a negative squared norm, which is taken as 0x7FFFFFFF.
    const TScQuaternion big = Q(181 * O, 181 * O, 0, 0);
    // The sum 65522 does not fit the signed 16.16 range and wraps by 65536 to -14, which is
    // -917504 raw. This is asserted first because the next check means nothing unless the overflow
    // took place.
    ASSERT_EQ(big.getSquaredNorm().raw(), -917504);
    EXPECT_EQ(big.getNorm().raw(), TScMath::sqrt(F(0x7FFFFFFF)).raw());
}

TEST(TScQuaternion, EightProductMultiply) {
    // Independent evaluation of the eight-product form; here it also agrees with the 16-product
    // Hamilton product truncated.
    expectQuat(Q(12345, -23456, 34567, 45678) * Q(-5000, 60000, 7000, -20000), -41405, 45021, 3842, 4784);
    // i * j = k, j * i = -k.
    expectQuat(Q(O, 0, 0, 0) * Q(0, O, 0, 0), 0, 0, O, 0);
    expectQuat(Q(0, O, 0, 0) * Q(O, 0, 0, 0), 0, 0, -O, 0);
    // Multiplying by the identity must keep even raw values of 1, so no low bits may be lost on
    // the way.
    expectQuat(Q(0, 0, 0, O) * Q(1, 2, 3, 4), 1, 2, 3, 4);
}

TEST(TScQuaternion, AxisRotationsUseTruncatedHalfAngles) {
    TScQuaternion q;
    q.setRotationZ(F(205887));  // half angle pi/2: table sine 65535, cosine 0
    expectQuat(q, 0, 0, 65535, 0);
    // Halving truncates toward zero, so -1 becomes 0; an arithmetic shift would give -1. The
    // cosine of 0 is 65535, which is why w is not O.
    q.setRotationX(F(-1));  // half angle 0, not -1/65536
    expectQuat(q, 0, 0, 0, 65535);
    q.setRotationY(F(102943));
    expectQuat(q, 0, TScMath::sin(F(51471)).raw(), 0, TScMath::cos(F(51471)).raw());
}

TEST(TScQuaternion, EulerAndAxisAngle) {
    TScQuaternion q;
    q.setEuler(F(30000), F(-50000), F(70000));
    expectQuat(q, 23968, -13426, 34914, 48168);
    q.setEuler(F(0), F(0), F(0));
    // Three cosines of 65535 are multiplied together and each of the two products loses a unit:
    // 65535, 65534, 65533. Zero angles therefore do not give the exact identity.
    expectQuat(q, 0, 0, 0, 65533);
    q.setEuler(F(102943), F(0), F(0));
    expectQuat(q, 46334, 0, 0, 46338);
    q.setAxisAngle(V(O, O, 0), F(102943));
    // The axis is normalized first: (1, 1, 0) becomes about 0.707 in x and y, which times the
    // half-angle sine is about 0.5.
    expectQuat(q, 32764, 32764, 0, 46340);
    q.setAxisAngle(V(0, 0, 0), F(102943));
    // A zero axis has no direction, so the vector part is 0 while w keeps the half-angle cosine.
    // The result is not of unit length.
    expectQuat(q, 0, 0, 0, 46340);
}

TEST(TScQuaternion, RotateCombinesNewRotationFirst) {
    TScQuaternion q;
    q.setIdentity();
    q.rotateX(F(10000));
    q.rotateX(F(20000));
    q.rotateX(F(30000));
    // The turns add up to 60000 raw, so x is near the sine of 30000 raw, about 0.442.
    expectQuat(q, 28951, 0, 0, 58789);

    TScQuaternion start;
    start.setRotationX(F(40000));
    q = start;
    q.rotateEuler(F(1000), F(2000), F(3000));
    expectQuat(q, 20135, 1407, 1117, 62336);
    q = start;
    q.rotateAxisAngle(V(O, 2 * O, 3 * O), F(50000));
    expectQuat(q, 24492, 18311, 14735, 56053);
    // rotateY/Z equal the product with the setter's quaternion on the left.
    TScQuaternion r;
    r.setRotationY(F(12345));
    q = start;
    q.rotateY(F(12345));
    // Equality is exact because the new rotation is the left factor; with the factors swapped the
    // result would differ.
    EXPECT_EQ(q, r * start);
    r.setRotationZ(F(-54321));
    q = start;
    q.rotateZ(F(-54321));
    EXPECT_EQ(q, r * start);
}

TEST(TScQuaternion, RotateVector) {
    TScQuaternion q;
    q.setEuler(F(30000), F(-50000), F(70000));
    const TScVector3 v = V(2 * O, -O, O / 2);
    TScVector3 r = q.rotateVector(v);
    EXPECT_EQ(r, V(109710, 47462, 90887));
    // A quaternion of length 2 rotates the same way, up to rounding.
    r = q.scaled(F(2 * O)).rotateVector(v);
    EXPECT_EQ(r, V(109708, 47461, 90880));
    r = Q(0, 0, 0, O).rotateVector(v);
    EXPECT_EQ(r, v);
    q.setRotationZ(F(102943));
    // The quarter turn takes x to y; the stray 5 and -1 are rounding left over from the half-angle
    // values.
    EXPECT_EQ(q.rotateVector(V(O, 0, 0)), V(5, O, -1));
}

TEST(TScQuaternion, Slerp) {
    TScQuaternion q1, q2, out;
    q1.setRotationX(F(40000));
    q2.setEuler(F(10000), F(80000), F(-30000));
    // Both ends of the range must return the operands exactly, with no rounding from the weights.
    q1.slerp(q2, F(0), out);
    EXPECT_EQ(out, q1);
    q1.slerp(q2, F(O), out);
    EXPECT_EQ(out, q2);
    q1.slerp(q2, F(32768), out);
    expectQuat(out, 16920, 18696, -7855, 59964);
    // A negative dot product flips r; the flipped components round differently.
    const TScQuaternion negated = Q(-q2.x.raw(), -q2.y.raw(), -q2.z.raw(), -q2.w.raw());
    q1.slerp(negated, F(32768), out);
    expectQuat(out, 16923, 18698, -7856, 59972);
    q1.slerp(negated, F(O), out);
    // The negated operand stands for the same rotation, and at t = 1 the result is q2, not its
    // negative, which shows that the sign was flipped.
    EXPECT_EQ(out, q2);
    // Identical rotations take the linear branch: k0 = 1 - t, k1 = t.
    q1.slerp(q1, F(20000), out);
    // The weights are 45536 and 20000, which add up to 1.0, so q1 comes back to within rounding.
    expectQuat(out, 19689, 0, 0, 62505);
    // The result may be an operand.
    TScQuaternion a = q1;
    a.slerp(q2, F(32768), a);
    expectQuat(a, 16920, 18696, -7855, 59964);
}

TEST(TScQuaternion, FromMatrix) {
    TScMatrix4 m;
    TScQuaternion q;
    m.setIdentity();
    q.setFromMatrix(m);
    expectQuat(q, 0, 0, 0, O);
    // Half turns take the second branch, picking the largest diagonal element.
    m.setRotationY(F(205887));
    q.setFromMatrix(m);
    // A half turn has w = 0, which cannot serve as a divisor, so the result has to be built from
    // the axis component instead.
    expectQuat(q, 0, O, 0, 0);
    m.setRotationX(F(205887));
    q.setFromMatrix(m);
    expectQuat(q, O, 0, 0, 0);
    m.setRotationZ(F(205887));
    q.setFromMatrix(m);
    expectQuat(q, 0, 0, O, 0);
    // Round trip through a matrix.
    TScQuaternion e;
    e.setEuler(F(30000), F(-50000), F(70000));
    m.setFromQuaternion(e);
    q.setFromMatrix(m);
    // The components differ from those of e by 3 to 6 units because e is a little short, about
    // 65528 raw in length. The matrix setter divides that out, and q comes back with a length
    // close to 65536.
    expectQuat(q, 23971, -13429, 34918, 48174);

    // The nine values are the rotation part of a 4x4 matrix packed without its fourth column, so
    // the row stride is 3 and not 4.
    const TScMatrix3 m3 = [] {
        TScMatrix3 r;
        const int32_t e3[9] = {32572, 0, 57427, -25376, 58787, 13951, -51514, -28959, 28320};
        for (int i = 0; i < 9; ++i) {
            r.m[i] = F(e3[i]);
        }
        return r;
    }();
    q.setFromMatrix3(m3);
    expectQuat(q, 12761, -32401, 7547, 55086);

    q.setLookAt(V(O, 2 * O, 3 * O), V(-4 * O, O / 2, 7 * O), V(O / 10, O, 0));
    expectQuat(q, 7697, -27964, 1342, 58751);
}
