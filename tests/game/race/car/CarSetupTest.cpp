// The car's creation and model set-up, its controller by race type and racer, the race reset,
// the collision filters, respawn, and the fatal stops of a broken model or physics file.
#include <gtest/gtest.h>

#include "engine/audio/TScAudioSample.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/RemoteController.h"
#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

class CarSetupTest : public CarTest {
protected:
    TSeGraphNode* node(int32_t index) const { return graph->getNode(index); }
    TSeGraphSoundSource* source(int32_t index) const {
        return static_cast<TSeGraphSoundSource*>(node(index));
    }
};

}  // namespace

// The factory's sound nodes hang under the car with the settings' ranges and the sound manager's
// engine samples, looping; the model set-up finds every node, moves the chase camera to the root
// and reads the physics file of the racer being loaded.
TEST_F(CarSetupTest, CreationAndModelSetUp) {
    Car* car = raceCar(RACE_QUICK, 1, false, {}, true);
    ASSERT_NE(car, nullptr);
    const Car::Nodes& n = car->getNodes();
    for (int32_t sound : {n.microphone, n.idleSource, n.basicSource, n.botsSource}) {
        ASSERT_NE(node(sound), nullptr);
        EXPECT_EQ(node(sound)->getParentIndex(), car->getIndex());
    }
    EXPECT_EQ(static_cast<TSeGraphMicrophone*>(node(n.microphone))->getRange(), fx(60));
    const SoundManager* sounds = gameData->getSoundManager();
    struct Source {
        int32_t index;
        int32_t effect;
        double min, max;
    };
    for (const Source& s :
         {Source{n.idleSource, SFX_ENGINE_IDLE, 2, 30}, Source{n.basicSource, SFX_ENGINE_BASIC, 2, 30},
          Source{n.botsSource, SFX_ENGINE_BOTS, 3, 40}}) {
        EXPECT_EQ(source(s.index)->getMinDistance(), fx(s.min));
        EXPECT_EQ(source(s.index)->getMaxDistance(), fx(s.max));
        EXPECT_EQ(source(s.index)->getSample(),
                  static_cast<TScAudioBuffer*>(sounds->getEffectSample(s.effect)));
        EXPECT_TRUE(source(s.index)->isLooping());
    }

    // Cameras: the chase camera under the root aiming at CamLookAt, both with the track's far clip.
    auto* chase = static_cast<TSeGraphCamera*>(node(n.carCamera));
    auto* cockpit = static_cast<TSeGraphCamera*>(node(n.cockpitCamera));
    EXPECT_EQ(chase->getParentIndex(), level->root->getIndex());
    EXPECT_EQ(chase->getTargetIndex(), n.lookAt);
    EXPECT_EQ(chase->getLookAtMode(), TSeGraphCamera::LOOK_AT_TARGET);
    EXPECT_EQ(chase->getZoom(), fx(0.5));
    EXPECT_EQ(chase->getFar(), fx(300));
    EXPECT_EQ(cockpit->getFar(), fx(300));
    EXPECT_EQ(cockpit->getParentIndex(), car->getIndex());
    EXPECT_EQ(car->getFov(), cockpit->getFov());

    // The hull holds the low-detail drawable as its second; Hull_LD leaves the car.
    auto* hull = static_cast<TSeGraphGeometry*>(node(n.hull));
    EXPECT_EQ(hull->getDrawableCount(), 2);
    EXPECT_EQ(node(n.hullLowDetail)->getParentIndex(), -1);
    EXPECT_EQ(hull->getActiveDrawablePosition(), 0);

    // The body: mass from the file, wheels on their tyre colliders, held until the start.
    ASSERT_NE(car->getBody(), nullptr);
    EXPECT_EQ(car->getAnimationController(), car->getBody());
    TScFixed mass;
    car->getBody()->getMass(mass);
    EXPECT_EQ(mass, fx(1.0));
    EXPECT_EQ(car->getBody()->getDownforce(), fx(2.0));
    for (int32_t w = 0; w < Car::kWheels; ++w)
        EXPECT_EQ(car->getBody()->getWheel(w)->getColliderIndex(), n.tyreColliders[w]);
    EXPECT_EQ(car->getBody()->getWheel(0)->getLateralAxis(), v3(-1, 0, 0));
    EXPECT_TRUE(car->getBody()->isStartHeld());
    EXPECT_EQ(car->getTrackWidth(), fx(1.5));
    // 2.4 is 157286 in 16.16; its square truncates to 377485 and the root of that to 157285.
    EXPECT_EQ(car->getWheelbase().raw(), 157285);

    // The physics file: 40 ms steps drain 40 / 2000 = 0.02 (1310.72) and refill 40 / 5000 = 0.008
    // (524.288) of the charge, truncated; loading empties half the charge.
    EXPECT_EQ(car->getPhysics().engineTorque, fx(2.0));
    EXPECT_EQ(car->getNitroDrain().raw(), 1310);
    EXPECT_EQ(car->getNitroRefill().raw(), 524);
    EXPECT_EQ(car->getNitroAmount(), fx(1.0));
    EXPECT_EQ(car->getNitroCharge(), fx(0.5));
    EXPECT_FALSE(car->isNitroReady());
    // 90 degrees x 0.0174533 in single precision, truncated to 16.16.
    EXPECT_EQ(car->getPhysics().distortedFov.raw(), static_cast<int32_t>(90.0f * 0.0174533f * 65536.0f));
}

