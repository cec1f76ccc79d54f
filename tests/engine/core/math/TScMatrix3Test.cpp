/*
 * Checks the 3x3 fixed-point matrix against exact raw elements: builders, in-place combining,
 * products, transforms and several kinds of inverse. Nine elements are stored row by row and
 * points act as row vectors, so a 2D translation sits in elements 6 and 7. Two fixed matrices with
 * general values feed most tests, and copies are modified so that the originals can be reused.
 * Because products round down, results depend on the order of operations and are compared bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScQuaternion.h"
#include "tests/engine/core/FixedTestSupport.h"

using namespace tsc_test;

namespace {

const auto M3 = matrixFromRaw<TScMatrix3>;
const auto expectM3 = expectMatrixRaw<TScMatrix3>;

// P = rotX(30000) * rotY(-70000), element 0 nudged; Q = rotZ(123456) * scale(2, 0.5, 3).
const TScMatrix3 kP = M3({32572, 0, 57427, -25376, 58787, 13951, -51514, -28959, 28320});
// Raw 16.16 values: element 8 is 196608, the scale of 3.0 along z.
const TScMatrix3 kQ = M3({-40352, 31175, 0, -124702, -10088, 0, 0, 0, 196608});

}  // namespace

TEST(TScMatrix3, BuildersAndCombining) {
    TScMatrix3 m;
    m.setIdentity();
    expectM3(m, {O, 0, 0, 0, O, 0, 0, 0, O});
    // The angle is pi/2, where the sine lookup gives 65535, one unit below 1.0. The opposite
    // element is the negated sine, -65535, and not a lookup of the negative angle, which would
    // give -65536.
    m.setRotationX(F(102943));
    expectM3(m, {O, 0, 0, 0, 0, 65535, 0, -65535, 0});
    m.setRotationY(F(102943));
    expectM3(m, {0, 0, -65535, 0, O, 0, 65535, 0, 0});
    m.setRotationZ(F(102943));
    expectM3(m, {0, 65535, 0, -65535, 0, 0, 0, 0, O});
    m.setRotation2D(F(102943));
    expectM3(m, {0, 65535, 0, -65535, 0, 0, 0, 0, O});
    m.setScale(F(2 * O));
    expectM3(m, {2 * O, 0, 0, 0, 2 * O, 0, 0, 0, 2 * O});
    m.setScale(V(1, 2, 3));
    expectM3(m, {1, 0, 0, 0, 2, 0, 0, 0, 3});
    // The 2D uniform scale keeps element 8 at 1.0, so a later translation is not scaled.
    m.setScale2D(F(2 * O));
    expectM3(m, {2 * O, 0, 0, 0, 2 * O, 0, 0, 0, O});
    m.setScale2D(V2(3, 4));
    expectM3(m, {3, 0, 0, 0, 4, 0, 0, 0, O});
    m.setTranslation2D(V2(5, 6));
    expectM3(m, {O, 0, 0, 0, O, 0, 5, 6, O});

    TScMatrix3 r;
    // Each pair holds a combining call and the builder of the same transform. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const struct {
        void (*apply)(TScMatrix3&);
        void (*build)(TScMatrix3&);
    } combos[] = {
        {[](TScMatrix3& x) { x.rotateX(F(777)); }, [](TScMatrix3& x) { x.setRotationX(F(777)); }},
        {[](TScMatrix3& x) { x.rotateY(F(-5555)); }, [](TScMatrix3& x) { x.setRotationY(F(-5555)); }},
        {[](TScMatrix3& x) { x.rotateZ(F(99999)); }, [](TScMatrix3& x) { x.setRotationZ(F(99999)); }},
        {[](TScMatrix3& x) { x.rotate2D(F(4242)); }, [](TScMatrix3& x) { x.setRotationZ(F(4242)); }},
        {[](TScMatrix3& x) { x.scale(F(3 * O)); }, [](TScMatrix3& x) { x.setScale(F(3 * O)); }},
        {[](TScMatrix3& x) { x.scale(V(O, 2 * O, 3)); }, [](TScMatrix3& x) { x.setScale(V(O, 2 * O, 3)); }},
        {[](TScMatrix3& x) { x.translate2D(V2(O, -O)); },
         [](TScMatrix3& x) { x.setTranslation2D(V2(O, -O)); }},
        {[](TScMatrix3& x) { x.scale2D(F(O / 2)); }, [](TScMatrix3& x) { x.setScale2D(F(O / 2)); }},
        {[](TScMatrix3& x) { x.scale2D(V2(O / 2, 3 * O)); },
         [](TScMatrix3& x) { x.setScale2D(V2(O / 2, 3 * O)); }},
    };
    for (const auto& c : combos) {
        m = kP;
        c.apply(m);
        c.build(r);
        // The new transform is the left factor, so it acts on a row vector before the matrix that
        // was already there.
        EXPECT_EQ(m, r * kP);
    }
    // translate2D applies first: the origin goes where the old matrix sends the offset.
    m.setScale2D(F(2 * O));
    m.translate2D(V2(O, 3 * O));
    // The offset (1, 3) passes through the existing scale of 2 and lands at (2, 6). Had the
    // translation been applied last, the origin would land at (1, 3).
    EXPECT_EQ(m.transformPoint2D(V2(0, 0)), V2(2 * O, 6 * O));
}

TEST(TScMatrix3, ProductTransformAndTranspose) {
    const std::initializer_list<int32_t> pq = {-20056, 15494, 172281, -96236, -21122,
                                               41853,  86821, -20048, 84960};
    expectM3(kP * kQ, pq);
    TScMatrix3 r = kP;
    // The destination may be either operand. An implementation that wrote elements while still
    // reading them would fail in one of these two orders.
    r.setProduct(r, kQ);
    expectM3(r, pq);
    r = kQ;
    r.setProduct(kP, r);
    expectM3(r, pq);
    r = kP;
    r *= kQ;
    expectM3(r, pq);

    EXPECT_EQ(kP.transform(V(3 * O, -21846, 12345)), V(96470, -25052, 172964));
    TScVector3 v = V(3 * O, -21846, 12345);
    // Input and output are the same vector here, so the components must be read before the first
    // one is overwritten.
    kP.transform(v, v);
    EXPECT_EQ(v, V(96470, -25052, 172964));

    kP.scaled(F(-O / 2), r);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r.m[i], kP.m[i] * F(-O / 2));
    }
    r = kP;
    r.scaled(F(2 * O), r);
    for (int i = 0; i < 9; ++i) {
        // Multiplying by exactly 2.0 loses no bits, so the raw values simply double.
        EXPECT_EQ(r.m[i].raw(), kP.m[i].raw() * 2);
    }
    r = kP;
    r.transpose();
    expectM3(r, {32572, -25376, -51514, 0, 58787, -28959, 57427, 13951, 28320});

    const TScMatrix3 affine = M3({2 * O, O, 0, -O, 3 * O, 0, 5 * O, 7 * O, O});
    // For the row vector (1, 2), x is 1*2 + 2*(-1) + 5 = 5 and y is 1*1 + 2*3 + 7 = 14. The vector
    // form leaves out the translation and gives (0, 7).
    EXPECT_EQ(affine.transformPoint2D(V2(O, 2 * O)), V2(5 * O, 14 * O));
    EXPECT_EQ(affine.transformVector2D(V2(O, 2 * O)), V2(0, 7 * O));
}

TEST(TScMatrix3, Invert) {
    TScMatrix3 m = kP;
    // The matrix is nearly a pure rotation, so its inverse comes out close to its transpose.
    ASSERT_TRUE(m.invert());
    expectM3(m, {31347, -25193, -51145, 1, 58793, -28961, 57010, 14289, 29009});
    m = M3({2 * O, 0, 0, 0, 4 * O, 0, 0, 0, O});
    ASSERT_TRUE(m.invert());
    expectM3(m, {32768, 0, 0, 0, 16384, 0, 0, 0, O});
    m.setRotationZ(F(102943));
    const TScMatrix3 before = m;
    // This quarter turn has a zero in element 0 and is refused. A false result must leave the
    // matrix unchanged, so the caller still holds the old values.
    EXPECT_FALSE(m.invert());
    EXPECT_EQ(m, before);
}

TEST(TScMatrix3, Orthonormalize) {
    TScMatrix3 m = kP;
    // Bends two rows away from a rotation; afterwards the expected rows have length close to 1.0
    // again.
    m.m[1] = F(m.m[1].raw() + 3000);
    m.m[5] = F(m.m[5].raw() - 2000);
    m.orthonormalize();
    expectM3(m, {32332, 1568, 56985, -25191, 59161, 12662, -51138, -28157, 29790});
}

TEST(TScMatrix3, FromQuaternionMatchesTheFourByFour) {
    TScQuaternion q;
    // The three angles are raw 16.16 radians, so 30000 is about 0.46.
    q.setEuler(F(30000), F(-50000), F(70000));
    TScMatrix3 m;
    m.setFromQuaternion(q);
    expectM3(m, {22824, 41512, 45285, -61162, 10791, 20932, 5801, -49553, 42500});
}

TEST(TScMatrix3, InvertAffine2D) {
    // The inverse translation is the old one, negated and passed through the inverse 2x2 part:
    // with scale (2, 4), an offset of 2 becomes -2 * 0.5 = -1. In the singular case that part
    // comes out as identity, and the offset is just negated.
    const struct {
        std::initializer_list<int32_t> in, out;
    } cases[] = {
        // Scale (2, 4) with translation (2, 0).
        {{2 * O, 0, 0, 0, 4 * O, 0, 2 * O, 0, O}, {32768, 0, 0, 0, 16384, 0, -O, 0, O}},
        // 90-degree rotation: the column-exchange branch.
        {{0, O, 0, -O, 0, 0, 0, 0, O}, {0, -O, 0, O, 0, 0, 0, 0, O}},
        // scale(1.5, 0.5) * rotZ(40000) * translate(5, -7): the plain branch.
        {{80550, 56341, 0, -18781, 26850, 0, 327680, -458752, O},
         {35802, -75127, 0, 25044, 107409, 0, -3702, 1127498, O}},
        // scale(1/3, 5) * rotZ(-150000) * translate(-2, 3): |m0| < |m1|, the exchange branch.
        {{-14372, -16451, 0, 246765, -215575, 0, -131072, 196608, O},
         {-129356, 9871, 0, -148062, -8624, 0, 185474, 45614, O}},
        // Singular: zero pivots are skipped without an error.
        {{0, 0, 0, 0, 0, 0, O, O, O}, {O, 0, 0, 0, O, 0, -O, -O, O}},
    };
    for (const auto& c : cases) {
        TScMatrix3 m = M3(c.in);
        m.invertAffine2D();
        expectM3(m, c.out);
    }
    // A pivot of 1/65536 has a reciprocal (2^32) with no bits left: its column becomes 0.
    TScMatrix3 tiny = M3({1, -1, 0, 0, O, 0, 0, 0, O});
    tiny.invertAffine2D();
    // Only the first column is lost; the second row and the last row keep their values.
    expectM3(tiny, {0, 0, 0, 0, O, 0, 0, 0, O});
}

TEST(TScMatrix3, InvertRigid2D) {
    TScMatrix3 m;
    m.setTranslation2D(V2(3 * O, -O));
    // A rigid matrix needs no division: the 2x2 part is transposed and the offset is negated and
    // turned back. Here there is no rotation, so (3, -1) becomes (-3, 1).
    m.invertRigid2D();
    expectM3(m, {O, 0, 0, 0, O, 0, -3 * O, O, O});
    m.setRotation2D(F(40000));
    m.m[6] = F(2 * O);
    m.m[7] = F(O);
    // Copied first, because the inversion overwrites these elements and the expected values are
    // built from the old ones.
    const TScFixed c = m.m[0], s = m.m[1];
    m.invertRigid2D();
    EXPECT_EQ(m.m[1], -s);
    EXPECT_EQ(m.m[3], s);
    // The minus sign stands outside the sum on purpose: products round down, so negating a factor
    // instead could change the last bit.
    EXPECT_EQ(m.m[6], -(F(2 * O) * c + F(O) * s));
    EXPECT_EQ(m.m[7], -(F(2 * O) * (-s) + F(O) * c));
    EXPECT_EQ(m.m[8].raw(), O);
}
