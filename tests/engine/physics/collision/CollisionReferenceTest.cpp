// The fixed-point tests against a plain double-precision reference over seeded random shapes. Hit
// or miss must agree wherever the shapes are not within a small margin of touching; contact normals,
// depths and points must agree to within the rounding of 16.16 arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeIntersection.h"
#include "engine/physics/collision/TSeOrientedBoxes.h"
#include "engine/physics/collision/TSeSphereBox.h"
#include "engine/physics/collision/TSeViewVolume.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace tse_test;

namespace {

// The value of one raw unit in 16.16. Most tolerances below are multiples of it; kMargin is about
// 65 of these steps.
constexpr double kStep = 1.0 / 65536.0;
// Shapes nearer than this to touching (or to a tie between faces) are left out: there the two
// arithmetics may rightly disagree.
constexpr double kMargin = 1e-3;
// Random shapes drawn per test, before the borderline ones are skipped.
constexpr int kTrials = 4000;

// The reference's vector in doubles. Indexing lets the per-axis loops below run over i = 0 to 2;
// any index other than 0 or 1 gives z, with no range check.
struct D3 {
    double x, y, z;
    D3 operator+(const D3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    D3 operator-(const D3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

double dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const D3& a) {
    return std::sqrt(dot(a, a));
}
// Divides by the length, so a zero vector gives no usable result. Callers leave out short vectors
// first or pass ones that are not expected to vanish.
D3 unit(const D3& a) {
    return a * (1.0 / length(a));
}
// Exact, because a double holds each 32-bit raw value without rounding.
double toDouble(TScFixed f) {
    return f.raw() * kStep;
}
D3 toD3(const TScVector3& v) {
    return {toDouble(v.x), toDouble(v.y), toDouble(v.z)};
}
// Rounds to the nearest step instead of truncating: 0.70711 becomes raw 46341. The value must stay
// within the 16.16 range, below 32768 in size, or the cast no longer holds it.
TScFixed toFixed(double d) {
    return TScFixed::fromRaw(static_cast<int32_t>(std::lround(d * 65536.0)));
}
TScVector3 toVector(const D3& d) {
    return TScVector3(toFixed(d.x), toFixed(d.y), toFixed(d.z));
}

class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    // A point on the 16.16 grid, as a double.
    D3 point(double lo, double hi) {
        // The braces fix the order of evaluation from left to right, so x, y and z take their
        // draws in that order.
        return toD3(toVector({uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)}));
    }
    // The result is above zero only because callers pass a lower bound well above one step.
    double positive(double lo, double hi) { return toDouble(toFixed(uniform(lo, hi))); }
    // Rows of a random rotation, rounded to 16.16.
    void rotation(D3 rows[3]) {
        // Four normal draws scaled to unit length give a quaternion with no preferred direction,
        // so rotations are spread evenly. Drawing angles uniformly would crowd some orientations.
        std::normal_distribution<double> g;
        double q[4];
        for (double& c : q) {
            c = g(m_engine);
        }
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
        const D3 exact[3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
        // The rounded rows are handed back, not the exact ones, so both sides use the same
        // slightly imperfect axes.
        for (int i = 0; i < 3; ++i) {
            rows[i] = toD3(toVector(exact[i]));
        }
    }

private:
    std::mt19937 m_engine;
};

TSeSphere fixedSphere(const D3& c, double r) {
    return {toVector(c), toFixed(r)};
}

TSeBox fixedBox(const D3& lo, const D3& hi) {
    return {toVector(lo), toVector(hi)};
}

// Unit normal and depth of a fixed-point contact.
void normalized(TSeContact c, D3& n, double& depth) {
    // Goes through the getters because some tests store a normal that is not of unit length. The
    // contact is passed by value, so the caller's raw normal and depth stay as the test wrote
    // them.
    n = toD3(c.getNormal());
    depth = toDouble(c.getDepth());
}

}  // namespace

TEST(tseSphereSphere, AgreesWithADoubleReference) {
    Random random(19);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 ca = random.point(-3, 3), cb = random.point(-3, 3);
        const double ra = random.positive(0.1, 2), rb = random.positive(0.1, 2);
        const double dist = length(ca - cb);
        // Nearly coincident centres are skipped too, since the direction between them, and so the
        // normal, is then undefined.
        if (std::fabs(dist - (ra + rb)) < kMargin || dist < kMargin) {
            continue;
        }
        const bool hit = dist < ra + rb;
        const TSeSphere a = fixedSphere(ca, ra), b = fixedSphere(cb, rb);
        for (bool fast : {false, true}) {
            TSeContact c;
            const int result = fast ? tseSphereSphereFast(a, b, &c) : tseSphereSphere(a, b, &c);
            ASSERT_EQ(result, hit ? 1 : 0) << trial;
            if (!hit) {
                continue;
            }
            // The normal points from b to a, and the contact point is where a's surface reaches
            // deepest into b. With unit spheres at x = 0 and x = 1.5 the normal is (-1, 0, 0), the
            // point (1, 0, 0) and the depth 0.5.
            const D3 nRef = unit(ca - cb);
            const D3 pRef = ca - nRef * ra;
            const D3 p = toD3(c.point);
            const D3 n = unit(toD3(c.normal));
            const double depth = toDouble(c.depth);
            // The distance is the root of three truncated squares, so it runs short by up to about
            // 1.5 steps / distance, plus the root's own rounding (the fast root keeps 8 fraction
            // bits). The normal is d / distance: the nearer the centres, the rougher.
            const double rootError = (fast ? 1.0 / 256 : kStep) + 2 * kStep / dist;
            EXPECT_LT(length(n - nRef), 4 * kStep / dist) << trial;
            EXPECT_NEAR(depth, ra + rb - dist, rootError) << trial;
            EXPECT_LT(length(p - pRef), 4 * kStep + ra * rootError / dist) << trial;
            // b against a is the same contact seen from b: flipping it gives this one back.
            TSeContact back;
            ASSERT_EQ(fast ? tseSphereSphereFast(b, a, &back) : tseSphereSphere(b, a, &back), 1);
            // Flipping has to move the point as well as negate the normal, because the swapped
            // call puts its point on b's surface. In the case of unit spheres 1.5 apart, the point
            // goes from x = 0.5 to x = 1.
            back.flip();
            const D3 n2 = toD3(back.normal), p2 = toD3(back.point);
            EXPECT_LT(length(n2 - toD3(c.normal)), 4 * kStep) << trial;
            EXPECT_LT(length(p2 - p), 4 * kStep + (ra + rb) * rootError / dist) << trial;
        }
    }
}

