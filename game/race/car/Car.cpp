/*
 * Joins a car's model in the scene graph to its physics body, driver, cameras and engine sounds.
 * create() makes the car with its sound nodes, and the first refresh() with the model loaded finds
 * the named nodes, reads the physics file and builds the body. setRacerIndex() then decides who
 * drives and whether the cameras stay in the graph. The model's nodes are kept as graph indices
 * and looked up on use, while the car itself owns the driver and the body. Several methods also
 * work before the body exists, falling back to the car's matrix or to zero.
 */
#include "game/race/car/Car.h"

#include <new>

#include "engine/audio/TScAudioSample.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeShapes.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/AiController.h"
#include "game/race/car/CarBody.h"
#include "game/race/car/CarDriver.h"
#include "game/race/car/RemoteController.h"
#include "game/race/multi/TwoDeviceRace.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

using namespace tseConstants;

// The three name tables share one wheel order: left front, right front, left rear, right rear.
// Code below relies on it, taking indices under 2 as the front axle and locators 0, 1 and 2 for
// the car's measurements.
const char* const Car::kTyreColliderNames[kWheels] = {"col_col_LF_tire", "col_col_RF_tire", "col_col_LB_tire",
                                                      "col_col_RB_tire"};
const char* const Car::kWheelNames[kWheels] = {"LF_tire", "RF_tire", "LB_tire", "RB_tire"};
const char* const Car::kLocatorNames[kWheels] = {"FL", "FR", "RL", "RR"};

namespace {

// The chase camera sees the car from half its lens's distance.
const TScFixed kChaseZoom = kHalf;

// A model node that the car cannot do without is missing: the game cannot race with it.
[[noreturn]] void fatalMissingNode(const char* name) {
    char text[128];
    tscSnprintf(text, sizeof text, "Car model has no node named %s", name);
    TScCore::fatalError(text);
}

}  // namespace

Car::Car()
    : m_shadowOffset(tseZeroVector()),
      m_trackWidth(kZero),
      m_wheelbase(kZero),
      m_hullCondition(kOne),
      m_nitroAmount(kOne),
      m_nitroCharge(kOne),
      m_chargeDrain(kZero),
      m_chargeRefill(kZero),
      m_groundLevel(kZero),
      m_progress(kZero),
      m_steering(kZero),
      m_rpm(kZero),
      m_smoothedRpm(kZero),
      m_displaySteering(kZero),
      m_chaseFovBase(kZero),
      m_cockpitFovBase(kZero),
      m_fov(kZero),
      m_chaseSmoothing(tseZeroVector()),
      m_orbitAngle(kZero) {
    // Graph indices start at -1, meaning no node, so that clean-up and the race's calls can tell
    // what has been made by testing for 0 or more.
    const int32_t none = -1;
    m_nodes.carCamera = m_nodes.lookAt = m_nodes.cockpitCamera = none;
    m_nodes.bodyCollider = m_nodes.cockpitCollider = none;
    m_nodes.shadow = m_nodes.hull = m_nodes.hullLowDetail = m_nodes.windows = m_nodes.pipes = none;
    m_nodes.backlight = m_nodes.frontlights[0] = m_nodes.frontlights[1] = none;
    m_nodes.microphone = m_nodes.idleSource = m_nodes.basicSource = m_nodes.botsSource = none;
    for (int32_t n = 0; n < kWheels; ++n) {
        m_nodes.tyreColliders[n] = m_nodes.wheels[n] = m_nodes.locators[n] = none;
        m_wheelMatrices[n].setIdentity();
        m_wheelConditions[n] = kOne;
        m_wheelSpin[n] = kZero;
    }
    for (TScVector3& v : m_velocityHistory) v = tseZeroVector();
}

