#pragma once

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

class TScQuaternion;

// 3x3 matrix of 16.16 elements in two roles: a 3D rotation/inertia matrix and a 2D affine transform
// (2x2 linear part in elements 0-1 and 3-4, translation in 6-7, element 8 = 1.0). Row-vector
// convention as TScMatrix4: element 3r + c is row r, column c; a * b applies a first; rotate,
// translate and scale put the new transform first.
class TScMatrix3 {
public:
    TScMatrix3() = default;  // elements unset

    TScFixed& operator[](int i) { return m[i]; }
    const TScFixed& operator[](int i) const { return m[i]; }
    bool operator==(const TScMatrix3& b) const;
    bool operator!=(const TScMatrix3& b) const { return !(*this == b); }

    // 3D
    void setIdentity();
    void setRotationX(TScFixed a);
    void setRotationY(TScFixed a);
    void setRotationZ(TScFixed a);
    void setScale(TScFixed s);  // diagonal s, s, s
    void setScale(const TScVector3& v);
    void rotateX(TScFixed a);
    void rotateY(TScFixed a);
    void rotateZ(TScFixed a);
    void scale(TScFixed s);
    void scale(const TScVector3& v);
    // this = a * b; formed in a temporary, so this may be a or b.
    void setProduct(const TScMatrix3& a, const TScMatrix3& b);
    TScMatrix3 operator*(const TScMatrix3& b) const;
    TScMatrix3& operator*=(const TScMatrix3& b);
    // Every element times s into result (which may be this).
    void scaled(TScFixed s, TScMatrix3& result) const;
    // out may be the same object as v.
    void transform(const TScVector3& v, TScVector3& out) const;
    TScVector3 transform(const TScVector3& v) const;
    void transpose();
    // Gauss-Jordan without row exchanges; a zero pivot returns false and leaves the matrix unchanged.
    bool invert();
    void orthonormalize();
    void setFromQuaternion(const TScQuaternion& q);

    // 2D (angles in radians)
    void setRotation2D(TScFixed a) { setRotationZ(a); }
    void rotate2D(TScFixed a) { rotateZ(a); }
    void setTranslation2D(const TScVector2& v);
    void setScale2D(TScFixed s);  // diagonal s, s, 1.0
    void setScale2D(const TScVector2& v);
    void translate2D(const TScVector2& v);
    void scale2D(TScFixed s);
    void scale2D(const TScVector2& v);
    // out may be the same object as the input.
    void transformPoint2D(const TScVector2& p, TScVector2& out) const;
    TScVector2 transformPoint2D(const TScVector2& p) const;
    void transformVector2D(const TScVector2& v, TScVector2& out) const;
    TScVector2 transformVector2D(const TScVector2& v) const;
    // Inverse of a general 2D affine transform by column operations; zero pivots are skipped.
    void invertAffine2D();
    // Inverse of a 2D rotation plus translation.
    void invertRigid2D();

    TScFixed m[9];
};
