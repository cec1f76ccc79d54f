#pragma once

#include "engine/core/math/TScFixed.h"

// Small value types of 16.16 components. Products follow the 16.16 rule on each component; sums of
// products add separately rounded products in 32 bits.

class TScVector2 {
public:
    TScVector2() = default;  // components unset
    TScVector2(TScFixed x_, TScFixed y_) : x(x_), y(y_) {}

    void set(TScFixed x_, TScFixed y_) {
        x = x_;
        y = y_;
    }
    TScVector2 operator+(const TScVector2& b) const { return TScVector2(x + b.x, y + b.y); }
    TScVector2 operator-(const TScVector2& b) const { return TScVector2(x - b.x, y - b.y); }
    TScVector2 operator*(TScFixed s) const { return TScVector2(x * s, y * s); }
    TScFixed dot(const TScVector2& b) const { return x * b.x + y * b.y; }
    TScFixed lengthSquared() const { return x * x + y * y; }
    TScVector2 scale(TScFixed s) const { return TScVector2(x * s, y * s); }
    bool operator==(const TScVector2& b) const { return x == b.x && y == b.y; }
    bool operator!=(const TScVector2& b) const { return !(*this == b); }

    // As TScVector3::prescale and TScVector3::normalize, in two dimensions.
    TScFixed prescale();
    void normalize();

    TScFixed x, y;
};

class TScVector3 {
public:
    TScVector3() = default;  // components unset
    TScVector3(TScFixed x_, TScFixed y_, TScFixed z_) : x(x_), y(y_), z(z_) {}

    void set(TScFixed x_, TScFixed y_, TScFixed z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    TScVector3 operator+(const TScVector3& b) const { return TScVector3(x + b.x, y + b.y, z + b.z); }
    TScVector3 operator-(const TScVector3& b) const { return TScVector3(x - b.x, y - b.y, z - b.z); }
    TScVector3 operator-() const { return TScVector3(-x, -y, -z); }
    TScVector3& operator+=(const TScVector3& b) { return *this = *this + b; }
    TScVector3& operator-=(const TScVector3& b) { return *this = *this - b; }
    TScVector3 operator*(TScFixed s) const { return TScVector3(x * s, y * s, z * s); }
    TScVector3& operator*=(TScFixed s) { return *this = *this * s; }
    TScVector3 operator/(TScFixed s) const { return TScVector3(x / s, y / s, z / s); }
    TScVector3& operator/=(TScFixed s) { return *this = *this / s; }
    bool operator==(const TScVector3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const TScVector3& b) const { return !(*this == b); }

    TScFixed dot(const TScVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    // (a.z*b.y - a.y*b.z, a.x*b.z - a.z*b.x, a.y*b.x - a.x*b.y): b x a in the usual notation. Every
    // caller, the physics included, is written for this order.
    TScVector3 cross(const TScVector3& b) const {
        return TScVector3(z * b.y - y * b.z, x * b.z - z * b.x, y * b.x - x * b.y);
    }
    TScFixed lengthSquared() const { return x * x + y * y + z * z; }

    // Shifts the vector by a power of two so that its largest magnitude lies in [1.0, 2.0) and
    // returns the factor applied.
    TScFixed prescale();
    // Scales to length 1.0 by bisection on the scale factor (no root, no division). Zero stays zero.
    void normalize();

    TScFixed x, y, z;
};

class TScVector4 {
public:
    TScVector4() = default;  // components unset
    TScVector4(TScFixed x_, TScFixed y_, TScFixed z_, TScFixed w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(TScFixed x_, TScFixed y_, TScFixed z_, TScFixed w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    bool operator==(const TScVector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const TScVector4& b) const { return !(*this == b); }

    TScFixed x, y, z, w;
};
