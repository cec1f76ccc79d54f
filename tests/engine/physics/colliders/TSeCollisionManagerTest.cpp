// The collision manager: which pairs the default policy tests, the records each pair leaves in the
// contact lists, running out of records, no allocation in a step, and the graph's fixed steps
// over a small scene.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

using namespace tse_colliders;

namespace {

// What a record's unwritten fields keep: the pool is filled with these before a step.
constexpr int32_t kStale = 0x7777;

void poison(TSeContactPool* pool) {
    pool->reset();
    for (int32_t i = 1; i < pool->getCount(); ++i) {
        TSeContactRecord* r = pool->take();
        const TScVector3 stale(TScFixed::fromRaw(kStale), TScFixed::fromRaw(kStale),
                               TScFixed::fromRaw(kStale));
        r->contact.set(stale, stale, TScFixed::fromRaw(kStale));
        r->ownPointVelocity = r->otherPointVelocity = stale;
    }
    pool->reset();
}

std::vector<TSeContactRecord*> recordsOf(const TSeGraphGroup* g) {
    std::vector<TSeContactRecord*> out;
    if (const TSeContactList* list = g->getContacts()) {
        for (TSeContactRecord* r = list->getFirst(); r; r = r->getNext()) out.push_back(r);
    }
    return out;
}

TScVector3 movedBy(const TScVector3& p, int32_t index) {
    return TScVector3(p.x + TScFixed::fromInt(index), p.y, p.z);
}

// One expected record of a group: the other group, the two collider indices (-1: the bounds) and
// whether the contact and the point velocities were written.
struct Expected {
    int32_t other, ownCollider, otherCollider;
    bool contact, velocity;
};

// Checks a group's list against the expected records; a written contact's normal points from the
// other group toward this one (the groups lie along x), and the velocities were taken at the
// contact's point as each group sees it.
void expectRecords(const TSeGraphGroup* g, const std::vector<Expected>& expected, const std::string& what) {
    const std::vector<TSeContactRecord*> records = recordsOf(g);
    ASSERT_EQ(records.size(), expected.size()) << what << ": records of " << g->getIndex();
    for (size_t i = 0; i < records.size(); ++i) {
        const TSeContactRecord& r = *records[i];
        const Expected& e = expected[i];
        const std::string at =
            what + ": record " + std::to_string(i) + " of " + std::to_string(g->getIndex());
        EXPECT_EQ(r.ownNode, g->getIndex()) << at;
        EXPECT_EQ(r.otherNode, e.other) << at;
        EXPECT_EQ(r.ownSubCollider, e.ownCollider) << at;
        EXPECT_EQ(r.otherSubCollider, e.otherCollider) << at;
        EXPECT_EQ(r.contact.depth.raw() != kStale, e.contact) << at << ": contact written";
        EXPECT_EQ(r.ownPointVelocity.x.raw() != kStale, e.velocity) << at << ": velocities written";
        if (e.contact) {
            const int32_t towardOwn = g->getIndex() < e.other ? -1 : 1;
            EXPECT_EQ(r.contact.normal.x.raw() > 0 ? 1 : -1, towardOwn)
                << at << ": normal toward the own group";
        }
        if (e.velocity) {
            TSeContact theirs = r.contact;
            theirs.flip();
            EXPECT_EQ(r.ownPointVelocity, movedBy(r.contact.point, g->getIndex())) << at;
            EXPECT_EQ(r.otherPointVelocity, movedBy(theirs.point, e.other)) << at;
        }
    }
}

// Group A (index 1, colliders 10 and 11) and group B (index 2, collider 20), children of the root
// in that order, so that a walk from the root meets B first. Their boxes overlap unless apart.
struct Side {
    bool ticking = true;
    bool active = true;
    bool wants = false;
    bool velocities = false;
    bool collision = true;
    bool secondCollider = false;  // A only: collider 11, attached after 10, so met first
    bool firstDisabled = false;   // A only: collider 11 disabled
    bool tickedBefore = false;    // has a contact list without ticking now
};

struct PairScene {
    PairScene(const Side& sa, const Side& sb, bool oriented, bool apart)
        : manager(TSeCollisionManager::create(100)) {
        const int32_t kind = oriented ? TSeBoundingVolume::ORIENTED_BOX : TSeBoundingVolume::BOX;
        a = scene.group(1, 0, v3(0, 0, 0));
        b = scene.group(2, 0, v3(apart ? 10 : 1.5, 0, 0));
        scene.box(10, 1, v3(-1, -1, -1), v3(1, 1, 1), kind);
        if (sa.secondCollider)
            scene.box(11, 1, v3(0.5, -1, -1), v3(2, 1, 1), kind)->setEnabled(!sa.firstDisabled);
        scene.box(20, 2, v3(-1, -1, -1), v3(1, 1, 1), kind);
        setUp(a, sa);
        setUp(b, sb);
        scene.graph()->setCollisionManager(manager.get());
        scene.refresh();
    }
    static void setUp(ContactGroup* g, const Side& s) {
        g->setTicking(s.ticking || s.tickedBefore);
        if (s.tickedBefore && !s.ticking)
            g->setTicking(false);
        g->setColliderActive(s.active);
        g->wantsContacts = s.wants;
        g->setContactVelocities(s.velocities);
        g->setCollisionEnabled(s.collision);
    }
    void step() {
        poison(manager->getPool());
        manager->update();
    }