TEST(tseSphereBox, AgreesWithADoubleReference) {
    Random random(23);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 lo = random.point(-2, 0);
        const D3 hi = lo + D3{random.positive(0.2, 3), random.positive(0.2, 3), random.positive(0.2, 3)};
        const D3 c = random.point(-4, 4);
        const double r = random.positive(0.1, 2);
        D3 q;
        // Clamping the centre to the box gives the box point nearest to it. A centre inside the
        // box is its own nearest point, so dist is exactly 0.
        for (int i = 0; i < 3; ++i) {
            q[i] = std::clamp(c[i], lo[i], hi[i]);
        }
        const double dist = length(c - q);
        if (std::fabs(dist - r) < kMargin) {
            continue;
        }
        D3 nRef{0, 0, 0};
        double depthRef;
        if (dist > kMargin) {
            nRef = unit(c - q);
            depthRef = r - dist;
        } else {
            // Inside: the nearest face, unless two faces are nearly as near.
            double depths[6];
            // Even entries are distances to the low faces and odd ones to the high faces, so best
            // / 2 is the axis and best % 2 the side. Entry 3 is the +y face, with normal (0, 1,
            // 0).
            for (int i = 0; i < 3; ++i) {
                depths[2 * i] = c[i] - lo[i];
                depths[2 * i + 1] = hi[i] - c[i];
            }
            // Taken before the sort, which destroys the link between position and face.
            const int best = static_cast<int>(std::min_element(depths, depths + 6) - depths);
            std::sort(depths, depths + 6);
            // The second condition drops centres that are outside but within the margin of the
            // surface, where the direction from q to c is too short to compare.
            if (depths[1] - depths[0] < kMargin || dist > 0) {
                continue;
            }
            nRef[best / 2] = best % 2 ? 1 : -1;
            // To leave through the nearest face the centre must first reach it and then go one
            // radius beyond. A unit sphere whose centre lies 0.25 under the top face is 1.25 deep.
            depthRef = r + depths[0];
        }
        const bool hit = dist < r;
        const TSeSphere s = fixedSphere(c, r);
        const TSeBox b = fixedBox(lo, hi);
        TSeContact contact;
        ASSERT_EQ(tseSphereBox(s, b, &contact), hit ? 1 : 0) << trial;
        // The variant without a contact must give the same answer.
        ASSERT_EQ(tseSphereBoxOverlap(s, b), hit ? 1 : 0) << trial;
        if (!hit) {
            continue;
        }
        const D3 pRef = c - nRef * r;
        const D3 p = toD3(contact.point);
        D3 n;
        double depth;
        normalized(contact, n, depth);
        // The direction is worked out over dist, so its error grows as the centre nears the
        // surface. The floor of 0.05 keeps the bound finite for centres inside, where dist is 0.
        EXPECT_LT(length(n - nRef), 1e-3 / std::max(dist, 0.05)) << trial;
        EXPECT_NEAR(depth, depthRef, 8 * kStep) << trial;
        EXPECT_LT(length(p - pRef), 32 * kStep) << trial;
    }
}

