// The contact response of both bodies over hand-made contact records: selection, coverage by
// earlier corrections, restitution and friction impulses, and who counts as movable. Expected words
// come from tests/engine/physics/dynamics/rigid_body_model.py (respond_translation, respond_quat).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/engine/physics/dynamics/DynamicsScenes.h"

using namespace tse_dynamics;
using tsc_test::F;
using tsc_test::V;
using tse_test::expectVec;
using tse_test::Raw3;
using tse_test::V3;

namespace {

constexpr int32_t kGround = 20;

struct RawRecord {
    Raw3 point, normal;
    int32_t depth;
    int32_t other;
    Raw3 otherVelocity;  // per step, as the collision manager gives it
};

// Bodies in a scene without gravity beside a static ground group (20); records are appended to a
// body's list by hand from a pool of the fixture's own.
class TSeRigidBodyTest : public ::testing::Test {
protected:
    TSeRigidBodyTest() : pool(TSeContactPool::create(16)) {
        scene.physics->setGravity(V(0, 0, 0));
        scene.staticBox(kGround, v3(0, 0, 0), v3(-50, -1, -50), v3(50, 0, 50));
    }
    template <class B>
    B* body(int32_t index, const TScVector3& at, int32_t kind, int32_t mass) {
        return scene.body<B>(index, at, v3(-1, -1, -1), v3(1, 1, 1), kind, F(mass));
    }
    // Momentum set, derived record refreshed, step started: the records the response works from.
    static void startWith(TSeRigidBody* b, const Raw3& momentum) {
        b->getState().linearMomentum = V3(momentum);
        TScMatrix4 m;
        b->getTransform(m);
        b->beginStep();
    }
    void add(TSeRigidBody* b, const RawRecord& r) {
        TSeContactRecord* record = pool->take();
        record->ownNode = b->getNodeHandle().getIndex();
        record->otherNode = r.other;
        record->contact.set(V3(r.point), V3(r.normal), F(r.depth));
        record->otherPointVelocity = V3(r.otherVelocity);
        list(b)->append(record);
    }
    static TSeContactList* list(const TSeRigidBody* b) {
        return static_cast<TSeGraphGroup*>(b->getNodeHandle().resolve())->getContacts();
    }

    DynamicsScene scene;
    std::unique_ptr<TSeContactPool> pool;
};

// A floor under the body: normal up, depth 0.25 (or 0.5), the ground at rest.
const RawRecord kFloor{{0, 0, 0}, {0, O, 0}, O / 4, kGround, {0, 0, 0}};
const RawRecord kDeepFloor{{0, 0, 0}, {0, O, 0}, O / 2, kGround, {0, 0, 0}};

}  // namespace

// A translation body of mass 2: falling at 1 unit/s (momentum 0.02 stored) it leaves at half that
// speed (restitution 0.5 against another node) and moves out by the depth.
TEST_F(TSeRigidBodyTest, TranslationBodyResponses) {
    struct Case {
        const char* what;
        Raw3 momentum;
        std::vector<RawRecord> records;
        bool matrixBodyBelow;
        Raw3 expectedMomentum, expectedMove;
    };
    const Case cases[] = {
        {"one floor contact", {0, -1310, 0}, {kFloor}, false, {0, 653, 0}, {0, O / 4, 0}},
        {"the same contact twice: the second is covered",
         {0, -1310, 0},
         {kFloor, kFloor},
         false,
         {0, 653, 0},
         {0, O / 4, 0}},
        {"a shallower contact already covered",
         {0, -1310, 0},
         {kDeepFloor, kFloor},
         false,
         {0, 653, 0},
         {0, O / 2, 0}},
        {"the shallower first: selected by ratio, then covered",
         {0, -1310, 0},
         {kFloor, kDeepFloor},
         false,
         {0, 653, 0},
         {0, O / 2, 0}},
        {"moving apart: no impulse, still pushed out",
         {0, 1310, 0},
         {kFloor},
         false,
         {0, 1310, 0},
         {0, O / 4, 0}},
        {"sliding at 2 units/s: a little friction",
         {2620, -1310, 0},
         {kFloor},
         false,
         {2593, 653, 0},
         {0, O / 4, 0}},
        {"on a matrix body of mass 1: both masses count",
         {0, -1310, 0},
         {{{0, 0, 0}, {0, O, 0}, O / 4, 30, {0, 0, 0}}},
         true,
         {0, -656, 0},
         {0, O / 4, 0}},
        {"no contacts", {0, -1310, 0}, {}, false, {0, -1310, 0}, {0, 0, 0}},
    };
    int32_t index = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeRigidBody* b = body<TSeRigidBody>(index, v3(0, 1, 0), TSeBoundingVolume::BOX, 2 * O);
        index += 10;
        if (c.matrixBodyBelow && !scene.graph()->getObject(30))
            body<TSeRigidBody>(30, v3(0, -1, 0), TSeBoundingVolume::BOX, O);
        startWith(b, c.momentum);
        for (const RawRecord& r : c.records) add(b, r);
        const TScVector3 before = b->getState().position;
        b->respondToContacts();
        expectVec(b->getState().linearMomentum, c.expectedMomentum, "momentum");
        expectVec(b->getState().position - before, c.expectedMove, "move");
        EXPECT_EQ(list(b)->getFirst(), nullptr) << "every record is taken off the list";
    }
}