    std::unique_ptr<TSeCollisionManager> manager;
    ColliderScene scene;
    ContactGroup* a;
    ContactGroup* b;
};

}  // namespace

TEST(TSeCollisionManager, RecordsOfAPair) {
    struct Case {
        const char* what;
        Side a, b;
        bool oriented;  // colliders of another kind than the groups' bounds: no single-volume shortcut
        bool apart;
        int32_t refusing;  // 1: A refuses B, 2: B refuses A
        std::vector<Expected> inA, inB;
    };
    Side plain, wants, wantsWithVelocities, still, previouslyTicking, disabled, inactive, twoColliders,
        twoCollidersWanting, firstOfTwoDisabled;
    wants.wants = true;
    wantsWithVelocities.wants = wantsWithVelocities.velocities = true;
    still.ticking = false;
    previouslyTicking.ticking = false;
    previouslyTicking.tickedBefore = true;
    disabled.collision = false;
    inactive.active = false;
    twoColliders.secondCollider = true;
    twoCollidersWanting.secondCollider = twoCollidersWanting.wants = true;
    firstOfTwoDisabled.secondCollider = firstOfTwoDisabled.firstDisabled = true;
    const Case cases[] = {
        {"touch: neither wants contacts",
         plain,
         plain,
         false,
         false,
         0,
         {{2, -1, -1, false, false}},
         {{1, -1, -1, false, false}}},
        {"A wants contacts",
         wants,
         plain,
         false,
         false,
         0,
         {{2, -1, -1, true, false}},
         {{1, -1, -1, false, false}}},
        {"A wants contacts and velocities",
         wantsWithVelocities,
         plain,
         false,
         false,
         0,
         {{2, -1, -1, true, true}},
         {{1, -1, -1, false, false}}},
        {"B wants contacts and velocities",
         plain,
         wantsWithVelocities,
         false,
         false,
         0,
         {{2, -1, -1, false, false}},
         {{1, -1, -1, true, true}}},
        {"both want contacts, A velocities",
         wantsWithVelocities,
         wants,
         false,
         false,
         0,
         {{2, -1, -1, true, true}},
         {{1, -1, -1, true, false}}},
        {"velocities kept but no contacts wanted",
         [] {
             Side s;
             s.velocities = true;
             return s;
         }(),
         plain,
         false,
         false,
         0,
         {{2, -1, -1, false, false}},
         {{1, -1, -1, false, false}}},
        {"static scenery B gets no record",
         plain,
         previouslyTicking,
         false,
         false,
         0,
         {{2, -1, -1, false, false}},
         {}},
        {"static scenery A, ticking B", still, wants, false, false, 0, {}, {{1, -1, -1, true, false}}},
        {"B's collision disabled", plain, disabled, false, false, 0, {}, {}},
        {"A's collider not active: only B's walk",
         inactive,
         plain,
         false,
         false,
         0,
         {},
         {{1, -1, -1, false, false}}},
        {"A refuses B", plain, plain, false, false, 1, {}, {}},
        {"B refuses A", plain, plain, false, false, 2, {}, {}},
        {"apart: pruned by the bounds", plain, plain, false, true, 0, {}, {}},
        {"colliders asked: touch stops at the first hit",
         twoColliders,
         plain,
         true,
         false,
         0,
         {{2, 11, 20, false, false}},
         {{1, 20, 11, false, false}}},
        {"colliders asked: a disabled collider is passed over",
         firstOfTwoDisabled,
         plain,
         true,
         false,
         0,
         {{2, 10, 20, false, false}},
         {{1, 20, 10, false, false}}},
        {"colliders asked: contacts of every hit",
         twoCollidersWanting,
         plain,
         true,
         false,
         0,
         {{2, 11, 20, true, false}, {2, 10, 20, true, false}},
         {{1, 20, 11, false, false}, {1, 20, 10, false, false}}},
        {"colliders asked: one pair",
         wants,
         wants,
         true,
         false,
         0,
         {{2, 10, 20, true, false}},
         {{1, 20, 10, true, false}}},
    };
    for (const Case& c : cases) {
        PairScene s(c.a, c.b, c.oriented, c.apart);
        if (c.refusing == 1)
            s.a->refuses = 2;
        if (c.refusing == 2)
            s.b->refuses = 1;
        s.step();
        expectRecords(s.a, c.inA, c.what);
        expectRecords(s.b, c.inB, c.what);
        // A second step starts the lists afresh.
        s.step();
        expectRecords(s.a, c.inA, std::string(c.what) + ", next step");
        expectRecords(s.b, c.inB, std::string(c.what) + ", next step");
    }
}

