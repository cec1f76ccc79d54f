/*
 * Builds the fixed-field race mode in two steps, so that a failed racer setup gives the caller
 * null, not a half-made mode.
 */
#include "game/race/rules/SingleRace.h"

#include <new>

SingleRace* SingleRace::create(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) {
    SingleRace* race = new (std::nothrow) SingleRace(type, graph);
    if (race && !race->setupRacers(racers, laps)) {
        delete race;
        return nullptr;
    }
    if (race)
        race->setDifficulty(DIFFICULTY_EASY);
    return race;
}
