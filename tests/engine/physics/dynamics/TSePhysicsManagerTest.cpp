// The physics manager (parameters, coefficients, the body and spring lists as nodes come and go,
// the step's order) and the springs (bounds, contacts, force).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactRecord.h"
#include "engine/physics/dynamics/TSeSpring.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/engine/physics/dynamics/DynamicsScenes.h"

using namespace tse_dynamics;
using tsc_test::F;
using tsc_test::V;
using tse_test::expectVec;
using tse_test::Raw3;
using tse_test::V3;

namespace {

using Log = std::vector<std::string>;

double toD(TScFixed f) {
    return f.raw() / 65536.0;
}

// A body that writes what it is asked to a log and sits at a position the test gives.
class RecordingBody : public TSeAnimationController {
public:
    RecordingBody(const char* name, Log* log) : m_name(name), m_log(log) {}
    void beginStep() override { note("begin"); }
    void integrate(int32_t mode, int32_t subStep) override {
        note("integrate(" + std::to_string(mode) + "," + std::to_string(subStep) + ")");
    }
    void respondToContacts() override {}
    void getTransform(TScMatrix4& out) override { out.setIdentity(); }
    void getMass(TScFixed& out) override { out = F(O); }
    void getPointVelocity(TScVector3& out, const TScVector3&) override { out = V(0, 0, 0); }
    void getPosition(TScVector3& out) override { out = position; }
    void localToWorld(TScVector3& out, const TScVector3& p) override { out = p + position; }
    void applyForce(const TScVector3&, const TScVector3&) override { note("force"); }
    TScVector3 position = V(0, 0, 0);

private:
    void note(const std::string& what) { m_log->push_back(std::string(m_name) + ":" + what); }
    const char* m_name;
    Log* m_log;
};

bool listed(const TSePhysicsManager& m, const TSeAnimationController* body) {
    return m.getBodies().contains(body);
}

TSeSpring* firstSpring(const TSePhysicsManager::SpringList& list) {
    return list.getFirst() ? list.getFirst()->item : nullptr;
}

std::vector<TSeContactRecord*> recordsOf(const TSeGraphGroup* g) {
    std::vector<TSeContactRecord*> out;
    for (TSeContactRecord* r = g->getContacts()->getFirst(); r; r = r->getNext()) out.push_back(r);
    return out;
}

}  // namespace

// --- Parameters and coefficients -----------------------------------------------------------------

TEST(TSePhysicsManager, IntegratorSelection) {
    std::unique_ptr<TSePhysicsManager> m(TSePhysicsManager::create());
    EXPECT_EQ(m->getIntegrator(), 2) << "the midpoint by default";
    EXPECT_EQ(m->getSubStepCount(), 2);
    const int32_t cases[][3] = {{1, 0, 1}, {2, 2, 2}, {0, 0, 1}, {7, 0, 1}, {-2, 0, 1}};
    for (const auto& c : cases) {
        m->setIntegrator(c[0]);
        EXPECT_EQ(m->getIntegrator(), c[1]) << c[0];
        EXPECT_EQ(m->getSubStepCount(), c[2]) << c[0];
    }
}

TEST(TSePhysicsManager, ParametersAndContactCoefficients) {
    std::unique_ptr<TSePhysicsManager> m(TSePhysicsManager::create());
    TScFixed step;
    m->getTimeStep(step);
    EXPECT_EQ(step.raw(), 2621) << "1/25 s until the owner sets it";
    expectVec(m->getGravity(), {0, 0, 0});
    m->setGravity(V(1, -2, 3));
    m->setLinearDamping(F(4));
    m->setAngularDamping(F(5));
    m->setTimeStep(F(6));
    TScVector3 g;
    m->copyGravity(g);
    expectVec(g, {1, -2, 3});
    EXPECT_EQ(m->getLinearDamping().raw(), 4);
    EXPECT_EQ(m->getAngularDamping().raw(), 5);
    m->getTimeStep(step);
    EXPECT_EQ(step.raw(), 6);

    struct Case {
        int32_t own, other;
        int32_t sliding, statics, restitution;
    };
    const Case cases[] = {{7, 7, O, O, 0}, {7, 8, O / 2, 39321, O / 2}, {-1, 3, O / 2, 39321, O / 2}};
    TSeContactRecord* r = TSeContactRecord::create(nullptr);
    for (const Case& c : cases) {
        r->ownNode = c.own;
        r->otherNode = c.other;
        EXPECT_EQ(m->getSlidingFriction(*r).raw(), c.sliding) << c.own << "," << c.other;
        EXPECT_EQ(m->getStaticFriction(*r).raw(), c.statics) << c.own << "," << c.other;
        EXPECT_EQ(m->getRestitution(*r).raw(), c.restitution) << c.own << "," << c.other;
    }
    delete r;
}

