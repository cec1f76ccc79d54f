#pragma once

// Row-major NxN fixed-point matrix routines shared by TScMatrix3 and TScMatrix4. Every sum is
// accumulated left to right and every product rounded on its own, so both sizes give the same
// bits as when each had its own copy.

#include <cstddef>
#include <utility>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"

namespace tscMatrixOps {

inline bool isDiagonal(int n, int i) {
    return i % (n + 1) == 0;
}

template <int N>
bool equal(const TScFixed* a, const TScFixed* b) {
    for (int i = 0; i < N * N; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

template <int N>
void setIdentity(TScFixed* m) {
    for (int i = 0; i < N * N; ++i) {
        m[i] = TScFixed::fromRaw(isDiagonal(N, i) ? TSC_FIXED_ONE : 0);
    }
}

// axis: 0 = x, 1 = y, 2 = z.
template <int N>
void setRotation(TScFixed* m, int axis, TScFixed s, TScFixed c) {
    setIdentity<N>(m);
    const int u = axis == 0 ? 1 : 0;  // the two rows and columns the rotation mixes
    const int v = axis == 2 ? 1 : 2;
    const TScFixed sign = axis == 1 ? -s : s;
    m[N * u + u] = c;
    m[N * u + v] = sign;
    m[N * v + u] = -sign;
    m[N * v + v] = c;
}

// row . column j of b, summed left to right; a fold, not a loop, so it is always unrolled.
template <int N, size_t... K>
TScFixed rowTimesColumn(const TScFixed* row, const TScFixed* b, int j, std::index_sequence<K...>) {
    return (... + (row[K] * b[N * K + j]));
}

// out = a * b; out may alias a or b.
template <int N>
void product(TScFixed* out, const TScFixed* a, const TScFixed* b) {
    TScFixed t[N * N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            t[N * i + j] = rowTimesColumn<N>(a + N * i, b, j, std::make_index_sequence<N>());
        }
    }
    for (int i = 0; i < N * N; ++i) {
        out[i] = t[i];
    }
}

template <int N>
void transpose(TScFixed* m) {
    for (int r = 0; r < N; ++r) {
        for (int c = r + 1; c < N; ++c) {
            const TScFixed t = m[N * r + c];
            m[N * r + c] = m[N * c + r];
            m[N * c + r] = t;
        }
    }
}

// Gauss-Jordan elimination without pivot search; false (m unchanged) on a zero pivot.
template <int N>
bool invert(TScFixed* m) {
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed a[N * N];
    TScFixed inv[N * N];
    for (int i = 0; i < N * N; ++i) {
        a[i] = m[i];
    }
    setIdentity<N>(inv);
    for (int i = 0; i < N; ++i) {
        const TScFixed p = a[(N + 1) * i];
        if (p == zero) {
            return false;
        }
        if (p != one) {
            const TScFixed r = TScFixed::fromRaw(tscFixedReciprocal(p.raw()));
            for (int c = 0; c < N; ++c) {
                a[N * i + c] *= r;
                inv[N * i + c] *= r;
            }
        }
        for (int j = 0; j < N; ++j) {
            if (j == i) {
                continue;
            }
            const TScFixed e = a[N * j + i];
            if (e != zero) {
                const TScFixed f = -e;
                for (int c = 0; c < N; ++c) {
                    a[N * j + c] += f * a[N * i + c];
                    inv[N * j + c] += f * inv[N * i + c];
                }
            }
        }
    }
    for (int i = 0; i < N * N; ++i) {
        m[i] = inv[i];
    }
    return true;
}

// Rebuilds the upper-left 3x3 block's columns as an orthonormal frame from columns 0 and 2.
template <int N>
void orthonormalize(TScFixed* m) {
    TScVector3 c0(m[0], m[N], m[2 * N]);
    const TScVector3 c2(m[2], m[N + 2], m[2 * N + 2]);
    TScVector3 c1 = c0.cross(c2);
    TScVector3 c2n = c1.cross(c0);
    c0.normalize();
    c1.normalize();
    c2n.normalize();
    m[0] = c0.x;
    m[N] = c0.y;
    m[2 * N] = c0.z;
    m[1] = c1.x;
    m[N + 1] = c1.y;
    m[2 * N + 1] = c1.z;
    m[2] = c2n.x;
    m[N + 2] = c2n.y;
    m[2 * N + 2] = c2n.z;
}

// Writes the rotation of q into the upper-left 3x3 block only.
template <int N>
void setRotationFromQuaternion(TScFixed* m, const TScQuaternion& q) {
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    const TScFixed x = q.x, y = q.y, z = q.z, w = q.w;
    const TScFixed s = TScFixed::fromRaw(TSC_FIXED_TWO) / (x * x + y * y + z * z + w * w);
    m[0] = one - (y * y + z * z) * s;
    m[1] = s * (x * y + z * w);
    m[2] = s * (x * z - w * y);
    m[N] = s * (x * y - w * z);
    m[N + 1] = one - s * (x * x + z * z);
    m[N + 2] = s * (y * z + w * x);
    m[2 * N] = s * (x * z + w * y);
    m[2 * N + 1] = s * (y * z - w * x);
    m[2 * N + 2] = one - s * (x * x + y * y);
}

}  // namespace tscMatrixOps
