#pragma once
// The race car, a scene node of type 2001 (GAME_NODE_CAR) at the root of a car model file. The
// level loader loads one per racer, gives it its racer index and the level's TrackData and puts it
// on a spawn point; the rules start it, put it on autopilot when it finishes or is wrecked, and
// pass on the repairs and nitro of level actions; the checkpoints and triggers read its racer.
//
// Once per simulation step the car's controller (a CarDriver) sets throttle and steering, then
// the car evaluates the contacts the collision manager recorded for it: hull damage, respawns,
// ground contact, landing and collision sounds with vibration, tyre screech, the air time that
// scores jumps, nitro and wheel damage; it follows its track segment, its race progress and the
// wrong-way warning. Once per rendered frame it turns its wheels, picks its detail, places its
// shadow and, for the player, the chase camera.
//
// The car owns its body (a CarBody, its animation controller), its CarDriver and the tuning it
// read; the graph owns the car and every node of its model, which the car refers to by index.
// A model that lacks a node the car needs, or a physics file that cannot be read or whose
// divisors are missing or not above 0, ends the game with a text naming it.
//
// Step and rendering code: CarStep.cpp (contacts, respawn, nitro, progress) and CarDrive.cpp
// (drivetrain, engine sound, wheels, cameras, shadow); the rest here and in Car.cpp.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScRandom.h"
#include "engine/core/math/TScVector.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "game/race/car/CarControl.h"
#include "game/race/car/CarTuning.h"
#include "game/race/nodes/GameNodeType.h"

class CarBody;
class CarDriver;
class RaceRules;
class SoundManager;
class TSeContactRecord;
class TSeGraphCamera;
class TSeGraphGeometry;
class TSeGraphSoundSource;
class TrackData;

class Car : public TSeGraphGroup {
public:
    static constexpr int32_t kWheels = 4;
    // Velocities kept, newest first.
    static constexpr int32_t kHistory = 5;
    // Damage parts: the wheels 0-3 and the hull.
    static constexpr int32_t kPartHull = 4;
    enum BrokenPart : int32_t { BROKEN_HULL = 0, BROKEN_WHEEL = 1 };

    // The node factory of type 2001: a car with its microphone and its idle, basic and bots engine
    // sources, registered at the index; null when the car or a sound node cannot be made.
    static Car* create(TSeGraph* graph, int32_t index);
    // create() as the record reader's table of node makers holds it.
    static TSeGraphGroup* makeNode(TSeGraph* graph, int32_t index) { return create(graph, index); }
    // Stops the player's tyre screech; deletes the driver and the body.
    ~Car() override;

    // --- Scene node ------------------------------------------------------------------------------
    // The model set-up, once the model file has loaded: the named nodes, both cameras, the physics
    // file of the racer being loaded and the body.
    void refresh() override;
    void setupModel() { refresh(); }
    // One simulation step (CarStep.cpp).
    void tick(int32_t unused) override;
    // One rendered frame: 2 far, 0 near (CarDrive.cpp).
    void frameUpdate(int32_t detail) override;
    // False only between a remotely driven car and a checkpoint, which the other device counts.
    bool canCollideWith(const TSeGraphGroup* other) const override;
    // Contact geometry from engine nodes, cars, track segments, solids and obstacles.
    bool wantsContactsWith(const TSeGraphGroup* other) const override;
    // Reads the physics file; a file that cannot be read or is unusable is fatal.
    virtual void loadPhysics(const char* fileName);

    // --- The race's calls ------------------------------------------------------------------------
    // Installs the controller of the racer: the player's keys for racer 0 (a computer driver in a
    // demo race), a computer driver with the racer's driver values for the others, or in a
    // two-device race the replay of the other device's car.
    virtual void setRacerIndex(int32_t index);
    virtual int32_t getRacerIndex() const { return m_racerIndex; }
    // The level's data, not owned; null until the level loader hands it over.
    virtual void setTrackData(TrackData* trackData) { m_trackData = trackData; }
    TrackData* getTrackData() const { return m_trackData; }
    // Puts the car at the position facing the target, at rest, with every step counter cleared.
    virtual void respawn(const TScVector3& position, const TScVector3& target);
    // Before the start: intact, the player's sounds (or an opponent's), held on the grid; a
    // remotely driven car starts listening on its channel.
    virtual void resetForRace();
    // The start light has run: no hold, the race is on.
    virtual void onRaceStart();
    // A computer driver cruising to a stop takes over (the car finished or was wrecked); a remotely
    // driven car stops listening first.
    virtual void switchToAutopilot();

