/*
 * Fills 4x4 fixed-point matrices for placement, rotation and projection, and applies or inverts
 * them. Work that is the same for other sizes goes to the tscMatrixOps templates, while the
 * projection setters write their elements directly. The in-place rotate, translate and scale calls
 * build a temporary with the matching setter and multiply it in front of this matrix, so those
 * setters must leave no element unset.
 */
#include "engine/core/math/TScMatrix4.h"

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

bool TScMatrix4::operator==(const TScMatrix4& b) const {
    return tscMatrixOps::equal<4>(m, b.m);
}

void TScMatrix4::setIdentity() {
    tscMatrixOps::setIdentity<4>(m);
}

void TScMatrix4::setFromAxes(const TScVector3 axes[3], const TScVector3& position) {
    for (int r = 0; r < 3; ++r) {
        m[4 * r] = axes[r].x;
        m[4 * r + 1] = axes[r].y;
        m[4 * r + 2] = axes[r].z;
        m[4 * r + 3] = kZero;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    m[15] = kOne;
}

// A positive quarter turn takes +y to +z here, +z to +x in setRotationY and +x to +y in
// setRotationZ.
void TScMatrix4::setRotationX(TScFixed a) {
    tscMatrixOps::setRotation<4>(m, 0, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix4::setRotationY(TScFixed a) {
    tscMatrixOps::setRotation<4>(m, 1, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix4::setRotationZ(TScFixed a) {
    tscMatrixOps::setRotation<4>(m, 2, TScMath::sin(a), TScMath::cos(a));
}

void TScMatrix4::setTranslation(const TScVector3& v) {
    setIdentity();
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
}

void TScMatrix4::setScale(TScFixed s) {
    setScale(TScVector3(s, s, s));
}

void TScMatrix4::setScale(const TScVector3& v) {
    for (TScFixed& e : m) {
        e = kZero;
    }
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
    m[15] = kOne;
}

void TScMatrix4::rotateX(TScFixed a) {
    TScMatrix4 r;
    r.setRotationX(a);
    setProduct(r, *this);
}

void TScMatrix4::rotateY(TScFixed a) {
    TScMatrix4 r;
    r.setRotationY(a);
    setProduct(r, *this);
}

void TScMatrix4::rotateZ(TScFixed a) {
    TScMatrix4 r;
    r.setRotationZ(a);
    setProduct(r, *this);
}

// The offset is measured along this matrix's own axes: with a scale of 2 and no translation,
// translate((3, 0, 0)) gives m[12] = 3 * 2 = 6.
void TScMatrix4::translate(const TScVector3& v) {
    TScMatrix4 t;
    t.setTranslation(v);
    setProduct(t, *this);
}

void TScMatrix4::scale(TScFixed s) {
    TScMatrix4 t;
    t.setScale(s);
    setProduct(t, *this);
}

void TScMatrix4::scale(const TScVector3& v) {
    TScMatrix4 t;
    t.setScale(v);
    setProduct(t, *this);
}

void TScMatrix4::transformVector(const TScVector3& v, TScVector3& out) const {
    const TScFixed x = v.x, y = v.y, z = v.z;
    out.x = x * m[0] + y * m[4] + z * m[8];
    out.y = x * m[1] + y * m[5] + z * m[9];
    out.z = x * m[2] + y * m[6] + z * m[10];
}

TScVector3 TScMatrix4::transformVector(const TScVector3& v) const {
    TScVector3 out;
    transformVector(v, out);
    return out;
}

void tscTransformVector4(const TScMatrix4& m, const TScVector4& v, TScVector4& out) {
    const TScFixed x = v.x, y = v.y, z = v.z, w = v.w;
    // w weighs the translation row: 1.0 adds it in full, 0 leaves it out.
    out.x = x * m.m[0] + y * m.m[4] + z * m.m[8] + w * m.m[12];
    out.y = x * m.m[1] + y * m.m[5] + z * m.m[9] + w * m.m[13];
    out.z = x * m.m[2] + y * m.m[6] + z * m.m[10] + w * m.m[14];
    out.w = x * m.m[3] + y * m.m[7] + z * m.m[11] + w * m.m[15];
}

void TScMatrix4::transformVector4(const TScVector4& v, TScVector4& out) const {
    tscTransformVector4(*this, v, out);
}

void TScMatrix4::transpose() {
    tscMatrixOps::transpose<4>(m);
}

bool TScMatrix4::invert() {
    return tscMatrixOps::invert<4>(m);
}

void TScMatrix4::invertRigid() {
    // The transpose inverts the 3x3 part only while its rows are orthonormal; a scale of 2 would
    // stay 2. The rows are copied first because the new translation needs the old ones. For rows
    // (0, 1, 0), (-1, 0, 0), (0, 0, 1) and translation (5, 0, 0), the new translation is (0, 5,
    // 0), which the old matrix maps to the origin.
    const TScVector3 r0(m[0], m[1], m[2]);
    const TScVector3 r1(m[4], m[5], m[6]);
    const TScVector3 r2(m[8], m[9], m[10]);
    const TScVector3 t(m[12], m[13], m[14]);
    m[1] = r1.x;
    m[2] = r2.x;
    m[4] = r0.y;
    m[6] = r2.y;
    m[8] = r0.z;
    m[9] = r1.z;
    m[3] = m[7] = m[11] = kZero;
    m[15] = kOne;
    m[12] = -t.dot(r0);
    m[13] = -t.dot(r1);
    m[14] = -t.dot(r2);
}

void TScMatrix4::orthonormalize() {
    tscMatrixOps::orthonormalize<4>(m);
}

void TScMatrix4::setLookAt(const TScVector3& eye, const TScVector3& target, const TScVector3& up) {
    TScVector3 f = target - eye;
    f.normalize();
    // Removes the part of up that lies along f: f = (0, 0, 1) and up = (0, 1, 1) leave (0, 1, 0).
    // An up parallel to f leaves no direction to normalise.
    TScVector3 u = up - f * f.dot(up);
    u.normalize();
    const TScVector3 s = f.cross(u);
    const TScVector3 axes[3] = {s, u, f};
    setFromAxes(axes, eye);
}

void TScMatrix4::setFrustum(TScFixed left, TScFixed right, TScFixed bottom, TScFixed top, TScFixed zNear,
                            TScFixed zFar) {
    setIdentity();
    const TScFixed twoFar = zFar * 2;
    m[0] = twoFar / (right - left);
    m[5] = twoFar / (top - bottom);
    m[8] = (left + right) / (left - right);
    m[9] = (bottom + top) / (bottom - top);
    // With near 1 and far 101, m[10] is 1.01 and m[14] is -1.01: depth 1 gives 0, and depth 101
    // gives 101, which is 1 after division by w. zFar * zNear and zFar * 2 must fit in 16.16,
    // below 32768.
    m[10] = zFar / (zFar - zNear);
    m[11] = kOne;
    m[14] = (zFar * zNear) / (zNear - zFar);
    // Clears the 1.0 left by setIdentity, so that w is exactly the input z.
    m[15] = kZero;
}

void TScMatrix4::setPerspective(TScFixed viewHeight, TScFixed viewWidth, TScFixed fovY, TScFixed zNear,
                                TScFixed zFar, TScFixed rectLeft, TScFixed rectRight, TScFixed rectTop,
                                TScFixed rectBottom) {
    const TScFixed h = fovY / 2;
    const TScFixed s = TScMath::sin(h), c = TScMath::cos(h);
    // k * s is the size of one pixel at the far distance. For height 480, zFar 100 and a 90-degree
    // fovY it is about 0.417, so rectTop = 0 gives top = 240 * 0.417, or 100.
    const TScFixed k = (zFar * 2) / (viewHeight * c);
    const TScFixed halfWidth = viewWidth / 2;
    const TScFixed halfHeight = viewHeight / 2;
    const TScFixed left = ((rectLeft - halfWidth) * k) * s;
    const TScFixed right = ((rectRight - halfWidth) * k) * s;
    const TScFixed bottom = ((halfHeight - rectBottom) * k) * s;
    const TScFixed top = ((halfHeight - rectTop) * k) * s;
    setFrustum(left, right, bottom, top, zNear, zFar);
}

void TScMatrix4::setPerspectiveFov(TScFixed viewHeight, TScFixed viewWidth, TScFixed fovY, TScFixed zNear,
                                   TScFixed zFar) {
    const TScFixed h = fovY / 2;
    const TScFixed s = TScMath::sin(h), c = TScMath::cos(h);
    for (TScFixed& e : m) {
        e = kZero;
    }
    // A 640 by 480 view at 90 degrees gives m[0] = 0.75 and m[5] = 1. The half angle must have a
    // non-zero sine.
    m[0] = (viewHeight * c) / (viewWidth * s);
    m[5] = c / s;
    m[10] = zFar / (zFar - zNear);
    m[11] = kOne;
    m[14] = -(zNear * zFar) / (zFar - zNear);
}

void TScMatrix4::setOrtho(TScFixed left, TScFixed right, TScFixed top, TScFixed bottom, TScFixed zNear,
                          TScFixed zFar) {
    setIdentity();
    // Scale and offset share one reciprocal per axis: for 0 to 640, m[0] is 2/640 and m[12] is -1,
    // so the edges map to -1 and 1. Here top comes before bottom, unlike in setFrustum.
    const TScFixed g = raw(tscFixedReciprocal((right - left).raw()));
    const TScFixed h = raw(tscFixedReciprocal((top - bottom).raw()));
    const TScFixed l = raw(tscFixedReciprocal((zFar - zNear).raw()));
    m[0] = g * 2;
    m[5] = h * 2;
    m[10] = l;
    m[12] = (-left - right) * g;
    m[13] = (-top - bottom) * h;
    m[14] = (-zNear) * l;
}

void TScMatrix4::setFromQuaternion(const TScQuaternion& q) {
    // The next call writes only the 3x3 block, so the fourth row and column must be set here.
    setIdentity();
    tscMatrixOps::setRotationFromQuaternion<4>(m, q);
}
