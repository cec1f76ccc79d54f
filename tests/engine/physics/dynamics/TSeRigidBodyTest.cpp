// The two rigid bodies: inertia, integration, placement and creation from a node's colliders.
// Expected words that are not plain inputs come from tests/engine/physics/dynamics/rigid_body_model.py;
// double-precision references check the physics those words stand for.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSeQuatRigidBody.h"
#include "engine/physics/dynamics/TSeRigidBody.h"
#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/engine/physics/dynamics/DynamicsScenes.h"

using namespace tse_dynamics;
using tsc_test::F;
using tsc_test::V;
using tse_test::expectVec;
using tse_test::Raw3;
using tse_test::V3;

namespace {

constexpr int32_t kIntMax = INT32_MAX;
constexpr double kPi = 3.14159265358979323846;

double toD(TScFixed f) {
    return f.raw() / 65536.0;
}

// Equal element by element within a few 16.16 steps (a turn through a quaternion rounds).
void expectMatrixNear(const TScMatrix4& a, const TScMatrix4& b, int32_t steps) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i].raw(), b[i].raw(), steps) << "element " << i;
}

void expectDiagonal(const TScMatrix3& m, const Raw3& d, const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i].raw(), i % 4 == 0 ? d[i / 4] : 0) << what << " element " << i;
}

TScQuaternion Q(int32_t x, int32_t y, int32_t z, int32_t w) {
    return TScQuaternion(TScFixed::fromRaw(x), TScFixed::fromRaw(y), TScFixed::fromRaw(z),
                         TScFixed::fromRaw(w));
}

void expectQuat(const TScQuaternion& q, const std::array<int32_t, 4>& e, const char* what = "") {
    EXPECT_EQ(q.x.raw(), e[0]) << what << " x";
    EXPECT_EQ(q.y.raw(), e[1]) << what << " y";
    EXPECT_EQ(q.z.raw(), e[2]) << what << " z";
    EXPECT_EQ(q.w.raw(), e[3]) << what << " w";
}

}  // namespace

// --- Inertia -------------------------------------------------------------------------------------

// k, 1/k, the normalised tensor and its inverse. The effective inertia k x tensor of a box is
// m (y^2 + z^2) / 6 (divisor 6) and of a sphere 4 m r^2 / 5; a tensor without an inverse gets the
// zero matrix.
TEST(TSeQuatRigidBody, BoxAndSphereInertia) {
    struct Case {
        const char* what;
        bool sphere;
        Raw3 size;  // the radius in x for a sphere
        int32_t mass;
        int32_t k, inverseK;
        Raw3 tensor, inverse;
        double effective[3];  // m (y^2 + z^2) / 6 ... or 4 m r^2 / 5
    };
    const Case cases[] = {
        {"unit sphere", true, {O, 0, 0}, O, 52428, 81920, {O, O, O}, {O, O, O}, {0.8, 0.8, 0.8}},
        {"cube 2",
         false,
         {2 * O, 2 * O, 2 * O},
         O,
         131072,
         32768,
         {43690, 43690, 43690},
         {98305, 98305, 98305},
         {8 / 6.0, 8 / 6.0, 8 / 6.0}},
        {"box 4 x 1 x 2",
         false,
         {4 * O, O, 2 * O},
         3 * O,
         688128,
         6241,
         {15602, 62410, 53048},
         {275283, 68818, 80963},
         {2.5, 10, 8.5}},
        {"rod", false, {2 * O, 0, 0}, O, 43690, 98304, {0, O, O}, {0, 0, 0}, {0, 4 / 6.0, 4 / 6.0}},
        {"point", false, {0, 0, 0}, O, 0, kIntMax, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"massless", false, {O, O, O}, 0, 0, kIntMax, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeQuatRigidBody> body(TSeQuatRigidBody::create());
        if (c.sphere)
            body->setSphereInertia(F(c.size[0]), F(c.mass));
        else
            body->setBoxInertia(V3(c.size), F(c.mass));
        EXPECT_EQ(body->getInertiaScale().raw(), c.k);
        EXPECT_EQ(body->getInverseInertiaScale().raw(), c.inverseK);
        expectDiagonal(body->getBodyInertia(), c.tensor, "tensor");
        expectDiagonal(body->getBodyInverseInertia(), c.inverse, "inverse");
        TScFixed mass;
        body->getMass(mass);
        EXPECT_EQ(mass.raw(), c.mass);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(toD(body->getInertiaScale()) * toD(body->getBodyInertia()[4 * i]), c.effective[i],
                        1e-3)
                << "axis " << i;
        }
    }
}

