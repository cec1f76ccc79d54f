/*
 * Tests two oriented boxes for overlap and, when asked, describes the shallowest way to part them.
 * Each box becomes a world-space centre, half extents and axes; the centre difference is then
 * projected on both boxes' face axes and on the cross products of their edges, stopping at the
 * first accepted gap. The separations and signed projections stored on the way are reused to
 * choose the contact's normal, depth and point.
 */
#include "engine/physics/collision/TSeOrientedBoxes.h"

#include "engine/core/math/TScMath.h"

namespace {

// Below this magnitude (raw units) a cross-product projection is noise from nearly parallel edges,
// and its axis may not claim a separation.
constexpr int32_t kParallelEdgeNoise = 8;
// Slots 0-2 are A's face axes, 3-5 B's, and 6 + 3 * i + j is A's edge i crossed with B's edge j,
// so slot 10 is i = 1, j = 1.
constexpr int kAxisCount = 15;

struct BoxFrame {
    TScVector3 half;
    TScVector3 center;
    TScVector3 axis[3];
};

// The matrix rows must be unit length: the half extents are used unscaled in the separations.
BoxFrame frameOf(const TSeBox& b, const TScMatrix4& m) {
    BoxFrame f;
    f.half = (b.max - b.min) * tseFixed(TSC_FIXED_HALF);
    f.center = m.transformPoint(b.min + f.half);
    for (int i = 0; i < 3; ++i) {
        f.axis[i] = TScVector3(m[4 * i], m[4 * i + 1], m[4 * i + 2]);
    }
    return f;
}

// The corner of box f reached by stepping along every axis k toward +axis when towardPlus(k).
template <class Choose>
TScVector3 corner(const BoxFrame& f, Choose towardPlus) {
    TScVector3 p = f.center;
    for (int k = 0; k < 3; ++k) {
        const TScVector3 step = f.axis[k] * tseAxis(f.half, k);
        if (towardPlus(k)) {
            p += step;
        } else {
            p -= step;
        }
    }
    return p;
}

}  // namespace

