#pragma once

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

class TScMatrix3;
class TScMatrix4;

// Rotation quaternion (x, y, z, w) of 16.16 components; a rotation by angle t about the unit axis a
// is (a * sin(t/2), cos(t/2)). Sines and cosines are the table lookups of TScMath.
class TScQuaternion {
public:
    TScQuaternion() = default;  // components unset
    TScQuaternion(TScFixed x_, TScFixed y_, TScFixed z_, TScFixed w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(TScFixed x_, TScFixed y_, TScFixed z_, TScFixed w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    void setIdentity() {
        set(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0),
            TScFixed::fromRaw(TSC_FIXED_ONE));
    }

    TScQuaternion operator+(const TScQuaternion& r) const {
        return TScQuaternion(x + r.x, y + r.y, z + r.z, w + r.w);
    }
    TScQuaternion& operator+=(const TScQuaternion& r) { return *this = *this + r; }
    TScQuaternion scaled(TScFixed s) const { return TScQuaternion(x * s, y * s, z * s, w * s); }
    TScQuaternion operator/(TScFixed s) const { return TScQuaternion(x / s, y / s, z / s, w / s); }
    // Divides this quaternion by s and returns the result as a copy.
    TScQuaternion divideInto(TScFixed s) { return *this = *this / s; }
    void conjugate() {
        x = -x;
        y = -y;
        z = -z;
    }
    bool operator==(const TScQuaternion& r) const { return x == r.x && y == r.y && z == r.z && w == r.w; }
    bool operator!=(const TScQuaternion& r) const { return !(*this == r); }

    TScFixed getSquaredNorm() const { return x * x + y * y + z * z + w * w; }
    // Root of the squared norm; an overflowed (negative) squared norm counts as 0x7FFFFFFF.
    TScFixed getNorm() const;

    // Hamilton product this * r, by the eight-product form (its rounding is the contract).
    TScQuaternion operator*(const TScQuaternion& r) const;

    // The half angle is angle / 2 truncated toward zero.
    void setRotationX(TScFixed angle);
    void setRotationY(TScFixed angle);
    void setRotationZ(TScFixed angle);
    // rz(az) * ry(ay) * rx(ax): about X first, then Y, then Z.
    void setEuler(TScFixed ax, TScFixed ay, TScFixed az);
    // The axis is normalised first; a zero axis gives (0, 0, 0, cos(angle/2)).
    void setAxisAngle(const TScVector3& axis, TScFixed angle);

    // this = r * this, with r the rotation of the matching setter.
    void rotateX(TScFixed angle);
    void rotateY(TScFixed angle);
    void rotateZ(TScFixed angle);
    void rotateEuler(TScFixed ax, TScFixed ay, TScFixed az);
    void rotateAxisAngle(const TScVector3& axis, TScFixed angle);

    // q * (v, 0) * q^-1 with q^-1 = conjugate / squared norm, so non-unit quaternions rotate too.
    TScVector3 rotateVector(const TScVector3& v) const;

    // From the 3x3 rotation part of a matrix.
    void setFromMatrix(const TScMatrix4& m);
    void setFromMatrix3(const TScMatrix3& m);
    // The orientation of TScMatrix4::setLookAt.
    void setLookAt(const TScVector3& eye, const TScVector3& target, const TScVector3& up);

    // Spherical interpolation from this (t = 0) to r (t = 1.0) through the acos fit and the table
    // sine; nearly equal rotations blend linearly. Not renormalised. out may be this or r.
    void slerp(const TScQuaternion& r, TScFixed t, TScQuaternion& out) const;

    TScFixed x, y, z, w;
};

// Inline: the product is the inner step of animation blending and of every rotate call.
inline TScQuaternion TScQuaternion::operator*(const TScQuaternion& r) const {
    // Halves truncate toward zero.
    const auto half = [](TScFixed v) { return TScFixed::fromRaw(v.raw() / 2); };
    const TScFixed x1 = x, y1 = y, z1 = z, w1 = w;
    const TScFixed x2 = r.x, y2 = r.y, z2 = r.z, w2 = r.w;
    const TScFixed a = (w1 + x1) * (w2 + x2);
    const TScFixed b = (z1 - y1) * (y2 - z2);
    const TScFixed c = (w1 - x1) * (y2 + z2);
    const TScFixed d = (y1 + z1) * (w2 - x2);
    const TScFixed e = (x1 + z1) * (x2 + y2);
    const TScFixed f = (x1 - z1) * (x2 - y2);
    const TScFixed g = (w1 + y1) * (w2 - z2);
    const TScFixed h = (w1 - y1) * (w2 + z2);
    return TScQuaternion(a - half(e + f + g + h), c + half(e - f + g - h), d + half(e - f - g + h),
                         b + half(-e - f + g + h));
}