TEST(tseBoxBox, AgreesWithADoubleReference) {
    Random random(29);
    for (int trial = 0; trial < kTrials; ++trial) {
        D3 lo[2], hi[2];
        for (int k = 0; k < 2; ++k) {
            lo[k] = random.point(-2, 1);
            hi[k] = lo[k] + D3{random.positive(0.2, 2), random.positive(0.2, 2), random.positive(0.2, 2)};
        }
        double overlaps[6];
        // How far the first box must move to clear the second, down the axis (even entries) or up
        // it (odd). For (0,0,0)-(2,2,2) against (1,0.5,0.25)-(3,2.5,2.25) these are 1, 3, 1.5,
        // 2.5, 1.75 and 2.25, so the least is entry 0: normal -x, depth 1.
        for (int i = 0; i < 3; ++i) {
            overlaps[2 * i] = hi[0][i] - lo[1][i];
            overlaps[2 * i + 1] = hi[1][i] - lo[0][i];
        }
        double sorted[6];
        std::copy(overlaps, overlaps + 6, sorted);
        std::sort(sorted, sorted + 6);
        // Skips boxes that barely touch, and those with two almost equal ways out, where either
        // normal would be right.
        if (std::fabs(sorted[0]) < kMargin || sorted[1] - sorted[0] < kMargin) {
            continue;
        }
        const bool hit = sorted[0] > 0;
        const TSeBox a = fixedBox(lo[0], hi[0]), b = fixedBox(lo[1], hi[1]);
        TSeContact c, back;
        ASSERT_EQ(tseBoxBox(a, b, &c), hit ? 1 : 0) << trial;
        ASSERT_EQ(tseBoxBox(b, a, &back), hit ? 1 : 0) << trial;
        if (!hit) {
            continue;
        }
        // Searches the unsorted array, because the position carries the axis and the side.
        const int best = static_cast<int>(std::min_element(overlaps, overlaps + 6) - overlaps);
        D3 nRef{0, 0, 0};
        nRef[best / 2] = best % 2 ? 1 : -1;
        const D3 n = toD3(c.normal);
        // Compared exactly: an axis normal has no rounding. The depth is a difference of grid
        // values, so half a step of tolerance also amounts to equality.
        EXPECT_EQ(length(n - nRef), 0) << trial;
        EXPECT_NEAR(toDouble(c.depth), sorted[0], kStep / 2) << trial;
        // Seen from b: the same depth and the opposite normal.
        EXPECT_EQ(length(toD3(back.normal) + nRef), 0) << trial;
        EXPECT_EQ(back.depth, c.depth) << trial;
    }
}

