#pragma once
// Scenes with rigid bodies built in code for the dynamics tests and benchmarks: a node that owns
// its body's contact response as the game's car does, one builder with the collision and physics
// managers and a stepped ticker installed, and the race-like scene that the no-allocation test and
// the benchmark share. Plain engine headers only: the benchmark binary includes this too.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/physics/dynamics/TSeQuatRigidBody.h"
#include "engine/physics/dynamics/TSeRigidBody.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

namespace tse_dynamics {

using tse_colliders::fx;
using tse_colliders::O;
using tse_colliders::placedAt;
using tse_colliders::v3;

// A group that moves by its body: in its tick the body answers the step's contacts and the node
// takes the body's transform. It wants contacts with everything, with point velocities, which the
// response reads.
class BodyNode : public TSeGraphGroup {
public:
    static BodyNode* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<BodyNode>(graph, index, TSE_OBJECT_GROUP);
    }
    void tick(int32_t) override {
        TSeAnimationController* body = getAnimationController();
        if (!body)
            return;
        body->respondToContacts();
        TScMatrix4 m;
        body->getTransform(m);
        setLocalMatrix(m);
    }
    bool wantsContactsWith(const TSeGraphGroup*) const override { return true; }
};

// Every raw word of a body's state, for comparing runs.
inline std::vector<int32_t> stateWords(const TSeRigidBody& body) {
    const TSeRigidBodyState& s = body.getState();
    std::vector<int32_t> out;
    for (const TScVector3* v : {&s.position, &s.linearMomentum, &s.angularMomentum}) {
        out.insert(out.end(), {v->x.raw(), v->y.raw(), v->z.raw()});
    }
    out.insert(out.end(),
               {s.orientation.x.raw(), s.orientation.y.raw(), s.orientation.z.raw(), s.orientation.w.raw()});
    return out;
}

// A scene of a root group (index 0) with the collision manager, the physics manager (gravity
// (0, -9.81, 0), step 1/25 s, the midpoint integrator) and a ticker on a clock the scene
// advances. The managers and bodies outlive the graph, as in the application.
class DynamicsScene {
public:
    explicit DynamicsScene(int32_t poolSize = 100)
        : collision(TSeCollisionManager::create(poolSize)), physics(TSePhysicsManager::create()) {
        physics->setGravity(TScVector3(fx(0), TScFixed(-9.81f), fx(0)));
        physics->setTimeStep(TScFixed::fromRaw(O / 25));
        TSeGraph* g = scene.graph();
        g->setCollisionManager(collision.get());
        g->setPhysicsManager(physics.get());
        g->setTicker(&ticker);
        ticker.reset();
    }
    TSeGraph* graph() const { return scene.graph(); }

    // A group that never moves: its point velocity is zero.
    TSeGraphGroup* staticGroup(int32_t index, int32_t parent, const TScVector3& at) {
        TSeGraphGroup* g = TSeGraphGroup::create(graph(), index);
        g->setLocalMatrix(placedAt(at));
        g->setInParentBounds(true);
        graph()->attach(parent, index);
        return g;
    }
    // A static group (index) with a height field (index + 1) of columns x columns points over the
    // box (0, 0, 0)-(columns - 1, 8, columns - 1): a point's height is 8 x its word / 16384.
    TSeGraphHeightFieldCollider* ground(int32_t index, uint32_t columns, uint16_t word) {
        staticGroup(index, 0, v3(0, 0, 0));
        const double side = columns - 1.0;
        TSeGraphHeightFieldCollider* field =
            scene.heightField(index + 1, index, columns, columns, v3(0, 0, 0), v3(side, 8, side), 0);
        field->fillHeights(word);
        return field;
    }
    // A static box collider (index + 1) spanning min-max in a static group (index).
    void staticBox(int32_t index, const TScVector3& at, const TScVector3& min, const TScVector3& max) {
        staticGroup(index, 0, at);
        scene.box(index + 1, index, min, max);
    }
    // A ticking body node (index) under the root with one collider (index + 1) of the volume kind
    // spanning min-max, and a body of class B of that kind made for it.
    template <class B>
    B* body(int32_t index, const TScVector3& at, const TScVector3& min, const TScVector3& max, int32_t kind,
            TScFixed mass) {
        BodyNode* node = BodyNode::create(graph(), index);
        node->setLocalMatrix(placedAt(at));
        node->setInParentBounds(true);
        scene.box(index + 1, index, min, max, kind);
        node->setTicking(true);
        node->setContactVelocities(true);
        B* b = B::createForNode(*node, kind, mass);
        node->setAnimationController(b);
        bodies.emplace_back(b);
        graph()->attach(0, index);
        return b;
    }
    TSeGraphHelper* helper(int32_t index, int32_t parent, const TScVector3& position) {
        TSeGraphHelper* h = TSeGraphHelper::create(graph(), index);
        h->setPosition(position);
        graph()->attach(parent, index);
        return h;
    }
    // As a finished load: placements and bounds, then the physics manager's rebuild.
    void load() {
        scene.refresh();
        physics->rebuild();
    }
    // Fixed steps through the graph's ticker.
    void step(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) {
            ticker.clock += ticker.getStep();
            graph()->tick();
        }
    }

    std::unique_ptr<TSeCollisionManager> collision;
    std::unique_ptr<TSePhysicsManager> physics;
    tse_colliders::SteppedTicker ticker;
    std::vector<std::unique_ptr<TSeRigidBody>> bodies;
    tse_colliders::ColliderScene scene;
};