int tseOrientedBoxes(const TSeBox& boxA, const TScMatrix4& boxToWorldA, const TSeBox& boxB,
                     const TScMatrix4& boxToWorldB, TSeContact* contact) {
    const BoxFrame a = frameOf(boxA, boxToWorldA);
    const BoxFrame b = frameOf(boxB, boxToWorldB);
    const TScVector3 d = b.center - a.center;
    if (!tseInRange(d)) {
        return 0;
    }
    const TScFixed ha[3] = {a.half.x, a.half.y, a.half.z};
    const TScFixed hb[3] = {b.half.x, b.half.y, b.half.z};

    // Separation along each axis (positive: apart) and the projection that signs its normal. A's
    // face axis i needs only row i of R, so a pair apart along A's first axis costs four dots.
    TScFixed pa[3], pb[3], r[3][3], q[3][3];
    TScFixed sep[kAxisCount];
    TScFixed proj[kAxisCount];
    for (int i = 0; i < 3; ++i) {
        pa[i] = d.dot(a.axis[i]);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a.axis[i].dot(b.axis[j]);
            q[i][j] = TScMath::abs(r[i][j]);
        }
        proj[i] = pa[i];
        // Centre distance along the axis minus the reach of both boxes. Aligned boxes of half
        // extent 1 with centres 1.5 apart on x give 1.5 - (1 + 1) = -0.5; at 2.0 apart the result
        // is 0, still a hit.
        sep[i] = TScMath::abs(pa[i]) - (ha[i] + hb[0] * q[i][0] + hb[1] * q[i][1] + hb[2] * q[i][2]);
        if (sep[i].raw() > 0) {
            return 0;
        }
    }
    for (int j = 0; j < 3; ++j) {
        pb[j] = d.dot(b.axis[j]);
        proj[3 + j] = pb[j];
        sep[3 + j] = TScMath::abs(pb[j]) - (ha[0] * q[0][j] + ha[1] * q[1][j] + ha[2] * q[2][j] + hb[j]);
        if (sep[3 + j].raw() > 0) {
            return 0;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const int k = 6 + 3 * i + j;
            // Projects d on the cross axis using stored dots, so the first loop must have filled
            // pa and r. The axis is not unit length, which scales the separation but keeps its
            // sign.
            const TScFixed e = pa[i2] * r[i1][j] - pa[i1] * r[i2][j];
            proj[k] = e;
            sep[k] = TScMath::abs(e) -
                     (ha[i1] * q[i2][j] + ha[i2] * q[i1][j] + hb[j1] * q[i][j2] + hb[j2] * q[i][j1]);
            if (sep[k].raw() > 0 && TScMath::abs(e).raw() > kParallelEdgeNoise) {
                return 0;
            }
        }
    }
    if (contact == nullptr) {
        return 1;
    }

    // The axis of least penetration; cross-product separations are scaled to unit axes first.
    const TScFixed zero = TScFixed::fromRaw(0);
    TScFixed best = TScFixed::fromRaw(-INT32_MAX);
    int bestAxis = 0;
    TScVector3 crossAxis(zero, zero, zero);  // in A's frame, not yet unit
    TScFixed crossLength = zero;
    for (int k = 0; k < 6; ++k) {
        if (sep[k] > best) {
            best = sep[k];
            bestAxis = k;
        }
    }
    for (int k = 6; k < kAxisCount; ++k) {
        const int i = (k - 6) / 3, j = (k - 6) % 3;
        TScVector3 axis(zero, zero, zero);
        tseAxis(axis, (i + 1) % 3) = -r[(i + 2) % 3][j];
        tseAxis(axis, (i + 2) % 3) = r[(i + 1) % 3][j];
        const TScFixed l = TScMath::sqrt(axis.lengthSquared());
        // Parallel edges give length 0 and are skipped before the division. A separation of -0.3
        // on an axis of length 0.6 counts as -0.5. The strict comparison lets faces win ties.
        if (l.raw() > 0 && sep[k] / l > best) {
            best = sep[k] / l;
            bestAxis = k;
            crossAxis = axis;
            crossLength = l;
        }
    }

    TScVector3 n;
    if (bestAxis < 3) {
        n = a.axis[bestAxis];
    } else if (bestAxis < 6) {
        n = b.axis[bestAxis - 3];
    } else {
        const TScVector3 u = crossAxis / crossLength;
        n = a.axis[0] * u.x + a.axis[1] * u.y + a.axis[2] * u.z;
    }
    // A positive projection puts B on the axis's plus side, so n is flipped to point from B to A.
    if (proj[bestAxis].raw() > 0) {
        n = -n;
    }
    const TScFixed depth = -best;

    // B's corner deepest into A and A's corner deepest into B.
    const auto cornerOfB = [&] { return corner(b, [&](int k) { return n.dot(b.axis[k]).raw() > 0; }); };
    const auto cornerOfA = [&] { return corner(a, [&](int k) { return n.dot(a.axis[k]).raw() <= 0; }); };
    TScVector3 point;
    if (bestAxis < 3) {
        // Stepping against n moves B's corner into the plane of A's face. With A at the origin and
        // B at x = 1.5, both of half extent 1, n is -x and the corner goes from x = 0.5 to 1.0.
        point = cornerOfB() - n * depth;
    } else if (bestAxis < 6) {
        point = cornerOfA();
    } else {
        const int i = (bestAxis - 6) / 3, j = (bestAxis - 6) % 3;
        point = cornerOfA();
        TScVector3 pbCorner = cornerOfB();
        tseEdgeClosestPoints(point, a.axis[i], tseAxis(a.half, i), pbCorner, b.axis[j], tseAxis(b.half, j));
    }
    contact->set(point, n, depth);
    return 1;
}

void tseEdgeClosestPoints(TScVector3& pa, const TScVector3& ua, TScFixed la, TScVector3& pb,
                          const TScVector3& ub, TScFixed lb) {
    const TScVector3 p = pb - pa;
    const TScFixed k = ua.dot(ub);
    const TScFixed q1 = ua.dot(p);
    const TScFixed q2 = ub.dot(p);
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    // Zero or less means parallel lines, and both points stay put. For pa = (0, 0, 0) along x and
    // pb = (1, -1, 1) along y, k = 0, q1 = 1 and q2 = -1, so alpha = beta = 1.
    const TScFixed dd = one - k * k;
    TScFixed alpha = TScFixed::fromRaw(0);
    TScFixed beta = TScFixed::fromRaw(0);
    if (dd.raw() > 0) {
        const TScFixed inv = one / dd;
        alpha = (q1 - k * q2) * inv;
        beta = (k * q1 - q2) * inv;
    }
    alpha = TScMath::clamp(alpha, TScFixed::fromRaw(0), la);
    beta = TScMath::clamp(beta, TScFixed::fromRaw(0), lb);
    pa += ua * alpha;
    pb += ub * beta;
}
