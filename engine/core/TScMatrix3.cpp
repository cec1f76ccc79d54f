/*
 * Fixed-point 3x3 matrices in row-major order, applied to row vectors: transform computes v * M,
 * so in a product a * b the left factor acts first. The same nine elements serve as 3D linear maps
 * and, through the methods with 2D in their names, as plane transforms whose translation sits in
 * m[6] and m[7]. The in-place rotate, scale and translate methods build a temporary and multiply
 * it on the left through setProduct, so the new step acts before what the matrix already held.
 */
#include "engine/core/TScMatrix3.h"

#include "engine/core/TScMath.h"
#include "engine/core/TScQuaternion.h"

namespace {

TScFixed raw(int32_t v) {
    return TScFixed::fromRaw(v);
}

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);

}  // namespace

bool TScMatrix3::operator==(const TScMatrix3& b) const {
    for (int i = 0; i < 9; ++i) {
        if (m[i] != b.m[i]) {
            return false;
        }
    }
    return true;
}

void TScMatrix3::setIdentity() {
    for (int i = 0; i < 9; ++i) {
        m[i] = (i % 4 == 0) ? kOne : kZero;
    }
}

// The signs follow the row-vector convention: with sine 1 and cosine 0, m[5] is 1 and m[7] is -1,
// so (0, 1, 0) maps to (0, 0, 1).
void TScMatrix3::setRotationX(TScFixed a) {
    const TScFixed s = TScMath::sin(a), c = TScMath::cos(a);
    setIdentity();
    m[4] = c;
    m[5] = s;
    m[7] = -s;
    m[8] = c;
}

void TScMatrix3::setRotationY(TScFixed a) {
    const TScFixed s = TScMath::sin(a), c = TScMath::cos(a);
    setIdentity();
    m[0] = c;
    m[2] = -s;
    m[6] = s;
    m[8] = c;
}

void TScMatrix3::setRotationZ(TScFixed a) {
    const TScFixed s = TScMath::sin(a), c = TScMath::cos(a);
    setIdentity();
    m[0] = c;
    m[1] = s;
    m[3] = -s;
    m[4] = c;
}

void TScMatrix3::setScale(TScFixed s) {
    setScale(TScVector3(s, s, s));
}

void TScMatrix3::setScale(const TScVector3& v) {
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
    // The product is gathered in t because a or b may be this very matrix, as in operator*= and
    // rotateX; writing m directly would spoil elements still to be read.
    TScFixed t[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
        }
    }
    for (int i = 0; i < 9; ++i) {
        m[i] = t[i];
    }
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
    for (int i = 0; i < 9; ++i) {
        result.m[i] = m[i] * s;
    }
}

void TScMatrix3::transform(const TScVector3& v, TScVector3& out) const {
    // Copying the inputs first lets out be the same vector as v.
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
    for (int r = 0; r < 3; ++r) {
        for (int c = r + 1; c < 3; ++c) {
            const TScFixed t = m[3 * r + c];
            m[3 * r + c] = m[3 * c + r];
            m[3 * c + r] = t;
        }
    }
}

// Gauss-Jordan elimination: the row operations that turn a into the identity turn inv from the
// identity into the inverse. Rows are not exchanged, so false means that a diagonal pivot was zero
// when its turn came. The work is done in copies, so m is unchanged on false.
bool TScMatrix3::invert() {
    TScFixed a[9];
    TScFixed inv[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = m[i];
        inv[i] = (i % 4 == 0) ? kOne : kZero;
    }
    for (int i = 0; i < 3; ++i) {
        const TScFixed p = a[4 * i];
        if (p == kZero) {
            return false;
        }
        if (p != kOne) {
            // Brings the pivot to one, so that the loop below can clear column i of another row by
            // adding -e times this row.
            const TScFixed r = raw(tscFixedReciprocal(p.raw()));
            for (int c = 0; c < 3; ++c) {
                a[3 * i + c] *= r;
                inv[3 * i + c] *= r;
            }
        }
        for (int j = 0; j < 3; ++j) {
            if (j == i) {
                continue;
            }
            const TScFixed e = a[3 * j + i];
            if (e != kZero) {
                const TScFixed f = -e;
                for (int c = 0; c < 3; ++c) {
                    a[3 * j + c] += f * a[3 * i + c];
                    inv[3 * j + c] += f * inv[3 * i + c];
                }
            }
        }
    }
    for (int i = 0; i < 9; ++i) {
        m[i] = inv[i];
    }
    return true;
}

