#pragma once
// The current race mode: who races and over how many laps, when the race started, every lap stamp,
// each racer's position, checkpoint progress, points and wreck state, the scoring of jumps and
// finishes with the three record places, and the timed texts of the head-up display. GameData owns
// the one race mode and replaces it for every race; SingleRace, TournamentRace and the two-device
// race fill in the abstract operations. The car, the track nodes, the level actions, the race
// screen, the head-up display and the application reach it through the hub.
//
// Race times (start time, lap stamps, lap and race times) are ms of simulation time, the scene
// graph's ticker, so they stop while a race is paused; only the expiry of the timed texts reads the
// engine clock. Racer 0 is always the local player. Main thread only, except onEvent, which the
// music player calls on the audio thread.
//
// The mode owns its racer records, message buffers and the list of drivers it drew; it keeps the
// graph, the hub's settings stack, the level's TrackData and the drivers without owning them.

#include <cstdint>

#include "engine/audio/xm/TScXmEvent.h"
#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/math/TScFixed.h"
#include "game/app/data/ScoreTable.h"
#include "game/race/rules/RaceMessages.h"

class Car;
class GameData;
class RaceCameraControl;
class ResourceStack;
class SoundManager;
class TSeGraph;
class TrackData;
struct DriverSettings;

enum RaceType : int32_t {
    RACE_QUICK = 0,
    RACE_CHAMPIONSHIP = 1,  // a championship race or a duel
    RACE_TOURNAMENT = 2,
    RACE_MULTIPLAYER = 3,
    RACE_DEMO = 4,
};

enum Difficulty : int32_t {
    DIFFICULTY_EASY = 0,
    DIFFICULTY_NORMAL = 1,
    DIFFICULTY_HARD = 2,
};

// One racer of the current race. Times are simulation ms.
struct RacerRecord {
    // Stamps written; 1 at set-up, when stamp 0 is the start.
    uint32_t lapStampCount;
    // Lap count + 1 entries (owned): stamp 0 the start, stamp n the end of lap n.
    int32_t* lapStamps;
    uint32_t finished;     // on the last lap or by a wreck
    uint32_t bestLapTime;  // 0 = no lap yet
    // The last checkpoint passed in order (0 = the start and finish line).
    int16_t checkpointProgress;
    uint32_t position;  // 1-based
    // Stunt points, finish points and the points of level actions.
    int32_t totalPoints;
    uint32_t wrecked;
    // Added to the next scored jump, which also takes the multiplier (1 = none).
    int32_t pendingStuntBonus;
    uint32_t stuntMultiplier;
    uint32_t bestJumpPoints;
};

// A track's gradient sky: 0xRRGGBB colours and 16.16 shapes.
struct GradientSky {
    uint32_t sky;
    uint32_t horizon;
    uint32_t ground;
    uint32_t corners;
    TScFixed shadeHeight;
    TScFixed horizonPosition;
    TScFixed radius;
};

// A track's physics, in the order the physics manager takes them.
struct TrackPhysics {
    TScFixed gravity;
    TScFixed linearDamping;
    TScFixed angularDamping;
    TScFixed carRestitution;
    TScFixed restitution;
    TScFixed slidingFriction;
    TScFixed staticFriction;
};

class RaceRules : public TScXmEventListener {
public:
    static constexpr int32_t kMaxRacers = 4;
    // Texts built from the message formats are cut to this.
    static constexpr int32_t kTextBytes = 100;
    static constexpr int32_t kPickedCapacity = 10;
    static constexpr int32_t kMaxDriverDraws = 10000;
    // The stunt jingle: its module order and music state; a cell with effect 26 ends it.
    static constexpr int16_t kJingleOrder = 41;
    static constexpr int32_t kJingleState = 2;
    static constexpr int32_t kMusicEndEffect = 26;

    // Leaves the music player's listeners, then release.
    ~RaceRules() override;
    RaceRules(const RaceRules&) = delete;
    RaceRules& operator=(const RaceRules&) = delete;

