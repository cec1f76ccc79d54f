/*
 * Converts, transforms and grows bounding spheres and boxes, and builds either from a mesh. The
 * exact and fast sphere operations share one body each and differ only in the square root passed
 * in. Sphere growth and transforms take squared lengths through tseClampedLengthSquared, which
 * saturates instead of overflowing. A mesh sphere needs two walks over the vertices: one for the
 * box that seeds it, one to extend it.
 */
#include "engine/physics/collision/TSeShapes.h"

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeMeshView.h"

namespace {

using SquareRoot = TScFixed (*)(TScFixed);

TScFixed largest(TScFixed a, TScFixed b, TScFixed c) {
    const TScFixed ab = a > b ? a : b;
    return ab > c ? ab : c;
}

TScVector3 absolute(const TScVector3& v) {
    return TScVector3(TScMath::abs(v.x), TScMath::abs(v.y), TScMath::abs(v.z));
}

TScVector3 minimum(const TScVector3& a, const TScVector3& b) {
    return TScVector3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}

TScVector3 maximum(const TScVector3& a, const TScVector3& b) {
    return TScVector3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

void sphereMerge(TSeSphere& s, const TSeSphere& o, SquareRoot root) {
    const TScVector3 d = o.center - s.center;
    const TScFixed l2 = tseClampedLengthSquared(d);
    const TScFixed gap = s.radius > o.radius ? s.radius - o.radius : o.radius - s.radius;
    // True when neither sphere contains the other. Coincident centres give l2 = 0 and never get
    // here, so dist is not a zero divisor.
    if (gap * gap < l2) {
        const TScFixed dist = root(l2);
        // Integer halving and a 16.16 division by 2.0 give the same word.
        const TScFixed r = (s.radius + o.radius + dist) / 2;
        // The new sphere spans the far sides of both. With s at x = 0, radius 1, and o at x = 4,
        // radius 2, r = (1 + 2 + 4) / 2 = 3.5 and the centre moves 2.5, covering -1 to 6.
        s.center += d * ((r - s.radius) / dist);
        s.radius = r;
    } else if (s.radius < o.radius) {
        s = o;
    }
}

void sphereExtend(TSeSphere& s, const TScVector3& p, SquareRoot root) {
    const TScVector3 d = p - s.center;
    const TScFixed l2 = tseClampedLengthSquared(d);
    // Also catches a point at the centre, which would make dist zero below.
    if (s.radius * s.radius >= l2) {
        return;
    }
    const TScFixed dist = root(l2);
    const TScFixed r = (s.radius + dist) / 2;
    // The side opposite p stays fixed. Radius 1 at x = 0 with p at x = 3 gives r = 2 and moves the
    // centre to 1, covering -1 to 3.
    s.center += d * ((dist - r) / dist);
    s.radius = r;
}

// Calls visit(position) for every vertex position the mesh draws; vertices outside their buffers
// are skipped.
template <class Visit>
void forEachMeshVertex(const TSeMeshView& mesh, Visit&& visit) {
    tseForEachSubMesh(mesh, [&](const TSeSubMesh&, const TSeSubMeshVertices& vertices) {
        TScVector3 p;
        for (int32_t k = 0; k < vertices.count(); ++k) {
            if (vertices.get(k, p)) {
                visit(p);
            }
        }
    });
}

}  // namespace

TScFixed tseClampedLengthSquared(const TScVector3& v) {
    return tseInRange(v) ? v.lengthSquared() : TScFixed::fromRaw(INT32_MAX);
}

void tseBoxOfSphere(const TSeSphere& s, TSeBox& out) {
    const TScVector3 r(s.radius, s.radius, s.radius);
    out.min = s.center - r;
    out.max = s.center + r;
}

void tseSphereOfBox(const TSeBox& b, TSeSphere& out) {
    const TScVector3 sum = b.min + b.max;
    out.center = TScVector3(sum.x / 2, sum.y / 2, sum.z / 2);
    const TScVector3 d = b.max - b.min;
    if (!tseInRange(d)) {
        out.radius = TScFixed::fromRaw(TSE_RANGE_LIMIT);
        return;
    }
    TScVector3 n = d;
    n.normalize();
    // Dotting d with its own direction gives its length: d = (2, 4, 4) has length 6, so the radius
    // is 3.
    out.radius = d.dot(n) / 2;
}

void tseSphereTransform(TSeSphere& s, const TScMatrix4& m) {
    const TScVector3 c = m.transformPoint(s.center);
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScVector3 axes[3] = {TScVector3(s.radius, zero, zero), TScVector3(zero, s.radius, zero),
                                TScVector3(zero, zero, s.radius)};
    TScFixed l2[3];
    for (int i = 0; i < 3; ++i) {
        // Subtracting the transformed centre removes the translation, leaving the radius times the
        // stretch along that axis. Scaling y by 2 turns squared lengths 1, 1, 1 into 1, 4, 1 and
        // the radius into 2.
        l2[i] = tseClampedLengthSquared(m.transformPoint(s.center + axes[i]) - c);
    }
    const TScFixed widest = largest(l2[0], l2[1], l2[2]);
    // When the squares match exactly, as under a pure translation, the radius is kept untouched by
    // root rounding.
    if (widest != s.radius * s.radius) {
        s.radius = TScMath::sqrt(widest);
    }
    s.center = c;
}

void tseBoxTransform(TSeBox& b, const TScMatrix4& m) {
    const TScVector3 h = (b.max - b.min) * tseFixed(TSC_FIXED_HALF);
    const TScVector3 c = b.min + h;
    const TScVector3 cw = m.transformPoint(c);
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScVector3 a0 = absolute(m.transformPoint(c + TScVector3(h.x, zero, zero)) - cw);
    const TScVector3 a1 = absolute(m.transformPoint(c + TScVector3(zero, h.y, zero)) - cw);
    const TScVector3 a2 = absolute(m.transformPoint(c + TScVector3(zero, zero, h.z)) - cw);
    // Summing the absolute images of the three half axes reaches the farthest corner on each world
    // axis. A quarter turn about z takes half extents (1, 2, 3) to (2, 1, 3). Other rotations can
    // enlarge the box, so transforming a result again can make it grow further.
    const TScVector3 hw = a0 + a1 + a2;
    b.min = cw - hw;
    b.max = cw + hw;
}

void tseOrientedBoxOf(const TSeBox& b, TSeOrientedBox& out) {
    out.box = b;
    out.boxToWorld.setIdentity();
    out.worldToBox.setIdentity();
}

void tseSphereMerge(TSeSphere& s, const TSeSphere& o) {
    sphereMerge(s, o, TScMath::sqrt);
}

void tseSphereMergeFast(TSeSphere& s, const TSeSphere& o) {
    sphereMerge(s, o, TScMath::sqrtFast);
}

void tseSphereExtend(TSeSphere& s, const TScVector3& p) {
    sphereExtend(s, p, TScMath::sqrt);
}

void tseSphereExtendFast(TSeSphere& s, const TScVector3& p) {
    sphereExtend(s, p, TScMath::sqrtFast);
}

void tseBoxUnion(TSeBox& b, const TSeBox& o) {
    b.min = minimum(b.min, o.min);
    b.max = maximum(b.max, o.max);
}

void tseBoxExtend(TSeBox& b, const TScVector3& p) {
    b.min = minimum(b.min, p);
    b.max = maximum(b.max, p);
}

void tseInflateSphere(TSeSphere& s, TScFixed margin) {
    const TScFixed r = s.radius + margin;
    s.radius = r.raw() < 0 ? TScFixed::fromRaw(0) : r;
}

void tseInflateBox(TSeBox& b, TScFixed margin) {
    TScFixed* lo[3] = {&b.min.x, &b.min.y, &b.min.z};
    TScFixed* hi[3] = {&b.max.x, &b.max.y, &b.max.z};
    for (int i = 0; i < 3; ++i) {
        const TScFixed mid = (*lo[i] + *hi[i]) / 2;
        *lo[i] -= margin;
        *hi[i] += margin;
        // Only a shrink may collapse an axis. For 0 to 2 with margin -1.5 the ends cross at 1.5
        // and 0.5, so both become the midpoint 1.
        if (margin.raw() < 0 && *lo[i] > *hi[i]) {
            *lo[i] = *hi[i] = mid;
        }
    }
}

bool tseBoxOfMesh(const TSeMeshView& mesh, TSeBox& out) {
    bool seen = false;
    forEachMeshVertex(mesh, [&](const TScVector3& p) {
        // The first vertex seeds both corners, so no sentinel extremes are needed and out stays
        // unwritten if no vertex is found.
        if (seen) {
            tseBoxExtend(out, p);
        } else {
            out.min = out.max = p;
            seen = true;
        }
    });
    return seen;
}

bool tseSphereOfMesh(const TSeMeshView& mesh, TSeSphere& out) {
    TSeBox box;
    if (!tseBoxOfMesh(mesh, box)) {
        return false;
    }
    const TScVector3 sum = box.min + box.max;
    const TScVector3 d = box.max - box.min;
    out.center = TScVector3(sum.x / 2, sum.y / 2, sum.z / 2);
    // Half the longest side is a deliberately small start that may leave vertices near the box
    // corners outside; the second walk grows the sphere only for those it misses. The result can
    // depend on vertex order.
    out.radius = largest(d.x / 2, d.y / 2, d.z / 2);
    forEachMeshVertex(mesh, [&](const TScVector3& p) { tseSphereExtend(out, p); });
    return true;
}
