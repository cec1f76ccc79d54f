/*
 * Composes, applies and inverts 3x3 fixed-point matrices, used both as 3D linear maps and as 2D
 * affine maps. General algebra goes to shared size-templated routines, while the 2D operations are
 * written out here and rely on the third column being 0, 0, 1. The incremental operations build a
 * temporary matrix and multiply it in front of the current one, so it acts on points first.
 */
#include "engine/core/math/TScMatrix3.h"

#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMatrixOps.h"
#include "engine/core/math/TScQuaternion.h"

namespace {

TScFixed raw(int32_t v) {
    return TScFixed::fromRaw(v);
}

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);

}  // namespace

bool TScMatrix3::operator==(const TScMatrix3& b) const {
    return tscMatrixOps::equal<3>(m, b.m);
}

void TScMatrix3::setIdentity() {
    tscMatrixOps::setIdentity<3>(m);
}

void TScMatrix3::setRotationX(TScFixed a) {
    tscMatrixOps::setRotation<3>(m, 0, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix3::setRotationY(TScFixed a) {
    tscMatrixOps::setRotation<3>(m, 1, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix3::setRotationZ(TScFixed a) {
    tscMatrixOps::setRotation<3>(m, 2, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix3::setScale(TScFixed s) {
    setScale(TScVector3(s, s, s));
}

void TScMatrix3::setScale(const TScVector3& v) {
    // A new matrix has unset elements, so all nine are written, not just the diagonal.
    for (TScFixed& e : m) {
        e = kZero;
    }
    m[0] = v.x;
    m[4] = v.y;
    m[8] = v.z;
}

void TScMatrix3::rotateX(TScFixed a) {
    TScMatrix3 r;
    r.setRotationX(a);
    setProduct(r, *this);
}

void TScMatrix3::rotateY(TScFixed a) {
    TScMatrix3 r;
    r.setRotationY(a);
    setProduct(r, *this);
}

void TScMatrix3::rotateZ(TScFixed a) {
    TScMatrix3 r;
    r.setRotationZ(a);
    setProduct(r, *this);
}

void TScMatrix3::scale(TScFixed s) {
    TScMatrix3 t;
    t.setScale(s);
    setProduct(t, *this);
}

void TScMatrix3::scale(const TScVector3& v) {
    TScMatrix3 t;
    t.setScale(v);
    setProduct(t, *this);
}

void TScMatrix3::setProduct(const TScMatrix3& a, const TScMatrix3& b) {
    tscMatrixOps::product<3>(m, a.m, b.m);
}

TScMatrix3 TScMatrix3::operator*(const TScMatrix3& b) const {
    TScMatrix3 r;
    r.setProduct(*this, b);
    return r;
}

TScMatrix3& TScMatrix3::operator*=(const TScMatrix3& b) {
    setProduct(*this, b);
    return *this;
}

void TScMatrix3::scaled(TScFixed s, TScMatrix3& result) const {
    // Element 8 is scaled too, so a 2D transform does not stay one unless s is 1.0.
    for (int i = 0; i < 9; ++i) {
        result.m[i] = m[i] * s;
    }
}

void TScMatrix3::transform(const TScVector3& v, TScVector3& out) const {
    // The copies let out alias v; without them out.y would be computed from the new x.
    const TScFixed x = v.x, y = v.y, z = v.z;
    out.x = x * m[0] + y * m[3] + z * m[6];
    out.y = x * m[1] + y * m[4] + z * m[7];
    out.z = x * m[2] + y * m[5] + z * m[8];
}

TScVector3 TScMatrix3::transform(const TScVector3& v) const {
    TScVector3 out;
    transform(v, out);
    return out;
}

void TScMatrix3::transpose() {
    tscMatrixOps::transpose<3>(m);
}

bool TScMatrix3::invert() {
    return tscMatrixOps::invert<3>(m);
}

void TScMatrix3::orthonormalize() {
    tscMatrixOps::orthonormalize<3>(m);
}

void TScMatrix3::setFromQuaternion(const TScQuaternion& q) {
    tscMatrixOps::setRotationFromQuaternion<3>(m, q);
}

void TScMatrix3::setTranslation2D(const TScVector2& v) {
    setIdentity();
    m[6] = v.x;
    m[7] = v.y;
}

void TScMatrix3::setScale2D(TScFixed s) {
    setScale2D(TScVector2(s, s));
}

void TScMatrix3::setScale2D(const TScVector2& v) {
    for (TScFixed& e : m) {
        e = kZero;
    }
    m[0] = v.x;
    m[4] = v.y;
    // Must be 1.0, not the scale: in a product a * b, this element of a multiplies the translation
    // of b.
    m[8] = kOne;
}

void TScMatrix3::translate2D(const TScVector2& v) {
    TScMatrix3 t;
    t.setTranslation2D(v);
    // The offset passes through the existing linear part: translating by (3, 0) in front of a
    // scale of 2 moves the results by 6.
    setProduct(t, *this);
}

void TScMatrix3::scale2D(TScFixed s) {
    TScMatrix3 t;
    t.setScale2D(s);
    // The existing translation is not scaled: on a plain translation by (5, 0), a scale of 2 sends
    // the point (1, 0) to 2 + 5 = 7.
    setProduct(t, *this);
}

void TScMatrix3::scale2D(const TScVector2& v) {
    TScMatrix3 t;
    t.setScale2D(v);
    setProduct(t, *this);
}

void TScMatrix3::transformPoint2D(const TScVector2& p, TScVector2& out) const {
    const TScFixed x = p.x, y = p.y;
    out.x = x * m[0] + y * m[3] + m[6];
    out.y = x * m[1] + y * m[4] + m[7];
}

TScVector2 TScMatrix3::transformPoint2D(const TScVector2& p) const {
    TScVector2 out;
    transformPoint2D(p, out);
    return out;
}

void TScMatrix3::transformVector2D(const TScVector2& v, TScVector2& out) const {
    const TScFixed x = v.x, y = v.y;
    // Directions and offsets have no position, so the translation row is left out.
    out.x = x * m[0] + y * m[3];
    out.y = x * m[1] + y * m[4];
}

TScVector2 TScMatrix3::transformVector2D(const TScVector2& v) const {
    TScVector2 out;
    transformVector2D(v, out);
    return out;
}

// Reduces the 2x2 part to the identity and then derives the translation. Nothing is reported for a
// singular linear part, so a caller that may have one must test for it beforehand.
void TScMatrix3::invertAffine2D() {
    TScFixed a[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = m[i];
    }
    setIdentity();
    // Column operations W * C = I; the matrix collects C.
    TScFixed w00, w01, w10, w11;
    if (TScMath::abs(a[0]) < TScMath::abs(a[1])) {
        // Exchange the first two columns with a sign so that the larger element becomes the pivot.
        w00 = -a[1];
        w01 = a[0];
        w10 = -a[4];
        w11 = a[3];
        const TScFixed m0 = m[0], m3 = m[3];
        m[0] = -m[1];
        m[3] = -m[4];
        m[1] = m0;
        m[4] = m3;
    } else {
        w00 = a[0];
        w01 = a[1];
        w10 = a[3];
        w11 = a[4];
    }
    // Every column step on w is repeated on m. For rows (2, 0) and (1, 4), the first column is
    // halved, the second is quartered, and the final elimination subtracts half the second column
    // from the first, leaving rows (0.5, 0) and (-0.125, 0.25).
    if (w00 != kZero) {
        const TScFixed r = raw(tscFixedReciprocal(w00.raw()));
        w00 *= r;
        w10 *= r;
        m[0] *= r;
        m[3] *= r;
    }
    // The scaled pivot is tested again (a pivot of 1/65536 has a reciprocal with no bits left).
    if (w00 != kZero) {
        const TScFixed t = (-w01) / w00;
        w11 += w10 * t;
        m[1] += t * m[0];
        m[4] += t * m[3];
    }
    if (w11 != kZero) {
        const TScFixed r = raw(tscFixedReciprocal(w11.raw()));
        w11 *= r;
        m[1] *= r;
        m[4] *= r;
    }
    if (w11 != kZero) {
        const TScFixed t = (-w10) / w11;
        m[0] += m[1] * t;
        m[3] += m[4] * t;
    }
    // Minus the old translation times the finished inverse, so it has to come last. With the
    // inverse rows (0.5, 0) and (-0.125, 0.25), the translation (6, 8) becomes (-2, -2).
    if (a[6] != kZero || a[7] != kZero) {
        m[6] = (-m[0]) * a[6] - m[3] * a[7];
        m[7] = (-m[1]) * a[6] - m[4] * a[7];
    }
}

// Uses the transpose as the inverse, which holds only for a pure rotation; a scale of 2 would stay
// 2 instead of becoming 0.5.
void TScMatrix3::invertRigid2D() {
    const TScFixed r00 = m[0], r01 = m[1], r10 = m[3], r11 = m[4];
    const TScFixed tx = m[6], ty = m[7];
    m[1] = r10;
    m[3] = r01;
    m[2] = m[5] = kZero;
    m[8] = kOne;
    // The old elements in this order are the columns of the transposed part. For a quarter turn
    // with rows (0, 1) and (-1, 0) and translation (5, 0), the new translation is (0, 5), which
    // sends (5, 0) back to the origin.
    m[6] = -(tx * r00 + ty * r01);
    m[7] = -(tx * r10 + ty * r11);
}
