#pragma once
// Fixtures for the car on the race's test hub (RaceTest): the car tuning of the game settings and
// a physics file written in code, the car model built in code with every node the car looks for
// (as a model file would give it), and a test level: a flat and a sloped track segment, a closed
// path of eight nodes round the flat one with checkpoints across the track at two of them, spawn points and a
// start light, stepped through the engine's collision and physics managers on a clock the test moves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/colliders/TSeGraphVolumeCollider.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/contacts/TSeContactPool.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "game/app/data/DriverSettings.h"
#include "game/race/car/AiController.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarBody.h"
#include "game/race/car/CarController.h"
#include "game/race/car/CarDriver.h"
#include "game/race/nodes/CarBarrierNodes.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/rules/SingleRace.h"
#include "game/race/track/TrackData.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"
#include "tests/game/race/RaceTestSupport.h"

namespace car_test {

using race_test::fx;
using race_test::placedAt;
using race_test::v3;

// Hands the graph indices of the nodes a car makes itself (its microphone and engine sources),
// far above the ones the test level uses.
class IndexSource : public TSeGraphResourceManager {
public:
    int32_t allocateIndex(int32_t) override { return m_next++; }

private:
    int32_t m_next = 50000;
};

// The car keys of the game settings, with values a test can reason about.
inline std::string carSettings() {
    return "sound.car.microphone.range = 60\n"
           "sound.car.engine.player.minrange = 2\nsound.car.engine.player.maxrange = 30\n"
           "sound.car.engine.bots.minrange = 3\nsound.car.engine.bots.maxrange = 40\n"
           "sound.car.engine.idle.samplingrate.swing = 40.7\nsound.car.engine.basic.samplingrate.swing = 60\n"
           "sound.car.engine.idle.rpm.multiplier = 0.5\nsound.car.engine.basic.rpm.multiplier = 1.5\n"
           "sound.car.engine.bots.rpm.multiplier = 2.5\n"
           "sound.car.engine.idle.crossfade.start.volume = 1.0\nsound.car.engine.idle.crossfade.end.volume = "
           "0.25\n"
           "sound.car.engine.idle.crossfade.position = 100\nsound.car.engine.idle.crossfade.width = 50\n"
           "sound.car.engine.basic.crossfade.start.volume = 0.0\nsound.car.engine.basic.crossfade.end.volume "
           "= 0.75\n"
           "sound.car.engine.basic.crossfade.position = 150\nsound.car.engine.basic.crossfade.width = 100\n"
           "sound.car.engine.idle.acceleration.volume.mul = 0.5\n"
           "sound.car.engine.basic.acceleration.volume.mul = 1.25\n"
           "sound.car.engine.max.rev.rpm = 400\nsound.car.engine.weight.up = 30\n"
           "sound.car.engine.weight.down = 10\nsound.car.engine.softening.factor = 0\n"
           "velocity2rpm.multiplier = 20\n"
           "car.gear.ratio.1 = 1.5\ncar.gear.ratio.2 = 1.0\ncar.gear.ratio.3 = 0.75\ncar.gear.ratio.4 = 0.5\n"
           "car.gear.threshold.up = 300\ncar.gear.threshold.down = 100\n"
           "offroad.limit = 20\nupside.down.limit = 30\nmidair.time.threshold = 500\nrumbler.waittime = 300\n"
           "wheel.rotspeed = 0.04\n"
           "sound.tirescreech.threshold = 1.0\nsound.tirescreech.velocity.threshold = 4.0\n"
           "sound.tirescreech.volume.add = 0.25\nsound.tirescreech.volume.multiplier = 0.125\n"
           "sound.tirescreech.breaking.threshold = 3.0\nsound.tirescreech.breaking.volume.add = 2.0\n"
           "sound.tirescreech.samplingrate.swing = 200\nsound.roofscreech.samplingrate.swing = 100\n"
           "sound.landing.bump.threshold = 2.0\nsound.horizontal.collision.threshold = 3.0\n"
           "sound.car.jump.damage.volume.add = 0.25\nsound.car.jump.damage.volume.multiplier = 0.0625\n"
           "sound.car.jump.damage.samplingrate.swing = 500\n"
           "sound.car.carcollision.damage.volume.add = 0.125\n"
           "sound.car.carcollision.damage.volume.multiplier = 0.0625\n"
           "sound.car.carcollision.damage.samplingrate.swing = 300\n"
           "sound.car.othercollision.damage.volume.add = 0.375\n"
           "sound.car.othercollision.damage.volume.multiplier = 0.125\n"
           "sound.car.othercollision.damage.samplingrate.swing = 400\n"
           "sound.car.roofhit.damage.volume.multiplier = 0.5\nsound.car.roofhit.damage.samplingrate.swing = "
           "250\n"
           "car.jump.damage.force.duration = 200\ncar.carcollision.damage.force.duration = 150\n"
           "car.othercollision.damage.force.duration = 100\ncar.nitro.force.duration = 50\n"
           "car.jump.damage.force.add = 0.25\ncar.jump.damage.force.multiplier = 0.125\n"
           "car.carcollision.damage.force.add = 0.5\ncar.carcollision.damage.force.multiplier = 0.25\n"
           "car.othercollision.damage.force.add = 0.125\ncar.othercollision.damage.force.multiplier = "
           "0.0625\n"
           "car.nitro.force = 0.5\n"
           "wrong.way.limit = 10\nwrong.way.text = msg.wrongway\n"
           "car.camera.distance = 6\ncar.camera.height = 1.5\ncar.camera.min.speed = 1.0\n"
           "car.ignore.damage.spawn.count = 5\ncar.disable.damage = 0\n"
           "car.double.jump.limit = 10\nsound.double.collision.limit = 4\n"
           "ai.waypoint.direction.tolerance = 0.25\nai.max.turning.angle = 0.5\nai.steering.tolerance = "
           "0.002\n"
           "ai.min.brake.speed = 4\nai.nitro.reload.speed = 2\n"
           // The race fixture's samples stand in for the car's effects.
           "sound:sound.engine.idle = crowd.wav,-1,-1,-1,-1,1\nsound:sound.engine.basic = "
           "crowd.wav,-1,-1,-1,-1,1\n"
           "sound:sound.engine.bots = crowd.wav,-1,-1,-1,-1,1\nsound:sound.engine.nitro = long.wav\n"
           "sound:sound.car.obstacle.crash = short.wav\nsound:sound.car.landing.bump = long.wav\n"
           "sound:sound.tire.screech.asphalt = ooh.wav,-1,-1,-1,-1,1\n"
           "sound:sound.metal.screech = ooh.wav,-1,-1,-1,-1,1\n";
}

// A physics file: the test car's keys with `changes` applied (an empty value drops the key).
inline std::string physicsText(const std::map<std::string, std::string>& changes = {}) {
    std::map<std::string, std::string> keys = {
        {"car.mass", "1.0"},
        {"car.downforce", "2.0"},
        {"front.axis.friction", "4"},
        {"front.axis.sliding.friction", "1.5"},
        {"lower.front.axis.sliding.limit", "1"},
        {"upper.front.axis.sliding.limit", "4"},
        {"rear.axis.friction", "4"},
        {"rear.axis.sliding.friction", "1.5"},
        {"lower.rear.axis.sliding.limit", "1"},
        {"upper.rear.axis.sliding.limit", "4"},
        {"spring.constant", "24"},
        {"spring.damping", "96"},
        {"force.scale", "0.25"},
        {"engine.power", "20"},
        {"engine.torque", "2.0"},
        {"brake.force", "1.5"},
        {"max.turning.angle", "0.5"},
        {"turning.speed", "0.125"},
        {"return.coeff", "0.5"},
        {"return.constant", "0.25"},
        {"nitro.strength", "1.5"},
        {"nitro.usage.speed", "0.01"},
        {"nitro.impulse.time", "2"},
        {"nitro.reload.time", "5"},
        {"hull.damage.coeff", "0.125"},
        {"hull.damage.limit", "4"},
        {"wheel.damage.coeff", "0.5"},
        {"wheel.damage.min.compression", "0.3"},
        {"global.collider.damage.mul", "1"},
        {"distorted.fov", "90"},
    };
    for (const auto& c : changes) keys[c.first] = c.second;
    std::string text;
    for (const auto& k : keys) {
        if (!k.second.empty())
            text += k.first + " = " + k.second + "\n";
    }
    return text;
}

// The car model as a model file would make it, built in code: a Car (through its factory) with
// two cameras and the look-at point, body and cockpit colliders, four sphere tyre colliders with
// their display nodes and locators, the shadow, the hull and its low-detail version, and the
// lights. The car's frame (x to the right, z forward): body centre (0, 0.1, 0), tyres of radius
// 0.35 whose centres hang 0.35 below it at x +-0.75 and z +-1.2.
struct CarModel {
    static TScVector3 tyre(int32_t n) { return v3(n % 2 == 0 ? -0.75 : 0.75, -0.25, n < 2 ? 1.2 : -1.2); }