Car* Car::create(TSeGraph* graph, int32_t index) {
    if (!graph)
        return nullptr;
    Car* car = new (std::nothrow) Car();
    if (!car)
        return nullptr;
    const ResourceStack* stack = nullptr;
    if (const GameData* data = gameDataOf(graph))
        stack = data->getResourceStack();
    // The tuning is read before the sound nodes are made, because they take their ranges from it.
    car->m_tuning.read(CarSettingsReader(stack));
    if (!car->init(graph, index, GAME_NODE_CAR) || !car->createSoundNodes()) {
        delete car;
        return nullptr;
    }
    // When the car cannot be registered, its sound nodes have to be taken out of the graph and
    // deleted one by one, as deleting the car does not remove them.
    if (!graph->registerObject(car)) {
        for (int32_t sound : {car->m_nodes.microphone, car->m_nodes.idleSource, car->m_nodes.basicSource,
                              car->m_nodes.botsSource})
            delete graph->unregisterObject(sound);
        delete car;
        return nullptr;
    }
    // Attaching works by index, so the sounds can join the car only once the car itself is
    // registered under its index.
    for (int32_t sound : {car->m_nodes.microphone, car->m_nodes.idleSource, car->m_nodes.basicSource,
                          car->m_nodes.botsSource})
        graph->attach(index, sound);
    return car;
}

// Makes the microphone and three looping engine sources, and stores their indices in m_nodes. It
// either makes all four or removes what it made and returns false, so create() has nothing of them
// left to clean up.
bool Car::createSoundNodes() {
    TSeGraph* graph = getGraph();
    TSeGraphMicrophone* microphone =
        TSeGraphMicrophone::create(graph, graph->allocateIndex(TSE_OBJECT_MICROPHONE));
    if (!microphone)
        return false;
    m_nodes.microphone = microphone->getIndex();
    microphone->setRange(m_tuning.microphoneRange);

    SoundManager* sounds = getSoundManager();
    struct Engine {
        int32_t* index;
        int32_t effect;
        TScFixed minRange, maxRange;
    };
    // The idle and basic sources belong to the player's car and share its ranges; the third has
    // ranges of its own and is heard from the other cars. setSoundsFor() chooses between them.
    const Engine engines[] = {
        {&m_nodes.idleSource, SFX_ENGINE_IDLE, m_tuning.playerMinRange, m_tuning.playerMaxRange},
        {&m_nodes.basicSource, SFX_ENGINE_BASIC, m_tuning.playerMinRange, m_tuning.playerMaxRange},
        {&m_nodes.botsSource, SFX_ENGINE_BOTS, m_tuning.botsMinRange, m_tuning.botsMaxRange},
    };
    for (const Engine& e : engines) {
        TSeGraphSoundSource* s =
            TSeGraphSoundSource::create(graph, graph->allocateIndex(TSE_OBJECT_SOUND_SOURCE));
        if (!s) {
            // Sources not made yet still hold -1 and are passed over. The bots source is missing
            // from the list because it is made last: if it fails, it does not exist, and nothing
            // can fail after it.
            for (int32_t made : {m_nodes.microphone, m_nodes.idleSource, m_nodes.basicSource})
                if (made >= 0)
                    delete graph->unregisterObject(made);
            return false;
        }
        *e.index = s->getIndex();
        s->setMinDistance(e.minRange);
        s->setMaxDistance(e.maxRange);
        // Without a sound manager the sources are still made, with no sample, so that later code
        // finds valid indices.
        s->setSample(sounds ? sounds->getEffectSample(e.effect) : nullptr);
        s->setLoop(true);
    }
    return true;
}

Car::~Car() {
    // Racer 0 alone stops the screech here, so that removing an opponent does not silence the
    // player's tyres.
    if (m_racerIndex == 0 && m_tyreScreechPlaying) {
        if (SoundManager* sounds = getSoundManager())
            sounds->stopEffect(SFX_TIRE_SCREECH);
    }
    delete m_driver;
    // The body leaves the physics manager's list with the car, or the manager was reset before
    // the graph deleted its objects.
    if (m_body && getAnimationController() == m_body)
        setAnimationController(nullptr);
    delete m_body;
}

// --- Model set-up --------------------------------------------------------------------------------

void Car::refresh() {
    TSeGraphGroup::refresh();
    // The model is set up once; a later refresh of the tree is a plain group refresh.
    if (m_body)
        return;
    setTicking(true);
    setCollidable(true);
    setAudible(true);
    setContactVelocities(true);
    m_rules = raceModeOf(getGraph());
    m_groundLevel = m_rules ? m_rules->getSpawnGroundLevel() : kZero;
    // The order of these steps is fixed. The cameras and the body need the node indices, the body
    // needs the physics values, and the detail step reads the finished body's frame.
    findModelNodes();
    setUpCameras();
    loadPhysics(findPhysicsFile());
    createBody();
    setUpDetail();
    updateBounds();
    m_velocityHistory[0] = tseZeroVector();
    m_segment = -1;
}