TEST(TSeCollisionManager, ADisabledSubtreeKeepsItsList) {
    PairScene s(Side{}, Side{}, false, false);
    s.step();
    ASSERT_EQ(recordsOf(s.b).size(), 1u);
    TSeContactRecord* kept = recordsOf(s.b)[0];
    s.b->setCollisionEnabled(false);
    s.step();
    EXPECT_EQ(recordsOf(s.a).size(), 0u);
    ASSERT_EQ(recordsOf(s.b).size(), 1u) << "neither cleared nor filled";
    EXPECT_EQ(recordsOf(s.b)[0], kept);
}

// Three ticking active groups that all overlap, children of the root in the order 1, 2, 3, so a
// walk meets 3, 2, 1: each pair is tested once, in the walk of the node met later, as a.
TEST(TSeCollisionManager, PairsOfTickingCollidersAreTestedOnceByTheLaterNode) {
    std::unique_ptr<TSeCollisionManager> manager(TSeCollisionManager::create(100));
    ColliderScene scene;
    std::vector<std::pair<int32_t, int32_t>> asked;
    for (int32_t i = 1; i <= 3; ++i) {
        ContactGroup* g = scene.group(i, 0, v3(0.5 * i, 0, 0), true);
        scene.box(10 * i, i, v3(-1, -1, -1), v3(1, 1, 1));
        g->asked = &asked;
    }
    scene.graph()->setCollisionManager(manager.get());
    scene.refresh();
    manager->update();
    const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 3}, {3, 2}, {1, 3},
                                                               {3, 1}, {1, 2}, {2, 1}};
    EXPECT_EQ(asked, expected);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(recordsOf(scene.graph()->getGroup(i)).size(), 2u) << i;
}

TEST(TSeCollisionManager, RunningOutOfRecordsDropsThemCleanly) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    PairScene s(Side{}, Side{}, false, false);
    ASSERT_TRUE(s.manager->init(1));
    {
        // The pool's one record stays in reserve, so A's record (the first of the step) needs the
        // pool to grow, which fails; B's record grows it again.
        tsc_test::AllocationProbe probe(1);
        s.manager->update();
        EXPECT_TRUE(probe.failed());
        EXPECT_EQ(probe.allocations(), 2);
    }
    EXPECT_EQ(recordsOf(s.a).size(), 0u);
    ASSERT_EQ(recordsOf(s.b).size(), 1u);
    EXPECT_EQ(recordsOf(s.b)[0]->otherNode, 1);
    s.manager->update();
    EXPECT_EQ(recordsOf(s.a).size(), 1u) << "the pool grows once memory is there";
    EXPECT_EQ(recordsOf(s.b).size(), 1u);
}