namespace {

// A box as a centre, half sizes and the three axes those sizes run along. The axes are taken as
// unit length, though rounding leaves them slightly off.
struct OrientedBox {
    D3 center, half, axis[3];
};

// Separation along a unit axis (positive: apart).
double separation(const OrientedBox& a, const OrientedBox& b, const D3& axis) {
    double reach = 0;
    for (int k = 0; k < 3; ++k) {
        // Each half size adds its shadow on the axis. Two aligned cubes with half size 1 and
        // centres 2.5 apart along x give 2.5 - 2 = 0.5, a gap; at 1.5 apart they give -0.5, an
        // overlap.
        reach += a.half[k] * std::fabs(dot(a.axis[k], axis)) + b.half[k] * std::fabs(dot(b.axis[k], axis));
    }
    return std::fabs(dot(b.center - a.center, axis)) - reach;
}

}  // namespace

TEST(tseOrientedBoxes, AgreesWithADoubleReference) {
    Random random(31);
    int hits = 0, misses = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        OrientedBox box[2];
        TSeBox local[2];
        TScMatrix4 toWorld[2];
        for (int k = 0; k < 2; ++k) {
            box[k].center = random.point(-1.5, 1.5);
            box[k].half = {random.positive(0.2, 1.5), random.positive(0.2, 1.5), random.positive(0.2, 1.5)};
            random.rotation(box[k].axis);
            // The box is centred in its frame, so its centre is the frame's position.
            local[k] = fixedBox(box[k].half * -1, box[k].half);
            box[k].half = toD3(local[k].max);
            const TScVector3 axes[3] = {toVector(box[k].axis[0]), toVector(box[k].axis[1]),
                                        toVector(box[k].axis[2])};
            toWorld[k].setFromAxes(axes, toVector(box[k].center));
        }
        // All 15 candidate axes; near-parallel edge pairs give no axis.
        D3 axes[15];
        // Three face normals from each box, then up to nine edge-by-edge cross products. count can
        // end below 15, and only that many entries are filled.
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            axes[count++] = unit(box[0].axis[i]);
        }
        for (int j = 0; j < 3; ++j) {
            axes[count++] = unit(box[1].axis[j]);
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const D3 c = cross(box[0].axis[i], box[1].axis[j]);
                // Nearly parallel edges give a tiny cross product whose direction is mostly
                // rounding, and scaling it to unit length would make a false axis.
                if (length(c) > 0.01) {
                    axes[count++] = unit(c);
                }
            }
        }
        double seps[15];
        for (int k = 0; k < count; ++k) {
            seps[k] = separation(box[0], box[1], axes[k]);
        }
        // The largest separation decides. If it is positive, that axis parts the boxes; if even
        // the largest is negative, they overlap, and that axis is the shortest way out.
        const int best = static_cast<int>(std::max_element(seps, seps + count) - seps);
        if (std::fabs(seps[best]) < kMargin) {
            continue;
        }
        const bool hit = seps[best] < 0;
        TSeContact c;
        ASSERT_EQ(tseOrientedBoxes(local[0], toWorld[0], local[1], toWorld[1], &c), hit ? 1 : 0) << trial;
        // Asking without a contact must not change the answer.
        ASSERT_EQ(tseOrientedBoxes(local[0], toWorld[0], local[1], toWorld[1], nullptr), hit ? 1 : 0)
            << trial;
        (hit ? hits : misses)++;
        if (!hit) {
            continue;
        }
        // Compare the contact only where no other distinct axis comes close to the best one. Edge
        // axes carry a dozen rounded products each, hence the wider depth tolerance.
        bool clear = true;
        // Axes within rounding of parallel to the best one, in either direction, count as the same
        // axis. An edge cross product can repeat a face normal, and such a tie does not make the
        // normal ambiguous.
        for (int k = 0; k < count; ++k) {
            if (k != best && std::fabs(dot(axes[k], axes[best])) < 0.999999 &&
                seps[best] - seps[k] < kMargin) {
                clear = false;
            }
        }
        if (!clear) {
            continue;
        }
        // A candidate axis has an arbitrary sign, so it is turned to point from the second box to
        // the first, the direction the contact uses.
        D3 nRef = axes[best];
        if (dot(box[1].center - box[0].center, nRef) > 0) {
            nRef = nRef * -1;
        }
        D3 n;
        double depth;
        normalized(c, n, depth);
        EXPECT_LT(length(n - nRef), 1e-3) << trial;
        EXPECT_NEAR(depth, -seps[best], 32 * kStep) << trial;
        // Seen from the other box: the opposite normal and the same depth.
        TSeContact back;
        ASSERT_EQ(tseOrientedBoxes(local[1], toWorld[1], local[0], toWorld[0], &back), 1) << trial;
        D3 n2;
        double depth2;
        normalized(back, n2, depth2);
        EXPECT_LT(length(n2 + nRef), 1e-3) << trial;
        EXPECT_NEAR(depth2, -seps[best], 32 * kStep) << trial;
    }
    // The shapes were drawn so that both answers are common.
    EXPECT_GT(hits, kTrials / 10);
    EXPECT_GT(misses, kTrials / 10);
}