    // --- Music (the audio thread) -------------------------------------------------------------
    void onEvent(uint32_t noteAndInstrument, uint32_t volumeAndEffect, uint32_t parameter,
                 TScXmPlayer* player) override;
    // The end of the stunt jingle: the music stops at the next frame (the sound manager carries
    // out the request on the main thread).
    void onMusicEvent();

    // --- The mode's operations ----------------------------------------------------------------
    // A racer crossed the finish line at simulation time `time`; ignored before the start and for
    // a finished racer.
    virtual void lapCompleted(int32_t time, int32_t racer);
    virtual bool isRaceOver() const = 0;
    virtual bool isRacerFinished(int32_t racer) const { return m_racers[racer].finished != 0; }
    virtual bool isRacerWrecked(int32_t racer) const { return m_racers[racer].wrecked != 0; }
    virtual bool canPause() const = 0;
    // Keeps the level's data (not owned) and runs its start actions.
    virtual void setTrackData(TrackData* trackData);
    // Called once by the race screen when the race begins.
    virtual void start() = 0;
    // Whether the player won (finished first, not wrecked); the answer is kept.
    virtual bool end();
    // Once per frame, before the screen.
    virtual void update() {}
    // The racer passed the checkpoint in order; its position follows.
    virtual void setCheckpoint(int32_t racer, int32_t checkpoint);
    virtual int32_t getCarRacerIndex(int32_t car) const { return car; }
    virtual int32_t getCarSpawnIndex(int32_t car) const { return car; }

    // --- Set-up -----------------------------------------------------------------------------------
    // New racer records (racers clamped to 1..kMaxRacers, laps to at least 1), empty messages, a
    // new picked-driver list, the position multipliers and finish points of the racer count; no
    // track data, no track, no record places. False when out of memory (nothing is kept then).
    bool setupRacers(int32_t racers, int32_t laps);
    // Frees the records, the messages and the picked list; the counts and the start time become 0.
    void release();
    // The start light has run: the race starts at `time`, and so does every car.
    void startClock(int32_t time);
    // The racer's car is wrecked: finished and wrecked, on autopilot; the player sees the wreck
    // texts.
    void wreckCar(int32_t racer);

    virtual RaceType getRaceType() const { return m_raceType; }
    virtual uint32_t getRacerCount() const { return m_racerCount; }
    int32_t getLapCount() const { return static_cast<int32_t>(m_lapCount); }
    // 0 = not started.
    int32_t getStartTime() const { return m_startTime; }
    const RacerRecord& getRacer(int32_t racer) const { return m_racers[racer]; }
    bool hasPlayerWon() const { return m_playerWon != 0; }
    TrackData* getTrackData() const { return m_trackData; }
    TSeGraph* getGraph() const { return m_graph; }
    // The racer whose car the level loader is loading; -1 none.
    int32_t getLoadingRacer() const { return m_loadingRacer; }
    virtual void setLoadingRacer(int32_t racer) { m_loadingRacer = racer; }
    // The race screen's camera while it shows the race; null otherwise (not owned).
    RaceCameraControl* getCameraControl() const { return m_cameraControl; }
    void setCameraControl(RaceCameraControl* control) { m_cameraControl = control; }

    // --- Times (now = the current simulation time) ---------------------------------------------
    // The lap-stamp count held to 1..lap count.
    int32_t getCurrentLap(int32_t racer) const;
    int32_t getLapStampCount(int32_t racer) const {
        return static_cast<int32_t>(m_racers[racer].lapStampCount);
    }
    uint32_t getCurrentLapTime(int32_t now, int32_t racer) const;
    uint32_t getElapsedTime(int32_t now, int32_t racer) const;
    // Stamp lap - stamp lap-1; 0 for lap 0 or a lap not yet stamped.
    uint32_t getLapTime(int32_t racer, int32_t lap) const;
    uint32_t getLastLapTime(int32_t racer) const;
    virtual uint32_t getBestLapTime(int32_t racer) const { return m_racers[racer].bestLapTime; }
    // The race time of a racer that crossed the line for the last time; 0 otherwise.
    virtual uint32_t getFinishTime(int32_t racer) const;
    virtual uint32_t getBestJump(int32_t racer) const { return m_racers[racer].bestJumpPoints; }