    // The model at `index`, its nodes at the indices from `next` on.
    static Car* build(TSeGraph* graph, int32_t index, int32_t& next) {
        Car* car = Car::create(graph, index);
        if (!car)
            return nullptr;
        car->setName("car");
        auto camera = [&](const char* name, const TScVector3& at) {
            TSeGraphCamera* c = TSeGraphCamera::create(graph, next++);
            c->setName(name);
            c->setProjection(fx(1.0), 0, 0, 320, 240, fx(0.5), fx(100));
            c->setPlacement(at, v3(0, 0, 1), v3(0, 1, 0));
            graph->attach(index, c->getIndex());
        };
        camera("CarCamera", v3(0, 2, -6));
        camera("CockPitCamera", v3(0, 0.6, 0.2));
        helper(graph, index, next, "CamLookAt", v3(0, 0.8, 1.0));
        collider(graph, index, next, "col_col_car_body", v3(-0.8, -0.25, -1.6), v3(0.8, 0.45, 1.6),
                 TSeBoundingVolume::ORIENTED_BOX);
        collider(graph, index, next, "col_col_car_cockpit", v3(-0.6, 0.45, -0.8), v3(0.6, 0.9, 0.6),
                 TSeBoundingVolume::BOX);
        const TScVector3 r = v3(0.35, 0.35, 0.35);
        for (int32_t n = 0; n < Car::kWheels; ++n) {
            collider(graph, index, next, Car::kTyreColliderNames[n], tyre(n) - r, tyre(n) + r,
                     TSeBoundingVolume::SPHERE);
            geometry(graph, index, next, Car::kWheelNames[n], tyre(n), true);
            helper(graph, index, next, Car::kLocatorNames[n], tyre(n));
        }
        geometry(graph, index, next, "Carshadow", v3(0, 0, 0), true);
        geometry(graph, index, next, "Hull", v3(0, 0, 0), true);
        geometry(graph, index, next, "Hull_LD", v3(0, 0, 0), true);
        for (const char* part : {"windows", "pipes", "backlight", "frontlight_L", "frontlight_R"})
            geometry(graph, index, next, part, v3(0, 0.2, 0), true);
        return car;
    }
    static void helper(TSeGraph* graph, int32_t parent, int32_t& next, const char* name,
                       const TScVector3& at) {
        TSeGraphHelper* h = TSeGraphHelper::create(graph, next++);
        h->setName(name);
        h->setPosition(at);
        graph->attach(parent, h->getIndex());
    }
    static void collider(TSeGraph* graph, int32_t parent, int32_t& next, const char* name,
                         const TScVector3& min, const TScVector3& max, int32_t kind) {
        TSeGraphVolumeCollider* c = TSeGraphVolumeCollider::create(graph, next++);
        c->setName(name);
        c->setVolumeKind(kind);
        c->getLocalBounds()->setFromCorners(min, max);
        c->setLocalMatrix(placedAt(v3(0, 0, 0)));
        graph->attach(parent, c->getIndex());
    }
    // A geometry with a sprite drawable (or none).
    static void geometry(TSeGraph* graph, int32_t parent, int32_t& next, const char* name,
                         const TScVector3& at, bool drawable) {
        TSeGraphGeometry* g = TSeGraphGeometry::create(graph, next++);
        g->setName(name);
        g->setLocalMatrix(placedAt(at));
        if (drawable)
            g->addDrawable(TSeGraphSprite::create(graph, next++)->getIndex());
        graph->attach(parent, g->getIndex());
    }
};

class CarTest : public race_test::RaceTest {
protected:
    static constexpr int32_t kPathNodes = 8;
    // The loop of the path: radius 20 round (32, 0, 32) on the flat segment.
    static constexpr double kLoopRadius = 20.0;

