/*
 * Counts heap allocations around the collision code, and makes them fail to see how the create
 * calls cope. The first test runs the fixed poses and then a set of bounding volumes while one
 * probe watches, and ends by requiring a count of zero. The others pass a lambda to a helper that
 * repeats creation and use under failing allocations; each run must free what it made before live
 * blocks are counted. Setup that may allocate therefore comes before a probe is built, and
 * releases come before its counters are read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeIntersection.h"
#include "engine/physics/collision/TSeOrientedBoxes.h"
#include "engine/physics/collision/TSeSphereBox.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/physics/collision/CollisionPoses.h"

using namespace tse_poses;

namespace {

// Every pose of the benchmarks, with and without a contact; returns the hits so nothing is elided.
int runShapeTests(TSeContact* c) {
    // The results are summed as numbers, not as booleans, so a pose that answers -1 lowers the
    // total.
    int hits = tseSphereSphere(sphereA(), sphereB(), c) + tseSphereSphereFast(sphereA(), sphereB(), c);
    for (const TSeSphere& s : {sphereAtFace(), sphereAtEdge(), sphereAtCorner()}) {
        hits += tseSphereBox(s, cube(), c) + tseBoxSphere(cube(), s, c) + tseFastSphereBox(s, cube(), c);
    }
    hits += tseBoxBox(cube(), shiftedCube(), c);
    hits += tseOrientedBoxes(unitCube(), identity(), halfCube(), apartOnAFace(), c);
    hits += tseOrientedBoxes(unitCube(), aboutZ(), unitCube(), aboutY(3.2), c);
    hits += tseOrientedBoxes(unitCube(), identity(), halfCube(), overlapping(), c);
    hits += tseOrientedBoxes(unitCube(), aboutZ(), unitCube(), aboutY(2.7), c);
    hits += tseBoxPoint(cube(), v(1, 1, 1), c) + tseSpherePoint(sphereA(), v(0.5, 0, 0), c);
    hits += tseBoxPlane(cube(), v(0, 1, 0), v(0, 1, 0), c) +
            tseSpherePlane(sphereA(), v(0, 0.5, 0), v(0, 1, 0), c);
    hits += tseSphereSegment(sphereA(), v(-2, 0.5, 0), v(2, 0.5, 0), c) +
            tseBoxSegment(cube(), v(3, 1.5, 1), v(1, -1, 1), c);
    const TSeViewVolume view = camera();
    for (int which = 0; which < 3; ++which) {
        hits += tseSphereAgainstCamera(viewedSphere(which), view) +
                tseBoxAgainstCamera(viewedBox(which), view, nullptr);
    }
    return hits;
}

}  // namespace

// Tests, culling and shaping run every frame and every fixed step: they must never allocate.
TEST(TSeBoundingVolume, TestsAndShapingAllocateNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    // Volumes are made before watching: only create allocates.
    TSeBoundingVolume volumes[4] = {
        TSeBoundingVolume(TSeBoundingVolume::SPHERE), TSeBoundingVolume(TSeBoundingVolume::FAST_SPHERE),
        TSeBoundingVolume(TSeBoundingVolume::BOX), TSeBoundingVolume(TSeBoundingVolume::ORIENTED_BOX)};
    const TSeViewVolume view = camera();
    tsc_test::AllocationProbe probe;
    TSeContact contact;
    // One pass fills a contact and one passes null, so the paths with and without contact output
    // are both watched.
    EXPECT_GT(runShapeTests(&contact) + runShapeTests(nullptr), 0);
    for (TSeBoundingVolume& volume : volumes) {
        volume.setFromCorners(v(-1, -1, -1), v(1, 1, 1));
        volume.transform(generic(v(0.5, 0, 0)));
        volume.addDerivedKind(TSeBoundingVolume::BOX);
        volume.extend(v(3, 0, 0));
    }
    int hits = 0;
    for (TSeBoundingVolume& a : volumes) {
        for (TSeBoundingVolume& b : volumes) {
            hits += TSeBoundingVolume::intersect(a, b, &contact);
            // The merge changes a inside the loop, and b runs over the same array, so later pairs
            // meet grown volumes and a is also tested against and merged with itself.
            a.merge(b);
        }
        hits += TSeBoundingVolume::classifyAgainstCamera(a, view);
        hits += TSeBoundingVolume::intersectSegment(a, v(-5, 0, 0), v(5, 0, 0), &contact);
        hits += TSeBoundingVolume::intersectPlane(a, v(0, 0, 0), v(0, 1, 0), &contact);
        hits += TSeBoundingVolume::intersectPoint(a, v(0, 0, 0), &contact);
        TSeSphere s;
        a.getSphere(s);
        // Converted last, after a has been tested in its own kind. Later rounds of the outer loop
        // then meet this volume as a sphere when it comes up as b.
        a.setKind(TSeBoundingVolume::SPHERE);
    }
    // Camera and plane answers can be negative, so only a total of exactly zero is refused.
    EXPECT_NE(hits, 0);
    EXPECT_EQ(probe.allocations(), 0);
}

TEST(TSeBoundingVolume, CreateOutOfMemory) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        std::unique_ptr<TSeBoundingVolume> v(TSeBoundingVolume::create(TSeBoundingVolume::ORIENTED_BOX));
        // Creation must return null exactly when the probe made an allocation fail.
        EXPECT_EQ(v == nullptr, probe.failed());
        // Released by hand, since the pointer would otherwise still own its block when live blocks
        // are counted.
        v.reset();
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_EQ(allocations, 1);
}

// A list needs both sentinels; a half-made list is taken down again.
TEST(TSeContactList, OutOfMemoryAtEveryStep) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        std::unique_ptr<TSeContactList> list(TSeContactList::create());
        EXPECT_EQ(list == nullptr, probe.failed());
        if (list != nullptr) {
            EXPECT_EQ(list->getFirst(), nullptr);
        }
        list.reset();
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // One allocation for the list and one for each of its two sentinels.
    EXPECT_EQ(allocations, 3);
}

// A record that cannot be made is left out of the chain; the pool stays usable.
TEST(TSeContactPool, OutOfMemoryAtEveryStep) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(3));
        if (pool == nullptr) {
            EXPECT_TRUE(probe.failed());
        } else {
            // Five takes: the chain has to grow once or twice on the way.
            int taken = 0;
            for (int i = 0; i < 5; ++i) {
                taken += pool->take() != nullptr ? 1 : 0;
            }
            // Without a failure all five takes must succeed. After a failure they may all succeed
            // only if the pool still reached six records: with a count of 5 the right side is
            // false, so at least one take must have returned null.
            EXPECT_EQ(taken == 5, !probe.failed() || pool->getCount() >= 6);
        }
        pool.reset();
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_GT(allocations, 4);
    // Once grown, a rewound pool serves a step of the same size without allocating.
    std::unique_ptr<TSeContactPool> pool(TSeContactPool::create(3));
    // Warms the pool up before the probe exists, so this growth is not counted.
    for (int i = 0; i < 5; ++i) {
        pool->take();
    }
    tsc_test::AllocationProbe probe;
    // This rewinds the pool and keeps its records, unlike pool.reset() on the smart pointer above,
    // which destroys the pool.
    pool->reset();
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(pool->take(), nullptr);
    }
    EXPECT_EQ(probe.allocations(), 0);
}
