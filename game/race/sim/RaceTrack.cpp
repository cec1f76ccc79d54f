/*
 * Reaches the loaded track through the graph's race mode, null without one.
 */
#include "game/race/sim/RaceTrack.h"

#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

TrackData* trackDataOf(const TSeGraph* graph) {
    const RaceRules* race = raceModeOf(graph);
    return race ? race->getTrackData() : nullptr;
}