    // The hub with the car settings and the test physics file (with `physics` changes) as
    // "car.1.physics" of pack 2, a race of the type, and the graph with the managers and a stepped
    // ticker.
    void startRace(RaceType type = RACE_QUICK, int32_t racers = 1, int32_t laps = 2,
                   const std::map<std::string, std::string>& physics = {}, bool audio = false,
                   const std::string& extraSettings = "") {
        putFile("cars/test.physics", physicsText(physics));
        startGame(audio, carSettings() + extraSettings,
                  "car.1.physics=cars/test.physics\ncar.2.physics=cars/test.physics\n"
                  "car.3.physics=cars/missing.physics\n");
        if (HasFatalFailure())
            return;
        rules =
            own(makeRules ? makeRules(racers, laps) : SingleRace::create(type, racers, laps, graph.get()));
        ASSERT_NE(rules, nullptr);
        rules->setTrack(2, 0);
        for (int32_t i = 0; i < RaceRules::kMaxRacers; ++i) {
            drivers[i] = DriverSettings::create();
            drivers[i].driver = i;
            drivers[i].packId = 2;
            drivers[i].car = 0;
            drivers[i].skill = drivers[i].accuracy = drivers[i].nitroHappiness = TSC_FIXED_ONE / 2;
            rules->setRacerDriver(i, &drivers[i]);
        }
        resources = std::make_unique<IndexSource>();
        ASSERT_TRUE(resources->init());
        graph->setResourceManager(resources.get());
        collisions.reset(TSeCollisionManager::create(200));
        graph->setCollisionManager(collisions.get());
        physics_.reset(TSePhysicsManager::create());
        physics_->setGravity(v3(0, -9.81, 0));
        physics_->setTimeStep(TScFixed::fromRaw(TSC_FIXED_ONE / 25));
        graph->setPhysicsManager(physics_.get());
        graph->setTicker(&clock);
        clock.reset();
        level = std::make_unique<race_test::TrackBuilder>(graph.get());
    }
    void TearDown() override {
        // As the application ends a race: the race, the scene with its cars, then the hub.
        if (gameData)
            gameData->releaseRace();
        trackData.reset();
        if (graph) {
            graph->setPhysicsManager(nullptr);
            graph->setTicker(ticker.get());
        }
        resources.reset();
        physics_.reset();
        race_test::RaceTest::TearDown();
        // A case that runs SetUp again starts from nothing.
        cars.clear();
        level.reset();
        pool.reset();
        rules = nullptr;
        m_extra = 0;
    }

