/*
 * Checks the state a controller keeps by itself, which is its type, node handle and disabled
 * switch, and then how a node handle finds its node through a graph. Neither test runs a
 * simulation step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/control/TSeAnimationController.h"
#include "tests/engine/scene/SceneTestSupport.h"

using namespace tse_scene_test;

namespace {

// The base class cannot be created without these overrides. They are empty because the tests touch
// only what the base class stores; the constructor passes on the type to be checked.
class Body : public TSeAnimationController {
public:
    explicit Body(int32_t type) { setControllerType(type); }
    void beginStep() override {}
    void integrate(int32_t, int32_t) override {}
    void respondToContacts() override {}
    void getTransform(TScMatrix4&) override {}
    void getMass(TScFixed&) override {}
    void getPointVelocity(TScVector3&, const TScVector3&) override {}
    void getPosition(TScVector3&) override {}
    void localToWorld(TScVector3&, const TScVector3&) override {}
    void applyForce(const TScVector3&, const TScVector3&) override {}
};

}  // namespace

TEST(TSeAnimationController, NewControllersAndTheDisabledSwitch) {
    Body base(TSeAnimationController::TYPE_BASE), car(TSeAnimationController::TYPE_QUATERNION_BODY);
    EXPECT_EQ(base.getNodeHandle().getIndex(), -1);
    EXPECT_EQ(base.getNodeHandle().resolve(), nullptr);
    EXPECT_EQ(base.getControllerType(), 0);
    EXPECT_EQ(car.getControllerType(), 2);
    EXPECT_FALSE(base.isDisabled());
    base.disable();
    base.disable();
    EXPECT_TRUE(base.isDisabled());
    base.enable();
    EXPECT_FALSE(base.isDisabled()) << "no count: one enable undoes any number of disables";
}

TEST(TSeNodeHandle, NamesANodeByIndexAndGraph) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), 42);
    TSeNodeHandle handle;
    handle.set(g);
    EXPECT_EQ(handle.getIndex(), 42);
    EXPECT_EQ(handle.getGraph(), graph.get());
    EXPECT_EQ(handle.resolve(), g);
    // Resolving must look the slot up again: a handle that remembered the node's pointer would now
    // return a node that is gone.
    graph->clear();
    EXPECT_EQ(handle.resolve(), nullptr) << "the slot is empty once the scene is gone";
    // Setting null drops both the index and the graph, leaving the index at -1 as in a new
    // controller's handle.
    handle.set(nullptr);
    EXPECT_EQ(handle.getIndex(), -1);
    EXPECT_EQ(handle.getGraph(), nullptr);
}
