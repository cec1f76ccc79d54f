// Operations over whole subtrees: moving children, the group iterator, the name search, and the
// two helpers of the node and physics code.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/scene/graph/TSeGraphIterator.h"
#include "engine/scene/graph/TSeGraphMath.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/scene/SceneTestSupport.h"

// Expected words that are not plain inputs come from tests/engine/scene/scene_model.py.

using namespace tse_scene_test;

// A child is pushed at the front of its list. Taking children from the head of one list and
// pushing them onto another therefore turns their order round.
TEST(TSeGraphGroup, MoveChildrenToReversesEachListAndTellsTheManagers) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Log log;
    Recording<TSeGraphResourceManager> resource("res", &log);
    graph->setResourceManager(&resource);
    TSeGraphGroup* from = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* to = TSeGraphGroup::create(graph.get(), 1);
    // Helpers A (2) and B (3): the list reads B, A. A geometry with its drawable, a child group.
    TSeGraphHelper::create(graph.get(), 2);
    TSeGraphHelper::create(graph.get(), 3);
    TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), 4);
    DrawableDouble::create(graph.get(), 5);
    TSeGraphGroup::create(graph.get(), 6);
    for (int32_t child : {2, 3, 4, 6}) graph->attach(0, child);
    graph->attach(4, 5);
    // Drops the attaches of the setup, so that the log holds only what the move reports.
    log.clear();

    from->moveChildrenTo(to);
    std::vector<int32_t> helpers;
    for (const TSeGraphObject* c = to->getFirstHelper(); c; c = c->getNextSibling())
        helpers.push_back(c->getIndex());
    EXPECT_EQ(helpers, (std::vector<int32_t>{2, 3})) << "B, A becomes A, B";
    EXPECT_EQ(to->getFirstIndex(TSeGraphGroup::LIST_GEOMETRIES), 4);
    EXPECT_EQ(to->getFirstIndex(TSeGraphGroup::LIST_GROUPS), 6);
    for (int32_t list = 0; list < TSeGraphGroup::LIST_COUNT; ++list)
        EXPECT_EQ(from->getFirstIndex(TSeGraphGroup::ChildList(list)), -1);
    EXPECT_EQ(geometry->getDrawableIndex(0), 5) << "drawables stay with their geometries";
    // Each child is detached and attached before the next one is touched, so a manager sees at
    // most one child in transit. Within the helpers, 3 goes before 2 because it heads the old
    // list.
    EXPECT_EQ(log, (Log{"res:detach(0,4)", "res:attach(1,4)", "res:detach(0,3)", "res:attach(1,3)",
                        "res:detach(0,2)", "res:attach(1,2)", "res:detach(0,6)", "res:attach(1,6)"}))
        << "geometries, then helpers, then groups";

    log.clear();
    // Moving to the same group or to no group must return before the first detach, or the children
    // would be reported as moved or lose their parent.
    to->moveChildrenTo(to);
    to->moveChildrenTo(nullptr);
    EXPECT_TRUE(log.empty());

    // A group refused by the target (its own descendant) is left without parent.
    TSeGraphGroup* inner = graph->getGroup(6);
    // Geometry 4 and the helpers go first and land under group 6. Then group 6 itself is detached,
    // and its attach under itself is refused, so it ends as the root of a tree of its own.
    to->moveChildrenTo(inner);
    EXPECT_EQ(inner->getParentIndex(), -1);
    EXPECT_EQ(graph->getObject(2)->getParentIndex(), 6);
}

