#pragma once
// What the application and the data hub ask of the current race mode. The race issues implement
// these modes (a single or tournament race on one device, the two-device race); GameData owns the
// one that exists and replaces it for every race.

#include <cstdint>

#include "game/app/data/ScoreTable.h"

class TournamentLadder;
struct DriverSettings;

enum RaceType : int32_t {
    RACE_QUICK = 0,
    RACE_CHAMPIONSHIP = 1,
    RACE_TOURNAMENT = 2,
    RACE_MULTIPLAYER = 3,
    RACE_DEMO = 4,
};

class RaceRules {
public:
    virtual ~RaceRules() = default;

    virtual RaceType getRaceType() const = 0;
    // Once per frame, before the screen; by default nothing.
    virtual void update() {}

    // Results of one racer (racer 0 is the local player). Times in ms; 0 = none.
    virtual bool isRacerFinished(int32_t racer) const = 0;
    virtual bool isRacerWrecked(int32_t racer) const = 0;
    virtual uint32_t getBestLapTime(int32_t racer) const = 0;
    virtual uint32_t getFinishTime(int32_t racer) const = 0;
    virtual uint32_t getBestJump(int32_t racer) const = 0;
    // 1-based.
    virtual uint32_t getRacerPosition(int32_t racer) const = 0;
    virtual int32_t getRacerPoints(int32_t racer) const = 0;
    virtual DriverSettings* getRacerDriver(int32_t racer) const = 0;
    virtual void setRacerDriver(int32_t racer, DriverSettings* driver) = 0;

    // The track raced on: pack id (0 = none) and 0-based index.
    virtual uint16_t getTrackPackId() const = 0;
    virtual uint8_t getTrackIndex() const = 0;
    virtual void setTrack(uint16_t packId, uint8_t trackIndex) = 0;

    // --- Set-up by the menus ---------------------------------------------------------------------
    virtual uint32_t getRacerCount() const = 0;
    // 0 easy, 1 normal, 2 hard. Setting it draws new computer drivers for racers 1 and up.
    virtual void setDifficulty(uint8_t difficulty) = 0;
    virtual uint8_t getDifficulty() const = 0;
    // The localised name of the difficulty; null for another value.
    virtual const char* getDifficultyText() const = 0;
    // A driver of the difficulty's list not picked for this race yet; null when none is left.
    virtual DriverSettings* pickRandomDriver(int32_t difficulty) = 0;
    // Forgets the drivers picked so far.
    virtual void clearPickedDrivers() = 0;
    // The racer whose car model is being loaded; -1 none.
    virtual void setLoadingRacer(int32_t racer) = 0;
    // Where the player's value of that kind (best lap, race time, stunt points) enters its score
    // table; -1 when it does not.
    virtual int32_t getRecordPlace(RecordKind kind) const = 0;
};

// RaceType 2: one knock-out round at a time of a championship tournament.
class TournamentRace : public RaceRules {
public:
    // Racer records for the ladder's current round.
    virtual void setupRound() = 0;
    virtual TournamentLadder* getLadder() const = 0;
};

// RaceType 3: the race against a second device.
class MultiplayerRace : public RaceRules {
public:
    // True on the device that hosts the race.
    virtual bool isHost() const = 0;
    // Back to the lobby's start: no choices made, no search running.
    virtual void resetRace() = 0;
};

class TSeGraph;

// How GameData makes the race modes; a mode whose maker is not installed is not made.
struct RaceModeFactory {
    RaceRules* (*createSingle)(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) = nullptr;
    TournamentRace* (*createTournament)(int32_t ladderSize, int32_t laps, TSeGraph* graph) = nullptr;
    MultiplayerRace* (*createMultiplayer)(int32_t racers, int32_t laps, TSeGraph* graph, bool host) = nullptr;
};