    // --- Positions and checkpoints ------------------------------------------------------------
    // The checkpoint that counts next: progress + 1, or 0 (the finish line) after the last group.
    int32_t getNextCheckpoint(int32_t racer) const;
    int32_t getCheckpointProgress(int32_t racer) const { return m_racers[racer].checkpointProgress; }
    // Overtakes the racers ahead with less progress that have not finished.
    void updatePosition(int32_t racer);
    // The racer at the 1-based position, or -1.
    int32_t findRacerAtPosition(uint32_t position) const;
    virtual uint32_t getRacerPosition(int32_t racer) const { return m_racers[racer].position; }
    virtual int32_t getRacerPoints(int32_t racer) const { return m_racers[racer].totalPoints; }

    // --- Drivers (racers 0..kMaxRacers-1) -------------------------------------------------------
    virtual void setRacerDriver(int32_t racer, DriverSettings* driver);
    virtual DriverSettings* getRacerDriver(int32_t racer) const;
    // The driver's values; 0 for a racer without a driver.
    TScFixed getRacerSkill(int32_t racer) const;
    TScFixed getRacerAccuracy(int32_t racer) const;
    TScFixed getRacerNitroHappiness(int32_t racer) const;
    TScFixed getRacerAggression(int32_t racer) const;
    // Stores it (Difficulty) and draws new opponents of that difficulty for racers 1 and up.
    virtual void setDifficulty(uint8_t difficulty);
    virtual uint8_t getDifficulty() const { return m_difficulty; }
    // The localised name of the difficulty; null for another value.
    virtual const char* getDifficultyText() const;
    // A driver of the current pack's list for the difficulty that is not yet racing; null when
    // the list is absent or empty or no new driver turns up in kMaxDriverDraws draws.
    virtual DriverSettings* pickRandomDriver(int32_t difficulty);
    // Forgets the drivers drawn so far.
    virtual void clearPickedDrivers() { m_pickedDrivers.clear(); }

    // --- Track (pack keys with the 1-based track number) ---------------------------------------
    virtual void setTrack(uint16_t packId, uint8_t trackIndex);
    virtual uint16_t getTrackPackId() const { return m_trackPackId; }
    virtual uint8_t getTrackIndex() const { return m_trackIndex; }
    // The value of the key made from the format and the track number, in the track's pack; null
    // without a track.
    const char* getTrackKey(const char* format) const;
    const char* getTrackModel() const { return getTrackKey("track.%u.model"); }
    const char* getTrackName() const { return getTrackKey("track.%u.name"); }
    TScFixed getSpawnGroundLevel() const { return getTrackFixed("track.%u.spawn.ground.level"); }
    // False without a track or when the gradient sky is off (colours 0, shade height 1.4).
    bool getGradientSky(GradientSky& out) const;
    // False without a track.
    bool getPhysicsParams(TrackPhysics& out) const;
    void getLodLimits(TScFixed& perspective, TScFixed& texturing) const;
    TScFixed getCarCameraFarClip() const { return getTrackFixed("track.%u.car.camera.farclip"); }
    TScFixed getLodLowLimitSq() const { return getTrackFixed("track.%u.lod.low.limit.sq"); }

    // --- Timed messages -------------------------------------------------------------------------
    // Shows the text (RaceMessageSlotKind) for displayMs of engine-clock time; a null text keeps
    // what the slot showed before.
    void showMessage(int32_t kind, int32_t displayMs, const char* text);
    // The text of a slot while it shows; null for an empty or expired slot.
    const char* getMessage(int32_t slot);