// Finds a descendant by name, which must also be a node of the graph. It does not return on
// failure, so callers use the index without testing it.
int32_t Car::requireNode(const char* name) const {
    const TSeGraphObject* found = findDescendant(name);
    if (!found || !getGraph()->getNode(found->getIndex()))
        fatalMissingNode(name);
    return found->getIndex();
}

void Car::findModelNodes() {
    m_nodes.carCamera = requireNode("CarCamera");
    m_nodes.lookAt = requireNode("CamLookAt");
    m_nodes.cockpitCamera = requireNode("CockPitCamera");
    for (int32_t n = 0; n < kWheels; ++n) {
        m_nodes.tyreColliders[n] = requireNode(kTyreColliderNames[n]);
        m_nodes.wheels[n] = requireNode(kWheelNames[n]);
        m_nodes.locators[n] = requireNode(kLocatorNames[n]);
    }
    m_nodes.bodyCollider = requireNode("col_col_car_body");
    m_nodes.cockpitCollider = requireNode("col_col_car_cockpit");
    m_nodes.shadow = requireNode("Carshadow");
    m_nodes.hull = requireNode("Hull");
    m_nodes.hullLowDetail = requireNode("Hull_LD");
    m_nodes.windows = requireNode("windows");
    m_nodes.pipes = requireNode("pipes");
    m_nodes.backlight = requireNode("backlight");
    m_nodes.frontlights[0] = requireNode("frontlight_L");
    m_nodes.frontlights[1] = requireNode("frontlight_R");

    // Each of these must be what the car uses it as.
    const auto requireType = [this](int32_t index, int32_t type, const char* name) {
        // The types are checked once here because the code that uses these nodes later casts them
        // without a test. A node of the wrong type is reported like a missing one.
        if (getGraph()->getObject(index)->getTypeId() != type)
            fatalMissingNode(name);
    };
    requireType(m_nodes.carCamera, TSE_OBJECT_CAMERA, "CarCamera");
    requireType(m_nodes.cockpitCamera, TSE_OBJECT_CAMERA, "CockPitCamera");
    requireType(m_nodes.bodyCollider, TSE_OBJECT_COLLIDER, "col_col_car_body");
    requireType(m_nodes.cockpitCollider, TSE_OBJECT_COLLIDER, "col_col_car_cockpit");
    requireType(m_nodes.hull, TSE_OBJECT_GEOMETRY, "Hull");
    requireType(m_nodes.hullLowDetail, TSE_OBJECT_GEOMETRY, "Hull_LD");
    for (int32_t n = 0; n < kWheels; ++n) {
        requireType(m_nodes.tyreColliders[n], TSE_OBJECT_COLLIDER, kTyreColliderNames[n]);
        // Wheels and shadow may be any bounded type, since only their local matrix and flags are
        // used.
        if (!tseIsBoundedType(getGraph()->getObject(m_nodes.wheels[n])->getTypeId()))
            fatalMissingNode(kWheelNames[n]);
    }
    if (!tseIsBoundedType(getGraph()->getObject(m_nodes.shadow)->getTypeId()))
        fatalMissingNode("Carshadow");

    for (int32_t n = 0; n < kWheels; ++n) {
        auto* wheel = static_cast<TSeGraphBoundedNode*>(node(m_nodes.wheels[n]));
        wheel->setStatic(false);
        // The matrices the model came with are kept, one for each wheel, before anything moves the
        // wheels.
        m_wheelMatrices[n] = wheel->getLocalMatrix();
        m_wheelSpin[n] = kZero;
    }
}