    // --- Driving (the controllers) --------------------------------------------------------------
    // The drivetrain's command for this step (CarDrive.cpp).
    void setThrottle(ThrottleMode mode, bool nitro);
    ThrottleMode getThrottle() const { return m_throttle; }
    // Radians, positive to the right; turns the body's front wheels.
    void setSteering(TScFixed angle);
    virtual TScFixed getSteering() const { return m_steering; }
    bool isBraking() const { return m_braking; }
    // The body's centre (the node's place before the model is set up).
    virtual TScVector3 getPosition() const;
    // The body's velocity at its centre, per second.
    TScVector3 getVelocity() const;
    // The current track segment's number, looked up when the car has none yet; -1 without track
    // data or off every segment.
    virtual int32_t getTrackSegment() const;
    // A remotely driven car is told its segment by the peer.
    void setTrackSegment(int32_t segment) { m_segment = segment; }
    // The receiver id this car's states travel on between the two devices: 1000 + racer index on
    // the host, 1001 - racer index on the client, so both devices use one channel per car.
    int32_t getNetworkChannel() const;
    // The length of a simulation step.
    int32_t getStepMs() const;
    int32_t getPreviousTrackSegment() const { return m_previousSegment; }
    bool isAirborne() const { return m_airborne; }
    // The car's axes in the world (its body's rotation rows): 0 right, 1 up, 2 forward.
    TScVector3 getAxis(int32_t row) const;
    CarBody* getBody() const { return m_body; }
    CarDriver* getDriver() const { return m_driver; }
    const CarPhysics& getPhysics() const { return m_physics; }
    const CarTuning& getTuning() const { return m_tuning; }
    RaceRules* getRules() const { return m_rules; }

    // --- Condition and nitro ---------------------------------------------------------------------
    // The part (0-3 a wheel, 4 the hull) loses the amount; at 0 the car is wrecked. Nothing with
    // damage disabled, for computer cars (racers other than 0) and while spawn protection lasts.
    void applyDamage(int32_t part, TScFixed amount);
    virtual void repair(TScFixed amount);
    // Adds the amount (capped at 1.0) and charges the nitro fully: ready in the next step.
    virtual void addNitro(TScFixed amount);
    // The lowest of hull and wheel conditions, 0 .. 1.0 (intact).
    virtual TScFixed getCondition() const;
    // "car.disable.damage" is set.
    virtual bool isDamageDisabled() const { return m_tuning.damageDisabled != 0; }
    TScFixed getHullCondition() const { return m_hullCondition; }
    TScFixed getWheelCondition(int32_t n) const { return m_wheelConditions[n]; }
    bool isWrecked() const { return m_wrecked != 0; }
    BrokenPart getBrokenPart() const { return m_brokenPart; }
    // Lit while the nitro can be fired; blinking (128 ms) while it burns.
    virtual bool getNitroIndicator() const;
    // Both 0 .. 1.0.
    virtual TScFixed getNitroAmount() const { return m_nitroAmount; }
    virtual TScFixed getNitroCharge() const { return m_nitroCharge; }
    void setNitroCharge(TScFixed charge) { m_nitroCharge = charge; }
    // Per step.
    TScFixed getNitroRefill() const { return m_chargeRefill; }
    void setNitroRefill(TScFixed refill) { m_chargeRefill = refill; }
    TScFixed getNitroDrain() const { return m_chargeDrain; }
    bool isNitroBurning() const { return m_nitroBurning; }
    bool isNitroReady() const { return m_nitroReady; }