    // --- Scoring --------------------------------------------------------------------------------
    // A jump of airTime simulation steps (16.16) landed; true when it scored.
    bool scoreJump(TScFixed airTime, int32_t racer);
    void addPoints(int32_t racer, int32_t points);
    void addStuntBonus(int32_t racer, int32_t points);
    void setStuntMultiplier(int32_t racer, uint32_t multiplier);
    // The level actions' repair and nitro for the racer's car (16.16, 1.0 = all).
    void repairCar(int32_t racer, TScFixed amount);
    void addNitro(int32_t racer, TScFixed amount);
    // The place (0-based) at which the player's best lap, race time or best jump would enter its
    // score table; -1 when it does not.
    virtual int32_t getRecordPlace(RecordKind kind) const;
    int32_t getPositionMultiplier(uint32_t position) const;
    int32_t getFinishPoints(uint32_t position) const;

protected:
    // Reads the settings and listens to the music; the racers come with setupRacers, which the
    // mode's create calls. A null graph (or a graph without the hub) gives a mode without
    // settings, sound or content.
    RaceRules(RaceType type, TSeGraph* graph);

    // The start of both single-device modes: the start light goes at now + "race.start.delay".
    void armStartLight();
    GameData* getGameData() const;
    ResourceStack* getSettings() const { return m_settings; }

private:
    struct MessageFormat {
        char* text;  // owned; null when the key is missing
        int32_t displayMs;
    };

    void readMessageFormats();
    // Reads "f:<key>" checked against the conversions; the display time is written only when the
    // key exists, into `displayMs` (formats may share one).
    char* readFormat(const char* key, const char* conversions, int32_t* displayMs);
    void freeMessageFormats();
    void readPositionTables();
    SoundManager* getSoundManager() const;
    // The racer's car in the track data; null when there is none.
    Car* getCar(int32_t racer) const;
    TScFixed getTrackFixed(const char* format) const;
    int32_t getTrackInt(const char* format) const;
    // Finish points for the racer's position; for the player also the best-lap and race-time
    // places.
    void finishRacer(int32_t racer);
    // Where the value enters the pack's table of that kind for the current track; -1 when not.
    int32_t findRecordPlace(RecordKind kind, uint32_t value) const;
    // Formats into a kTextBytes buffer and shows it as a general text for displayMs; a missing
    // format shows nothing and takes no slot.
    void showFormatted(const MessageFormat& format, int32_t displayMs, ...);
    void showJumpTexts(uint32_t multiplier, int32_t bonus, int32_t position, int32_t jump, int32_t points);
    void playCrowd();

    RaceType m_raceType;
    uint32_t m_racerCount = 0;
    uint32_t m_lapCount = 0;
    int32_t m_startTime = 0;
    RacerRecord* m_racers = nullptr;
    uint32_t m_playerWon = 0;
    DriverSettings* m_drivers[kMaxRacers] = {};
    uint16_t m_trackPackId = 0;
    uint8_t m_trackIndex = 255;
    uint8_t m_difficulty = DIFFICULTY_EASY;
    TrackData* m_trackData = nullptr;
    TSeGraph* m_graph;
    ResourceStack* m_settings = nullptr;
    TScFixed m_jumpMinimum = TScFixed::fromRaw(0);
    TScFixed m_jumpPointsFactor = TScFixed::fromRaw(0);
    int32_t m_crowdThreshold = 0;
    int32_t m_loadingRacer = -1;
    RaceMessages m_messages;
    TScDynamicArray m_pickedDrivers;  // DriverSettings*
    int32_t m_recordPlaces[3] = {-1, -1, -1};
    // "game.stuntjump" and "game.stuntjump2" share the jump text's display time, and the two wreck
    // texts the first one's: the key read later sets it.
    MessageFormat m_stuntJump = {};
    MessageFormat m_stuntBonus = {};
    MessageFormat m_stuntMultiplier = {};
    MessageFormat m_totalPoints = {};
    MessageFormat m_lapCompleted = {};
    MessageFormat m_carWrecked = {};
    MessageFormat m_carWreckedContinue = {};
    int32_t m_positionMultipliers[kMaxRacers] = {};
    int32_t m_finishPoints[kMaxRacers] = {};
    RaceCameraControl* m_cameraControl = nullptr;
};

// "mm:ss:hh" of a race time: minutes (mod 99), seconds and hundredths, always two digits each.
void formatRaceTime(uint32_t ms, char* buffer, int32_t size);