// A race-like scene: eight car-sized quaternion bodies (2 x 1 x 4, mass 1.0, oriented-box
// colliders) dropped onto a 128 x 128 height field of rolling ground among 200 static boxes on a
// 20 x 10 grid, each car against a box, joined in pairs by four bounded springs between helpers at
// their noses. On the slopes the cars slide off in the end: restart puts them back. Each step
// is a full fixed step of the graph: collision pass, collision manager, the physics step with the
// springs over two sub-steps, and every car's contact response and transform.
struct RaceBodies {
    static constexpr int32_t kCars = 8;
    static constexpr int32_t kProps = 200;
    static constexpr int32_t kCarBase = 100;    // cars at 100, 110, ...; colliders at +1, helpers at +2
    static constexpr int32_t kPropBase = 1000;  // props at 1000, 1002, ...; colliders at +1

    RaceBodies() : scene(200) {
        TSeGraphHeightFieldCollider* field = scene.ground(1, 128, 0);
        std::vector<uint16_t> heights(128 * 128);
        for (int32_t j = 0; j < 128; ++j) {
            for (int32_t i = 0; i < 128; ++i)
                heights[j * 128 + i] =
                    static_cast<uint16_t>(4000 + 600 * std::sin(i / 9.0) * std::cos(j / 11.0));
        }
        field->setGrid(128, 128, heights.data(), nullptr);
        for (int32_t i = 0; i < kProps; ++i) {
            scene.staticBox(kPropBase + 2 * i, v3((i % 20) * 6.0 + 4.0, 1.0, (i / 20) * 12.0 + 3.0),
                            v3(-1, 0, -1), v3(1, 2, 1));
        }
        scene.physics->setLinearDamping(fx(0.05));
        scene.physics->setAngularDamping(fx(0.05));
        for (int32_t i = 0; i < kCars; ++i) {
            const int32_t index = kCarBase + 10 * i;
            cars[i] = scene.body<TSeQuatRigidBody>(index, start(i), v3(-1, -0.5, -2), v3(1, 0.5, 2),
                                                   TSeBoundingVolume::ORIENTED_BOX, fx(1));
            scene.helper(index + 2, index, v3(0, 0, 2));
        }
        for (int32_t i = 0; i < kCars; i += 2) {
            TSeGraph* g = scene.graph();
            scene.physics->addSpring(fx(2), fx(0.1), g->getNode(kCarBase + 10 * i + 2),
                                     g->getNode(kCarBase + 10 * (i + 1) + 2), fx(-1), fx(0.5), fx(1.5));
        }
        scene.load();
    }
    // Car i against the prop in column 4 + (i % 4) * 4 of row 2 + (i / 4) * 4, well inside the
    // field, its bottom a unit above the ground.
    static TScVector3 start(int32_t car) {
        return v3((car % 4) * 24.0 + 27.0, 3.5, (car / 4) * 48.0 + 28.0 + (car % 2));
    }
    // Every car back at its start, at rest.
    void restart() {
        for (int32_t i = 0; i < kCars; ++i) {
            cars[i]->resetToTransform(placedAt(start(i)));
            TScMatrix4 m;
            cars[i]->getTransform(m);
            static_cast<TSeGraphGroup*>(scene.graph()->getNode(kCarBase + 10 * i))->setLocalMatrix(m);
        }
    }

    DynamicsScene scene;
    TSeQuatRigidBody* cars[kCars] = {};
};

}  // namespace tse_dynamics
