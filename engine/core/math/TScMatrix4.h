#pragma once

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrixOps.h"
#include "engine/core/math/TScVector.h"

class TScQuaternion;

// 4x4 transform of 16.16 elements in the row-vector convention: a point p maps to p * M, element
// 4r + c is row r, column c, elements 12-14 hold the translation (the same words are OpenGL's
// column-major matrix). a * b applies a first, then b. rotate, translate and scale put the new
// transform first (T * M). Sines and cosines are the table lookups of TScMath.
class TScMatrix4 {
public:
    TScMatrix4() = default;  // elements unset

    TScFixed& operator[](int i) { return m[i]; }
    const TScFixed& operator[](int i) const { return m[i]; }
    bool operator==(const TScMatrix4& b) const;
    bool operator!=(const TScMatrix4& b) const { return !(*this == b); }

    void setIdentity();
    // Rows 0-2 = the axes (fourth element 0), row 3 = (position, 1.0).
    void setFromAxes(const TScVector3 axes[3], const TScVector3& position);
    void setRotationX(TScFixed a);
    void setRotationY(TScFixed a);
    void setRotationZ(TScFixed a);
    void setTranslation(const TScVector3& v);
    void setScale(TScFixed s);
    void setScale(const TScVector3& v);

    void rotateX(TScFixed a);
    void rotateY(TScFixed a);
    void rotateZ(TScFixed a);
    void translate(const TScVector3& v);
    void scale(TScFixed s);
    void scale(const TScVector3& v);

    // this = a * b; formed in a temporary, so this may be a or b.
    void setProduct(const TScMatrix4& a, const TScMatrix4& b);
    TScMatrix4 operator*(const TScMatrix4& b) const;
    TScMatrix4& operator*=(const TScMatrix4& b);

    // out may be the same object as the input.
    void transformPoint(const TScVector3& p, TScVector3& out) const;
    TScVector3 transformPoint(const TScVector3& p) const;
    // Rotation part only.
    void transformVector(const TScVector3& v, TScVector3& out) const;
    TScVector3 transformVector(const TScVector3& v) const;
    void transformVector4(const TScVector4& v, TScVector4& out) const;

    void transpose();
    // General inverse by Gauss-Jordan elimination without row exchanges. A zero pivot (also in an
    // invertible matrix, e.g. a 90-degree rotation about z) gives no inverse: returns false and
    // leaves the matrix unchanged.
    bool invert();
    bool invertGeneral() { return invert(); }
    // Inverse of a rotation plus translation.
    void invertRigid();
    // Re-orthonormalises the 3x3 part keeping the direction of column 0.
    void orthonormalize();
    // Placement of an object at eye with +z toward target and +y toward up (not a view matrix).
    void setLookAt(const TScVector3& eye, const TScVector3& target, const TScVector3& up);
    // Perspective projection, extents measured at the far distance; depth maps near to 0, far to 1.
    void setFrustum(TScFixed left, TScFixed right, TScFixed bottom, TScFixed top, TScFixed zNear,
                    TScFixed zFar);
    // Perspective projection of a sub-rectangle of the view (pixel values in 16.16).
    void setPerspective(TScFixed viewHeight, TScFixed viewWidth, TScFixed fovY, TScFixed zNear, TScFixed zFar,
                        TScFixed rectLeft, TScFixed rectRight, TScFixed rectTop, TScFixed rectBottom);
    void setPerspectiveFov(TScFixed viewHeight, TScFixed viewWidth, TScFixed fovY, TScFixed zNear,
                           TScFixed zFar);
    void setOrtho(TScFixed left, TScFixed right, TScFixed top, TScFixed bottom, TScFixed zNear,
                  TScFixed zFar);
    // Rotation matrix of q; rotates row vectors as q.rotateVector does, also for non-unit q.
    void setFromQuaternion(const TScQuaternion& q);

    TScFixed m[16];
};

// out = v * m (four-term sums per element).
void tscTransformVector4(const TScMatrix4& m, const TScVector4& v, TScVector4& out);

// The hot kernels, inline so that callers' loops keep them in registers.

inline void TScMatrix4::setProduct(const TScMatrix4& a, const TScMatrix4& b) {
    tscMatrixOps::product<4>(m, a.m, b.m);
}

inline TScMatrix4 TScMatrix4::operator*(const TScMatrix4& b) const {
    TScMatrix4 r;
    r.setProduct(*this, b);
    return r;
}

inline TScMatrix4& TScMatrix4::operator*=(const TScMatrix4& b) {
    setProduct(*this, b);
    return *this;
}

inline void TScMatrix4::transformPoint(const TScVector3& p, TScVector3& out) const {
    const TScFixed x = p.x, y = p.y, z = p.z;
    out.x = x * m[0] + y * m[4] + z * m[8] + m[12];
    out.y = x * m[1] + y * m[5] + z * m[9] + m[13];
    out.z = x * m[2] + y * m[6] + z * m[10] + m[14];
}

inline TScVector3 TScMatrix4::transformPoint(const TScVector3& p) const {
    TScVector3 out;
    transformPoint(p, out);
    return out;
}