TEST(TSeGraphIterator, WalksGroupsDepthFirst) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    // root -> {G1 -> {G3}, G2}: attach G2 first so the list reads G1, G2.
    for (int32_t i = 0; i <= 3; ++i) TSeGraphGroup::create(graph.get(), i);
    TSeGraphHelper::create(graph.get(), 9);
    graph->attach(0, 2);
    graph->attach(0, 1);
    graph->attach(1, 3);
    // Helper 9 is there to be passed over: it appears in no expected walk, as the iterator stops
    // at groups only.
    graph->attach(1, 9);
    struct Case {
        int32_t start;
        std::vector<int32_t> visited;
    };
    // The start itself is not visited, and the walk is not bounded by it. From 1 it goes down to
    // 3, then climbs back and goes on to the sibling 2; from 3 it climbs past 1 to reach 2.
    for (const Case& c : {Case{0, {1, 3, 2}}, Case{1, {3, 2}}, Case{3, {2}}, Case{2, {}}}) {
        TSeGraphIterator it(graph->getGroup(c.start));
        std::vector<int32_t> visited;
        while (it.next()) visited.push_back(it.getCurrent()->getIndex());
        EXPECT_EQ(visited, c.visited) << "from " << c.start;
        EXPECT_FALSE(it.next()) << "stays at the end";
    }
    TSeGraphIterator empty(nullptr);
    EXPECT_FALSE(empty.next());
}

TEST(TSeGraphObject, FindDescendantPrefersTheGroupsOwnChildren) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* deep = TSeGraphGroup::create(graph.get(), 1);
    TSeGraphHelper* deepMatch = TSeGraphHelper::create(graph.get(), 2);
    TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), 3);
    TSeGraphHelper* other = TSeGraphHelper::create(graph.get(), 4);
    graph->attach(0, 1);
    graph->attach(1, 2);
    // The geometry called "target" is a direct child of the root, while the helper of that name
    // lies one level deeper, under group 1. A plain depth-first search that entered group 1 first
    // would return the helper.
    graph->attach(0, 3);
    graph->attach(1, 4);
    root->setName("world");
    deepMatch->setName("target");
    geometry->setName("target");
    other->setName("spawn");
    EXPECT_EQ(root->findDescendant("target"), geometry) << "a match of the group's own beats a deeper one";
    EXPECT_EQ(root->findDescendant("spawn"), other);
    // The search starts with the object itself, so a group can be found by its own name.
    EXPECT_EQ(root->findDescendant("world"), root);
    EXPECT_EQ(deep->findDescendant("target"), deepMatch);
    EXPECT_EQ(root->findDescendant("Spawn"), nullptr) << "case-sensitive";
    EXPECT_EQ(root->findDescendant(nullptr), nullptr);
    EXPECT_EQ(other->findDescendant("spawn"), other);
    // An object without children compares only its own name and never looks upwards, though
    // "world" is the name of its grandparent.
    EXPECT_EQ(other->findDescendant("world"), nullptr);
}

TEST(tseMatricesEqual, ComparesEveryWord) {
    const TScMatrix4 a = translation(O, 2 * O, 3 * O);
    EXPECT_TRUE(tseMatricesEqual(a, a));
    for (int i = 0; i < 16; ++i) {
        TScMatrix4 b = a;
        // Flips the lowest bit of one element, the smallest difference a fixed-point word can
        // hold. The comparison must be exact: a tolerance of even one unit would fail here.
        b[i] = F(b[i].raw() ^ 1);
        EXPECT_FALSE(tseMatricesEqual(a, b)) << "element " << i;
    }
}

TEST(tseLimitVectorRange, LongVectorsKeepTheirDirection) {
    struct Case {
        std::array<int32_t, 3> in, out;
    };
    // 200.0 along x comes out just short of the limit (104.51): normalising the scaled-down vector
    // by bisection lands on 65535, not 1.0 (scene_model.py).
    const Case cases[] = {
        {{104 * O, 0, 0}, {104 * O, 0, 0}}, {{6849269, -6849269, 6849269}, {6849269, -6849269, 6849269}},
        {{200 * O, 0, 0}, {6849164, 0, 0}}, {{-300 * O, 400 * O, 0}, {-4109604, 5479436, 0}},
        {{0, 0, 6849270}, {0, 0, 6849269}},
    };
    for (const Case& c : cases) {
        TScVector3 v = V(c.in[0], c.in[1], c.in[2]);
        tseLimitVectorRange(v);
        expectVector(v, c.out[0], c.out[1], c.out[2]);
    }
}
