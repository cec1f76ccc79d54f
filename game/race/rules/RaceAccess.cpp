/*
 * Looks up the game's objects through GameData, which is cast from the graph's state manager
 * without a type check; a missing link gives null to the caller.
 */
#include "game/race/rules/RaceAccess.h"

#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"

GameData* gameDataOf(const TSeGraph* graph) {
    return graph ? static_cast<GameData*>(graph->getStateManager()) : nullptr;
}

RaceRules* raceModeOf(const TSeGraph* graph) {
    GameData* data = gameDataOf(graph);
    return data ? data->getRaceMode() : nullptr;
}

SoundManager* soundManagerOf(const TSeGraph* graph) {
    GameData* data = gameDataOf(graph);
    return data ? data->getSoundManager() : nullptr;
}