// A disabled body empties its list without moving or changing its momentum.
TEST_F(TSeRigidBodyTest, DisabledBodyOnlyEmptiesItsList) {
    TSeQuatRigidBody* b = body<TSeQuatRigidBody>(10, v3(0, 1, 0), TSeBoundingVolume::SPHERE, O);
    startWith(b, {0, -1310, 0});
    add(b, kFloor);
    add(b, kDeepFloor);
    const std::vector<int32_t> before = stateWords(*b);
    b->disable();
    b->respondToContacts();
    EXPECT_EQ(list(b)->getFirst(), nullptr);
    EXPECT_EQ(stateWords(*b), before);
}

// Two unit spheres meeting head-on at 1 unit/s each share one impulse computed with both masses:
// equal and opposite, each body from its own record. Against a translation body the sphere takes
// the whole change of the relative velocity itself: the other side is immovable.
TEST_F(TSeRigidBodyTest, QuaternionPairSharesOneImpulse) {
    TSeQuatRigidBody* a = body<TSeQuatRigidBody>(10, v3(-0.875, 0, 0), TSeBoundingVolume::SPHERE, O);
    TSeQuatRigidBody* b = body<TSeQuatRigidBody>(30, v3(0.875, 0, 0), TSeBoundingVolume::SPHERE, O);
    startWith(a, {655, 0, 0});
    startWith(b, {-655, 0, 0});
    add(a, {{0, 0, 0}, {-O, 0, 0}, O / 4, 30, {-2620, 0, 0}});
    add(b, {{0, 0, 0}, {O, 0, 0}, O / 4, 10, {2616, 0, 0}});
    a->respondToContacts();
    b->respondToContacts();
    expectVec(a->getState().linearMomentum, {-327, 0, 0}, "a");
    expectVec(b->getState().linearMomentum, {326, 0, 0}, "b");
    expectVec(a->getState().angularMomentum, {0, 0, 0}, "a: the impulse passes through the centre");
    expectVec(a->getState().position, {-65536 + 8192 - 16384, 0, 0}, "a moved out by the depth");

    body<TSeRigidBody>(50, v3(0.875, 3, 0), TSeBoundingVolume::SPHERE, O);
    startWith(a, {655, 0, 0});
    add(a, {{0, 0, 0}, {-O, 0, 0}, O / 4, 50, {-2620, 0, 0}});
    a->respondToContacts();
    expectVec(a->getState().linearMomentum, {-1308, 0, 0}, "against a translation body");
    startWith(a, {655, 0, 0});
    add(a, {{0, 0, 0}, {-O, 0, 0}, O / 4, kGround, {-2620, 0, 0}});
    a->respondToContacts();
    expectVec(a->getState().linearMomentum, {-1308, 0, 0}, "against static geometry moving the same way");
}

// A unit sphere sliding at 2 units/s and falling at 1 onto a floor touched below its centre: the
// restitution impulse stops the fall, friction slows the slide and turns the sphere the way it
// rolls (about -z).
TEST_F(TSeRigidBodyTest, OffCentreContactTurnsTheBody) {
    TSeQuatRigidBody* b = body<TSeQuatRigidBody>(10, v3(0, 0.75, 0), TSeBoundingVolume::SPHERE, O);
    startWith(b, {1310, -655, 0});
    add(b, kFloor);
    b->respondToContacts();
    expectVec(b->getState().linearMomentum, {1294, 326, 0}, "momentum");
    expectVec(b->getState().angularMomentum, {0, 0, -12}, "angular momentum");
}

// Friction acts against the tangential part of the relative velocity only: none for a velocity
// along the normal or none at all; (3, 0, 0) sideways on a body of mass 2 with sliding friction
// 0.5 gives mu m |v| against the motion.
TEST_F(TSeRigidBodyTest, FrictionImpulse) {
    TSeRigidBody* matrix = body<TSeRigidBody>(10, v3(0, 1, 0), TSeBoundingVolume::BOX, 2 * O);
    TSeQuatRigidBody* quat = body<TSeQuatRigidBody>(30, v3(5, 1, 0), TSeBoundingVolume::SPHERE, O);
    startWith(matrix, {0, 0, 0});
    startWith(quat, {0, 0, 0});
    TSeContactRecord* r = pool->take();
    r->ownNode = 10;
    r->otherNode = kGround;
    r->contact.set(V(0, 0, 0), V(0, O, 0), F(O / 4));
    const TScVector3 n = V(0, O, 0);
    struct Case {
        const char* what;
        Raw3 vr, expected;
    };
    const Case cases[] = {
        {"along the normal", {0, -2 * O, 0}, {0, 0, 0}},
        {"at rest", {0, 0, 0}, {0, 0, 0}},
        {"sideways", {3 * O, 0, 0}, {-3 * O, 0, 0}},
        {"sideways while approaching", {3 * O, -O, 0}, {-3 * O, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectVec(matrix->frictionImpulse(*r, V3(c.vr), n, F(O), matrix->getStartState(),
                                          matrix->getStartDerived()),
                  c.expected);
        if (c.expected[0] == 0) {
            expectVec(
                quat->frictionImpulse(*r, V3(c.vr), n, F(O), quat->getStartState(), quat->getStartDerived()),
                {0, 0, 0}, "quaternion body");
        }
    }
}