TEST(tseSphereSegment, AgreesWithADoubleReference) {
    Random random(37);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 c = random.point(-1, 1);
        const double r = random.positive(0.2, 2);
        const D3 a = random.point(-4, 4), b = random.point(-4, 4);
        const D3 d = b - a;
        const double w = dot(d, d);
        // Where a + t d meets the sphere: t0 <= t1.
        const double s = dot(c - a, d) / w;
        const double gap2 = dot(c - (a + d * s), c - (a + d * s));
        const double startGap = length(c - a) - r, endGap = length(c - b) - r;
        // Leaves out ends near the surface, lines that barely graze the sphere, and segments
        // shorter than 0.1, for which dividing by w is too rough.
        if (std::fabs(startGap) < kMargin || std::fabs(endGap) < kMargin ||
            std::fabs(std::sqrt(gap2) - r) < kMargin || w < 0.01) {
            continue;
        }
        bool hit;
        D3 pRef;
        // A segment that starts inside the sphere hits at once, at its own start.
        if (startGap < 0) {
            hit = true;
            pRef = a;
        } else {
            // Steps back from the closest point by half the chord. For a unit sphere at the origin
            // and a segment from x = -2 to x = 2, w is 16 and s is 0.5, so t0 = 0.5 - 0.25 = 0.25
            // and the entry is x = -1. A line that misses gets 2.0, which fails the t0 <= 1 check.
            const double t0 = gap2 < r * r ? s - std::sqrt((r * r - gap2) / w) : 2.0;
            hit = t0 > 0 && t0 <= 1;
            if (std::fabs(t0) < kMargin || std::fabs(t0 - 1) < kMargin) {
                continue;
            }
            pRef = a + d * t0;
        }
        TSeContact contact;
        ASSERT_EQ(tseSphereSegment(fixedSphere(c, r), toVector(a), toVector(b), &contact), hit ? 1 : 0)
            << trial;
        if (!hit) {
            continue;
        }
        const D3 p = toD3(contact.point);
        // The entry point rests on a root over the segment's length: a few steps per unit of it.
        EXPECT_LT(length(p - pRef), (8 + 8 * std::sqrt(w)) * kStep / std::max(std::sqrt(r * r - gap2), 0.05))
            << trial;
        // The outward normal there, unnormalised.
        EXPECT_LT(length(unit(toD3(contact.normal)) - unit(pRef - c)), 1e-3) << trial;
    }
}