    // The test level: TRACK0 flat (ground y 0 over x, z 0..64), TRACK1 sloped (rising 0.1 a unit
    // along x over x 64..128), path nodes WP00..WP07 round the loop with bad nodes outside it, a
    // speed of 8 at WP02, checkpoints at WP00 (CP00) and WP04 (CP01), SP00 at WP00 facing WP01,
    // SP01 on the slope, a start light. With `fork` WP02 has WP09 (inside the loop, leading to
    // WP04) as its alternate next node.
    void buildLevel(bool fork = false) {
        TrackBuilder& b = *level;
        const int32_t root = b.root->getIndex();
        TrackSegmentNode* flat =
            b.place(TrackSegmentNode::create(graph.get(), next()), "TRACK0", root, v3(0, 0, 0));
        b.heightField(flat->getIndex(), v3(0, 0, 0), v3(64, 8, 64), 0);
        TrackSegmentNode* slope =
            b.place(TrackSegmentNode::create(graph.get(), next()), "TRACK1", root, v3(64, 0, 0));
        TSeGraphHeightFieldCollider* field = b.heightField(slope->getIndex(), v3(0, 0, 0), v3(64, 8, 64), 0);
        const uint16_t heights[9] = {0, 6553, 13106, 0, 6553, 13106, 0, 6553, 13106};
        field->setGrid(3, 3, heights, nullptr);
        for (int32_t i = 0; i < kPathNodes; ++i) {
            char name[8], bad[8], nextName[16], badAttribute[16];
            std::snprintf(name, sizeof name, "WP%02d", i);
            std::snprintf(bad, sizeof bad, "BAD%02d", i);
            std::snprintf(nextName, sizeof nextName, "next WP%02d", (i + 1) % kPathNodes);
            std::snprintf(badAttribute, sizeof badAttribute, "bad BAD%02d", i);
            b.helper(bad, root, loopPoint(i, kLoopRadius + 6, 0.5));
            std::vector<std::string> attributes = {nextName, badAttribute};
            if (i == 2)
                attributes.push_back("speed 8.0");
            if (i == 2 && fork)
                attributes.push_back("next WP09");
            b.helper(name, root, loopPoint(i, kLoopRadius, 0.5), attributes);
        }
        if (fork)
            b.helper("WP09", root, loopPoint(3, kLoopRadius - 8, 0.5), {"next WP04", "bad BAD03"});
        // Each checkpoint spans the loop's track (16 wide across it), as a line across a road.
        for (int32_t cp : {0, 1}) {
            CheckpointNode* c = b.checkpoint(cp == 0 ? "CP00" : "CP01", loopPoint(4 * cp, kLoopRadius, 0));
            b.box(c->getIndex(), v3(-8, 0, -1), v3(8, 4, 1));
        }
        b.helper("SP00", root, loopPoint(0, kLoopRadius, 0.7));
        b.helper("SD00", root, loopPoint(1, kLoopRadius, 0.7));
        b.helper("SP01", root, v3(96, 3.2 + 0.7, 40));
        b.helper("SD01", root, v3(106, 4.2 + 0.7, 40));
        b.startLight({"SL00", "SL01"});
    }
    // Point i of 8 round the loop (anticlockwise seen from above, starting on +x) at the radius.
    static TScVector3 loopPoint(int32_t i, double radius, double y) {
        const double a = i * 2.0 * M_PI / kPathNodes;
        return v3(32 + radius * std::cos(a), y, 32 + radius * std::sin(a));
    }
    // Indices for nodes the test makes besides the level builder's.
    int32_t next() { return 30000 + m_extra++; }