// --- Lists ---------------------------------------------------------------------------------------

namespace {

// A graph with a root (0) and the physics manager installed.
struct ListScene {
    ListScene() : physics(TSePhysicsManager::create()), graph(TSeGraph::create()) {
        TSeGraphGroup::create(graph.get(), 0);
        graph->setRootIndex(0);
        graph->setPhysicsManager(physics.get());
    }
    TSeGraphGroup* group(int32_t index, int32_t type = TSE_OBJECT_GROUP) {
        return tseCreateRegistered<TSeGraphGroup>(graph.get(), index, type);
    }
    TSeGraphHelper* helper(int32_t index) { return TSeGraphHelper::create(graph.get(), index); }
    int32_t addSpring(int32_t a, int32_t b, TScFixed rest = F(2 * O)) {
        return physics->addSpring(F(O), F(0), graph->getNode(a), graph->getNode(b), rest, F(0), F(0));
    }

    Log log;
    std::unique_ptr<TSePhysicsManager> physics;
    std::unique_ptr<TSeGraph> graph;
};

}  // namespace

TEST(TSePhysicsManager, SpringsAcrossGraphsOrWithoutNodesAreRefused) {
    ListScene s;
    std::unique_ptr<TSeGraph> other(TSeGraph::create());
    TSeGraphHelper* here = s.helper(1);
    TSeGraphHelper* there = TSeGraphHelper::create(other.get(), 1);
    EXPECT_EQ(s.physics->addSpring(F(O), F(0), here, there, F(O), F(0), F(0)), 0);
    EXPECT_EQ(s.physics->addSpring(F(O), F(0), here, nullptr, F(O), F(0), F(0)), 0);
    EXPECT_TRUE(s.physics->getActiveSprings().isEmpty());
    EXPECT_TRUE(s.physics->getInactiveSprings().isEmpty());
}

// A spring is active while its two ends hang together under the root: made inactive, it waits for
// a helper end to be attached; detaching an end, or a group above it, sends it back.
TEST(TSePhysicsManager, SpringsFollowTheirEnds) {
    ListScene s;
    s.group(1);
    s.group(3);
    s.helper(2);
    s.helper(4);
    s.graph->attach(0, 1);
    s.graph->attach(1, 2);
    s.graph->attach(0, 3);
    ASSERT_EQ(s.addSpring(2, 4), 1);
    TSeSpring* spring = firstSpring(s.physics->getInactiveSprings());
    ASSERT_NE(spring, nullptr) << "end 4 hangs nowhere yet";

    s.graph->attach(3, 4);
    EXPECT_EQ(firstSpring(s.physics->getActiveSprings()), spring);
    EXPECT_TRUE(s.physics->getInactiveSprings().isEmpty());
    s.graph->detach(4);
    EXPECT_EQ(firstSpring(s.physics->getInactiveSprings()), spring);
    s.graph->attach(3, 4);
    s.graph->detach(3);
    EXPECT_EQ(firstSpring(s.physics->getInactiveSprings()), spring) << "the group above the end left";
    s.graph->attach(0, 3);
    EXPECT_EQ(firstSpring(s.physics->getActiveSprings()), spring) << "and came back with it";

    ASSERT_EQ(s.addSpring(2, 4), 1);
    EXPECT_EQ(s.physics->getActiveSprings().getSize(), 2) << "made between attached ends: active at once";
}