TEST(TSeCollisionManager, AddContact) {
    PairScene s(
        Side{},
        [] {
            Side n;
            n.ticking = false;
            return n;
        }(),
        false, false);
    s.step();
    TSeContact contact;
    contact.set(v3(1, 2, 3), v3(0, 1, 0), fx(0.5));
    s.manager->addContact(s.a, s.b, contact, v3(1, 0, 0), v3(0, 0, 1));
    std::vector<TSeContactRecord*> records = recordsOf(s.a);
    ASSERT_EQ(records.size(), 2u) << "the step's touch, then the added one";
    const TSeContactRecord& r = *records[1];
    EXPECT_EQ(r.ownNode, 1);
    EXPECT_EQ(r.otherNode, 2);
    EXPECT_EQ(r.ownSubCollider, -1);
    EXPECT_EQ(r.otherSubCollider, -1);
    EXPECT_EQ(r.contact.point, v3(1, 2, 3));
    EXPECT_EQ(r.contact.depth, fx(0.5));
    EXPECT_EQ(r.ownPointVelocity, v3(1, 0, 0));
    EXPECT_EQ(r.otherPointVelocity, v3(0, 0, 1));

    // B has no contact list, A refusing B takes nothing, and null groups are ignored.
    s.manager->addContact(s.b, s.a, contact, v3(0, 0, 0), v3(0, 0, 0));
    EXPECT_EQ(s.b->getContacts(), nullptr);
    s.a->refuses = 2;
    s.manager->addContact(s.a, s.b, contact, v3(0, 0, 0), v3(0, 0, 0));
    s.manager->addContact(nullptr, s.b, contact, v3(0, 0, 0), v3(0, 0, 0));
    s.manager->addContact(s.a, nullptr, contact, v3(0, 0, 0), v3(0, 0, 0));
    EXPECT_EQ(recordsOf(s.a).size(), 2u);
}

TEST(TSeCollisionManager, TestPairAndCollidePairBounded) {
    PairScene near(Side{}, Side{}, false, false);
    EXPECT_EQ(near.manager->testPair(near.a, near.b), 1);
    PairScene far(Side{}, Side{}, false, true);
    EXPECT_EQ(far.manager->testPair(far.a, far.b), 0);
    PairScene asked(Side{}, Side{}, true, false);
    EXPECT_EQ(asked.manager->testPair(asked.a, asked.b), 1) << "through the colliders";
    asked.a->refuses = 2;
    EXPECT_EQ(asked.manager->testPair(asked.a, asked.b), 0);
    EXPECT_TRUE(recordsOf(asked.a).empty()) << "no records";

    // collidePairBounded records a pair only when the collider bounds meet.
    far.manager->getPool()->reset();
    far.manager->collidePairBounded(far.a, far.b);
    EXPECT_TRUE(recordsOf(far.a).empty());
    near.manager->getPool()->reset();
    near.manager->collidePairBounded(near.a, near.b);
    EXPECT_EQ(recordsOf(near.a).size(), 1u);
}

// The race-like scene of the benchmark: after a few steps have sized the pool, a step allocates
// nothing, and every car has its records (ground corners and a touched box).
TEST(TSeCollisionManager, AStepAllocatesNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    RaceScene race;
    for (int32_t n = 0; n < 40; ++n) race.step(n);
    tsc_test::AllocationProbe probe;
    for (int32_t n = 40; n < 80; ++n) race.step(n);
    EXPECT_EQ(probe.allocations(), 0);
    for (const ContactGroup* car : race.cars) {
        int32_t ground = 0, props = 0;
        for (const TSeContactRecord* r : recordsOf(car)) {
            ground += r->otherNode == 1;
            props += r->otherNode >= RaceScene::kPropBase;
        }
        EXPECT_EQ(ground, 4) << car->getIndex();
        EXPECT_GE(props, 1) << car->getIndex();
    }
}

// --- The graph's fixed steps ---------------------------------------------------------------------