    // A car model loaded for the racer (the loading racer set as the level loader sets it),
    // attached under the root and given its racer index.
    Car* addCar(int32_t racer) {
        rules->setLoadingRacer(racer);
        int32_t index = 1000 + 100 * racer;
        int32_t next = index + 1;
        Car* car = CarModel::build(graph.get(), index, next);
        EXPECT_NE(car, nullptr);
        car->setupModel();
        graph->attach(level->root->getIndex(), index);
        car->setRacerIndex(racer);
        cars.push_back(car);
        return car;
    }
    // As the loader finishes: passes, TrackData, every car on its spawn point, physics lists.
    void finishLevel() {
        level->settle();
        trackData.reset(TrackData::create(graph.get(), "levels/test.lvl"));
        ASSERT_NE(trackData, nullptr);
        for (Car* car : cars) {
            car->setTrackData(trackData.get());
            const int32_t spawn = rules->getCarSpawnIndex(car->getRacerIndex());
            car->respawn(TrackData::getNodePosition(trackData->getSpawnPoint(spawn)),
                         TrackData::getNodePosition(trackData->getSpawnTarget(spawn)));
        }
        rules->setTrackData(trackData.get());
        physics_->rebuild();
        graph->updateCollisionPass();
    }
    // A level with one car for racer 0 (and opponents up to `racers`), reset for the race; with
    // `started` the start light has run.
    Car* raceCar(RaceType type = RACE_QUICK, int32_t racers = 1, bool started = true,
                 const std::map<std::string, std::string>& physics = {}, bool audio = false) {
        startRace(type, racers, 2, physics, audio);
        if (HasFatalFailure())
            return nullptr;
        buildLevel();
        for (int32_t r = 0; r < racers; ++r) addCar(r);
        finishLevel();
        for (Car* car : cars) car->resetForRace();
        if (started)
            rules->startClock(graph->getTime() + 1);
        return cars[0];
    }
    // Simulation steps through the graph's ticker.
    void step(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) {
            clock.clock += clock.getStep();
            graph->tick();
        }
    }
    // A handheld with a vibration motor: the fake platform records every vibration.
    void enableVibration() {
        fake->provideAllHandheldServices();
        fake->platformType = "Smartphone";
        fake->versionMajor = 4;
        tscWinceDetectDevice();
        tscWinceState().modules[TSC_MODULE_AYGSHELL] = fake->loadLibrary("aygshell.dll");
        fake->vibrations.clear();
    }
    // A record of the car's contact list against the node, as the collision manager writes one.
    TSeContactRecord* addRecord(Car* car, int32_t other, int32_t ownCollider, const TScVector3& normal,
                                double depth, const TScVector3& ownVelocity = v3(0, 0, 0),
                                const TScVector3& otherVelocity = v3(0, 0, 0)) {
        if (!pool)
            pool.reset(TSeContactPool::create(32));
        TSeContactRecord* r = pool->take();
        r->ownNode = car->getIndex();
        r->otherNode = other;
        r->ownSubCollider = ownCollider;
        r->otherSubCollider = -1;
        r->contact.set(car->getPosition(), normal, fx(depth));
        r->ownPointVelocity = ownVelocity;
        r->otherPointVelocity = otherVelocity;
        car->getContacts()->append(r);
        return r;
    }

    using TrackBuilder = race_test::TrackBuilder;
    RaceRules* rules = nullptr;
    // The race mode startRace makes in place of a SingleRace (racers, laps), when set.
    std::function<RaceRules*(int32_t, int32_t)> makeRules;
    DriverSettings drivers[RaceRules::kMaxRacers];
    std::unique_ptr<IndexSource> resources;
    std::unique_ptr<TSePhysicsManager> physics_;
    std::unique_ptr<TSeContactPool> pool;
    tse_colliders::SteppedTicker clock;
    std::unique_ptr<TrackBuilder> level;
    std::unique_ptr<TrackData> trackData;
    std::vector<Car*> cars;

private:
    int32_t m_extra = 0;
};

}  // namespace car_test