// What an attach or a detach does by the node's type: helpers (7) move the springs they end; groups
// (2), PRS groups (1005) and game nodes (2000 and above) list or unlist their bodies and pass the
// notice on to their helper and group children; other nodes change nothing.
TEST(TSePhysicsManager, AttachAndDetachByNodeType) {
    const int32_t types[] = {TSE_OBJECT_HELPER,
                             TSE_OBJECT_GROUP,
                             TSE_OBJECT_PRS_ANIMATION_GROUP,
                             TSE_OBJECT_GAME_NODE_BASE,
                             TSE_OBJECT_GAME_NODE_BASE + 500,
                             TSE_OBJECT_COLLIDER,
                             TSE_OBJECT_GEOMETRY};
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        ListScene s;
        RecordingBody own("own", &s.log), child("child", &s.log);
        // The node under test (10) with a group child (11) holding a body and a helper child (12)
        // that ends a spring to a helper under the root (1).
        s.helper(1);
        s.graph->attach(0, 1);
        const bool isGroup = tseIsGroupType(type);
        if (type == TSE_OBJECT_HELPER) {
            s.helper(10);
            s.addSpring(1, 10);
        } else if (isGroup) {
            s.group(10, type)->setAnimationController(&own);
            s.group(11)->setAnimationController(&child);
            s.helper(12);
            s.graph->attach(10, 11);
            s.graph->attach(10, 12);
            s.addSpring(1, 12);
        } else if (type == TSE_OBJECT_COLLIDER) {
            ASSERT_TRUE(TSeGraphVolumeCollider::create(s.graph.get(), 10));
            s.addSpring(1, 1);
        } else {
            ASSERT_TRUE(TSeGraphGeometry::create(s.graph.get(), 10));
            s.addSpring(1, 1);
        }
        const bool movesSprings = type == TSE_OBJECT_HELPER || isGroup;
        ASSERT_EQ(s.physics->getInactiveSprings().getSize(), movesSprings ? 1 : 0);
        const int32_t activeBefore = s.physics->getActiveSprings().getSize();

        ASSERT_TRUE(s.graph->attach(0, 10));
        EXPECT_EQ(listed(*s.physics, &own), isGroup);
        EXPECT_EQ(listed(*s.physics, &child), isGroup) << "passed on to the child group";
        EXPECT_EQ(s.physics->getActiveSprings().getSize(), movesSprings ? 1 : activeBefore);

        ASSERT_TRUE(s.graph->detach(10));
        EXPECT_TRUE(s.physics->getBodies().isEmpty());
        EXPECT_EQ(s.physics->getInactiveSprings().getSize(), movesSprings ? 1 : 0);
        EXPECT_EQ(s.physics->getActiveSprings().getSize(), movesSprings ? 0 : activeBefore);
    }
}

// rebuild attaches the whole tree (a body already listed stays listed once) and measures the
// springs; reset deletes the springs and forgets the bodies; removeSprings takes the springs of
// one direction only.
TEST(TSePhysicsManager, RebuildResetAndRemove) {
    ListScene s;
    RecordingBody a("a", &s.log), b("b", &s.log);
    s.group(1)->setAnimationController(&a);
    s.group(2)->setAnimationController(&b);
    // Exact placements: a new group's matrix is only near the identity.
    for (int32_t i = 0; i < 3; ++i) s.graph->getGroup(i)->setLocalMatrix(placedAt(v3(0, 0, 0)));
    s.graph->attach(0, 1);
    TSeGraphHelper* h1 = s.helper(3);
    TSeGraphHelper* h2 = s.helper(4);
    h1->setPosition(V(0, 0, 0));
    h2->setPosition(V(3 * O, 4 * O, 0));
    s.graph->attach(1, 3);
    s.graph->attach(2, 4);
    s.graph->attach(0, 2);
    ASSERT_EQ(s.addSpring(3, 4, F(-O)), 1);
    ASSERT_EQ(s.addSpring(4, 3), 1);
    tse_scene_test::settle(s.graph->getRoot());

    s.physics->rebuild();
    EXPECT_EQ(s.physics->getBodies().getSize(), 2);
    s.physics->rebuild();
    EXPECT_EQ(s.physics->getBodies().getSize(), 2) << "each body once";
    TSeSpring* measured = firstSpring(s.physics->getActiveSprings());
    ASSERT_NE(measured, nullptr);
    EXPECT_NEAR(measured->getRestLength().raw(), 5 * O, 2) << "the helpers' distance";

    s.physics->removeSprings(h1, h2);
    ASSERT_EQ(s.physics->getActiveSprings().getSize(), 1);
    EXPECT_EQ(firstSpring(s.physics->getActiveSprings())->getNodeA(), 4) << "the other direction stays";

    s.physics->reset();
    EXPECT_TRUE(s.physics->getBodies().isEmpty());
    EXPECT_TRUE(s.physics->getActiveSprings().isEmpty());
    EXPECT_TRUE(s.physics->getInactiveSprings().isEmpty());
}