// A height field follows a ramp mesh (y = x / 4 over 8 x 8), a static box stands on it, and three
// ticking groups: one resting on the ramp wanting contacts, one touching the box without, one
// alone. Each fixed step of the graph's ticker leaves exactly their records in their lists.
TEST(TSeCollisionManager, FixedStepsOfTheGraph) {
    // The managers outlive the graph, as in the application.
    std::unique_ptr<TSeCollisionManager> manager(TSeCollisionManager::create(100));
    SteppedTicker ticker;
    ColliderScene scene;
    scene.group(1, 0, v3(0, 0, 0));
    TSeGraphHeightFieldCollider* ground = scene.heightField(2, 1, 9, 9, v3(0, 0, 0), v3(8, 4, 8), 0);
    MeshDouble* ramp = scene.mesh(3, 1, placedAt(v3(0, 0, 0)));
    ramp->addSubMesh({v3(0, 0, 0), v3(8, 2, 0), v3(0, 0, 8), v3(8, 2, 8)}, PRIM_TRIANGLE_STRIP);
    ground->setSourceGeometry(*scene.graph()->getNode(3));
    ground->setFollowFlags(TSeGraphCollider::MODE_FOLLOW | TSeGraphCollider::MODE_RIGID_ONLY);
    scene.group(5, 1, v3(6, 1.5, 6));
    scene.box(6, 5, v3(-0.5, 0, -0.5), v3(0.5, 1, 0.5));
    ContactGroup* rider = scene.group(10, 0, v3(4, 1.5, 4), true);
    scene.box(11, 10, v3(-0.5, -0.75, -0.5), v3(0.5, 0.25, 0.5));
    rider->wantsContacts = true;
    ContactGroup* leaner = scene.group(20, 0, v3(6.75, 2.25, 6), true);
    scene.box(21, 20, v3(-0.5, -0.25, -0.25), v3(0.5, 0.25, 0.25));
    ContactGroup* loner = scene.group(30, 0, v3(20, 20, 20), true);
    scene.box(31, 30, v3(-0.5, -0.5, -0.5), v3(0.5, 0.5, 0.5));
    scene.graph()->setCollisionManager(manager.get());
    scene.graph()->setTicker(&ticker);
    ticker.reset();
    // As a finished load: placements, then each collider's shape.
    scene.refresh();
    ground->updateShape();
    for (uint32_t column = 0; column < 9; ++column) {
        // y = column / 4 as a stored height: column / 16 * 16383, truncated.
        EXPECT_EQ(ground->getHeights()[4 * 9 + column], column * 16383 / 16) << column;
    }

    for (int32_t step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        ticker.clock += 40;
        scene.graph()->tick();
        EXPECT_EQ(scene.graph()->getTime(), 40 * step);

        // The rider's four lower corners are under the ramp (at x 3.5 and 4.5 the ground is at
        // 0.875 and 1.125): four contacts from the height field, normals up the slope's normal.
        const std::vector<TSeContactRecord*> riding = recordsOf(rider);
        ASSERT_EQ(riding.size(), 4u);
        const double corners[4][2] = {{3.5, 3.5}, {4.5, 3.5}, {3.5, 4.5}, {4.5, 4.5}};
        for (size_t i = 0; i < 4; ++i) {
            const TSeContactRecord& r = *riding[i];
            EXPECT_EQ(r.otherNode, 1);
            EXPECT_EQ(r.otherSubCollider, 2);
            EXPECT_EQ(r.ownSubCollider, 11);
            TSeContact c = r.contact;
            c.normalize();
            // The slope y = x / 4 has the unit normal (-0.2425, 0.9701, 0).
            EXPECT_NEAR(c.normal.x.toFloat(), -0.2425, 2e-3) << i;
            EXPECT_NEAR(c.normal.y.toFloat(), 0.9701, 2e-3) << i;
            EXPECT_NEAR(c.normal.z.toFloat(), 0.0, 2e-3) << i;
            // Depth: the corner's distance below the slope, (x / 4 - 0.75) * 0.9701.
            EXPECT_NEAR(c.depth.toFloat(), (corners[i][0] / 4 - 0.75) * 0.9701, 2e-3) << i;
            // The contact lies on the box's corner, and the velocities were not asked for.
            EXPECT_NEAR(c.point.x.toFloat(), corners[i][0], 2e-3) << i;
            EXPECT_NEAR(c.point.z.toFloat(), corners[i][1], 2e-3) << i;
        }

        // The leaner touches the box's group: one record, decided by the single volumes.
        const std::vector<TSeContactRecord*> leaning = recordsOf(leaner);
        ASSERT_EQ(leaning.size(), 1u);
        EXPECT_EQ(leaning[0]->otherNode, 5);
        EXPECT_EQ(leaning[0]->ownSubCollider, -1);
        EXPECT_EQ(leaning[0]->otherSubCollider, -1);

        EXPECT_TRUE(recordsOf(loner).empty());
        EXPECT_EQ(scene.graph()->getGroup(1)->getContacts(), nullptr) << "static scenery keeps no list";
    }
}
