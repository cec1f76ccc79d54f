#pragma once
// The race modes as the application and the data hub see them: the rules and the single-device
// modes of the race library, the two-device race (made by the multiplayer code), and the makers
// GameData creates them with. GameData owns the one that exists and replaces it for every race.

#include <cstdint>

#include "game/race/rules/RaceRules.h"
#include "game/race/rules/TournamentRace.h"

class TSeGraph;

// RaceType 3: the race against a second device.
class MultiplayerRace : public RaceRules {
public:
    // True on the device that hosts the race.
    virtual bool isHost() const = 0;
    // Back to the lobby's start: no choices made, no search running.
    virtual void resetRace() = 0;

protected:
    explicit MultiplayerRace(TSeGraph* graph) : RaceRules(RACE_MULTIPLAYER, graph) {}
};

// How GameData makes the race modes; a mode whose maker is not installed is not made.
struct RaceModeFactory {
    RaceRules* (*createSingle)(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) = nullptr;
    TournamentRace* (*createTournament)(int32_t ladderSize, int32_t laps, TSeGraph* graph) = nullptr;
    MultiplayerRace* (*createMultiplayer)(int32_t racers, int32_t laps, TSeGraph* graph, bool host) = nullptr;
};