// dt = 1.0 under a torque of (0, 0.8, 0): the angular momentum grows by torque x dt x 0.01 and the
// unit sphere (k = 0.8) turns at 0.01 stored, 1 radian per second, within the rounding of 0.01.
TEST(TSeQuatRigidBody, EulerStepUnderTorque) {
    std::unique_ptr<TSeQuatRigidBody> body(TSeQuatRigidBody::create());
    body->setSphereInertia(F(O), F(O));
    TSeRigidBodyState& s = body->getState();
    TSeRigidBodyDerived& d = body->getDerived();
    body->computeVelocities(s, d);
    d.torque = V(0, 52428, 0);
    body->stepEuler(F(O), s, d);
    body->computeVelocities(s, d);
    expectVec(s.angularMomentum, {0, 523, 0}, "angular momentum");
    expectVec(d.angularVelocity, {0, 653, 0}, "angular velocity");
    EXPECT_NEAR(d.angularVelocity.y.raw(), 655, 2) << "0.01";
    expectVec(s.position, {0, 0, 0}, "no force, no motion");
}

// computeVelocities renormalises the orientation: a drifted one keeps its direction, a zero one
// becomes the identity.
TEST(TSeQuatRigidBody, OrientationIsRenormalised) {
    struct Case {
        const char* what;
        std::array<int32_t, 4> in, out;
    };
    const Case cases[] = {
        {"drifted", {39321, 0, 0, 58982}, {36352, 0, 0, 54529}},
        {"doubled", {0, 0, 0, 2 * O}, {0, 0, 0, O}},
        {"zero", {0, 0, 0, 0}, {0, 0, 0, O}},
        {"too short for a norm", {0, 0, 0, 1}, {0, 0, 0, O}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeQuatRigidBody> body(TSeQuatRigidBody::create());
        body->getState().orientation = Q(c.in[0], c.in[1], c.in[2], c.in[3]);
        body->computeVelocities(body->getState(), body->getDerived());
        expectQuat(body->getState().orientation, c.out);
    }
}

// A 4 x 1 x 2 box of mass 3 turned 30 degrees about y, given an angular momentum of 0.01 (1.0
// real) about world x: its angular velocity is R I^-1 R^T L with R the body-to-world rotation. The
// words come from the model; the double-precision product checks that the inertia is turned the
// right way (the other way flips the sign of z).
TEST(TSeQuatRigidBody, WorldInverseInertiaFollowsTheOrientation) {
    std::unique_ptr<TSeQuatRigidBody> body(TSeQuatRigidBody::create());
    body->setBoxInertia(V(4 * O, O, 2 * O), F(3 * O));
    body->getState().orientation = Q(0, 16961, 0, 63302);  // 30 degrees about y
    body->getState().angularMomentum = V(655, 0, 0);
    body->computeVelocities(body->getState(), body->getDerived());
    expectVec(body->getDerived().angularVelocity, {214, 0, -80}, "angular velocity");

    const double t = 30 * kPi / 180, c = std::cos(t), s = std::sin(t);
    // Columns are the body axes in world space: x -> (c, 0, -s), z -> (s, 0, c).
    const double r[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    const double inverse[3] = {1 / 2.5, 1 / 10.0, 1 / 8.5};
    double omega[3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) omega[i] += r[i][k] * inverse[k] * r[0][k];  // L = (1, 0, 0)
    }
    const TScVector3& w = body->getDerived().angularVelocity;
    EXPECT_NEAR(toD(w.x) * 100, omega[0], 0.01);
    EXPECT_NEAR(toD(w.y) * 100, omega[1], 0.01);
    EXPECT_NEAR(toD(w.z) * 100, omega[2], 0.01);
}

// --- Integration through the physics manager ----------------------------------------------------

namespace {

// A unit sphere body alone at the origin of a scene without ground.
struct LoneSphere {
    explicit LoneSphere(TScFixed gravity) {
        scene.physics->setGravity(TScVector3(F(0), gravity, F(0)));
        body = scene.body<TSeQuatRigidBody>(10, v3(0, 0, 0), v3(-1, -1, -1), v3(1, 1, 1),
                                            TSeBoundingVolume::SPHERE, F(O));
        scene.load();
    }
    DynamicsScene scene;
    TSeQuatRigidBody* body;
};

}  // namespace

// Free fall from rest under g = 9.81 for ten steps of 1/25 s. The midpoint integrator moves
// 0.5 g dt^2 in the first step and ends it at g dt; Euler ends the first step at g dt without
// having moved. Words from the model.
TEST(TSeQuatRigidBody, FreeFallUnderBothIntegrators) {
    struct Case {
        int32_t integrator;
        std::vector<std::array<int32_t, 2>> heightAndVelocity;
    };
    const Case cases[] = {
        {2,
         {{-516, -257},
          {-2060, -514},
          {-4632, -771},
          {-8232, -1028},
          {-12860, -1285},
          {-18516, -1542},
          {-25199, -1799},
          {-32906, -2055},
          {-41641, -2312},
          {-51404, -2569}}},
        {1,
         {{0, -257},
          {-1028, -514},
          {-3084, -771},
          {-6168, -1028},
          {-10280, -1285},
          {-15420, -1542},
          {-21587, -1799},
          {-28782, -2055},
          {-37001, -2312},
          {-46248, -2569}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integrator);
        LoneSphere s(TScFixed(-9.81f));
        s.scene.physics->setIntegrator(c.integrator);
        for (const auto& e : c.heightAndVelocity) {
            s.scene.step();
            EXPECT_EQ(s.body->getState().position.y.raw(), e[0]);
            EXPECT_EQ(s.body->getDerived().velocity.y.raw(), e[1]);
        }
        EXPECT_EQ(s.body->getState().position.x.raw(), 0);
        EXPECT_EQ(s.body->getState().position.z.raw(), 0);
    }
    // The midpoint's first step against the textbook: 0.5 g dt^2 = 0.007848 and g dt = 0.3924
    // (stored 0.003924), within the rounding of the step.
    LoneSphere s(TScFixed(-9.81f));
    s.scene.step();
    EXPECT_NEAR(toD(s.body->getState().position.y), -0.5 * 9.81 * 0.04 * 0.04, 5e-5);
    EXPECT_NEAR(toD(s.body->getDerived().velocity.y), -9.81 * 0.04 / 100, 2e-5);
}

// A unit sphere given an angular momentum of (0.003, 0.008, 0) spins freely: after 1 and 25 steps
// (one second) its orientation is the model's, close to the rotation by |w| t about w.
TEST(TSeQuatRigidBody, SpinningSphere) {
    LoneSphere s(F(0));
    s.body->getState().angularMomentum = V(196, 524, 0);
    TScMatrix4 m;
    s.body->getTransform(m);
    s.scene.step();
    expectQuat(s.body->getState().orientation, {485, 1305, -4, 65522}, "after one step");
    expectVec(s.body->getDerived().angularVelocity, {243, 653, -2}, "after one step");
    s.scene.step(24);
    const TScQuaternion& q = s.body->getState().orientation;
    expectQuat(q, {11544, 31108, -99, 56516}, "after one second");
    // 100 x (243, 653) / 65536 rad/s for one second.
    const double wx = 0.3708, wy = 0.9964, angle = std::sqrt(wx * wx + wy * wy);
    EXPECT_NEAR(toD(q.w), std::cos(angle / 2), 2e-3);
    EXPECT_NEAR(toD(q.x), wx / angle * std::sin(angle / 2), 2e-3);
    EXPECT_NEAR(toD(q.y), wy / angle * std::sin(angle / 2), 2e-3);
    expectVec(s.body->getState().position, {0, 0, 0}, "spinning in place");
}

// Sub-step 1 of the Euler integrator only clears the forces; a disabled body, a body of another
// integrator's sub-step beyond 1, or one without a manager does nothing at all.
TEST(TSeRigidBody, IntegrateStages) {
    DynamicsScene scene;
    TSeRigidBody* body =
        scene.body<TSeRigidBody>(10, v3(0, 5, 0), v3(-1, -1, -1), v3(1, 1, 1), TSeBoundingVolume::BOX, F(O));
    scene.load();
    body->getState().linearMomentum = V(655, 0, 0);
    TScMatrix4 m;
    body->getTransform(m);
    const std::vector<int32_t> before = stateWords(*body);

    body->applyForce(V(O, 0, 0), V(0, 0, 0));
    body->integrate(0, 1);
    EXPECT_EQ(stateWords(*body), before);
    expectVec(body->getDerived().force, {0, 0, 0}, "forces cleared");

    body->disable();
    body->applyForce(V(O, 0, 0), V(0, 0, 0));
    expectVec(body->getDerived().force, {0, 0, 0}, "a disabled body takes no force");
    body->integrate(0, 0);
    EXPECT_EQ(stateWords(*body), before);
    body->enable();

    std::unique_ptr<TSeRigidBody> loose(TSeRigidBody::create());
    loose->getState().linearMomentum = V(655, 0, 0);
    loose->integrate(0, 0);
    expectVec(loose->getState().position, {0, 0, 0}, "no manager, no parameters");

    body->integrate(0, 0);
    EXPECT_NE(stateWords(*body), before) << "sub-step 0 moves";
}

// --- Placement -----------------------------------------------------------------------------------

// The body frame sits at the merged local bounds of the enabled colliders; the node transform
// comes back from getTransform, and node-space points go through the node transform.
TEST(TSeRigidBody, CreatedFromTheEnabledColliders) {
    DynamicsScene scene;
    BodyNode* node = BodyNode::create(scene.graph(), 10);
    node->setLocalMatrix(placedAt(v3(5, 1, 2)));
    scene.scene.box(11, 10, v3(0, 0, 0), v3(1, 2, 2));
    scene.scene.box(12, 10, v3(2, 0, 0), v3(3, 2, 2));
    scene.scene.box(13, 10, v3(50, 50, 50), v3(51, 51, 51))->setEnabled(false);
    std::unique_ptr<TSeRigidBody> body(TSeRigidBody::createForNode(*node, TSeBoundingVolume::BOX, F(2 * O)));
    ASSERT_TRUE(body);
    expectVec(tseTranslationOf(body->getBodyFrame()), {3 * O / 2, O, O}, "frame at the merged centre");
    expectVec(body->getState().position, {13 * O / 2, 2 * O, 3 * O}, "centre of mass in the world");
    TScMatrix4 t;
    body->getTransform(t);
    EXPECT_TRUE(tseMatricesEqual(t, placedAt(v3(5, 1, 2))));
    TScVector3 p;
    body->localToWorld(p, v3(1, 1, 1));
    expectVec(p, {6 * O, 2 * O, 3 * O}, "node point");
    TScFixed mass;
    body->getMass(mass);
    EXPECT_EQ(mass.raw(), 2 * O);
    EXPECT_EQ(body->getControllerType(), TSeAnimationController::TYPE_MATRIX_BODY);

    EXPECT_EQ(TSeRigidBody::createForNode(*node, 5, F(O)), nullptr) << "no such volume kind";
    EXPECT_EQ(TSeQuatRigidBody::createForNode(*node, 0, F(O)), nullptr) << "no such volume kind";
}

// An oriented-box collider turned about y gives the body frame its axes and the inertia of its
// own box; a node without enabled colliders starts from an empty volume: frame at the node's
// origin, no size, no inverse inertia, so torques do not turn it.
TEST(TSeQuatRigidBody, CreatedFromOrientedOrNoColliders) {
    DynamicsScene scene;
    BodyNode* node = BodyNode::create(scene.graph(), 10);
    node->setLocalMatrix(placedAt(v3(5, 1, 2)));
    TSeGraphVolumeCollider* c =
        scene.scene.box(11, 10, v3(-2, -0.5, -1), v3(2, 0.5, 1), TSeBoundingVolume::ORIENTED_BOX);
    TScMatrix4 turned = tse_test::frame({0, 0, -O}, {0, O, 0}, {O, 0, 0}, {O, 0, 0});  // 90 degrees about y
    c->setLocalMatrix(turned);
    std::unique_ptr<TSeQuatRigidBody> body(
        TSeQuatRigidBody::createForNode(*node, TSeBoundingVolume::ORIENTED_BOX, F(3 * O)));
    ASSERT_TRUE(body);
    EXPECT_TRUE(tseMatricesEqual(body->getBodyFrame(), turned));
    expectDiagonal(body->getBodyInertia(), {15602, 62410, 53048}, "the 4 x 1 x 2 box of mass 3");
    expectVec(body->getState().position, {6 * O, O, 2 * O}, "centre of mass");
    TScMatrix4 t;
    body->getTransform(t);
    expectMatrixNear(t, placedAt(v3(5, 1, 2)), 4);

    c->setEnabled(false);
    std::unique_ptr<TSeQuatRigidBody> empty(
        TSeQuatRigidBody::createForNode(*node, TSeBoundingVolume::BOX, F(O)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(tseMatricesEqual(empty->getBodyFrame(), placedAt(v3(0, 0, 0))));
    expectVec(empty->getState().position, {5 * O, O, 2 * O}, "at the node's origin");
    expectDiagonal(empty->getBodyInverseInertia(), {0, 0, 0}, "no inverse");
    TSeRigidBodyDerived& d = empty->getDerived();
    d.torque = V(O, O, O);
    empty->stepEuler(F(O), empty->getState(), d);
    empty->computeVelocities(empty->getState(), d);
    expectVec(d.angularVelocity, {0, 0, 0}, "a torque does not turn it");
    expectQuat(empty->getState().orientation, {0, 0, 0, O});
}

// A body of mass 0 neither traps nor takes up motion: gravity gives it no force, and a momentum
// over a zero mass saturates to the range limit instead of dividing by zero.
TEST(TSeQuatRigidBody, MasslessBody) {
    DynamicsScene scene;
    TSeQuatRigidBody* body = scene.body<TSeQuatRigidBody>(10, v3(0, 5, 0), v3(-1, -1, -1), v3(1, 1, 1),
                                                          TSeBoundingVolume::BOX, F(0));
    scene.load();
    scene.step(5);
    expectVec(body->getState().position, {0, 5 * O, 0}, "gravity x mass 0");
    body->getState().linearMomentum = V(655, 0, 0);
    body->computeVelocities(body->getState(), body->getDerived());
    expectVec(body->getDerived().velocity, {TSE_RANGE_LIMIT, 0, 0}, "saturated, then limited");
}