// Leaves the cockpit camera inside the car, but hangs the chase camera under the graph's root, so
// that it does not turn and tilt with the car. It looks at a node that stays in the car.
void Car::setUpCameras() {
    TSeGraph* graph = getGraph();
    TSeGraphCamera* chase = camera(m_nodes.carCamera);
    TSeGraphCamera* cockpit = camera(m_nodes.cockpitCamera);
    TSeGraphNode* lookAt = node(m_nodes.lookAt);
    chase->setInParentBounds(false);
    chase->setTargetIndex(m_nodes.lookAt);
    lookAt->setRenderable(true);
    lookAt->setCollidable(true);
    chase->setLookAtMode(TSeGraphCamera::LOOK_AT_TARGET);
    // When the car is itself the root there is nowhere else to hang the camera, and it stays where
    // it is.
    if (graph->getRoot() && graph->getRoot() != this) {
        graph->detach(m_nodes.carCamera);
        graph->attach(graph->getRootIndex(), m_nodes.carCamera);
    }
    // This runs inside the loaded tree's refresh, before the car's own cameras are refreshed: the
    // chase camera, out of the car now, would miss its refresh and never ride the render pass,
    // which keeps its world position.
    chase->refresh();
    chase->setZoom(kChaseZoom);
    // A track without a far clip of its own leaves the cameras' lenses as the model made them.
    const TScFixed farClip = m_rules ? m_rules->getCarCameraFarClip() : kZero;
    if (farClip > kZero) {
        for (TSeGraphCamera* c : {chase, cockpit}) {
            const TScRectangle& v = c->getViewport();
            // Only the far clip changes; the other values are the camera's own, passed back as
            // they were.
            c->setProjection(c->getFov(), v.x, v.y, v.width, v.height, c->getNear(), farClip);
        }
    }
    // The lens angles are noted as base values, and the current one starts at the cockpit
    // camera's.
    m_chaseFovBase = chase->getFov();
    m_cockpitFovBase = cockpit->getFov();
    m_fov = m_cockpitFovBase;
}

const char* Car::findPhysicsFile() const {
    if (!m_rules)
        return nullptr;
    // Asks for the racer being loaded rather than m_racerIndex, as the model is set up before the
    // car need have been given its place in the race.
    const DriverSettings* driver = m_rules->getRacerDriver(m_rules->getLoadingRacer());
    const GameData* data = gameDataOf(getGraph());
    ContentPack* pack = driver && data ? data->getContentRegistry()->getPack(driver->packId) : nullptr;
    // Any missing link, be it rules, driver or pack, ends in null, which loadPhysics() treats as a
    // fatal error.
    return pack ? pack->getIndexedString(driver->car, "car.%u.physics") : nullptr;
}

void Car::loadPhysics(const char* fileName) {
    char text[192];
    TScSettings* file = fileName ? TScSettings::createFromFile(fileName) : nullptr;
    if (!file) {
        tscSnprintf(text, sizeof text, "Cannot load physics ini: %s", fileName ? fileName : "");
        TScCore::fatalError(text);
    }
    m_physics.read(CarSettingsReader(file));
    delete file;
    // The check works on the values already read, so the file can be deleted before it.
    if (const char* key = m_physics.findUnusableKey()) {
        tscSnprintf(text, sizeof text, "Car physics file %s: \"%s\" is missing or not above 0", fileName,
                    key);
        TScCore::fatalError(text);
    }
    m_nitroAmount = kOne;
    // The nitro starts with a full amount but half a charge, so the indicator is dark until the
    // charge has filled or nitro is picked up.
    m_nitroCharge = kHalf;
    m_nitroReady = false;
    const float stepMs = static_cast<float>(getStepMs());
    // Times in seconds become shares of a full charge per step. With a step of 20 ms and an
    // impulse time of 2 s, each step takes 20 / 2000 = 0.01, and a full charge lasts 100 steps.
    m_chargeDrain = TScFixed(stepMs / (m_physics.nitroImpulseTime * 1000.0f));
    m_chargeRefill = TScFixed(stepMs / (m_physics.nitroReloadTime * 1000.0f));
}