// Racer 0 drives with the keys unless the race is a demo; the others, and racer 0 of a demo, get a
// computer driver with their own driver values; in a two-device race the opponents are driven by
// the other device. Only racer 0 keeps its cameras.
struct ControllerCase {
    RaceType type;
    int32_t racer;
    ControllerKind kind;
};

class CarControllerChoiceTest : public CarSetupTest, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(CarControllerChoiceTest, ByRaceTypeAndRacer) {
    const ControllerCase& c = GetParam();
    startRace(c.type, 4);
    buildLevel();
    drivers[c.racer].skill = TSC_FIXED_ONE / 4 + c.racer;
    Car* car = addCar(c.racer);
    CarDriver* driver = car->getDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(car->getController(), driver);
    EXPECT_TRUE(car->isTicking());
    EXPECT_EQ(driver->getKind(), c.kind);
    EXPECT_EQ(driver->getHumanController() != nullptr, c.kind == CONTROLLER_HUMAN);
    AiController* ai = driver->getAiController();
    EXPECT_EQ(ai != nullptr, c.kind == CONTROLLER_AI);
    if (ai) {
        EXPECT_EQ(ai->getSkill().raw(), TSC_FIXED_ONE / 4 + c.racer);
        EXPECT_EQ(ai->getAccuracy().raw(), TSC_FIXED_ONE / 2);
    }
    EXPECT_EQ(driver->getRemoteController() != nullptr, c.kind == CONTROLLER_REMOTE);
    EXPECT_NE(driver->getController(), nullptr);
    const Car::Nodes& n = car->getNodes();
    EXPECT_EQ(node(n.carCamera)->getParentIndex(), c.racer == 0 ? level->root->getIndex() : -1);
    EXPECT_EQ(node(n.cockpitCamera)->getParentIndex(), c.racer == 0 ? car->getIndex() : -1);
    EXPECT_EQ(node(n.lookAt)->getParentIndex(), c.racer == 0 ? car->getIndex() : -1);
}

INSTANTIATE_TEST_SUITE_P(Races, CarControllerChoiceTest,
                         ::testing::Values(ControllerCase{RACE_QUICK, 0, CONTROLLER_HUMAN},
                                           ControllerCase{RACE_QUICK, 1, CONTROLLER_AI},
                                           ControllerCase{RACE_CHAMPIONSHIP, 2, CONTROLLER_AI},
                                           ControllerCase{RACE_DEMO, 0, CONTROLLER_AI},
                                           ControllerCase{RACE_MULTIPLAYER, 1, CONTROLLER_REMOTE}));

// The player's car is heard through its own microphone and two engine sources, an opponent
// through its bots source; every condition is whole again and the car waits on the grid.
TEST_F(CarSetupTest, ResetForRace) {
    raceCar(RACE_QUICK, 2, false);
    const TScFixed effects = gameData->getSoundManager()->getEffectsVolume();
    for (Car* car : cars) {
        const Car::Nodes& n = car->getNodes();
        const TScFixed idle = source(n.idleSource)->getBaseVolume();
        const TScFixed bots = source(n.botsSource)->getBaseVolume();
        car->applyDamage(Car::kPartHull, fx(0.5));
        car->resetForRace();
        const bool player = car->getRacerIndex() == 0;
        // The sources heard take the effects volume into their base volume.
        EXPECT_EQ(source(n.idleSource)->getBaseVolume(), player ? idle * effects : idle);
        EXPECT_EQ(source(n.botsSource)->getBaseVolume(), player ? bots : bots * effects);
        EXPECT_EQ(node(n.microphone)->isEnabled(), player);
        EXPECT_EQ(node(n.idleSource)->isEnabled(), player);
        EXPECT_EQ(node(n.basicSource)->isEnabled(), player);
        EXPECT_EQ(node(n.botsSource)->isEnabled(), !player);
        EXPECT_FALSE(node(n.frontlights[0])->isEnabled());
        EXPECT_FALSE(node(n.frontlights[1])->isEnabled());
        EXPECT_EQ(car->getHullCondition(), fx(1));
        EXPECT_FALSE(car->isWrecked());
        EXPECT_TRUE(car->getBody()->isStartHeld());
    }
    EXPECT_EQ(graph->getActiveMicrophoneIndex(), cars[0]->getNodes().microphone);

    cars[0]->onRaceStart();
    EXPECT_FALSE(cars[0]->getBody()->isStartHeld());
    EXPECT_TRUE(cars[0]->isRaceStarted());
}

