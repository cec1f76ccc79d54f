/*
 * Checks scene graph nodes through their public calls: the starting flag word of several kinds,
 * how switches travel up and down the tree, when two nodes count as rigidly connected, how
 * attributes are stored, and which traversal pass updates a transform. Each test builds its own
 * graph, so no state passes from one test to the next. Tests that need depth start from Chain,
 * which creates nodes under fixed indices and then attaches them by those indices; the others
 * create the few nodes they need on an empty graph.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphNode.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

// Flag words built from the bit numbers of the flag table, not from the enumerators.
constexpr uint32_t bit(int n) {
    // The shift is on an unsigned 1, so n may run from 0 to 31; 32 or more would be undefined.
    return 1u << n;
}
constexpr uint32_t kPlainNode = bit(0) | bit(4) | bit(5) | bit(6);
// The mask applies to the whole union, so bit 6 is dropped: 0x71 | 0x180 = 0x1F1, less 0x40, gives
// 0x1B1. Groups build on this word and so start without bit 6 too.
constexpr uint32_t kBoundedNode = (kPlainNode | bit(7) | bit(8)) & ~bit(6);
constexpr uint32_t kGroup = kBoundedNode | bit(9) | bit(10) | bit(11) | bit(12) | bit(13) | bit(20) | bit(22);

// root -> a -> b -> c, all groups, and a helper, a sound source and a geometry under c.
struct Chain {
    // Creation comes before attaching because attach takes indices. The loop links 0-1, 1-2 and
    // 2-3, then hangs the three leaves under 3. Tests that add nodes use indices from 13 up to
    // stay clear of these.
    Chain() : graph(TSeGraph::create()) {
        for (int32_t i = 0; i < 4; ++i) groups[i] = TSeGraphGroup::create(graph.get(), i);
        for (int32_t i = 1; i < 4; ++i) graph->attach(i - 1, i);
        helper = TSeGraphHelper::create(graph.get(), 10);
        source = TSeGraphSoundSource::create(graph.get(), 11);
        geometry = TSeGraphGeometry::create(graph.get(), 12);
        graph->attach(3, 10);
        graph->attach(3, 11);
        graph->attach(3, 12);
    }
    std::unique_ptr<TSeGraph> graph;
    TSeGraphGroup* groups[4] = {};
    TSeGraphHelper* helper = nullptr;
    TSeGraphSoundSource* source = nullptr;
    TSeGraphGeometry* geometry = nullptr;
};

}  // namespace

TEST(TSeGraphNode, FlagsAfterInitialisation) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    struct Case {
        const char* what;
        TSeGraphObject* object;
        uint32_t flags;
    };
    // All rows share one graph, so each needs an index of its own.
    const Case cases[] = {
        {"point node", PointNode::create(graph.get(), 1, TSE_OBJECT_CAMERA), kPlainNode},
        {"helper", TSeGraphHelper::create(graph.get(), 2), kPlainNode | bit(1) | bit(3)},
        {"geometry", TSeGraphGeometry::create(graph.get(), 3), kBoundedNode},
        {"collider", VolumeColliderDouble::create(graph.get(), 4, 2), kBoundedNode},
        {"group", TSeGraphGroup::create(graph.get(), 5), kGroup},
        {"drawable", DrawableDouble::create(graph.get(), 6), 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.object) << c.what;
        EXPECT_EQ(c.object->getFlags(), c.flags) << c.what;
        EXPECT_EQ(c.object->getParentIndex(), -1) << c.what;
        EXPECT_EQ(c.object->getNextSiblingIndex(), -1) << c.what;
        EXPECT_EQ(c.object->getName(), nullptr) << c.what;
    }
    // These literals tie the composed words to fixed numbers: 1 + 16 + 32 + 64 = 0x71. Without
    // them a slip in the constants could go unnoticed.
    EXPECT_EQ(kPlainNode, 0x71u);
    EXPECT_EQ(kBoundedNode, 0x1B1u);
}

TEST(TSeGraphNode, SwitchingOnPropagatesToEveryAncestor) {
    struct Case {
        const char* what;
        void (TSeGraphNode::*set)(bool);
        bool (TSeGraphNode::*is)() const;
    };
    const Case cases[] = {{"renderable", &TSeGraphNode::setRenderable, &TSeGraphNode::isRenderable},
                          {"audible", &TSeGraphNode::setAudible, &TSeGraphNode::isAudible},
                          {"collidable", &TSeGraphNode::setCollidable, &TSeGraphNode::isCollidable}};
    for (const Case& c : cases) {
        // A fresh chain per switch, since the ancestors keep their bits after the leaf is switched
        // off.
        Chain chain;
        TSeGraphNode* leaf = chain.source;
        (leaf->*c.set)(true);
        for (TSeGraphGroup* g : chain.groups)
            EXPECT_TRUE((g->*c.is)()) << c.what << " on group " << g->getIndex();
        (leaf->*c.set)(false);
        EXPECT_FALSE((leaf->*c.is)()) << c.what;
        for (TSeGraphGroup* g : chain.groups)
            EXPECT_TRUE((g->*c.is)()) << c.what << ": off on a plain node leaves the ancestors";
    }
    // The local forms touch nothing else.
    Chain chain;
    chain.source->setRenderableLocal(true);
    chain.source->setAudibleLocal(true);
    chain.source->setCollidableLocal(true);
    // The attached helper already carries bits 1 and 3, so a zero here also shows that attaching a
    // node does not pass its bits up.
    EXPECT_EQ(chain.groups[3]->getFlags() & (bit(1) | bit(2) | bit(3)), 0u);
    EXPECT_EQ(chain.source->getFlags() & (bit(1) | bit(2) | bit(3)), bit(1) | bit(2) | bit(3));
}

TEST(TSeGraphNode, SwitchingOffAGroupClearsItsSubtreeButNotItsSoundNodes) {
    Chain chain;
    TSeGraphMicrophone* mic = TSeGraphMicrophone::create(chain.graph.get(), 13);
    chain.graph->attach(3, 13);
    for (TSeGraphNode* n :
         std::initializer_list<TSeGraphNode*>{chain.helper, chain.source, mic, chain.geometry}) {
        // These setters also mark every ancestor, so all four groups hold all three bits before
        // anything is switched off.
        n->setRenderable(true);
        n->setAudible(true);
        n->setCollidable(true);
    }
    // Starting in the middle of the chain shows both directions: groups 2 and 3 below must be
    // cleared, group 0 above must not.
    chain.groups[1]->setRenderable(false);
    chain.groups[1]->setAudible(false);
    EXPECT_TRUE(chain.groups[0]->isRenderable()) << "the parent keeps its bit";
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(chain.groups[i]->isRenderable()) << i;
        EXPECT_FALSE(chain.groups[i]->isAudible()) << i;
        // Collidable has not been switched off yet, so it must survive the clearing of the other
        // two.
        EXPECT_TRUE(chain.groups[i]->isCollidable()) << i;
    }
    EXPECT_FALSE(chain.helper->isRenderable());
    EXPECT_FALSE(chain.geometry->isRenderable());
    EXPECT_FALSE(chain.geometry->isAudible());
    EXPECT_TRUE(chain.source->isRenderable()) << "sound sources keep theirs";
    EXPECT_TRUE(chain.source->isAudible());
    EXPECT_TRUE(mic->isAudible()) << "microphones keep theirs";

    // From the root the clearing has to pass through three further groups to reach the helper.
    chain.groups[0]->setCollidable(false);
    EXPECT_FALSE(chain.helper->isCollidable());
    EXPECT_FALSE(chain.groups[3]->isCollidable());
}

TEST(TSeGraphNode, StaticAndInParentBoundsUpdateTheParentOnlyOnChange) {
    Chain chain;
    TSeGraphGroup* parent = chain.groups[3];
    for (auto set : {&TSeGraphNode::setStatic, &TSeGraphNode::setInParentBounds}) {
        // Each round needs a clean parent, because the previous round's change left it dirty.
        parent->setTransformDirty(false);
        (chain.helper->*set)(true);  // already so
        EXPECT_FALSE(parent->isTransformDirty()) << "unchanged: the parent's bounds are left alone";
        (chain.helper->*set)(false);
        EXPECT_TRUE(parent->isTransformDirty()) << "changed: the parent recomputes (and is dirty)";
    }
    EXPECT_FALSE(chain.helper->isStatic());
    EXPECT_FALSE(chain.helper->isInParentBounds());
}

TEST(TSeGraphNode, RigidConnection) {
    Chain chain;
    TSeGraphHelper* sibling = TSeGraphHelper::create(chain.graph.get(), 14);
    chain.graph->attach(3, 14);
    TSeGraphHelper* loose = TSeGraphHelper::create(chain.graph.get(), 15);
    EXPECT_TRUE(chain.helper->isRigidlyConnectedTo(sibling)) << "two static children of one group";
    EXPECT_TRUE(chain.helper->isRigidlyConnectedTo(chain.helper)) << "itself";
    EXPECT_TRUE(chain.helper->isRigidlyConnectedTo(chain.groups[0])) << "an ancestor through static nodes";
    EXPECT_FALSE(chain.helper->isRigidlyConnectedTo(loose)) << "different trees";
    chain.groups[2]->setStatic(false);
    EXPECT_FALSE(chain.helper->isRigidlyConnectedTo(chain.groups[0])) << "through a moving group";
    // The path up to group 2 passes the helper and group 3, both still static; the common node's
    // own flag does not count.
    EXPECT_TRUE(chain.helper->isRigidlyConnectedTo(chain.groups[2])) << "the moving node is the common one";
    sibling->setStatic(false);
    // Group 2 is still moving but lies above the shared parent, so the sibling's own flag is what
    // breaks this connection.
    EXPECT_FALSE(chain.helper->isRigidlyConnectedTo(sibling));
}

TEST(TSeGraphNode, AttributesKeepCopiesInOrder) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), 0);
    EXPECT_EQ(h->getAttribute(0), nullptr);
    char text[] = "spawn";
    // Six bytes take in the terminating zero, which the string comparison below relies on.
    h->addAttribute(text, 6);
    const uint32_t word = 0xA5A5A5A5;
    h->addAttribute(&word, 4);
    // Null with size 0 is a valid empty attribute and takes slot 2, whereas null with a size,
    // further down, is refused and takes no slot.
    h->addAttribute(nullptr, 0);
    text[0] = 'X';
    ASSERT_TRUE(h->getAttribute(0));
    EXPECT_STREQ(reinterpret_cast<const char*>(h->getAttribute(0)->data), "spawn") << "a copy";
    ASSERT_TRUE(h->getAttribute(1));
    EXPECT_EQ(h->getAttribute(1)->size, 4u);
    EXPECT_EQ(std::memcmp(h->getAttribute(1)->data, &word, 4), 0);
    ASSERT_TRUE(h->getAttribute(2));
    EXPECT_EQ(h->getAttribute(2)->size, 0u);
    EXPECT_EQ(h->getAttribute(3), nullptr);
    EXPECT_EQ(h->getAttribute(-1), nullptr);
    h->addAttribute(nullptr, 8);  // bytes that are not there
    EXPECT_EQ(h->getAttribute(3), nullptr);
}

TEST(TSeGraphNode, TraversalUpdatesOnlyNodesOfThePass) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* parent = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), 1);
    graph->attach(0, 1);
    parent->setLocalMatrix(translation(5 * O, 0, 0));
    // Brings the parent's own transform up to date first, since the helper is traversed directly
    // below and not through its parent.
    parent->refresh();
    h->setRenderableLocal(false);  // collidable only
    h->setPosition(F(O), F(0), F(0));
    h->traverse(nullptr, TSE_PASS_RENDER);
    EXPECT_TRUE(h->isTransformDirty());
    expectVector(h->getWorldPosition(), 0, 0, 0, "not updated by the render pass");
    h->traverse(nullptr, TSE_PASS_COLLISION);
    EXPECT_FALSE(h->isTransformDirty());
    // The parent's 5 plus the helper's own 1 along x.
    expectVector(h->getWorldPosition(), 6 * O, 0, 0);
}