void Car::createBody() {
    TSeGraphNode* unmeasured[kWheels + 1];
    for (int32_t n = 0; n < kWheels; ++n) unmeasured[n] = node(m_nodes.tyreColliders[n]);
    unmeasured[kWheels] = node(m_nodes.cockpitCollider);
    // The body is measured over the body collider alone.
    for (TSeGraphNode* c : unmeasured) c->setEnabled(false);
    m_body = CarBody::create(this, TSeBoundingVolume::ORIENTED_BOX, m_physics.mass, m_physics.downforce);
    // The colliders are enabled again before the result is checked, so they are switched off only
    // while the body is being made.
    for (TSeGraphNode* c : unmeasured) c->setEnabled(true);
    if (!m_body)
        TScCore::fatalError("Out of memory for the car body");
    setAnimationController(m_body);
    for (int32_t n = 0; n < kWheels; ++n) {
        CarWheel* w = m_body->getWheel(n);
        // Wheels 0 and 1 take the front axle's values, 2 and 3 the rear's; the spring values are
        // common to all four.
        const CarAxle& axle = n < 2 ? m_physics.front : m_physics.rear;
        w->setAxisFriction(axle.friction);
        w->setSlidingFriction(axle.slidingFriction);
        w->setLowerSlidingLimit(axle.lowerSlidingLimit);
        w->setUpperSlidingLimit(axle.upperSlidingLimit);
        w->setSpringConstant(m_physics.springConstant);
        w->setSpringDamping(m_physics.springDamping);
        w->setForceScale(m_physics.forceScale);
        // The mount is the locator's place measured in the car's frame, not in that of its parent
        // node.
        m_body->setWheelMount(n, positionInCar(m_nodes.locators[n]), m_nodes.tyreColliders[n]);
    }
    // Placing the wheels comes after the loop because it needs every mount to be set.
    m_body->placeWheels();
    // The car is held from the start until onRaceStart() lets it go; the flag is kept both here
    // and in the body.
    m_startHold = true;
    m_body->setStartHold(true);
}

void Car::setUpDetail() {
    TSeGraph* graph = getGraph();
    auto* shadow = static_cast<TSeGraphBoundedNode*>(node(m_nodes.shadow));
    // The offset is taken from the body's frame rather than the car's origin, so this step must
    // follow createBody().
    m_shadowOffset = tseTranslationOf(shadow->getLocalMatrix()) - tseTranslationOf(m_body->getBodyFrame());
    shadow->setStatic(false);
    shadow->setTransformDirty(true);
    const TScVector3 fl = positionInCar(m_nodes.locators[0]);
    // The track width runs from front left to front right, the wheelbase from front left to rear
    // left.
    m_trackWidth = TScMath::sqrt(tseClampedLengthSquared(fl - positionInCar(m_nodes.locators[1])));
    m_wheelbase = TScMath::sqrt(tseClampedLengthSquared(fl - positionInCar(m_nodes.locators[2])));

    // The low-detail hull becomes the hull's second drawable.
    auto* hull = static_cast<TSeGraphGeometry*>(graph->getNode(m_nodes.hull));
    auto* lowDetail = static_cast<TSeGraphGeometry*>(graph->getNode(m_nodes.hullLowDetail));
    // A hull that already has two drawables keeps them, and an empty low-detail node adds nothing.
    // The node leaves the tree in either case, or it would be drawn on top of the hull.
    if (hull->getDrawableCount() < 2 && lowDetail->getDrawableCount() > 0)
        hull->addDrawable(lowDetail->getDrawableIndex(0));
    graph->detach(m_nodes.hullLowDetail);
    hull->setActiveDrawable(0);
}

// Gives a node's place in the car's frame, starting from its point or its matrix, or from zero if
// it has neither. A locator at (1, 0, 0) in a group shifted by (0, 0, 2) comes out as (1, 0, 2).
TScVector3 Car::positionInCar(int32_t index) const {
    const TSeGraphNode* n = node(index);
    TScVector3 p = tseZeroVector();
    if (const TSeNodePoint* point = n->getPoint())
        p = point->local;
    else if (tseIsBoundedType(n->getTypeId()))
        p = tseTranslationOf(static_cast<const TSeGraphBoundedNode*>(n)->getLocalMatrix());
    // Up the parents to the car: each carries the point into its own parent's frame.
    for (const TSeGraphGroup* g = n->getParentGroup(); g && g != this; g = g->getParentGroup())
        p = g->getLocalMatrix().transformPoint(p);
    return p;
}

// --- The race's calls ----------------------------------------------------------------------------