    // --- Race state the screens read -------------------------------------------------------------
    // 0..1.0 of the whole race.
    virtual TScFixed getProgress() const { return m_progress; }
    // Simulation ms since the car was last put on the track.
    virtual int32_t getRunningTime() const { return m_runningTime; }
    bool isOrbiting() const { return m_orbit != 0; }
    // The chase camera circles the car.
    virtual void setOrbitCamera(bool on) { m_orbit = on ? 1 : 0; }
    // Graph indices of the chase and the cockpit camera; -1 before the model is set up.
    virtual int32_t getChaseCamera() const { return m_nodes.carCamera; }
    virtual int32_t getCockpitCamera() const { return m_nodes.cockpitCamera; }
    TScFixed getOrbitAngle() const { return m_orbitAngle; }
    bool isUpsideDown() const { return m_upsideDown; }
    bool isRaceStarted() const { return m_raceStarted; }
    int32_t getSpawnProtection() const { return m_spawnProtection; }
    int32_t getWrongWaySteps() const { return m_wrongWaySteps; }
    bool isLongAir() const { return m_longAir; }
    int32_t getAirSteps() const { return m_airSteps; }
    int32_t getOffroadSteps() const { return m_offroadSteps; }
    int32_t getUpsideDownSteps() const { return m_upsideDownSteps; }
    int32_t getDoubleJumpHoldOff() const { return m_doubleJumpHoldOff; }
    int32_t getCollisionSoundHoldOff() const { return m_collisionSoundHoldOff; }
    bool isTyreScreechPlaying() const { return m_tyreScreechPlaying; }
    bool isRoofScreechPlaying() const { return m_roofScreechPlaying; }
    const TScVector3& getVelocityHistory(int32_t age) const { return m_velocityHistory[age]; }

    // --- Drivetrain and view state (CarDrive.cpp) -------------------------------------------------
    TScFixed getRpm() const { return m_rpm; }
    TScFixed getSmoothedRpm() const { return m_smoothedRpm; }
    int32_t getGear() const { return m_gear; }
    TScFixed getWheelSpinAngle(int32_t n) const { return m_wheelSpin[n]; }
    // The body's spin speed of the wheel (0 left front, 1 right front, 2 left rear, 3 right
    // rear); 0 for another number or before the model is set up.
    virtual TScFixed getWheelSpinSpeed(int32_t wheel) const;
    TScFixed getFov() const { return m_fov; }
    TScFixed getTrackWidth() const { return m_trackWidth; }
    TScFixed getWheelbase() const { return m_wheelbase; }

    // --- The model's nodes (graph indices) -------------------------------------------------------
    struct Nodes {
        int32_t carCamera, lookAt, cockpitCamera;
        int32_t tyreColliders[kWheels];
        int32_t wheels[kWheels];
        int32_t locators[kWheels];
        int32_t bodyCollider, cockpitCollider;
        int32_t shadow, hull, hullLowDetail, windows, pipes, backlight, frontlights[2];
        int32_t microphone, idleSource, basicSource, botsSource;
    };
    const Nodes& getNodes() const { return m_nodes; }
    // The model's names of the nodes above, in wheel order where there are four.
    static const char* const kTyreColliderNames[kWheels];
    static const char* const kWheelNames[kWheels];
    static const char* const kLocatorNames[kWheels];

protected:
    Car();

private:
    // --- Set-up (Car.cpp) ------------------------------------------------------------------------
    // The four sound nodes, made and attached; false when one cannot be made.
    bool createSoundNodes();
    // The graph index of the named node below the car; a missing one is fatal.
    int32_t requireNode(const char* name) const;
    void findModelNodes();
    void setUpCameras();
    // The physics file of the racer being loaded: its driver's pack's "car.%u.physics".
    const char* findPhysicsFile() const;
    void createBody();
    void setUpDetail();
    // Where a node of the model sits in the car's frame.
    TScVector3 positionInCar(int32_t index) const;
    void setSoundsFor(bool player);

