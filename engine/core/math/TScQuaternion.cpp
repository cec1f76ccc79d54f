/*
 * Makes rotation quaternions from angles, axes and matrices, then combines, applies and blends
 * them. The angle setters work on half angles, and the rotate calls build a temporary with such a
 * setter and multiply it on the left. Products are not renormalised, so length errors can build up
 * over many rotate calls; rotateVector divides by the squared norm to cancel them.
 */
#include "engine/core/math/TScQuaternion.h"

#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScMatrix4.h"

namespace {

TScFixed halfAngle(TScFixed angle) {
    return angle / 2;
}

TScFixed raw(int32_t v) {
    return TScFixed::fromRaw(v);
}

// Halves by integer division truncating toward zero.
TScFixed half(TScFixed v) {
    // A raw value of -3 gives -1, where an arithmetic right shift would give -2.
    return TScFixed::fromRaw(v.raw() / 2);
}

// The rotation part of a 4x4 or 3x3 matrix: element(r, c) of the row-vector layout.
template <int Stride>
void quaternionFromRotation(const TScFixed* m, TScFixed* xyz, TScFixed& w) {
    const auto at = [m](int r, int c) { return m[Stride * r + c]; };
    const auto d = [m](int k) { return m[(Stride + 1) * k]; };
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    const TScFixed half05 = TScFixed::fromRaw(TSC_FIXED_HALF);
    const TScFixed trace = d(0) + d(1) + d(2);
    if (trace.raw() > 0) {
        // For a rotation matrix trace + 1 is 4w², so e is 2w and f is 1/(4w); a positive trace
        // keeps e above 1 and the division well defined. A quarter turn about z has trace 1: e =
        // 1.414, w = 0.707, f = 0.354, and z = (1 - -1) * f = 0.707.
        const TScFixed e = TScMath::sqrt(trace + one);
        w = half(e);
        const TScFixed f = half05 / e;
        xyz[0] = (at(1, 2) - at(2, 1)) * f;
        xyz[1] = (at(2, 0) - at(0, 2)) * f;
        xyz[2] = (at(0, 1) - at(1, 0)) * f;
        return;
    }
    static const int kNext[3] = {1, 2, 0};
    // With a small w the largest diagonal element picks the component to divide by, which keeps e
    // large. A half turn about y has diagonal (-1, 1, -1): i = 1, e = sqrt(4) = 2, y = 1 and w =
    // 0. On a tie the lower index stays.
    int i = d(0) < d(1) ? 1 : 0;
    if (d(i) < d(2)) {
        i = 2;
    }
    const int j = kNext[i];
    const int k = kNext[j];
    const TScFixed e = TScMath::sqrt(d(i) + one - d(j) - d(k));
    xyz[i] = half(e);
    const TScFixed f = e.raw() != 0 ? half05 / e : TScFixed::fromRaw(0);
    w = (at(j, k) - at(k, j)) * f;
    xyz[j] = (at(j, i) + at(i, j)) * f;
    xyz[k] = (at(k, i) + at(i, k)) * f;
}

}  // namespace

void TScQuaternion::setFromMatrix(const TScMatrix4& m) {
    TScFixed xyz[3];
    quaternionFromRotation<4>(m.m, xyz, w);
    x = xyz[0];
    y = xyz[1];
    z = xyz[2];
}

void TScQuaternion::setFromMatrix3(const TScMatrix3& m) {
    TScFixed xyz[3];
    quaternionFromRotation<3>(m.m, xyz, w);
    x = xyz[0];
    y = xyz[1];
    z = xyz[2];
}

void TScQuaternion::setLookAt(const TScVector3& eye, const TScVector3& target, const TScVector3& up) {
    TScMatrix4 m;
    m.setLookAt(eye, target, up);
    // Reads only the 3x3 part, so eye matters just through the direction to target.
    setFromMatrix(m);
}

TScFixed TScQuaternion::getNorm() const {
    TScFixed n = getSquaredNorm();
    if (n.raw() < 0) {
        // The root is then about 181, the largest norm this can return.
        n = raw(0x7FFFFFFF);
    }
    return TScMath::sqrt(n);
}

void TScQuaternion::setRotationX(TScFixed angle) {
    const TScFixed h = halfAngle(angle);
    set(TScMath::sin(h), raw(0), raw(0), TScMath::cos(h));
}

