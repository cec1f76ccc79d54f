/*
 * Creates the three barrier node types through the graph factory, each under its own type number,
 * and lets them share one collision filter that accepts cars alone.
 */
#include "game/race/nodes/CarBarrierNodes.h"

#include "engine/scene/graph/TSeGraphFactory.h"
#include "game/race/car/CarCast.h"
#include "game/race/nodes/GameNodeType.h"

// Subclasses inherit this test, so changing it affects walls, obstacles and reset zones together.
bool CarBarrierNode::canCollideWith(const TSeGraphGroup* other) const {
    return isCar(other);
}

SolidNode* SolidNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<SolidNode>(graph, index, GAME_NODE_SOLID);
}

ObstacleNode* ObstacleNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<ObstacleNode>(graph, index, GAME_NODE_OBSTACLE);
}

ResetZoneNode* ResetZoneNode::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<ResetZoneNode>(graph, index, GAME_NODE_RESET_ZONE);
}