void TScMatrix3::orthonormalize() {
    TScVector3 c0(m[0], m[3], m[6]);
    const TScVector3 c2(m[2], m[5], m[8]);
    TScVector3 c1 = c0.cross(c2);
    TScVector3 c2n = c1.cross(c0);
    c0.normalize();
    c1.normalize();
    c2n.normalize();
    m[0] = c0.x;
    m[3] = c0.y;
    m[6] = c0.z;
    m[1] = c1.x;
    m[4] = c1.y;
    m[7] = c1.z;
    m[2] = c2n.x;
    m[5] = c2n.y;
    m[8] = c2n.z;
}

void TScMatrix3::setFromQuaternion(const TScQuaternion& q) {
    const TScFixed x = q.x, y = q.y, z = q.z, w = q.w;
    // Dividing by the squared length lets q be of any length except zero. For x = y = 0 and z = w
    // = 1 the sum is 2 and s is 1, giving m[0] = 0, m[1] = 1 and m[3] = -1, the quarter turn of
    // setRotationZ.
    const TScFixed s = raw(TSC_FIXED_TWO) / (x * x + y * y + z * z + w * w);
    m[0] = kOne - (y * y + z * z) * s;
    m[1] = s * (x * y + z * w);
    m[2] = s * (x * z - w * y);
    m[3] = s * (x * y - w * z);
    m[4] = kOne - s * (x * x + z * z);
    m[5] = s * (y * z + w * x);
    m[6] = s * (x * z + w * y);
    m[7] = s * (y * z - w * x);
    m[8] = kOne - s * (x * x + y * y);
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
    // Stays one, unlike in setScale, so that scale2D leaves the existing translation row as it
    // was.
    m[8] = kOne;
}

void TScMatrix3::translate2D(const TScVector2& v) {
    TScMatrix3 t;
    t.setTranslation2D(v);
    setProduct(t, *this);
}

void TScMatrix3::scale2D(TScFixed s) {
    TScMatrix3 t;
    t.setScale2D(s);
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

// Leaves out m[6] and m[7], so directions and offsets turn and scale but do not shift.
void TScMatrix3::transformVector2D(const TScVector2& v, TScVector2& out) const {
    const TScFixed x = v.x, y = v.y;
    out.x = x * m[0] + y * m[3];
    out.y = x * m[1] + y * m[4];
}

TScVector2 TScMatrix3::transformVector2D(const TScVector2& v) const {
    TScVector2 out;
    transformVector2D(v, out);
    return out;
}

// Needs an invertible upper-left 2x2 part: a zero pivot just skips its step, and nothing reports
// it. The third column is taken as (0, 0, 1), whatever m held.
void TScMatrix3::invertAffine2D() {
    TScFixed a[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = m[i];
    }
    setIdentity();
    // Column operations W * C = I; the matrix collects C.
    TScFixed w00, w01, w10, w11;
    // For the rows (0, 2) and (-2, 0) the exchange gives w00 = w11 = -2; scaling both columns by
    // -0.5 then leaves m[1] = -0.5 and m[3] = 0.5, the inverse.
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
    // The new translation is the old one negated and taken through the inverted 2x2 part, so this
    // must follow the column steps. If both are zero, setIdentity has already left the right
    // values.
    if (a[6] != kZero || a[7] != kZero) {
        m[6] = (-m[0]) * a[6] - m[3] * a[7];
        m[7] = (-m[1]) * a[6] - m[4] * a[7];
    }
}

// Holds only for a rotation plus translation, where the transpose is the inverse and no division
// is needed. A uniform scale of 2 would stay 2 instead of becoming 0.5.
void TScMatrix3::invertRigid2D() {
    const TScFixed r00 = m[0], r01 = m[1], r10 = m[3], r11 = m[4];
    const TScFixed tx = m[6], ty = m[7];
    m[1] = r10;
    m[3] = r01;
    m[2] = m[5] = kZero;
    m[8] = kOne;
    m[6] = -(tx * r00 + ty * r01);
    m[7] = -(tx * r10 + ty * r11);
}