// Only a remotely driven car passes through checkpoints (the other device counts its laps); a car
// wants contact geometry from engine nodes, cars, segments, solids and obstacles.
TEST_F(CarSetupTest, CollisionFilters) {
    Car* car = raceCar(RACE_QUICK, 2);
    TrackBuilder& b = *level;
    const TSeGraphGroup* checkpoint = graph->getGroup(trackData->getCheckpointGroup(0).nodes[0]);
    EXPECT_TRUE(car->canCollideWith(checkpoint));
    car->getDriver()->setController(CONTROLLER_REMOTE, fx(1), fx(1), fx(1), fx(1));
    EXPECT_FALSE(car->canCollideWith(checkpoint));
    EXPECT_TRUE(car->canCollideWith(trackData->getSegment(0)));

    struct Case {
        TSeGraphGroup* other;
        bool wants;
    };
    const Case cases[] = {
        {b.root, true},
        {cars[1], true},
        {trackData->getSegment(1), true},
        {b.place(SolidNode::create(graph.get(), next()), "wall", b.root->getIndex(), v3(0, 0, 0)), true},
        {b.place(ObstacleNode::create(graph.get(), next()), "rock", b.root->getIndex(), v3(0, 0, 0)), true},
        {b.place(ResetZoneNode::create(graph.get(), next()), "pit", b.root->getIndex(), v3(0, 0, 0)), false},
        {graph->getGroup(trackData->getCheckpointGroup(1).nodes[0]), false},
        {b.trigger("TRIG", v3(0, 0, 0)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(car->wantsContactsWith(c.other), c.wants) << c.other->getTypeId();
}

// Respawn puts the car at the position facing the target, at rest, protects it from damage for
// a while, and makes the next touch-down a landing from a long jump.
TEST_F(CarSetupTest, RespawnClearsTheCar) {
    Car* car = raceCar();
    const int32_t protection = car->getSpawnProtection();
    car->getBody()->getState().linearMomentum = v3(0.1, 0, 0);
    car->setSteering(fx(0.25));
    step(3);
    car->respawn(v3(40, 1, 10), v3(40, 1, 20));
    EXPECT_EQ(car->getSpawnProtection(), protection - 3 + 5);
    EXPECT_TRUE(car->isLongAir());
    EXPECT_EQ(car->getSteering(), fx(0));
    EXPECT_EQ(car->getBody()->getState().linearMomentum, v3(0, 0, 0));
    EXPECT_EQ(car->getRunningTime(), 0);
    for (int32_t i = 1; i < Car::kHistory; ++i) EXPECT_EQ(car->getVelocityHistory(i), v3(0, 0, 0));
    // Facing +z: the car's forward axis is the world's.
    EXPECT_NEAR(car->getAxis(2).z.raw(), TSC_FIXED_ONE, 8);
    const TScVector3 p = tseTranslationOf(car->getLocalMatrix());
    EXPECT_EQ(p, v3(40, 1, 10));
    // Before its next step the car still tells the segment under it: TRACK0, then on the slope
    // TRACK1.
    EXPECT_EQ(car->getTrackSegment(), 0);
    car->respawn(v3(96, 4, 40), v3(106, 5, 40));
    EXPECT_EQ(car->getTrackSegment(), 1);
}

// A model that lacks a node the car uses ends the game with the node's name; so does a physics
// file that is missing, or whose divisors are missing or not above 0.
TEST_F(CarSetupTest, FatalModelAndPhysicsFile) {
    startRace();
    buildLevel();
    int32_t next = 2001;
    Car* car = CarModel::build(graph.get(), 2000, next);
    car->findDescendant("Hull")->setName("Body");
    rules->setLoadingRacer(0);
    EXPECT_GAME_FATAL(car->setupModel(), "Car model has no node named Hull");

    drivers[0].car = 2;
    Car* other = CarModel::build(graph.get(), 3000, next);
    EXPECT_GAME_FATAL(other->setupModel(), "Cannot load physics ini: cars/missing.physics");
    // The name comes from pack data: a host path, even to a good file, is not read.
    const std::string host = path("cars/test.physics");
    EXPECT_GAME_FATAL(other->loadPhysics(host.c_str()), "Cannot load physics ini: " + host);

    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case& c :
         {Case{"engine.power", ""}, Case{"engine.power", "0"}, Case{"nitro.impulse.time", "0"},
          Case{"nitro.reload.time", "-1"}, Case{"nitro.reload.time", ""}}) {
        putFile("cars/broken.physics", physicsText({{c.key, c.value}}));
        EXPECT_GAME_FATAL(
            other->loadPhysics("cars/broken.physics"),
            std::string("Car physics file cars/broken.physics: \"") + c.key + "\" is missing or not above 0");
    }
}