void TScQuaternion::setRotationY(TScFixed angle) {
    const TScFixed h = halfAngle(angle);
    set(raw(0), TScMath::sin(h), raw(0), TScMath::cos(h));
}

void TScQuaternion::setRotationZ(TScFixed angle) {
    const TScFixed h = halfAngle(angle);
    set(raw(0), raw(0), TScMath::sin(h), TScMath::cos(h));
}

void TScQuaternion::setEuler(TScFixed ax, TScFixed ay, TScFixed az) {
    const TScFixed hx = halfAngle(ax), hy = halfAngle(ay), hz = halfAngle(az);
    const TScFixed sx = TScMath::sin(hx), cx = TScMath::cos(hx);
    const TScFixed sy = TScMath::sin(hy), cy = TScMath::cos(hy);
    const TScFixed sz = TScMath::sin(hz), cz = TScMath::cos(hz);
    // Shared factors of the expanded triple product. With ay = az = 0, p is 0 and c is 1, leaving
    // (sx, 0, 0, cx). Regrouping the products would change the rounding.
    const TScFixed p = sz * sy;
    const TScFixed c = cz * cy;
    x = c * sx - p * cx;
    y = (cx * sy) * cz + (sx * cy) * sz;
    z = (cx * cy) * sz - (sx * sy) * cz;
    w = cx * c + sx * p;
}

void TScQuaternion::setAxisAngle(const TScVector3& axis, TScFixed angle) {
    TScVector3 n = axis;
    n.normalize();
    const TScFixed h = halfAngle(angle);
    const TScFixed s = TScMath::sin(h);
    set(n.x * s, n.y * s, n.z * s, TScMath::cos(h));
}

// The new rotation acts after the one already held, the reverse of TScMatrix4::rotateX, which
// applies it first.
void TScQuaternion::rotateX(TScFixed angle) {
    TScQuaternion r;
    r.setRotationX(angle);
    *this = r * *this;
}

void TScQuaternion::rotateY(TScFixed angle) {
    TScQuaternion r;
    r.setRotationY(angle);
    *this = r * *this;
}

void TScQuaternion::rotateZ(TScFixed angle) {
    TScQuaternion r;
    r.setRotationZ(angle);
    *this = r * *this;
}

void TScQuaternion::rotateEuler(TScFixed ax, TScFixed ay, TScFixed az) {
    TScQuaternion r;
    r.setEuler(ax, ay, az);
    *this = r * *this;
}

void TScQuaternion::rotateAxisAngle(const TScVector3& axis, TScFixed angle) {
    TScQuaternion r;
    r.setAxisAngle(axis, angle);
    *this = r * *this;
}

TScVector3 TScQuaternion::rotateVector(const TScVector3& v) const {
    const TScQuaternion p(v.x, v.y, v.z, raw(0));
    TScQuaternion inverse = *this;
    inverse.conjugate();
    // Doubling all components makes the squared norm four times as large, which cancels the two
    // factors of 2 in the product. A zero quaternion has no inverse, so it must not get here.
    inverse = inverse / getSquaredNorm();
    const TScQuaternion t = p * inverse;
    const TScQuaternion u = *this * t;
    return TScVector3(u.x, u.y, u.z);
}

void TScQuaternion::slerp(const TScQuaternion& rIn, TScFixed t, TScQuaternion& out) const {
    const TScQuaternion q = *this;
    TScQuaternion r = rIn;
    const TScFixed one = raw(TSC_FIXED_ONE);
    TScFixed c = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
    // q and -q are the same rotation, so a negative dot product is turned positive to blend along
    // the shorter arc.
    if (c.raw() < 0) {
        r.set(-r.x, -r.y, -r.z, -r.w);
        c = -c;
    }
    TScFixed k0, k1;
    // 16 raw units are about 0.00024. Closer than that, sinTheta is too small to divide by
    // accurately. A c above 1.0, possible through rounding or non-unit input, also takes the
    // linear branch and so stays out of acos.
    if ((one - c).raw() > 16) {
        const TScFixed theta = TScMath::acos(c);
        const TScFixed sinTheta = TScMath::sin(theta);
        k0 = TScMath::sin((one - t) * theta) / sinTheta;
        k1 = TScMath::sin(t * theta) / sinTheta;
    } else {
        k1 = t;
        k0 = one - t;
    }
    out.set(k0 * q.x + k1 * r.x, k0 * q.y + k1 * r.y, k0 * q.z + k1 * r.z, k0 * q.w + k1 * r.w);
}
