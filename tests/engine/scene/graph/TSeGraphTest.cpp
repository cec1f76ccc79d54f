/*
 * Drives a scene graph through its calls and checks what it stores, what it refuses and which
 * managers it tells. Helper functions put a parent and a child of chosen types at fixed indices,
 * and recording managers write to one shared log, so a test can compare the exact order of the
 * calls. Attach and detach act at once, while queued requests wait in a ring until flushQueue runs
 * them; the ring tests therefore queue, flush and then read the log. Objects belong to the graph
 * until they are unregistered, which a counter of live instances helps to check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

// An object that counts the live instances, to see what the graph deletes.
class CountedObject : public TSeGraphObject {
public:
    CountedObject() { ++live; }
    ~CountedObject() override { --live; }
    // Shared by all tests of the program, so a test that reads the count sets it to zero before it
    // creates its objects.
    static inline int live = 0;
};

// One recording manager in every slot, the session slot filled too.
struct Managers {
    // Fills every slot in one go; a test that wants fewer listeners sets the others back to null
    // afterwards.
    explicit Managers(TSeGraph* graph) {
        graph->setVisibilityManager(&visibility);
        graph->setAudioManager(&audio);
        graph->setResourceManager(&resource);
        graph->setTicker(&ticker);
        graph->setCollisionManager(&collision);
        graph->setPhysicsManager(&physics);
        graph->setStateManager(&state);
        graph->setSession(&session);
    }
    // One log for all the recorders: separate logs would show what each manager heard, but not who
    // heard it first.
    Log log;
    Recording<TSeVisibilityManager> visibility{"vis", &log};
    Recording<TSeGraphAudioManager> audio{"aud", &log};
    Recording<TSeGraphResourceManager> resource{"res", &log};
    Recording<TSeGraphTicker> ticker{"tick", &log};
    RecordingCollisionManager collision{"col", &log};
    RecordingPhysicsManager physics{"phy", &log};
    Recording<TSeGraphStateManager> state{"state", &log};
    // Only its address is used, to make the session slot non-null.
    int session = 0;
};

// What every installed manager hears of one attach or detach, in the graph's order.
Log heardBy(const char* what, int32_t parent, int32_t child) {
    Log log;
    // The order of these names is part of what is checked: the logs are compared entry by entry,
    // so a graph that told its managers in another order would fail.
    for (const char* who : {"vis", "aud", "res", "tick", "col", "phy", "state"})
        log.push_back(call(who, what, parent, child));
    return log;
}

// The last two both stand for "no parent" but reach attach differently: NONE passes the index -1,
// FREE_SLOT passes a valid index at which nothing is registered.
enum Parent { GROUP, PRS_GROUP, GAME_GROUP, GEOMETRY, HELPER, NONE, FREE_SLOT };

constexpr int32_t kParent = 10;
constexpr int32_t kChild = 20;

// Makes the parent of the case at kParent; the index the attach is given.
int32_t makeParent(TSeGraph* graph, Parent parent) {
    switch (parent) {
        case GROUP:
            TSeGraphGroup::create(graph, kParent);
            return kParent;
        case PRS_GROUP:
            tseCreateRegistered<TSeGraphGroup>(graph, kParent, TSE_OBJECT_PRS_ANIMATION_GROUP);
            return kParent;
        case GAME_GROUP:
            // A plain group object registered under the type 2004, to show that the graph accepts
            // as a parent a group type beyond the two named ones.
            tseCreateRegistered<TSeGraphGroup>(graph, kParent, 2004);
            return kParent;
        case GEOMETRY:
            TSeGraphGeometry::create(graph, kParent);
            return kParent;
        case HELPER:
            TSeGraphHelper::create(graph, kParent);
            return kParent;
        case NONE:
            return -1;
        // Nothing is created here, so that the index names an empty slot.
        case FREE_SLOT:
            return kParent;
    }
    return -1;
}

TSeGraphObject* makeChild(TSeGraph* graph, int32_t type) {
    switch (type) {
        case TSE_OBJECT_GEOMETRY:
            return TSeGraphGeometry::create(graph, kChild);
        case TSE_OBJECT_HELPER:
            return TSeGraphHelper::create(graph, kChild);
        case TSE_OBJECT_COLLIDER:
            return VolumeColliderDouble::create(graph, kChild, TSeBoundingVolume::BOX);
        case TSE_OBJECT_SOUND_SOURCE:
            return TSeGraphSoundSource::create(graph, kChild);
        case TSE_OBJECT_MICROPHONE:
            return TSeGraphMicrophone::create(graph, kChild);
        case TSE_OBJECT_CAMERA:
            return PointNode::create(graph, kChild, type);
        case TSE_OBJECT_MESH:
        case TSE_OBJECT_PARTICLE_SYSTEM:
        case TSE_OBJECT_SPRITE:
            // The three drawable types share one double, which takes the type it should report.
            return DrawableDouble::create(graph, kChild, type);
        case TSE_OBJECT_GROUP:
        case TSE_OBJECT_PRS_ANIMATION_GROUP:
        case 2001:
            return tseCreateRegistered<TSeGraphGroup>(graph, kChild, type);
        // Any other type becomes a bare object. The tests reach this with type 6, which no parent
        // accepts.
        default:
            return tseCreateRegistered<TSeGraphObject>(graph, kChild, type);
    }
}

// The list a group keeps a child type in.
TSeGraphGroup::ChildList listOf(int32_t type) {
    switch (type) {
        case TSE_OBJECT_CAMERA:
            return TSeGraphGroup::LIST_CAMERAS;
        case TSE_OBJECT_SOUND_SOURCE:
            return TSeGraphGroup::LIST_SOUND_SOURCES;
        case TSE_OBJECT_MICROPHONE:
            return TSeGraphGroup::LIST_MICROPHONES;
        case TSE_OBJECT_GEOMETRY:
            return TSeGraphGroup::LIST_GEOMETRIES;
        case TSE_OBJECT_HELPER:
            return TSeGraphGroup::LIST_HELPERS;
        case TSE_OBJECT_COLLIDER:
            return TSeGraphGroup::LIST_COLLIDERS;
        // Covers the plain, PRS animation and 2001 groups, which share one list. Drawables would
        // fall in here too, but the callers ask only about a child that a group has accepted, and
        // groups refuse drawables.
        default:
            return TSeGraphGroup::LIST_GROUPS;
    }
}

}  // namespace

// Runs every child type against every kind of parent, 9 × 7 + 3 × 7 cases and three more for a
// type that is refused everywhere, 87 in all. Each case goes through attach, a second attach and
// detach.
TEST(TSeGraph, AttachAndDetachByChildTypeAndParent) {
    struct Case {
        int32_t childType;
        Parent parent;
        bool attached;
    };
    const int32_t nodeTypes[] = {TSE_OBJECT_GEOMETRY,
                                 TSE_OBJECT_CAMERA,
                                 TSE_OBJECT_HELPER,
                                 TSE_OBJECT_SOUND_SOURCE,
                                 TSE_OBJECT_MICROPHONE,
                                 TSE_OBJECT_COLLIDER,
                                 TSE_OBJECT_GROUP,
                                 TSE_OBJECT_PRS_ANIMATION_GROUP,
                                 2001};
    const int32_t drawableTypes[] = {TSE_OBJECT_MESH, TSE_OBJECT_PARTICLE_SYSTEM, TSE_OBJECT_SPRITE};
    std::vector<Case> cases;
    for (int32_t type : nodeTypes) {
        // An attach without a parent counts as a success: the child stays a root and the managers
        // are still told.
        for (Parent p : {GROUP, PRS_GROUP, GAME_GROUP, NONE, FREE_SLOT}) cases.push_back({type, p, true});
        for (Parent p : {GEOMETRY, HELPER}) cases.push_back({type, p, false});
    }
    for (int32_t type : drawableTypes) {
        // Drawables mirror the node types: a geometry takes them and the groups do not.
        for (Parent p : {GEOMETRY, NONE, FREE_SLOT}) cases.push_back({type, p, true});
        for (Parent p : {GROUP, PRS_GROUP, GAME_GROUP, HELPER}) cases.push_back({type, p, false});
    }
    for (Parent p : {GROUP, GEOMETRY, NONE}) cases.push_back({6, p, false});  // a type no list takes

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "child type " << c.childType << ", parent kind " << c.parent);
        // A new graph for each case, because the parent and the child always use the indices 10
        // and 20.
        std::unique_ptr<TSeGraph> graph(TSeGraph::create());
        ASSERT_TRUE(graph);
        Managers managers(graph.get());
        const int32_t parentIndex = makeParent(graph.get(), c.parent);
        TSeGraphObject* child = makeChild(graph.get(), c.childType);
        ASSERT_TRUE(child);
        TSeGraphObject* parent = graph->getObject(parentIndex);
        // Success and having a parent are two things: with NONE or FREE_SLOT the attach returns
        // true, yet the child's parent index stays -1. The later checks depend on this flag, not
        // on the return value.
        const bool hasParent = c.attached && parent != nullptr;

        EXPECT_EQ(graph->attach(parentIndex, kChild), c.attached);
        EXPECT_EQ(child->getParentIndex(), hasParent ? kParent : -1);
        // For a missing parent the managers hear -1, even when the caller passed 10 for an empty
        // slot. A refused attach is heard by none of them.
        EXPECT_EQ(managers.log, c.attached ? heardBy("attach", parent ? kParent : -1, kChild) : Log{})
            << "the session slot is never called";
        if (hasParent && c.parent == GEOMETRY) {
            auto* geometry = static_cast<TSeGraphGeometry*>(parent);
            EXPECT_EQ(geometry->getDrawableCount(), 1);
            EXPECT_EQ(geometry->getDrawableIndex(0), kChild);
        } else if (hasParent) {
            auto* group = static_cast<TSeGraphGroup*>(parent);
            EXPECT_EQ(group->getFirstIndex(listOf(c.childType)), kChild);
        }
        // Looks into a group that refused the child, to see that the refusal came before any list
        // was changed.
        if (parent && tseIsGroupType(parent->getTypeId()) && !hasParent) {
            auto* group = static_cast<TSeGraphGroup*>(parent);
            for (int32_t list = 0; list < TSeGraphGroup::LIST_COUNT; ++list)
                EXPECT_EQ(group->getFirstIndex(TSeGraphGroup::ChildList(list)), -1)
                    << "refused: nothing changes";
        }

        // A second attach is refused: the child must be detached first.
        managers.log.clear();
        // The && skips the second attach for a child without a parent, since the refusal tested
        // here comes from the child already having one.
        EXPECT_FALSE(hasParent && graph->attach(parentIndex, kChild));
        EXPECT_TRUE(managers.log.empty());

        EXPECT_EQ(graph->detach(kChild), hasParent);
        EXPECT_EQ(managers.log, hasParent ? heardBy("detach", kParent, kChild) : Log{});
        // A detach from a geometry reports success and tells the managers, but both links stay:
        // the geometry still lists the drawable and the drawable still names its parent. Code that
        // reads the parent index after a detach can't treat the two kinds of parent alike.
        if (hasParent && c.parent == GEOMETRY) {
            EXPECT_EQ(static_cast<TSeGraphGeometry*>(parent)->getDrawableIndex(0), kChild)
                << "a detached drawable stays in its geometry";
            EXPECT_EQ(child->getParentIndex(), kParent);
        } else if (hasParent) {
            EXPECT_EQ(static_cast<TSeGraphGroup*>(parent)->getFirstIndex(listOf(c.childType)), -1);
            EXPECT_EQ(child->getParentIndex(), -1);
        }
    }
}

TEST(TSeGraph, AttachRefusesMissingChildrenAndLoops) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Managers managers(graph.get());
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 1);
    TSeGraphGroup::create(graph.get(), 2);
    TSeGraphGroup::create(graph.get(), 3);
    ASSERT_TRUE(root);
    ASSERT_TRUE(graph->attach(1, 2));
    // Makes the chain 1 -> 2 -> 3, so that the loop below is closed over two levels and not only
    // between a parent and its child.
    ASSERT_TRUE(graph->attach(2, 3));
    managers.log.clear();

    EXPECT_FALSE(graph->attach(1, 7)) << "no child at 7";
    EXPECT_FALSE(graph->attach(1, -1));
    // Accepting this would make a ring of groups without a root, and a walk along the parents
    // would never end. The check has to follow the whole chain up from the new parent.
    EXPECT_FALSE(graph->attach(3, 1)) << "the root under its own grandchild";
    EXPECT_FALSE(graph->attach(1, 1)) << "a group under itself";
    // The managers are told only after all checks have passed, so they never have to undo an
    // attach that didn't happen.
    EXPECT_TRUE(managers.log.empty());
    EXPECT_EQ(root->getParentIndex(), -1);
    EXPECT_FALSE(graph->detach(1)) << "the root has no parent";
    EXPECT_FALSE(graph->detach(9));
}

TEST(TSeGraph, TableGrowsToTheIndexPlus256) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->getCapacity(), 1024u);
    TSeGraphHelper* h = TSeGraphHelper::create(graph.get(), 1500);
    ASSERT_TRUE(h);
    // The new size follows from the index and not from doubling: 1500 + 256 = 1756, where doubling
    // 1024 would give 2048.
    EXPECT_EQ(graph->getCapacity(), 1756u);
    // The highest index and the count are separate: one object at 1500 gives 1500 and 1.
    EXPECT_EQ(graph->getHighestIndex(), 1500u);
    EXPECT_EQ(graph->getObjectCount(), 1u);
    // The slots gained by the growth must read as empty; leftover memory there would look like
    // registered objects.
    for (int32_t i = 1024; i < 1756; ++i) ASSERT_EQ(graph->getObject(i), i == 1500 ? h : nullptr) << i;
    EXPECT_EQ(graph->getObject(1756), nullptr);
    EXPECT_EQ(graph->getObject(-1), nullptr);
    // Any index outside the table gives null, from just past its end to the largest integer, so
    // callers may look up an index without testing its range.
    EXPECT_EQ(graph->getObject(INT32_MAX), nullptr);

    // A lower index afterwards neither shrinks the table nor lowers the highest index.
    ASSERT_TRUE(TSeGraphHelper::create(graph.get(), 3));
    EXPECT_EQ(graph->getHighestIndex(), 1500u);
    EXPECT_EQ(graph->getObjectCount(), 2u);
}

TEST(TSeGraph, RefusedRegistrationsLeaveTheTableAsItWas) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    CountedObject::live = 0;
    CountedObject* first = tseCreateRegistered<CountedObject>(graph.get(), 5, 6);
    ASSERT_TRUE(first);
    // An occupied slot is never replaced; the object there has to be unregistered first.
    EXPECT_EQ(tseCreateRegistered<CountedObject>(graph.get(), 5, 6), nullptr) << "occupied";
    EXPECT_EQ(tseCreateRegistered<CountedObject>(graph.get(), -2, 6), nullptr) << "negative";
    EXPECT_EQ(TSeGraphGroup::create(nullptr, 4), nullptr) << "no graph";
    // Three objects were made or asked for here, but only the first of the counted type survives,
    // so a caller that gets null has nothing to free.
    EXPECT_EQ(CountedObject::live, 1) << "the factory deletes what the graph refuses";
    EXPECT_EQ(graph->getObject(5), first);
    EXPECT_EQ(graph->getObjectCount(), 1u);
    // Refusals must not touch the bookkeeping either: the count and the highest index are those of
    // the first object.
    EXPECT_EQ(graph->getHighestIndex(), 5u);
    EXPECT_FALSE(graph->registerObject(nullptr));
}

TEST(TSeGraph, ClearDeletesEveryObjectAndKeepsTheSlots) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Managers managers(graph.get());
    CountedObject::live = 0;
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    ASSERT_TRUE(root);
    for (int32_t i = 1; i <= 3; ++i) tseCreateRegistered<CountedObject>(graph.get(), 100 * i, 6);
    root->setName("root");
    graph->setRootIndex(0);
    // Index 4 holds no object. The graph keeps the number as given, which lets the test tell the
    // active camera, which survives clear, from the pending ones, which don't.
    graph->setActiveCameraIndex(4);
    graph->setPendingCamera(5);
    graph->setPendingMicrophone(6);
    TSeGraphHelper::create(graph.get(), 7);
    // Left in the queue on purpose, to see whether it outlives the scene it refers to.
    graph->queueAttach(0, 7);
    managers.log.clear();

    graph->clear();
    EXPECT_EQ(CountedObject::live, 0);
    EXPECT_EQ(graph->getObjectCount(), 0u);
    // Clearing takes the highest index back to 0, whereas unregistering a single object leaves it
    // where it was.
    EXPECT_EQ(graph->getHighestIndex(), 0u);
    EXPECT_EQ(graph->getRootIndex(), 0) << "the root index stays";
    EXPECT_EQ(graph->getRoot(), nullptr) << "but its slot is empty";
    EXPECT_EQ(graph->getActiveCameraIndex(), 4);
    EXPECT_EQ(graph->getPendingCameraIndex(), -1);
    EXPECT_EQ(graph->getPendingMicrophoneIndex(), -1);
    EXPECT_EQ(graph->findByName("root"), nullptr);
    EXPECT_EQ(graph->getTicker(), &managers.ticker) << "the managers stay installed";
    // Had the request survived, it would run against whatever objects next took the indices 0 and
    // 7.
    graph->flushQueue();
    EXPECT_TRUE(managers.log.empty()) << "the queued request went with the scene, and nobody is told";

    // The emptied graph takes objects again.
    EXPECT_TRUE(TSeGraphGroup::create(graph.get(), 0));
    EXPECT_EQ(graph->getRoot()->getIndex(), 0);
}

TEST(TSeGraph, DestroyWithoutAResourceManagerDeletesTheObjects) {
    CountedObject::live = 0;
    TSeGraph* graph = TSeGraph::create();
    ASSERT_TRUE(graph);
    for (int32_t i = 0; i < 5; ++i) tseCreateRegistered<CountedObject>(graph, i * 7, 6);
    // Deletes the objects but not the graph itself, which must still answer lookups and accept a
    // second destroy before the caller deletes it.
    graph->destroy();
    EXPECT_EQ(CountedObject::live, 0);
    EXPECT_EQ(graph->getObject(0), nullptr);
    graph->destroy();  // a second time finds nothing to do
    delete graph;
}

TEST(TSeGraph, NamesFindTheLastObjectNamedAndUnregisterDropsThem) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphHelper* a = TSeGraphHelper::create(graph.get(), 1);
    TSeGraphHelper* b = TSeGraphHelper::create(graph.get(), 2);
    ASSERT_TRUE(a && b);
    a->setName("start");
    b->setName("start");
    // A name leads to one object only. Naming b takes the entry over from a, although a still
    // reports the same text, so getName and findByName can disagree.
    EXPECT_EQ(graph->findByName("start"), b) << "the last named wins";
    EXPECT_STREQ(a->getName(), "start") << "the former holder keeps its text";

    b->setName("finish");
    EXPECT_EQ(graph->findByName("finish"), b);
    // Renaming adds an entry and doesn't remove the old one, so b can now be found under both
    // names.
    EXPECT_EQ(graph->findByName("start"), b) << "a former name still finds the object";
    EXPECT_EQ(graph->findByName("Start"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(graph->findByName(nullptr), nullptr);

    a->setName("spare");
    // Unregistering hands the object back to the caller, who owns it from then on; hence the
    // delete further down.
    EXPECT_EQ(graph->unregisterObject(2), b);
    EXPECT_EQ(graph->getObject(2), nullptr);
    EXPECT_EQ(graph->getObjectCount(), 1u);
    EXPECT_EQ(graph->getHighestIndex(), 2u) << "the highest index stays";
    // Both entries of b have to go, the former name as well as the current one, or a lookup would
    // return a pointer to a deleted object.
    EXPECT_EQ(graph->findByName("start"), nullptr);
    EXPECT_EQ(graph->findByName("finish"), nullptr);
    EXPECT_EQ(graph->findByName("spare"), a) << "other objects keep their names";
    EXPECT_EQ(graph->unregisterObject(2), nullptr);
    delete b;

    // Removes only the entry in the name table; the second call returns false because it is
    // already gone.
    EXPECT_TRUE(graph->removeName("spare"));
    EXPECT_FALSE(graph->removeName("spare"));
    EXPECT_EQ(graph->findByName("spare"), nullptr);
}

TEST(TSeGraph, RequestRingRunsInOrderAcrossTheWrap) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Managers managers(graph.get());
    // Leaves only the state manager installed, so that each request that runs adds exactly one
    // line to the log.
    graph->setTicker(nullptr);
    graph->setVisibilityManager(nullptr);
    graph->setAudioManager(nullptr);
    graph->setResourceManager(nullptr);
    graph->setCollisionManager(nullptr);
    graph->setPhysicsManager(nullptr);
    ASSERT_TRUE(TSeGraphGroup::create(graph.get(), 0));
    for (int32_t i = 1; i <= 4; ++i) ASSERT_TRUE(TSeGraphHelper::create(graph.get(), i));

    // 48 requests that do nothing (no child at 99) bring both indices to 48.
    for (int32_t i = 0; i < 48; ++i) ASSERT_EQ(graph->queueDetach(99), i);
    graph->flushQueue();
    // Requests that fail are still used up: the read index moves past all 48 of them.
    EXPECT_EQ(graph->getQueueReadIndex(), 48);
    EXPECT_TRUE(managers.log.empty());

    std::vector<int32_t> positions;
    for (int32_t i = 1; i <= 4; ++i) positions.push_back(graph->queueAttach(0, i));
    // The ring has 50 places, so four requests from 48 on take the last two and the first two. The
    // write index then stands at 2, the next free place.
    EXPECT_EQ(positions, (std::vector<int32_t>{48, 49, 0, 1})) << "49 wraps to 0";
    EXPECT_EQ(graph->getQueueWriteIndex(), 2);
    graph->flushQueue();
    // Positions 0 and 1 run after 48 and 49: the order is that of queueing, not that of the
    // positions.
    EXPECT_EQ(managers.log,
              (Log{"state:attach(0,1)", "state:attach(0,2)", "state:attach(0,3)", "state:attach(0,4)"}));
    EXPECT_EQ(graph->getQueueReadIndex(), 2);

    // A detach request runs like the direct call.
    managers.log.clear();
    graph->queueDetach(3);
    graph->flushQueue();
    EXPECT_EQ(managers.log, Log{"state:detach(0,3)"});
    EXPECT_EQ(graph->getObject(3)->getParentIndex(), -1);
}

TEST(TSeGraph, RequestsQueuedDuringAFlushWaitForTheNext) {
    struct Queueing : Recording<TSeGraphStateManager> {
        using Recording::Recording;
        void onAttach(int32_t parent, int32_t child) override {
            Recording::onAttach(parent, child);
            // Only the first child queues a follow-up, so the chain ends after one step.
            if (child == 1)
                getGraph()->queueAttach(parent, 2);
        }
    };
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Log log;
    Queueing state("state", &log);
    graph->setStateManager(&state);
    TSeGraphGroup::create(graph.get(), 0);
    TSeGraphHelper::create(graph.get(), 1);
    TSeGraphHelper::create(graph.get(), 2);
    graph->queueAttach(0, 1);
    // Runs just the requests that were waiting when the flush began. If it went on until the ring
    // was empty, a manager that queues on every attach could keep it running for ever.
    graph->flushQueue();
    EXPECT_EQ(log, Log{"state:attach(0,1)"});
    graph->flushQueue();
    EXPECT_EQ(log, (Log{"state:attach(0,1)", "state:attach(0,2)"}));
    // The attach of child 2 queued nothing, so a third flush leaves the log as it is.
    graph->flushQueue();
    EXPECT_EQ(log.size(), 2u);
}

TEST(TSeGraph, AFullRingGrowsInsteadOfLosingRequests) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    Log log;
    Recording<TSeGraphStateManager> state("state", &log);
    graph->setStateManager(&state);
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    ASSERT_TRUE(root);
    // Start off the ring's origin so that the growth has to unwrap it.
    for (int32_t i = 0; i < 30; ++i) graph->queueDetach(999);
    // Brings the read index to 30. The pending requests then run past the ring's end and continue
    // at its start, and a growth that merely copied the places in order would mix them up.
    graph->flushQueue();
    Log expected;
    for (int32_t i = 1; i <= 200; ++i) {
        ASSERT_TRUE(TSeGraphHelper::create(graph.get(), i));
        // A negative result would mean that the request was not taken.
        ASSERT_GE(graph->queueAttach(0, i), 0);
        expected.push_back(call("state", "attach", 0, i));
    }
    // Equal read and write indices mean an empty ring, so one place must stay free: 200 waiting
    // requests need at least 201 places.
    EXPECT_GE(graph->getQueueSize(), 201);
    graph->flushQueue();
    EXPECT_EQ(log, expected);
    // Helper 200 was attached last, so it heads the list; the list reads in the reverse of the
    // request order.
    EXPECT_EQ(root->getFirstIndex(TSeGraphGroup::LIST_HELPERS), 200) << "pushed at the front";
    EXPECT_EQ(graph->getQueueReadIndex(), graph->getQueueWriteIndex());
}

TEST(TSeGraph, ForwardersAndPassesWithoutTheirManagerOrRootDoNothing) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    graph->tick();
    graph->setTime(500);
    // The time lives in the ticker. Without one, the value set is dropped and the graph reports 0.
    EXPECT_EQ(graph->getTime(), 0);
    graph->updateVisibility();
    graph->updateAudioNodes();
    graph->updateRenderPass(nullptr);
    graph->updateAudioPass();
    graph->updateCollisionPass();
    // Points the root index at a helper, so the pass below must stop at the type of the object and
    // not just at an empty slot.
    graph->setRootIndex(3);
    TSeGraphHelper::create(graph.get(), 3);
    EXPECT_EQ(graph->getRoot(), nullptr) << "a root slot that holds no group gives no root";
    graph->updateCollisionPass();

    TSeGraphTicker ticker;
    graph->setTicker(&ticker);
    EXPECT_EQ(ticker.getGraph(), graph.get()) << "installing gives the manager the graph";
    graph->setTime(500);
    EXPECT_EQ(graph->getTime(), 500);
    // No collision manager is installed here, so these are the kinds the graph falls back on by
    // itself.
    EXPECT_EQ(graph->getDefaultBoundsKind(), TSeBoundingVolume::FAST_SPHERE);
    EXPECT_EQ(graph->getDefaultGroupBoundsKind(), TSeBoundingVolume::FAST_SPHERE);
}

TEST(TSeGraph, CommonAncestors) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    // 0 -> {1 -> {3, helper 4}, 2}; 5 is a tree of its own.
    for (int32_t i : {0, 1, 2, 3, 5}) TSeGraphGroup::create(graph.get(), i);
    TSeGraphHelper::create(graph.get(), 4);
    graph->attach(0, 1);
    graph->attach(0, 2);
    graph->attach(1, 3);
    graph->attach(1, 4);
    struct Case {
        int32_t a, b, expected;
    };
    // An object counts as its own ancestor: 3 and 1 give 1, and helper 4 with itself gives 4.
    // Helper 4 and group 2 meet only at the root 0. Separate trees and an index without an object
    // both give -1, so the result alone doesn't tell those two apart.
    for (const Case& c :
         {Case{3, 4, 1}, Case{4, 2, 0}, Case{3, 1, 1}, Case{4, 4, 4}, Case{3, 5, -1}, Case{3, 77, -1}}) {
        EXPECT_EQ(graph->getObject(c.a)->findCommonAncestorIndex(c.b), c.expected) << c.a << " and " << c.b;
    }
    // The pointer form says the same with null where the index form says -1.
    EXPECT_EQ(graph->getObject(3)->findCommonAncestor(graph->getObject(5)), nullptr);
}