TEST(tseBoxSegment, AgreesWithADoubleReference) {
    Random random(41);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 lo = random.point(-2, 0);
        const D3 hi = lo + D3{random.positive(0.5, 3), random.positive(0.5, 3), random.positive(0.5, 3)};
        const D3 a = random.point(-5, 5), b = random.point(-5, 5);
        const D3 d = b - a;
        // Slabs: the latest entry and the earliest exit over the three axes.
        double enter = -1e9, exit = 1e9, nearestPlane = 1e9;
        int face = -1;
        for (int i = 0; i < 3; ++i) {
            nearestPlane = std::min({nearestPlane, std::fabs(a[i] - lo[i]), std::fabs(a[i] - hi[i]),
                                     std::fabs(b[i] - lo[i]), std::fabs(b[i] - hi[i])});
            // A segment nearly parallel to this slab has no usable crossing. If it starts between
            // the two planes the axis sets no limit; otherwise enter becomes 1e9 and the trial is
            // skipped below.
            if (std::fabs(d[i]) < kMargin) {
                enter = a[i] > lo[i] && a[i] < hi[i] ? enter : 1e9;
                continue;
            }
            double t0 = (lo[i] - a[i]) / d[i], t1 = (hi[i] - a[i]) / d[i];
            // Names the face crossed on the way in: 2 * i for the low side, 2 * i + 1 for the high
            // side. The swap below means the segment runs down the axis and so enters from the
            // high side.
            int entering = 2 * i;
            if (t0 > t1) {
                std::swap(t0, t1);
                entering = 2 * i + 1;
            }
            if (std::fabs(t0 - enter) < kMargin) {
                enter = 1e9;  // an entry through an edge: left out
            } else if (t0 > enter) {
                enter = t0;
                face = entering;
            }
            exit = std::min(exit, t1);
        }
        // Also drops ends close to any face plane and segments that only clip an edge or corner.
        // An enter of 1e9, set in the loop, ends up here too.
        if (nearestPlane < kMargin || enter > 1e8 || std::fabs(enter - exit) < kMargin) {
            continue;
        }
        const bool inside = enter < 0 && exit > 0;
        const bool hit = inside || (enter >= 0 && enter <= 1 && enter < exit);
        TSeContact contact;
        ASSERT_EQ(tseBoxSegment(fixedBox(lo, hi), toVector(a), toVector(b), &contact), hit ? 1 : 0) << trial;
        if (!hit) {
            continue;
        }
        const D3 pRef = inside ? a : a + d * enter;
        // A segment that starts inside crosses no face on the way in, so the contact is expected
        // at its start, with the segment's own vector as the normal.
        D3 nRef = d;
        if (!inside) {
            nRef = {0, 0, 0};
            nRef[face / 2] = face % 2 ? 1 : -1;
        }
        const D3 p = toD3(contact.point), n = toD3(contact.normal);
        EXPECT_LT(length(n - nRef), 4 * kStep) << trial;
        EXPECT_LT(length(p - pRef), 16 * kStep) << trial;
    }
}

TEST(tseSpherePlane, AgreesWithADoubleReference) {
    Random random(43);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 c = random.point(-3, 3), planePoint = random.point(-3, 3);
        const D3 n = random.point(-2, 2);
        const double r = random.positive(0.1, 2);
        // n is deliberately not of unit length, but a very short one would lose too much precision
        // to rounding.
        if (length(n) < 0.2) {
            continue;
        }
        const double dist = dot(c - planePoint, n) / length(n);
        if (std::fabs(std::fabs(dist) - r) < kMargin) {
            continue;
        }
        // 0 means wholly in front of the plane, -1 wholly behind it, and 1 cutting through it.
        const int side = dist > r ? 0 : (dist < -r ? -1 : 1);
        TSeContact contact;
        ASSERT_EQ(tseSpherePlane(fixedSphere(c, r), toVector(planePoint), toVector(n), &contact), side)
            << trial;
        // The fast variant is compared only for its answer, without a contact.
        ASSERT_EQ(tseSpherePlaneFast(fixedSphere(c, r), toVector(planePoint), toVector(n), nullptr), side)
            << trial;
        if (side != 1) {
            continue;
        }
        // The sphere's point deepest behind the plane; the normal's length is the penetration.
        const D3 u = unit(n);
        const D3 pRef = c - u * r;
        // A unit sphere whose centre is 0.25 in front of the plane reaches 0.75 behind it, so the
        // expected normal has length 0.75.
        const D3 nRef = u * (r - dist);
        const D3 p = toD3(contact.point), got = toD3(contact.normal);
        EXPECT_LT(length(p - pRef), 32 * kStep) << trial;
        EXPECT_LT(length(got - nRef), 32 * kStep) << trial;
    }
}