void Car::setRacerIndex(int32_t index) {
    delete m_driver;
    m_driver = nullptr;
    m_racerIndex = index;
    if (!m_rules)
        m_rules = raceModeOf(getGraph());
    const RaceType type = m_rules ? m_rules->getRaceType() : RACE_QUICK;
    // Racer 0 is driven by the player except in the demo race, and the others by the other device
    // in a multiplayer race. All remaining cars get the computer driver with the racer's own
    // values. Without rules the type counts as a quick race, so only cars other than 0 reach the
    // last case, with values of zero.
    if (index == 0 && type != RACE_DEMO) {
        m_driver = CarDriver::create(this, CONTROLLER_HUMAN, kOne, kOne, kOne, kOne);
    } else if (index != 0 && type == RACE_MULTIPLAYER) {
        m_driver = CarDriver::create(this, CONTROLLER_REMOTE, kOne, kOne, kOne, kOne);
    } else if (m_rules) {
        m_driver = CarDriver::create(this, CONTROLLER_AI, m_rules->getRacerSkill(index),
                                     m_rules->getRacerAccuracy(index), m_rules->getRacerNitroHappiness(index),
                                     m_rules->getRacerAggression(index));
    } else {
        m_driver = CarDriver::create(this, CONTROLLER_AI, kZero, kZero, kZero, kZero);
    }
    TSeGraph* graph = getGraph();
    // All three nodes are detached first, whatever the index. Only racer 0 gets them back, so an
    // opponent's cameras stay out of the tree.
    for (int32_t c : {m_nodes.carCamera, m_nodes.cockpitCamera, m_nodes.lookAt}) {
        if (c >= 0)
            graph->detach(c);
    }
    // One test covers the three nodes, because findModelNodes() finds all of them or ends the
    // game.
    if (index == 0 && m_nodes.carCamera >= 0) {
        if (graph->getRoot())
            graph->attach(graph->getRootIndex(), m_nodes.carCamera);
        graph->attach(getIndex(), m_nodes.cockpitCamera);
        graph->attach(getIndex(), m_nodes.lookAt);
    }
    // The new driver is set last, replacing the one deleted at the top.
    setController(m_driver);
}

// Puts the car at a position facing the target and clears what is left of the drive before it. The
// body, the driver and the node are all reset, since each holds state of its own that would
// otherwise carry on from the old place.
void Car::respawn(const TScVector3& position, const TScVector3& target) {
    TScMatrix4 m;
    // The point looked at lies halfway to the target, which gives the same direction: from (0, 0,
    // 0) towards (0, 0, 10) it is (0, 0, 5).
    m.setLookAt(position, (position + target) / kTwo, TScVector3(kZero, kOne, kZero));
    // Protection is added to what remains, so a second respawn soon after the first extends it.
    m_spawnProtection += m_tuning.spawnProtection;
    if (m_body) {
        m_body->placeWheels();
        m_body->resetToTransform(m);
    }
    // A computer driver looks for its path anew after this; otherwise it would go on steering for
    // nodes near the old place.
    if (m_driver)
        m_driver->resetSteering();
    setThrottle(THROTTLE_COAST, false);
    setLocalMatrix(m);

    for (int32_t i = 1; i < kHistory; ++i) m_velocityHistory[i] = tseZeroVector();
    // The segment goes back to -1, as in refresh(), because the one the car was on no longer
    // applies.
    m_segment = -1;
    m_chaseSmoothing = tseZeroVector();
    m_airborne = false;
    m_longAir = true;
    m_landingSoundCounter = 3;
    m_offroad = false;
    m_offroadSteps = m_upsideDownSteps = m_airSteps = 0;
    m_doubleJumpHoldOff = m_collisionSoundHoldOff = 0;
    m_steering = kZero;
    m_smoothedRpm = kZero;
    m_gear = 0;
    m_upsideDown = false;
    m_tyreScreechPlaying = false;
    m_braking = false;
    m_carContact = false;
    for (TScFixed& spin : m_wheelSpin) spin = kZero;
    m_displaySteering = kZero;
    m_orbit = 0;
    m_orbitAngle = kZero;
    m_wrongWaySteps = 0;
    m_runningTime = 0;
    if (SoundManager* sounds = getSoundManager())
        sounds->stopEffect(SFX_TIRE_SCREECH);
    // This step's contacts were found where the car was: the body must not answer them here.
    if (TSeContactList* contacts = getContacts())
        contacts->clear();
    m_respawned = true;
    // Where its colliders are now, for the next step's collision tests.
    setTransformDirty(true);
    traverse(nullptr, TSE_PASS_COLLISION);
}

