#pragma once
// A car body on its own, built in code for the body tests and the benchmark: a ticking group with
// an oriented-box body collider, four sphere tyre colliders and four locator helpers, whose
// CarBody answers the step's contacts in the group's tick as the car node does, on the engine's
// dynamics scene (collision and physics managers, stepped ticker, gravity -9.81).

#include <cstdint>
#include <memory>

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "game/race/car/CarBody.h"
#include "tests/engine/physics/dynamics/DynamicsScenes.h"

namespace car_test {

using tse_colliders::fx;
using tse_colliders::O;
using tse_colliders::placedAt;
using tse_colliders::v3;

// The group a test car body moves: answers the contacts, takes the body's transform.
class CarBodyNode : public TSeGraphGroup {
public:
    static CarBodyNode* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<CarBodyNode>(graph, index, TSE_OBJECT_GROUP);
    }
    void tick(int32_t) override {
        TSeAnimationController* body = getAnimationController();
        body->respondToContacts();
        TScMatrix4 m;
        body->getTransform(m);
        setLocalMatrix(m);
    }
    bool wantsContactsWith(const TSeGraphGroup*) const override { return true; }
};

// The shape of the test car in its node's frame: a body box whose centre is (0, 0.1, 0), tyres of
// radius 0.35 whose centres hang 0.35 below it, locators at the tyre centres.
struct TestCarShape {
    static TScVector3 bodyMin() { return v3(-0.8, -0.25, -1.6); }
    static TScVector3 bodyMax() { return v3(0.8, 0.45, 1.6); }
    static TScVector3 tyre(int32_t n) { return v3(n % 2 == 0 ? -0.75 : 0.75, -0.25, n < 2 ? 1.2 : -1.2); }
    static constexpr double kTyreRadius = 0.35;
};

// Tuning that lets the test car of mass 1.0 rest about a tenth into its tyres and grip well.
inline void tuneWheel(CarWheel* w) {
    w->setAxisFriction(fx(4));
    w->setSlidingFriction(fx(1.5));
    w->setLowerSlidingLimit(fx(1));
    w->setUpperSlidingLimit(fx(4));
    w->setSpringConstant(fx(24));
    w->setSpringDamping(fx(96));
    w->setForceScale(fx(0.25));
}

// A test car at `index` (colliders at index + 1 .. + 5, locators at + 6 .. + 9) under the root,
// placed at `at`, its body made as the car node makes it: tyres off while the body measures the
// remaining colliders, then the wheels mounted and placed.
inline CarBody* addTestCar(tse_dynamics::DynamicsScene& scene, int32_t index, const TScVector3& at,
                           TScFixed downforce = fx(0)) {
    TSeGraph* g = scene.graph();
    CarBodyNode* node = CarBodyNode::create(g, index);
    node->setLocalMatrix(placedAt(at));
    node->setInParentBounds(true);
    scene.scene.box(index + 1, index, TestCarShape::bodyMin(), TestCarShape::bodyMax(),
                    TSeBoundingVolume::ORIENTED_BOX);
    TSeGraphNode* tyres[CarBody::kWheelCount];
    const TScFixed r = fx(TestCarShape::kTyreRadius);
    const TScVector3 half(r, r, r);
    for (int32_t n = 0; n < CarBody::kWheelCount; ++n) {
        const TScVector3 c = TestCarShape::tyre(n);
        tyres[n] = scene.scene.box(index + 2 + n, index, c - half, c + half, TSeBoundingVolume::SPHERE);
        scene.helper(index + 6 + n, index, c);
    }
    node->setTicking(true);
    node->setContactVelocities(true);
    for (TSeGraphNode* t : tyres) t->setEnabled(false);
    CarBody* body = CarBody::create(node, TSeBoundingVolume::ORIENTED_BOX, fx(1), downforce);
    for (TSeGraphNode* t : tyres) t->setEnabled(true);
    node->setAnimationController(body);
    scene.bodies.emplace_back(body);
    for (int32_t n = 0; n < CarBody::kWheelCount; ++n) {
        tuneWheel(body->getWheel(n));
        body->setWheelMount(n, TestCarShape::tyre(n), index + 2 + n);
    }
    body->placeWheels();
    g->attach(0, index);
    return body;
}

}  // namespace car_test