    // --- Step (CarStep.cpp) ----------------------------------------------------------------------
    void updateTrackSegment();
    // One record of the contact list; may unlink it.
    void evaluateContact(TSeContactRecord* record, TScFixed impactScale);
    void playImpactSounds(const TSeContactRecord& record, int32_t otherType, TScFixed impactScale);
    void playCarContactSounds(const TSeContactRecord& record, TScFixed impactScale);
    void updateRoof();
    void applyRespawnRules();
    // Behind the path node nearest to the car.
    void respawnOnPath();
    void updateNitro();
    void scoreJumps();
    void updateWheels();
    void updateTyreScreech();
    void updateProgress();
    void updateWrongWay();
    // A sound effect with its pitch jitter of `swing` Hz; the volume capped at 1.0.
    void playEffect(int32_t effect, TScFixed volume, int32_t swing);
    // Vibration of the duration (ms) at level (0..1.0, capped).
    void vibrate(int32_t durationMs, TScFixed level);
    // A random pitch offset in -swing/2 .. swing/2 Hz.
    float pitchJitter(int32_t swing);

    // --- Drivetrain and view (CarDrive.cpp) ------------------------------------------------------
    void decideNitro(bool wanted);
    void updateRpm();
    void updateEngineSound();
    void updateWheelDisplay();
    void updateDetail(int32_t detail);
    void updateChaseCamera();
    void updateShadow();
    void updateFieldOfView();
    void applyPitchJitter();

    // --- Helpers ---------------------------------------------------------------------------------
    SoundManager* getSoundManager() const;
    TSeGraphNode* node(int32_t index) const;
    TSeGraphCamera* camera(int32_t index) const;
    TSeGraphSoundSource* source(int32_t index) const;

    // Links.
    int32_t m_racerIndex = -1;
    TrackData* m_trackData = nullptr;
    RaceRules* m_rules = nullptr;
    CarBody* m_body = nullptr;
    CarDriver* m_driver = nullptr;
    Nodes m_nodes;
    TScMatrix4 m_wheelMatrices[kWheels];
    TScVector3 m_shadowOffset;
    TScFixed m_trackWidth;
    TScFixed m_wheelbase;
    CarTuning m_tuning{};
    CarPhysics m_physics{};

    // Condition.
    TScFixed m_hullCondition;
    TScFixed m_wheelConditions[kWheels];
    uint8_t m_wrecked = 0;
    BrokenPart m_brokenPart = BROKEN_HULL;
    int32_t m_spawnProtection = 0;

    // Nitro.
    TScFixed m_nitroAmount;
    bool m_nitroBurning = false;
    bool m_nitroReady = true;
    TScFixed m_nitroCharge;
    TScFixed m_chargeDrain;
    TScFixed m_chargeRefill;

    // Motion.
    bool m_airborne = false;
    bool m_longAir = false;
    int32_t m_airStartTime = 0;
    int32_t m_airSteps = 0;
    int32_t m_offroadSteps = 0;
    int32_t m_upsideDownSteps = 0;
    bool m_upsideDown = false;
    bool m_offroad = false;
    bool m_carContact = false;
    int32_t m_doubleJumpHoldOff = 0;
    int32_t m_collisionSoundHoldOff = 0;
    int32_t m_landingSoundCounter = 0;
    int32_t m_lastVibration = 0;
    TScVector3 m_velocityHistory[kHistory];
    int32_t m_runningTime = 0;
    bool m_raceStarted = false;
    bool m_startHold = false;
    // Set by respawn: the rest of the step's contacts no longer apply.
    bool m_respawned = false;

    // Track.
    int32_t m_segment = -1;
    int32_t m_previousSegment = -1;
    TScFixed m_groundLevel;
    TScFixed m_progress;
    int32_t m_wrongWaySteps = 0;

    // Controls.
    ThrottleMode m_throttle = THROTTLE_COAST;
    TScFixed m_steering;
    bool m_braking = false;

    // Sound.
    bool m_tyreScreechPlaying = false;
    bool m_roofScreechPlaying = false;
    TScFastRandom m_random;

    // Drivetrain and view.
    TScFixed m_rpm;
    TScFixed m_smoothedRpm;
    int32_t m_gear = 0;
    TScFixed m_wheelSpin[kWheels];
    TScFixed m_displaySteering;
    TScFixed m_chaseFovBase;
    TScFixed m_cockpitFovBase;
    TScFixed m_fov;
    TScVector3 m_chaseSmoothing;
    uint8_t m_orbit = 0;
    TScFixed m_orbitAngle;
};