// Makes the car whole again and holds it for the start. It does not move the car or change its
// driver, which respawn() and setRacerIndex() do.
void Car::resetForRace() {
    m_hullCondition = kOne;
    for (TScFixed& c : m_wheelConditions) c = kOne;
    m_wrecked = 0;
    setSoundsFor(m_racerIndex == 0);
    // The front lights start switched off; the test for -1 lets this run before the model has been
    // set up.
    for (int32_t light : m_nodes.frontlights) {
        if (light >= 0)
            node(light)->setEnabled(false);
    }
    m_startHold = true;
    if (m_body)
        m_body->setStartHold(true);
    // Only a car driven from the other device has a remote controller. This is the counterpart of
    // the detach() in switchToAutopilot().
    if (RemoteController* remote = m_driver ? m_driver->getRemoteController() : nullptr)
        remote->attach();
}

void Car::setSoundsFor(bool player) {
    // The microphone stands for all four sound nodes, since createSoundNodes() makes them
    // together.
    if (m_nodes.microphone < 0)
        return;
    const SoundManager* sounds = getSoundManager();
    const TScFixed effects = sounds ? sounds->getEffectsVolume() : kOne;
    // Just the player's car listens; its microphone also becomes the graph's active one at the
    // end.
    node(m_nodes.microphone)->setEnabled(player);
    for (int32_t s : {m_nodes.idleSource, m_nodes.basicSource}) {
        source(s)->setEnabled(player);
        if (player)
            source(s)->setBaseVolume(source(s)->getBaseVolume() * effects);
    }
    // The two kinds of source exclude each other: a car sounds either as the player's or as one of
    // the others.
    source(m_nodes.botsSource)->setEnabled(!player);
    if (!player)
        source(m_nodes.botsSource)->setBaseVolume(source(m_nodes.botsSource)->getBaseVolume() * effects);
    if (player)
        getGraph()->setActiveMicrophoneIndex(m_nodes.microphone);
}

void Car::onRaceStart() {
    m_startHold = false;
    if (m_body)
        m_body->setStartHold(false);
    m_raceStarted = true;
}

void Car::switchToAutopilot() {
    if (!m_driver)
        return;
    const bool multiplayer = m_rules && m_rules->getRaceType() == RACE_MULTIPLAYER;
    // The link is detached while its controller still exists, before another one takes its place
    // below.
    if (RemoteController* remote = m_driver->getRemoteController())
        remote->detach();
    // The player's car, and both cars of a multiplayer race, need a computer driver put in, with
    // all four values at 1.0. Other opponents have one already and keep it.
    if (m_racerIndex == 0 || multiplayer) {
        m_driver->setController(CONTROLLER_AI, kOne, kOne, kOne, kOne);
        m_driver->resetSteering();
    }
    // Cruising is set last, because a newly made controller starts out racing. From here the car
    // brakes to a stop along the path.
    if (AiController* ai = m_driver->getAiController())
        ai->setCruise(true);
}

int32_t Car::getNetworkChannel() const {
    // The race type is tested before the cast, which is valid only for a multiplayer race.
    const bool host = m_rules && m_rules->getRaceType() == RACE_MULTIPLAYER &&
                      static_cast<const MultiplayerRace*>(m_rules)->isHost();
    return TwoDeviceRace::getCarChannel(host, m_racerIndex);
}

bool Car::canCollideWith(const TSeGraphGroup* other) const {
    const bool remote = m_driver && m_driver->getKind() == CONTROLLER_REMOTE;
    // A remote car passes through checkpoints without a collision; everything else it meets as
    // other cars do.
    return !(remote && other->getTypeId() == GAME_NODE_CHECKPOINT);
}

bool Car::wantsContactsWith(const TSeGraphGroup* other) const {
    const int32_t type = other->getTypeId();
    // Types below the game's base are the engine's own and all count. Of the game's types only
    // these four do, so a checkpoint gives no contacts to answer.
    return type < TSE_OBJECT_GAME_NODE_BASE || type == GAME_NODE_CAR || type == GAME_NODE_TRACK_SEGMENT ||
           type == GAME_NODE_SOLID || type == GAME_NODE_OBSTACLE;
}

// --- Driving -------------------------------------------------------------------------------------

void Car::setSteering(TScFixed angle) {
    m_steering = angle;
    if (m_body)
        m_body->setSteering(angle);
}

TScVector3 Car::getPosition() const {
    // Once there is a body its position is the one that counts; the node's matrix serves only
    // before that.
    return m_body ? m_body->getState().position : tseTranslationOf(getLocalMatrix());
}

