#pragma once
// The race mode of a fixed field on one device: the quick race (RaceType 0), the championship race
// and duel (1) and the demo race (4). The race is over for the player once the player finishes or
// is wrecked. GameData makes it (createSingleRace) and owns it for one race.

#include <cstdint>

#include "game/race/rules/RaceRules.h"

class SingleRace : public RaceRules {
public:
    // The mode with its racers and easy opponents already drawn for racers 1 and up; null when out
    // of memory. The caller then sets track, difficulty and drivers.
    static SingleRace* create(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph);

    bool isRaceOver() const override { return isRacerFinished(0); }
    bool canPause() const override { return true; }
    // Arms the start light for now + "race.start.delay".
    void start() override { armStartLight(); }

private:
    SingleRace(RaceType type, TSeGraph* graph) : RaceRules(type, graph) {}
};