TEST(tseBoxPlane, AgreesWithADoubleReference) {
    Random random(47);
    for (int trial = 0; trial < kTrials; ++trial) {
        const D3 lo = random.point(-2, 0);
        const D3 hi = lo + D3{random.positive(0.2, 3), random.positive(0.2, 3), random.positive(0.2, 3)};
        const D3 planePoint = random.point(-3, 3), n = random.point(-2, 2);
        if (length(n) < 0.2) {
            continue;
        }
        const D3 h = (hi - lo) * 0.5, c = lo + h;
        // v and reach are both scaled by the length of n, so they compare directly without a root.
        // The margin below is in the same scaled units.
        const double v = dot(c - planePoint, n);
        const double reach = std::fabs(n.x * h.x) + std::fabs(n.y * h.y) + std::fabs(n.z * h.z);
        if (std::fabs(std::fabs(v) - reach) < kMargin) {
            continue;
        }
        const int side = reach < v ? 0 : (reach < -v ? -1 : 1);
        TSeContact contact;
        ASSERT_EQ(tseBoxPlane(fixedBox(lo, hi), toVector(planePoint), toVector(n), &contact), side) << trial;
        if (side != 1) {
            continue;
        }
        // The plane's own normal, and the depth in units of it.
        const double depthRef = (reach - v) / dot(n, n);
        const D3 unitNormal = toD3(contact.normal);
        const double depth = toDouble(contact.depth);
        // The normal must come back bit for bit as it was passed in, not normalised.
        EXPECT_EQ(length(unitNormal - n), 0) << trial;
        // Both the numerator and |n|^2 carry a few truncated products.
        EXPECT_NEAR(depth, depthRef, (8 + 4 * depthRef) * kStep / dot(n, n)) << trial;
    }
}