TScVector3 Car::getVelocity() const {
    if (!m_body)
        return tseZeroVector();
    TScVector3 v;
    m_body->getPointVelocity(v, m_body->getState().position);
    return v;
}

// --- Condition and nitro -------------------------------------------------------------------------

void Car::applyDamage(int32_t part, TScFixed amount) {
    // Only racer 0 can be damaged, and not while the protection of a respawn lasts.
    if (m_tuning.damageDisabled != 0 || m_racerIndex != 0 || m_spawnProtection > 0)
        return;
    // The part is either the hull or a wheel number from 0 to 3; anything else would index outside
    // the array.
    TScFixed& condition = part == kPartHull ? m_hullCondition : m_wheelConditions[part];
    condition -= amount;
    if (condition > kZero)
        return;
    // A condition does not stay below zero: 0.3 less a hit of 0.5 ends at 0, so a repair counts
    // from there in full.
    condition = kZero;
    m_brokenPart = part == kPartHull ? BROKEN_HULL : BROKEN_WHEEL;
    // The race hears of the wreck once; a wreck on autopilot that is hit again stays wrecked.
    if (m_wrecked)
        return;
    // The flag is set before the race is told, so damage dealt from within that call cannot report
    // the wreck twice.
    m_wrecked = 1;
    if (m_rules)
        m_rules->wreckCar(m_racerIndex);
}

// Raises the hull and all wheels by the same amount, each up to 1.0 at most. The wrecked flag is
// left as it is.
void Car::repair(TScFixed amount) {
    const auto raise = [amount](TScFixed& c) {
        c += amount;
        if (c > kOne)
            c = kOne;
    };
    raise(m_hullCondition);
    for (TScFixed& c : m_wheelConditions) raise(c);
}

void Car::addNitro(TScFixed amount) {
    m_nitroAmount += amount;
    if (m_nitroAmount > kOne)
        m_nitroAmount = kOne;
    // The charge is filled whatever the amount, so the indicator can light without waiting for the
    // refill.
    m_nitroCharge = kOne;
}

TScFixed Car::getWheelSpinSpeed(int32_t wheel) const {
    if (!m_body || wheel < 0 || wheel >= kWheels)
        return kZero;
    return m_body->getWheel(wheel)->getSpinSpeed();
}

// The car is as good as its worst part: a hull at 0.9 with one wheel at 0.4 gives 0.4.
TScFixed Car::getCondition() const {
    TScFixed lowest = m_hullCondition;
    for (TScFixed c : m_wheelConditions) lowest = c < lowest ? c : lowest;
    return lowest;
}

bool Car::getNitroIndicator() const {
    // While nitro burns the light blinks: this bit of the tick counter changes every 128 ticks.
    if (m_nitroBurning)
        return (TScCore::getTick() & 0x80) != 0;
    // A full charge is not enough by itself; some nitro must also be left.
    return (m_nitroReady || m_nitroCharge >= kOne) && m_nitroAmount > kZero;
}

// --- Helpers -------------------------------------------------------------------------------------

SoundManager* Car::getSoundManager() const {
    return soundManagerOf(getGraph());
}

TSeGraphNode* Car::node(int32_t index) const {
    return getGraph()->getNode(index);
}

TSeGraphCamera* Car::camera(int32_t index) const {
    // The cast is unchecked and relies on findModelNodes() having verified the type of both
    // cameras.
    return static_cast<TSeGraphCamera*>(node(index));
}

TSeGraphSoundSource* Car::source(int32_t index) const {
    return static_cast<TSeGraphSoundSource*>(node(index));
}

// Returns one row of the body's rotation, an axis of the car in world space. It needs the body and
// a row from 0 to 2; row 1, for example, is made of elements 3, 4 and 5.
TScVector3 Car::getAxis(int32_t row) const {
    const TScMatrix3& r = m_body->getDerived().rotation;
    return TScVector3(r[3 * row], r[3 * row + 1], r[3 * row + 2]);
}

int32_t Car::getStepMs() const {
    const TSeGraphTicker* ticker = getGraph() ? getGraph()->getTicker() : nullptr;
    // Without a ticker the step comes from the default rate, in whole milliseconds with any
    // fraction dropped.
    return ticker ? ticker->getStep() : 1000 / TSE_DEFAULT_STEP_RATE;
}
