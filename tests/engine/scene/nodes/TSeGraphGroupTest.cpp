/*
 * Tests the bookkeeping a group does for its subtree: child lists, flags that climb to the
 * ancestors, controller links, cached bounds and the traversals that use them. Static content is
 * folded into the local bounds once, and a static subtree is not walked again for a pass mask
 * already served; moving content is added to the world bounds during traversal. Several tests
 * therefore build a hierarchy, settle it, and then change one thing to see what is brought up to
 * date.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/scene/control/TSeAnimationController.h"
#include "engine/scene/control/TSeNodeController.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

// Follows the next-sibling links from the head, so the result shows the stored order, ending at
// the first null link.
std::vector<int32_t> listOf(const TSeGraphGroup* g, TSeGraphGroup::ChildList list) {
    std::vector<int32_t> out;
    for (const TSeGraphObject* c = g->getFirst(list); c; c = c->getNextSibling())
        out.push_back(c->getIndex());
    return out;
}

// An animation controller that answers just the velocity query, with 50 in x and -25 in y, which
// 25 steps per second divide into whole numbers. The other overrides leave their output arguments
// untouched.
class BodyDouble : public TSeAnimationController {
public:
    void beginStep() override {}
    void integrate(int32_t, int32_t) override {}
    void respondToContacts() override {}
    void getTransform(TScMatrix4&) override {}
    void getMass(TScFixed&) override {}
    void getPointVelocity(TScVector3& out, const TScVector3&) override { out = velocity; }
    void getPosition(TScVector3&) override {}
    void localToWorld(TScVector3&, const TScVector3&) override {}
    void applyForce(const TScVector3&, const TScVector3&) override {}
    TScVector3 velocity = V(50 * O, -25 * O, 0);
};

class DriverDouble : public TSeNodeController {
public:
    void preTick(TSeGraphGroup*, int32_t) override {}
    void postTick(TSeGraphGroup*, int32_t) override {}
};

}  // namespace

TEST(TSeGraphGroup, ChildListsPushAtTheFrontAndUnlinkAnywhere) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* other = TSeGraphGroup::create(graph.get(), 9);
    for (int32_t i = 1; i <= 4; ++i) {
        TSeGraphHelper::create(graph.get(), i);
        graph->attach(0, i);
    }
    // Attaching 1 to 4 in turn puts each new helper in front, hence the reversed order. The head
    // has no previous sibling, shown as -1.
    EXPECT_EQ(listOf(g, TSeGraphGroup::LIST_HELPERS), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(graph->getObject(4)->getPrevSiblingIndex(), -1);
    EXPECT_EQ(graph->getObject(2)->getPrevSiblingIndex(), 3);

    g->removeHelper(3);  // from the middle
    EXPECT_EQ(listOf(g, TSeGraphGroup::LIST_HELPERS), (std::vector<int32_t>{4, 2, 1}));
    // Unlinking 3 has to join its neighbours in both directions: 4 now leads on to 2, and 2 back
    // to 4. The removed object loses its parent and sibling links, so nothing of the old list
    // stays on it.
    EXPECT_EQ(graph->getObject(2)->getPrevSiblingIndex(), 4);
    const TSeGraphObject* removed = graph->getObject(3);
    EXPECT_EQ(removed->getParentIndex(), -1);
    EXPECT_EQ(removed->getNextSiblingIndex(), -1);

    // Removal takes effect just for a child of this group that is in the named list. In the three
    // other situations tried here it leaves the links as they were.
    g->removeCamera(2);      // not in that list
    other->removeHelper(1);  // not that group's child
    g->removeHelper(3);      // no longer there
    EXPECT_EQ(listOf(g, TSeGraphGroup::LIST_HELPERS), (std::vector<int32_t>{4, 2, 1}));
    EXPECT_EQ(graph->getObject(1)->getParentIndex(), 0);

    g->removeHelper(4);  // the head
    g->removeHelper(1);  // the tail
    // With the head and the tail gone, 2 is both at once: the list head moves to it and its two
    // sibling links end at -1.
    EXPECT_EQ(listOf(g, TSeGraphGroup::LIST_HELPERS), (std::vector<int32_t>{2}));
    EXPECT_EQ(graph->getObject(2)->getPrevSiblingIndex(), -1);
    EXPECT_EQ(graph->getObject(2)->getNextSiblingIndex(), -1);
}

TEST(TSeGraphGroup, TickingBitsReachTheAncestorsWhileAnyDescendantTicks) {
    // root -> a -> {leaf, sibling}
    struct Case {
        const char* what;
        bool siblingTicks;
    };
    // The sibling decides what happens when the leaf stops: alone, the ancestors lose the bit;
    // beside a ticking sibling they keep it, so clearing has to take the other children into
    // account.
    for (const Case& c : {Case{"alone", false}, Case{"beside a ticking sibling", true}}) {
        std::unique_ptr<TSeGraph> graph(TSeGraph::create());
        TSeGraphGroup* g[4];
        for (int32_t i = 0; i < 4; ++i) g[i] = TSeGraphGroup::create(graph.get(), i);
        graph->attach(0, 1);
        graph->attach(1, 2);
        graph->attach(1, 3);
        if (c.siblingTicks)
            g[3]->setTicking(true);
        g[2]->setTicking(true);
        EXPECT_TRUE(g[2]->isTicking()) << c.what;
        EXPECT_FALSE(g[2]->isStatic()) << c.what << ": a ticking node is never static";
        EXPECT_TRUE(g[2]->hasOwnTransform()) << c.what;
        // The subtree bit speaks of descendants, not of the node itself: the leaf ticks but has
        // nothing ticking below it.
        EXPECT_FALSE(g[2]->isSubtreeTicking()) << c.what;
        EXPECT_TRUE(g[1]->isSubtreeTicking()) << c.what;
        EXPECT_TRUE(g[0]->isSubtreeTicking()) << c.what;
        g[2]->setTicking(false);
        EXPECT_FALSE(g[2]->isTicking()) << c.what;
        EXPECT_EQ(g[1]->isSubtreeTicking(), c.siblingTicks) << c.what;
        EXPECT_EQ(g[0]->isSubtreeTicking(), c.siblingTicks) << c.what;
    }
}

TEST(TSeGraphGroup, AttachingAndDetachingGroupsCarriesTheSubtreeBits) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* g[4];
    for (int32_t i = 0; i < 4; ++i) g[i] = TSeGraphGroup::create(graph.get(), i);
    // A detached subtree 2 -> 3 with a ticking leaf that has a sound source and a collider.
    graph->attach(2, 3);
    // The subtree is complete before it is joined to 1, so the single attach of 2 has to carry the
    // ticking, collider and audio bits to 1 and on to 0.
    g[3]->setTicking(true);
    TSeGraphSoundSource::create(graph.get(), 10);
    VolumeColliderDouble::create(graph.get(), 11, TSeBoundingVolume::FAST_SPHERE);
    graph->attach(3, 10);
    graph->attach(3, 11);
    graph->attach(0, 1);
    graph->attach(1, 2);
    for (int i : {0, 1, 2}) {
        EXPECT_TRUE(g[i]->isSubtreeTicking()) << i;
        EXPECT_TRUE(g[i]->hasSubtreeColliders()) << i;
        EXPECT_TRUE(g[i]->hasSubtreeAudio()) << i;
    }
    EXPECT_TRUE(g[3]->hasAudioChildren());
    EXPECT_TRUE(g[3]->hasColliders());
    ASSERT_TRUE(g[3]->getContacts()) << "a ticking group with colliders has a contact list";

    // Nothing else below 0 and 1 ticks, collides or sounds, so the detach clears their bits, while
    // 2 still has 3 below it.
    graph->detach(2);
    EXPECT_FALSE(g[1]->isSubtreeTicking());
    EXPECT_FALSE(g[1]->hasSubtreeColliders());
    EXPECT_FALSE(g[0]->hasSubtreeAudio());
    EXPECT_TRUE(g[2]->isSubtreeTicking()) << "the detached subtree keeps its own";

    graph->detach(10);
    EXPECT_FALSE(g[3]->hasAudioChildren());
    EXPECT_FALSE(g[2]->hasSubtreeAudio());
}

TEST(TSeGraphGroup, SingleVolumeColliderOverColliderSets) {
    enum Collider { VOLUME_OF_GROUP_KIND, VOLUME_OF_OTHER_KIND, HEIGHT_FIELD };
    struct Case {
        const char* what;
        std::vector<Collider> colliders;
        bool descendantColliders;
        bool single;
    };
    // The bit is set for a single direct volume collider of the group's own bounding kind with no
    // colliders further down. The graph here uses boxes, so a BOX collider matches and a SPHERE
    // does not.
    const Case cases[] = {
        {"one volume collider of the group's kind", {VOLUME_OF_GROUP_KIND}, false, true},
        {"one volume collider of another kind", {VOLUME_OF_OTHER_KIND}, false, false},
        {"two volume colliders", {VOLUME_OF_GROUP_KIND, VOLUME_OF_GROUP_KIND}, false, false},
        {"a height field", {HEIGHT_FIELD}, false, false},
        {"one volume collider and colliders below", {VOLUME_OF_GROUP_KIND}, true, false},
        {"no collider yet: as initialised", {}, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeGraph> graph = boxGraph();
        TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 0);
        if (c.descendantColliders) {
            TSeGraphGroup::create(graph.get(), 1);
            VolumeColliderDouble::create(graph.get(), 2, TSeBoundingVolume::BOX);
            graph->attach(1, 2);
            graph->attach(0, 1);
        }
        int32_t index = 10;
        for (Collider k : c.colliders) {
            if (k == HEIGHT_FIELD)
                TSeGraphHeightFieldCollider::create(graph.get(), index);
            else
                VolumeColliderDouble::create(
                    graph.get(), index,
                    k == VOLUME_OF_GROUP_KIND ? TSeBoundingVolume::BOX : TSeBoundingVolume::SPHERE);
            ASSERT_TRUE(graph->attach(0, index++)) << c.what;
        }
        EXPECT_EQ(g->hasSingleVolumeCollider(), c.single) << c.what;
        EXPECT_EQ(g->hasColliders(), !c.colliders.empty()) << c.what;
        // Removing every collider sets the bit again and clears has-colliders.
        for (int32_t i = 10; i < index; ++i) graph->detach(i);
        // The bit means something just while the group has colliders: it is on after the last one
        // leaves but off in a fresh group, which is why the empty case skips this check. Colliders
        // of a child group do not count for has-colliders.
        if (!c.colliders.empty()) {
            EXPECT_TRUE(g->hasSingleVolumeCollider()) << c.what << ", all removed";
            EXPECT_FALSE(g->hasColliders()) << c.what << ", all removed";
        }
    }
}

TEST(TSeGraphGroup, ControllersAndContacts) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* a = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* b = TSeGraphGroup::create(graph.get(), 1);
    a->setController(nullptr);
    EXPECT_TRUE(a->isTicking()) << "a null controller still switches ticking on";
    EXPECT_EQ(a->getContacts(), nullptr) << "no colliders, no contact list";
    // A contact list needs both ticking and colliders. Ticking came first here, so the arriving
    // collider has to bring the list about.
    VolumeColliderDouble::create(graph.get(), 5, TSeBoundingVolume::FAST_SPHERE);
    graph->attach(0, 5);
    EXPECT_TRUE(a->getContacts()) << "colliders arriving at a ticking group";

    DriverDouble driver;
    b->setController(&driver);
    EXPECT_EQ(b->getController(), &driver);
    EXPECT_EQ(driver.getGraph(), graph.get());

    BodyDouble body;
    a->setAnimationController(&body);
    EXPECT_EQ(body.getNodeHandle().getIndex(), 0);
    EXPECT_EQ(body.getNodeHandle().resolve(), a);
    // A body drives one group at a time. Giving it to b must clear a's pointer as well as rewrite
    // the handle, or a would go on using a body that is linked to b.
    b->setAnimationController(&body);
    EXPECT_EQ(a->getAnimationController(), nullptr) << "taken from its former group";
    EXPECT_EQ(b->getAnimationController(), &body);
    EXPECT_EQ(body.getNodeHandle().getIndex(), 1);
    // Linking the same body twice must not let the release from its former group undo the new
    // link, which would leave the index at -1.
    b->setAnimationController(&body);
    EXPECT_EQ(body.getNodeHandle().getIndex(), 1) << "linking it again keeps the link";
    b->setAnimationController(nullptr);
    EXPECT_EQ(body.getNodeHandle().getIndex(), -1);
    EXPECT_EQ(body.getNodeHandle().getGraph(), nullptr);
}

TEST(TSeGraphGroup, UpdateBoundsCachesTheStaticContent) {
    // g at (100, 0, 0) holds two helpers, two geometries, a collider and a child group, each of
    // which may be moving or left out of the parent's bounds.
    struct Case {
        const char* what;
        bool movingHelper;
        bool geometryOutside;
        bool movingChildGroup;
    };
    const Case cases[] = {
        {"all static", false, false, false},
        {"a moving helper", true, false, false},
        {"a geometry out of the parent's bounds", false, true, false},
        {"a moving child group", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeGraph> graph = boxGraph();
        TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 0);
        g->setLocalMatrix(translation(100 * O, 0, 0));
        TSeGraphHelper* h1 = TSeGraphHelper::create(graph.get(), 1);
        TSeGraphHelper* h2 = TSeGraphHelper::create(graph.get(), 2);
        h1->setPosition(V(O, 2 * O, 3 * O));
        h2->setPosition(V(-7 * O, 0, 0));
        TSeGraphGeometry* geometries[2];
        for (int32_t i = 0; i < 2; ++i) {
            geometries[i] = TSeGraphGeometry::create(graph.get(), 3 + i);
            DrawableDouble* d = DrawableDouble::create(graph.get(), 30 + i);
            d->points = {V(-O, -O, -O), V(O, O, O)};
            graph->attach(3 + i, 30 + i);
            // The cubes are centred at x = 5 and x = 15, so they cover 4 to 6 and 14 to 16. A new
            // geometry is left out of its parent's bounds, hence the explicit switch.
            geometries[i]->setLocalMatrix(translation((5 + 10 * i) * O, 0, 0));
            geometries[i]->setInParentBounds(true);
        }
        VolumeColliderDouble* collider = VolumeColliderDouble::create(graph.get(), 5, TSeBoundingVolume::BOX);
        collider->getLocalBounds()->setFromCorners(V(0, 0, 0), V(2 * O, 2 * O, 2 * O));
        // Moves the box to 20 to 22 in z. Colliders have a cache of their own, so this range must
        // show up in the collider bounds and not in the local bounds.
        collider->setLocalMatrix(translation(0, 0, 20 * O));
        collider->setInParentBounds(true);
        TSeGraphGroup* child = TSeGraphGroup::create(graph.get(), 6);
        child->setLocalMatrix(translation(0, -30 * O, 0));
        child->setInParentBounds(true);
        TSeGraphHelper* h3 = TSeGraphHelper::create(graph.get(), 7);
        graph->attach(6, 7);
        for (int32_t i = 1; i <= 6; ++i) graph->attach(0, i);
        h3->setRenderable(true);  // so that the passes reach the child group
        if (c.movingHelper)
            h2->setStatic(false);
        if (c.geometryOutside)
            geometries[1]->setInParentBounds(false);
        if (c.movingChildGroup)
            child->setStatic(false);
        settle(g);

        // Expected cache, built with the volume operations.
        TSeBoundingVolume expected(TSeBoundingVolume::BOX), part(TSeBoundingVolume::BOX);
        expected.extend(V(O, 2 * O, 3 * O));
        // Moving content stays out of the cache, where it would go stale with its next move; it
        // joins in the world bounds further down.
        if (!c.movingHelper)
            expected.extend(V(-7 * O, 0, 0));
        part.setFromCorners(V(4 * O, -O, -O), V(6 * O, O, O));
        expected.merge(part);
        if (!c.geometryOutside) {
            part.setFromCorners(V(14 * O, -O, -O), V(16 * O, O, O));
            expected.merge(part);
        }
        if (!c.movingChildGroup)
            expected.extend(V(0, -30 * O, 0));  // the child's helper at its origin
        expectSameVolume(*g->getLocalBounds(), expected, "local bounds");
        TSeBoundingVolume colliders(TSeBoundingVolume::BOX);
        colliders.setFromCorners(V(0, 0, 20 * O), V(2 * O, 2 * O, 22 * O));
        expectSameVolume(*g->getLocalColliderBounds(), colliders, "collider bounds");
        // Leaving a geometry out of the bounds does not make the subtree a moving one, so that
        // flag has no part here.
        EXPECT_EQ(g->isSubtreeStatic(), !c.movingHelper && !c.movingChildGroup);

        // A traversal puts the cache under the world matrix and adds the moving parts.
        h2->setPosition(V(-7 * O, 0, 0));
        g->setRenderable(true);
        g->setCollidable(true);
        g->traverse(nullptr, TSE_PASS_RENDER | TSE_PASS_COLLISION);
        TSeBoundingVolume world(TSeBoundingVolume::BOX);
        // The cached box moves as a whole by 100 in x. A moving helper then adds its own world
        // point at 100 - 7 = 93, and the moving child group adds (100, -30, 0). A geometry outside
        // the parent's bounds is missing here as well.
        world.assign(expected);
        world.transform(translation(100 * O, 0, 0));
        if (c.movingHelper)
            world.extend(V(93 * O, 0, 0));
        if (c.movingChildGroup)
            world.extend(V(100 * O, -30 * O, 0));
        expectSameVolume(*g->getWorldBounds(), world, "world bounds");
        colliders.transform(translation(100 * O, 0, 0));
        expectSameVolume(*g->getWorldColliderBounds(), colliders, "world collider bounds");
    }
}

TEST(TSeGraphGroup, ASubtreeThatTurnsStaticReachesTheAncestorsCache) {
    std::unique_ptr<TSeGraph> graph = boxGraph();
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* child = TSeGraphGroup::create(graph.get(), 1);
    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), 2);
    child->setLocalMatrix(translation(0, 0, 8 * O));
    child->setInParentBounds(true);
    h->setPosition(V(O, 0, 0));
    h->setStatic(false);
    graph->attach(1, 2);
    graph->attach(0, 1);
    settle(root);
    EXPECT_FALSE(child->isSubtreeStatic());
    // The helper is the sole content below the root and it moves, so nothing is left to cache.
    EXPECT_EQ(root->getLocalBounds()->getState(), TSeBoundingVolume::EMPTY);

    // The change climbs without another settle or pass. The helper's point enters the root's cache
    // in the root's own space: (1, 0, 0) moved by the child's 8 in z gives (1, 0, 8).
    h->setStatic(true);
    EXPECT_TRUE(child->isSubtreeStatic());
    EXPECT_TRUE(root->isSubtreeStatic());
    TSeBoundingVolume expected(TSeBoundingVolume::BOX);
    expected.extend(V(O, 0, 8 * O));
    expectSameVolume(*root->getLocalBounds(), expected, "the root's cache holds the now static helper");
}

TEST(TSeGraphGroup, AStaticSubtreeIsWalkedOncePerMask) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    CountingGroup* root = CountingGroup::create(graph.get(), 0);
    CountingGroup* a = CountingGroup::create(graph.get(), 1);
    CountingGroup* b = CountingGroup::create(graph.get(), 2);
    graph->attach(0, 1);
    graph->attach(0, 2);
    for (TSeGraphGroup* g : {static_cast<TSeGraphGroup*>(a), static_cast<TSeGraphGroup*>(b)}) {
        g->setRenderable(true);
        g->setCollidable(true);
    }
    settle(root);
    ASSERT_TRUE(root->isSubtreeStatic());
    // Render has not been served yet, so the children are walked. The root then remembers the mask
    // and can return early for it as long as the subtree stays static.
    root->traverse(nullptr, TSE_PASS_RENDER);
    EXPECT_EQ(a->masks, std::vector<uint32_t>{TSE_PASS_RENDER});
    root->traverse(nullptr, TSE_PASS_RENDER);
    EXPECT_EQ(a->masks.size(), 1u) << "the second render pass returns at the top";
    EXPECT_EQ(root->getServedMasks(), uint32_t(TSE_PASS_RENDER));
    // Render is already served, so it is stripped from the mask and the children see collision
    // alone rather than both bits.
    root->traverse(nullptr, TSE_PASS_RENDER | TSE_PASS_COLLISION);
    const std::vector<uint32_t> expected{TSE_PASS_RENDER, TSE_PASS_COLLISION};
    EXPECT_EQ(a->masks, expected) << "only the mask not yet served";
    EXPECT_EQ(b->masks, expected);
    root->traverse(nullptr, TSE_PASS_COLLISION);
    EXPECT_EQ(a->masks.size(), 2u);

    // A change below makes the next pass walk the children again.
    a->setLocalMatrix(translation(O, 0, 0));
    // With a no longer static, the condition for the early return is gone, so the collision pass
    // reaches a again although that mask was served before.
    a->setStatic(false);
    root->traverse(nullptr, TSE_PASS_COLLISION);
    EXPECT_EQ(a->masks.back(), uint32_t(TSE_PASS_COLLISION));
    EXPECT_EQ(a->masks.size(), 3u);
}

TEST(TSeGraphGroup, PointVelocity) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 0);
    g->setLocalMatrix(identity());
    g->refresh();
    TScVector3 v;
    g->getPointVelocity(v, V(3 * O, 4 * O, 5 * O));
    expectVector(v, 0, 0, 0, "no colliders, no body");

    VolumeColliderDouble::create(graph.get(), 1, TSeBoundingVolume::FAST_SPHERE);
    graph->attach(0, 1);
    g->setCollidable(true);
    g->refresh();
    g->getPointVelocity(v, V(3 * O, 4 * O, 5 * O));
    expectVector(v, 0, 0, 0, "not moved");

    g->setLocalMatrix(translation(O, 0, 0));
    g->traverse(nullptr, TSE_PASS_COLLISION);
    // The velocity is the displacement of the point in the last moving step. Under a pure
    // translation that is the same everywhere, so points near and far from the origin give the
    // same 1.0 in x.
    for (const TScVector3& p : {V(0, 0, 0), V(-9 * O, 2 * O, 7 * O), V(O, 0, 0)}) {
        g->getPointVelocity(v, p);
        expectVector(v, O, 0, 0, "moved by 1.0 along x");
    }
    g->traverse(nullptr, TSE_PASS_COLLISION);  // clean: nothing renews the motion
    g->getPointVelocity(v, V(0, 0, 0));
    expectVector(v, O, 0, 0, "a stopped group reports its last moving step");

    BodyDouble body;
    // A linked body takes the place of the measured motion. Its velocity is per second while a
    // group reports per step, so the ticker's rate is needed to convert it; without a ticker the
    // value passes through.
    g->setAnimationController(&body);
    g->getPointVelocity(v, V(0, 0, 0));
    expectVector(v, 50 * O, -25 * O, 0, "no ticker: per second as the body says");
    TSeGraphTicker ticker;
    graph->setTicker(&ticker);
    // 50 / 25 = 2 and -25 / 25 = -1, at the rate a fresh ticker has.
    g->getPointVelocity(v, V(0, 0, 0));
    expectVector(v, 2 * O, -O, 0, "divided by 25 steps per second");
    // The step is a whole number of milliseconds: 1000 / 30 gives 33, and 1000 / 33 gives 30
    // again. Then 3276800 / 30 = 109226.7 becomes 109226 and -1638400 / 30 = -54613.3 becomes
    // -54613, so rounding goes toward zero.
    ASSERT_TRUE(ticker.setRate(30));
    g->getPointVelocity(v, V(0, 0, 0));
    expectVector(v, 109226, -54613, 0, "divided by 30 (1000 / 33 ms)");
}

TEST(TSeGraphGroup, AGroupMovedToAnotherParentTakesItsPlacement) {
    // root -> {a at x = 10, b at x = 20 with a moving helper}; c ticks under a, then moves to b.
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* g[4];
    for (int32_t i = 0; i < 4; ++i) {
        g[i] = TSeGraphGroup::create(graph.get(), i);
        g[i]->setLocalMatrix(identity());
    }
    g[1]->setLocalMatrix(translation(10 * O, 0, 0));
    g[2]->setLocalMatrix(translation(20 * O, 0, 0));
    g[3]->setLocalMatrix(translation(0, O, 0));
    // The moving helper keeps b from counting as static. A pass may return early at a static
    // subtree, and the result would then depend on that shortcut too.
    TSeGraphHelper* moving = TSeGraphHelper::create(graph.get(), 5);
    moving->setStatic(false);
    graph->attach(0, 1);
    graph->attach(0, 2);
    graph->attach(2, 5);
    graph->attach(1, 3);
    g[3]->setTicking(true);
    g[3]->setRenderable(true);
    g[2]->setRenderable(true);
    settle(g[0]);
    g[0]->traverse(nullptr, TSE_PASS_RENDER);
    EXPECT_EQ(g[3]->getWorldMatrix(), translation(10 * O, O, 0));
    // The second pass leaves c clean, as asserted next, so its later world matrix can come just
    // from the change of parent and not from a leftover dirty flag.
    g[0]->traverse(nullptr, TSE_PASS_RENDER);
    ASSERT_FALSE(g[3]->isTransformDirty());
    ASSERT_FALSE(g[2]->isSubtreeStatic());

    graph->detach(3);
    // The local matrix of c is not set again: attaching alone must get it placed anew. Its (0, 1,
    // 0) goes from x = 10 to x = 20, so (10, 1, 0) becomes (20, 1, 0).
    graph->attach(2, 3);
    g[0]->traverse(nullptr, TSE_PASS_RENDER);
    EXPECT_EQ(g[3]->getWorldMatrix(), translation(20 * O, O, 0)) << "placed under its new parent";
}