// Random cameras (turned about y, random field of view) against random spheres and boxes. Both
// tests decide plane by plane, so the reference does too.
TEST(TSeBoundingVolume, ClassifyAgainstCameraAgreesWithADoubleReference) {
    Random random(53);
    int counts[3] = {0, 0, 0};
    for (int trial = 0; trial < kTrials; ++trial) {
        const double angle = random.uniform(-3, 3);
        const D3 eye = random.point(-5, 5);
        const double slopeX = random.positive(0.3, 1.5), slopeY = random.positive(0.3, 1.5);
        TSeViewVolume camera;
        const D3 axes[3] = {toD3(toVector({std::cos(angle), 0, -std::sin(angle)})),
                            {0, 1, 0},
                            toD3(toVector({std::sin(angle), 0, std::cos(angle)}))};
        const TScVector3 fixedAxes[3] = {toVector(axes[0]), toVector(axes[1]), toVector(axes[2])};
        camera.cameraMatrix.setFromAxes(fixedAxes, toVector(eye));
        // The view matrix is the inverse of the camera's placement, so it is copied first and then
        // inverted in place.
        camera.viewMatrix = camera.cameraMatrix;
        camera.viewMatrix.invertRigid();
        camera.zNear = toFixed(0.5);
        camera.zFar = toFixed(40);
        // Slopes are stored negated, while the reference below keeps them positive and puts the
        // sign in its normals.
        camera.slopeLeft = camera.slopeRight = toFixed(-slopeX);
        camera.slopeTop = camera.slopeBottom = toFixed(-slopeY);
        camera.offsetLeft = camera.offsetRight = camera.offsetTop = camera.offsetBottom = toFixed(0);
        // Scales a side plane's normal (1, 0, -slopeX) to unit length, so that distances can be
        // compared with a radius. A slope of 1 gives about 0.70711.
        camera.factorLeft = camera.factorRight = toFixed(1 / std::sqrt(1 + slopeX * slopeX));
        camera.factorTop = camera.factorBottom = toFixed(1 / std::sqrt(1 + slopeY * slopeY));
        // Outward unit planes in world space: (normal, offset) with n . p > offset outside.
        const D3 normalsInCamera[6] = {{0, 0, -1},       {0, 0, 1},       {1, 0, -slopeX},
                                       {-1, 0, -slopeX}, {0, 1, -slopeY}, {0, -1, -slopeY}};
        const double offsetsInCamera[6] = {-0.5, 40, 0, 0, 0, 0};
        D3 normals[6];
        double offsets[6];
        for (int k = 0; k < 6; ++k) {
            const D3 nc = normalsInCamera[k] * (1 / length(normalsInCamera[k]));
            normals[k] = axes[0] * nc.x + axes[1] * nc.y + axes[2] * nc.z;
            // Turning a plane leaves its offset alone; moving it to the eye adds the eye's
            // distance along the normal.
            offsets[k] = offsetsInCamera[k] / length(normalsInCamera[k]) + dot(normals[k], eye);
        }
        // Spread along the view direction from behind the eye to past the far plane, with sideways
        // scatter, so that inside, crossing and outside all occur.
        const D3 center = eye + axes[2] * random.uniform(-5, 45) + random.point(-20, 20);
        const double r = random.positive(0.1, 3);
        const D3 half = {random.positive(0.1, 3), random.positive(0.1, 3), random.positive(0.1, 3)};
        // Starts as fully inside (-1). Crossing a plane raises it to 1, and lying wholly outside
        // any plane sets 0, which later planes cannot undo. A shape beyond a corner of the view
        // that is outside no single plane therefore still counts as crossing.
        int expected[2] = {-1, -1};  // sphere, box
        bool nearBoundary = false;
        for (int k = 0; k < 6; ++k) {
            const double dist = dot(normals[k], center) - offsets[k];
            const double reach[2] = {r, std::fabs(normals[k].x * half.x) + std::fabs(normals[k].y * half.y) +
                                            std::fabs(normals[k].z * half.z)};
            for (int shape = 0; shape < 2; ++shape) {
                nearBoundary |= std::fabs(std::fabs(dist) - reach[shape]) < 1e-2;
                if (dist > reach[shape]) {
                    expected[shape] = 0;
                } else if (dist > -reach[shape] && expected[shape] != 0) {
                    expected[shape] = 1;
                }
            }
        }
        // One shape near a boundary drops the trial for both.
        if (nearBoundary) {
            continue;
        }
        TSeBoundingVolume sphere(TSeBoundingVolume::SPHERE), box(TSeBoundingVolume::BOX);
        // The corners are those of the cube around the sphere, and the volume has to take the
        // sphere inside that cube, with radius r. One through the corners would be larger and
        // disagree with the reference.
        sphere.setFromCorners(toVector(center - D3{r, r, r}), toVector(center + D3{r, r, r}));
        box.setFromCorners(toVector(center - half), toVector(center + half));
        EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(sphere, camera), expected[0]) << trial;
        EXPECT_EQ(TSeBoundingVolume::classifyAgainstCamera(box, camera), expected[1]) << trial;
        // Only the sphere's answer is tallied, shifted by one so that -1, 0 and 1 index the array.
        ++counts[expected[0] + 1];
    }
    // Every answer came up often enough to count.
    for (int count : counts) {
        EXPECT_GT(count, kTrials / 20);
    }
}
