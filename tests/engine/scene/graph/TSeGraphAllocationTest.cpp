// Running out of memory at any allocation while a scene is built gives clean refusals and leaks
// nothing; a frame of passes allocates nothing.
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

TEST(TSeGraph, OutOfMemoryAtEveryStepOfBuildingAScene) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    // Each run may meet a null from any factory, so the body tests every pointer before using it.
    // What the finished scene should look like is checked only when no allocation failed.
    const int64_t total = tsc_test::forEachAllocationFailure([](tsc_test::AllocationProbe& probe) {
        {
            // The inner scope deletes the graph before the live blocks are counted; without it the
            // graph's own memory would count as a leak.
            std::unique_ptr<TSeGraph> graph(TSeGraph::create());
            if (!graph) {
                EXPECT_TRUE(probe.failed());
                return;
            }
            TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
            TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), 1500);
            TSeGraphHelper* helper = TSeGraphHelper::create(graph.get(), 2);
            DrawableDouble* drawable = DrawableDouble::create(graph.get(), 3);
            if (root && geometry)
                graph->attach(0, 1500);
            if (geometry && drawable)
                graph->attach(1500, 3);
            if (helper) {
                helper->setName("a name long enough to need its own copy on the heap, past the inline size");
                helper->addAttribute("spawn", 6);
            }
            if (root) {
                root->setTicking(true);
                if (VolumeColliderDouble::create(graph.get(), 4, TSeBoundingVolume::FAST_SPHERE))
                    graph->attach(0, 4);
            }
            int32_t queued = 0;
            // The index 77 holds no object, so these requests change nothing when flushed. There
            // are 120 of them because the request ring starts with 50 places, which makes the ring
            // grow under the probe too.
            for (int32_t i = 0; i < 120; ++i) queued += graph->queueDetach(77) >= 0;
            const char* name = "a name long enough to need its own copy on the heap, past the inline size";
            const TSeGraphObject* named = graph->findByName(name);
            if (!probe.failed()) {
                EXPECT_TRUE(root && geometry && helper && drawable);
                EXPECT_EQ(queued, 120);
                // 1500 + 256 = 1756: the geometry's index lies past the first table of 1024 slots,
                // so building the scene also covers the table's growth.
                EXPECT_EQ(graph->getCapacity(), 1756u);
                EXPECT_TRUE(root->getContacts());
                EXPECT_EQ(named, helper);
            }
            // Runs after a failure as well: whatever part of the scene and of the queue exists
            // must still flush.
            graph->flushQueue();
        }
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    EXPECT_GT(total, 10);
}

TEST(TSeGraph, PassesAndTicksAllocateNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphTicker ticker;
    graph->setTicker(&ticker);
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    graph->setRootIndex(0);
    for (int32_t i = 1; i <= 20; ++i) {
        TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), i);
        // i / 3 gives a tree several levels deep: groups 1 and 2 hang under 0, groups 3 to 5 under
        // 1, and group 20 under 6.
        graph->attach(i / 3, i);
        if (i % 4 == 0)
            g->setTicking(true);
        TSeGraphHelper::create(graph.get(), 100 + i);
        graph->attach(i, 100 + i);
    }
    root->setRenderable(true);
    root->setCollidable(true);
    // Made only after the scene is built, so that the count covers the frames alone.
    tsc_test::AllocationProbe probe;
    for (int frame = 0; frame < 3; ++frame) {
        graph->getGroup(4)->setLocalMatrix(translation(frame * O, 0, 0));
        graph->updateRenderPass(nullptr);
        graph->updateCollisionPass();
        // The detach must come before the attach, since a child that still has a parent is
        // refused. The pair puts helper 105 back under group 5, so each frame starts from the same
        // tree.
        graph->queueDetach(105);
        graph->queueAttach(5, 105);
        ticker.setTime(0);
        ticker.resync();
        graph->flushQueue();
        ticker.visit(root);
    }
    EXPECT_EQ(probe.allocations(), 0);
}
