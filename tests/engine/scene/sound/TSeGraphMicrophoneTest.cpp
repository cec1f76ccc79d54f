/*
 * Checks how a microphone node gets from its local placement to a world position, a world
 * direction and a sphere of hearing, on small graphs built in code. The usual path is to attach
 * the node under a placed group, set its position and range, then let refresh, updateTransform or
 * the graph's audio pass carry them into world space, where expectSphere compares the sphere word
 * for word. The placement setters change local values and mark the node dirty, so a check on world
 * values has to follow one of those calls. Rotated vectors go through table sines and are compared
 * with a small raw tolerance instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/math/TScQuaternion.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"

using namespace tse_scene_test;
using tse_sound_test::fx;

namespace {

// ASSERT needs a void function and on failure leaves just this helper: the calling test goes on
// with its next line. Null and state are checked before the sphere is read, so a range not yet
// made fails with the caller's label instead of crashing.
void expectSphere(const TSeBoundingVolume* v, const TScVector3& centre, TScFixed radius, const char* what) {
    ASSERT_NE(v, nullptr) << what;
    ASSERT_EQ(v->getState(), TSeBoundingVolume::VALID) << what;
    EXPECT_EQ(v->getKind(), TSeBoundingVolume::FAST_SPHERE) << what;
    TSeSphere s;
    v->getFastSphere(s);
    expectVector(s.center, centre.x.raw(), centre.y.raw(), centre.z.raw(), what);
    EXPECT_EQ(s.radius.raw(), radius.raw()) << what;
}

}  // namespace

// Index 7 is asked for twice: getObject returns the first node, and the second create gives null.
TEST(TSeGraphMicrophone, CreationValues) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 7);
    ASSERT_TRUE(m);
    EXPECT_EQ(graph->getObject(7), m);
    EXPECT_EQ(m->getTypeId(), 11);
    EXPECT_EQ(m->getFlags(), 0x71u) << "enabled, dirty, static, in parent bounds; not yet audible";
    expectVector(m->getPosition(), 0, 0, 0);
    expectVector(m->getDirection(), 0, -O, 0);
    EXPECT_FALSE(m->isDirectional());
    EXPECT_EQ(m->getMasterLevel().raw(), O);
    EXPECT_EQ(m->getRange().raw(), 0);
    EXPECT_EQ(m->getRangeVolume(), nullptr) << "made at the first refresh";
    EXPECT_EQ(TSeGraphMicrophone::create(graph.get(), 7), nullptr) << "an occupied index";
}

// Parent translation plus local position gives the sphere's centre: (10, 0, -4) + (1, 2, 3) = (11,
// 2, -1), and after the car moves (-20, 0, 0) + (1, 2, 3) = (-19, 2, 3).
TEST(TSeGraphMicrophone, RefreshMakesTheRangeSphereAndHearsFromTheTop) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphGroup* car = TSeGraphGroup::create(graph.get(), 1);
    TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 2);
    root->setLocalMatrix(identity());
    graph->setRootIndex(0);
    graph->attach(0, 1);
    graph->attach(1, 2);
    car->setTicking(true);  // moves, so every pass walks it
    car->setLocalMatrix(translation(10 * O, 0, -4 * O));
    settle(root);
    m->setPosition(V(O, 2 * O, 3 * O));
    m->setRange(fx(12.5));
    m->refresh();
    expectVector(m->getWorldPosition(), 11 * O, 2 * O, -O);
    expectSphere(m->getRangeVolume(), V(11 * O, 2 * O, -O), fx(12.5), "after refresh");
    EXPECT_TRUE(m->isAudible());
    EXPECT_TRUE(car->isAudible()) << "ancestors become audible";
    EXPECT_TRUE(root->isAudible());
    EXPECT_FALSE(m->isTransformDirty());

    std::unique_ptr<TSeSoundScape> scape(TSeSoundScape::create(graph.get()));
    // Compared by address: the scape is handed the microphone's own volume, not a copy, so the
    // microphone has to stay alive while the scape uses it.
    m->applyToSoundScape(scape.get());
    EXPECT_EQ(scape->getAudibleVolume(), m->getRangeVolume());

    // The audio pass carries the sphere along with the parent.
    car->setLocalMatrix(translation(-20 * O, 0, 0));
    graph->updateAudioPass();
    expectSphere(m->getRangeVolume(), V(-19 * O, 2 * O, 3 * O), fx(12.5), "after the car moved");
    // A new range shows at the next pass too.
    m->setRange(F(3 * O));
    // Neither a move nor a refresh comes in between: setRange by itself is enough for the pass to
    // resize the sphere, and the centre stays where it was.
    graph->updateAudioPass();
    expectSphere(m->getRangeVolume(), V(-19 * O, 2 * O, 3 * O), F(3 * O), "after a new range");
}

TEST(TSeGraphMicrophone, MovedBeforeItsFirstRefreshMakesItsRangeThen) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
    TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 1);
    graph->attach(0, 1);
    root->setLocalMatrix(identity());
    root->refresh();
    m->setRange(F(5 * O));
    m->setPosition(V(0, 0, 8 * O));
    // Range and position were set after the root's refresh, so updateTransform is what brings both
    // into the sphere.
    m->updateTransform();
    expectSphere(m->getRangeVolume(), V(0, 0, 8 * O), F(5 * O), "first placement");

    // Without a parent nothing is placed, so there is no range to make yet.
    TSeGraphMicrophone* loose = TSeGraphMicrophone::create(graph.get(), 2);
    loose->setPosition(V(O, 0, 0));
    // The call still clears the dirty flag, while the world position keeps its zero although the
    // local one is (1.0, 0, 0).
    loose->updateTransform();
    EXPECT_EQ(loose->getRangeVolume(), nullptr);
    expectVector(loose->getWorldPosition(), 0, 0, 0);
    EXPECT_FALSE(loose->isTransformDirty());
}

TEST(TSeGraphMicrophone, OnlyADirectionalMicrophoneTurnsWithItsParent) {
    struct Case {
        const char* what;
        bool directional;
        TScVector3 worldDirection;
    };
    // The parent turns a quarter about y, taking (0, 0, 1.0) to (1.0, 0, 0) within the table sine.
    const Case cases[] = {
        {"directional", true, V(O, 0, 0)},
        {"not directional", false, V(0, -O, 0)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeGraph> graph(TSeGraph::create());
        TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
        TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 1);
        graph->attach(0, 1);
        m->setDirectional(c.directional);
        // Both cases set the local direction (0, 0, 1.0). The directional microphone turns it with
        // the parent; the other reports (0, -1.0, 0), the direction a new node starts with, so the
        // direction set here does not show in its world direction.
        m->setPositionDirection(V(O, 0, 0), V(0, 0, O));
        TScMatrix4 turn;
        turn.setRotationY(TScFixed::fromRaw(TSC_FIXED_HALF_PI));
        root->setLocalMatrix(turn);
        root->refresh();
        m->refresh();
        const TScVector3& d = m->getWorldDirection();
        EXPECT_LE(std::abs(d.x.raw() - c.worldDirection.x.raw()), 2) << c.what;
        EXPECT_LE(std::abs(d.y.raw() - c.worldDirection.y.raw()), 2) << c.what;
        EXPECT_LE(std::abs(d.z.raw() - c.worldDirection.z.raw()), 2) << c.what;
        // The position turns either way: (1.0, 0, 0) goes to (0, 0, -1.0).
        EXPECT_LE(std::abs(m->getWorldPosition().z.raw() + O), 2) << c.what;
    }
}

TEST(TSeGraphMicrophone, PlacementSettersMarkTheNodeDirty) {
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    TSeGraphMicrophone* m = TSeGraphMicrophone::create(graph.get(), 1);
    TScQuaternion quarterY;
    quarterY.setRotationY(TScFixed::fromRaw(TSC_FIXED_HALF_PI));
    m->setPositionRotation(V(O, 2 * O, 3 * O), quarterY);
    expectVector(m->getPosition(), O, 2 * O, 3 * O);
    // The rotation applied to (0, 0, 1.0): a quarter about y gives (1.0, 0, 0) within the table
    // sine's precision.
    EXPECT_LE(std::abs(m->getDirection().x.raw() - O), 8);
    EXPECT_LE(std::abs(m->getDirection().z.raw()), 8);
    // The node has no parent, so nothing is placed, but the flag is cleared; that lets the setters
    // below be seen raising it again.
    m->updateTransform();
    EXPECT_FALSE(m->isTransformDirty());
    m->setDirection(V(0, O, 0));
    EXPECT_TRUE(m->isTransformDirty());
    m->updateTransform();
    m->setPosition(V(0, 0, 0));
    EXPECT_TRUE(m->isTransformDirty());

    TSeBoundingVolume local(TSeBoundingVolume::BOX);
    m->setPosition(V(4 * O, 5 * O, 6 * O));
    // The box starts empty and takes the local position as its one point, so min and max coincide.
    // No updateTransform is needed after setPosition for this.
    m->computeLocalBounds(&local);
    TSeBox box;
    local.getBox(box);
    expectVector(box.min, 4 * O, 5 * O, 6 * O, "the local position");
    expectVector(box.max, 4 * O, 5 * O, 6 * O, "the local position");
}