// A step: every body's beginStep, then per sub-step the springs and every body's integrate.
TEST(TSePhysicsManager, StepOrder) {
    ListScene s;
    RecordingBody a("a", &s.log), b("b", &s.log);
    b.position = V(3 * O, 0, 0);
    s.group(1)->setAnimationController(&a);
    s.group(2)->setAnimationController(&b);
    s.helper(3);
    s.helper(4);
    s.graph->attach(1, 3);
    s.graph->attach(2, 4);
    s.graph->attach(0, 1);
    s.graph->attach(0, 2);
    ASSERT_EQ(s.addSpring(3, 4), 1);
    s.physics->step();
    const Log expected = {"a:begin",          "b:begin", "b:force", "a:force",          "a:integrate(2,0)",
                          "b:integrate(2,0)", "b:force", "a:force", "a:integrate(2,1)", "b:integrate(2,1)"};
    EXPECT_EQ(s.log, expected);
    s.log.clear();
    s.physics->setIntegrator(0);
    s.physics->step();
    const Log euler = {"a:begin", "b:begin", "b:force", "a:force", "a:integrate(0,0)", "b:integrate(0,0)"};
    EXPECT_EQ(s.log, euler);
}

// Memory running out at any allocation: a manager that cannot be made is null, a spring that
// cannot be made or listed is refused and leaves nothing behind, a body without a list node is left
// out of the step; nothing leaks.
TEST(TSePhysicsManager, OutOfMemoryAtEveryStep) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    ListScene s;
    RecordingBody body("body", &s.log);
    s.group(1)->setAnimationController(&body);
    s.helper(2);
    s.helper(3);
    s.graph->attach(0, 1);
    s.graph->attach(1, 2);
    s.graph->attach(1, 3);
    s.graph->setPhysicsManager(nullptr);
    const int64_t allocations = tsc_test::forEachAllocationFailure([&s](tsc_test::AllocationProbe& probe) {
        std::unique_ptr<TSePhysicsManager> m(TSePhysicsManager::create());
        if (m) {
            s.graph->setPhysicsManager(m.get());
            TSeGraph* g = s.graph.get();
            const int32_t added = m->addSpring(F(O), F(0), g->getNode(2), g->getNode(3), F(O), F(0), F(0)) +
                                  m->addSpring(F(O), F(0), g->getNode(3), g->getNode(2), F(O), F(0), F(0));
            m->rebuild();
            m->step();
            EXPECT_EQ(m->getActiveSprings().getSize(), added);
            EXPECT_TRUE(m->getInactiveSprings().isEmpty());
            if (!probe.failed()) {
                EXPECT_EQ(added, 2);
                EXPECT_EQ(m->getBodies().getSize(), 1);
            }
            s.graph->setPhysicsManager(nullptr);
        }
        EXPECT_EQ(m == nullptr || m->getBodies().getSize() + m->getActiveSprings().getSize() < 3,
                  probe.failed());
        m.reset();
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // The manager, two springs and their list nodes, the body's list node.
    EXPECT_EQ(allocations, 6);
}

// --- Springs -------------------------------------------------------------------------------------

namespace {

// Two unit sphere bodies along x, A at the separation and B at the origin, each with a helper at
// its centre, joined from A's helper to B's by a spring of rest 2.0 with the given bounds.
struct SpringPair {
    SpringPair(double separation, TScFixed minFactor, TScFixed maxFactor) {
        scene.physics->setGravity(V(0, 0, 0));
        a = scene.body<TSeQuatRigidBody>(10, v3(separation, 5, 0), v3(-0.5, -0.5, -0.5), v3(0.5, 0.5, 0.5),
                                         TSeBoundingVolume::SPHERE, F(O));
        b = scene.body<TSeQuatRigidBody>(20, v3(0, 5, 0), v3(-0.5, -0.5, -0.5), v3(0.5, 0.5, 0.5),
                                         TSeBoundingVolume::SPHERE, F(O));
        scene.helper(12, 10, v3(0, 0, 0));
        scene.helper(22, 20, v3(0, 0, 0));
        TSeGraph* g = scene.graph();
        scene.physics->addSpring(F(2 * O), F(0), g->getNode(12), g->getNode(22), F(2 * O), minFactor,
                                 maxFactor);
        scene.load();
        spring = firstSpring(scene.physics->getActiveSprings());
    }
    TSeGraphGroup* node(int32_t index) const { return scene.graph()->getGroup(index); }

    DynamicsScene scene;
    TSeQuatRigidBody* a;
    TSeQuatRigidBody* b;
    TSeSpring* spring = nullptr;
};

}  // namespace

// Bounds at rest 2.0 x 0.5 and x 1.5. Beyond a bound the spring gives each end's node a contact
// of depth (overshoot / 2) / length along the separation d = A - B (toward the other end for the
// upper bound, away from it for the lower) and no force; within the bounds only the force. A max
// factor of 0 with a min factor above 0 leaves an upper bound of 0: ends apart always give
// contacts.
TEST(TSeSpring, BoundsMakeContactsInsteadOfForce) {
    struct Case {
        const char* what;
        double separation;
        int32_t minFactor, maxFactor;
        bool contacts;
        int32_t depth;
    };
    const Case cases[] = {
        {"stretched beyond 3.0", 3.5, O / 2, 3 * O / 2, true, 4681},  // (3.5 - 3.0) x 0.5 / 3.5
        {"within the bounds", 2.5, O / 2, 3 * O / 2, false, 0},
        {"squeezed below 1.0", 0.75, O / 2, 3 * O / 2, true, -10922},  // -(1.0 - 0.75) x 0.5 / 0.75
        {"upper bound 0", 2.0, O / 2, 0, true, O / 2},                 // (2.0 - 0) x 0.5 / 2.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpringPair p(c.separation, F(c.minFactor), F(c.maxFactor));
        ASSERT_NE(p.spring, nullptr);
        p.spring->apply();
        const std::vector<TSeContactRecord*> onA = recordsOf(p.node(10)), onB = recordsOf(p.node(20));
        const int32_t sep = static_cast<int32_t>(c.separation * O);
        if (!c.contacts) {
            EXPECT_TRUE(onA.empty() && onB.empty());
            // Hooke's law: k (len - rest) along d, toward each other: 2 x 0.5 = 1.0.
            EXPECT_NEAR(p.b->getDerived().force.x.raw(), O, 2);
            EXPECT_NEAR(p.a->getDerived().force.x.raw(), -O, 2);
            continue;
        }
        expectVec(p.a->getDerived().force, {0, 0, 0}, "no force on a");
        expectVec(p.b->getDerived().force, {0, 0, 0}, "no force on b");
        ASSERT_EQ(onA.size(), 1u);
        ASSERT_EQ(onB.size(), 1u);
        // The sign of the depth above tells the bound: the upper bound's normal on B is d.
        const int32_t along = c.depth > 0 ? 1 : -1;
        const int32_t depth = c.depth > 0 ? c.depth : -c.depth;
        const TSeContactRecord& rb = *onB[0];
        EXPECT_EQ(rb.ownNode, 20);
        EXPECT_EQ(rb.otherNode, 10);
        expectVec(rb.contact.point, {0, 5 * O, 0}, "point on b");
        expectVec(rb.contact.normal, {along * sep, 0, 0}, "normal on b");
        EXPECT_EQ(rb.contact.depth.raw(), depth);
        const TSeContactRecord& ra = *onA[0];
        EXPECT_EQ(ra.ownNode, 10);
        EXPECT_EQ(ra.otherNode, 20);
        expectVec(ra.contact.point, {sep, 5 * O, 0}, "point on a");
        expectVec(ra.contact.normal, {-along * sep, 0, 0}, "normal on a");
        EXPECT_EQ(ra.contact.depth.raw(), depth);
    }
}

// Stepping the stretched pair: the two contact responses pull the ends back together by half the
// overshoot each.
TEST(TSeSpring, StretchedPairIsPulledBackWithinTheBound) {
    SpringPair p(3.5, F(O / 2), F(3 * O / 2));
    p.scene.step();
    const double gap = toD(p.a->getState().position.x - p.b->getState().position.x);
    EXPECT_NEAR(gap, 3.0, 0.01);
    EXPECT_NEAR(toD(p.a->getState().position.x + p.b->getState().position.x), 3.5, 0.01) << "symmetric";
}

// computeForce against Hooke's law plus damping in double precision:
// F = d (k (|d| - rest) / |d| + 100 c (vr . d) / |d|^2), a zero-length spring without the rest,
// and d scaled to length 104.51 when a component would leave the range, including a product that
// would wrap back into it in 32 bits.
TEST(TSeSpring, ComputeForce) {
    struct Case {
        const char* what;
        double d[3], vr[3];
        double k, c, rest;
        bool limited;
    };
    const Case cases[] = {
        {"stretched", {3, 4, 0}, {0, 0, 0}, 2, 0, 2, false},
        {"squeezed", {0.6, 0, -0.8}, {0, 0, 0}, 3, 0, 2, false},
        {"opening, damped", {1, 2, 2}, {0.01, 0.02, -0.01}, 1.5, 0.5, 3, false},
        {"closing, damped", {-2, 0.5, 1}, {0.03, 0, 0}, 4, 2, 1, false},
        {"zero length", {1, -1, 0.5}, {0.01, 0, 0}, 2, 0.25, 0, false},
        {"negative rest is zero length", {0.5, 0.5, 0}, {0, 0.01, 0}, 1, 1, -1, false},
        {"too strong", {100, 0, 0}, {0, 0, 0}, 1000, 0, 1, true},
        {"wrapping product", {100, 0, 0}, {0, 0, 0}, 655.36, 0, 0, true},
    };
    DynamicsScene scene;
    TSeGraphHelper* h1 = scene.helper(1, 0, v3(0, 0, 0));
    TSeGraphHelper* h2 = scene.helper(2, 0, v3(0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeSpring> spring(
            TSeSpring::create(fx(c.k), fx(c.c), h1, h2, fx(c.rest), F(0), F(0)));
        const TScVector3 d = v3(c.d[0], c.d[1], c.d[2]);
        const TScVector3 vr = v3(c.vr[0], c.vr[1], c.vr[2]);
        const TScVector3 f = spring->computeForce(d, vr, d.lengthSquared());
        const double dd[3] = {toD(d.x), toD(d.y), toD(d.z)};
        const double s = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2], len = std::sqrt(s);
        const double speed = toD(vr.x) * dd[0] + toD(vr.y) * dd[1] + toD(vr.z) * dd[2];
        const double factor = c.limited     ? 104.51 / len
                              : c.rest <= 0 ? c.k + 100 * c.c * speed / s
                                            : c.k * (len - c.rest) / len + 100 * c.c * speed / s;
        const double got[3] = {toD(f.x), toD(f.y), toD(f.z)};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], dd[i] * factor, 2e-3 + 1e-3 * std::fabs(dd[i] * factor)) << i;
    }
}
