/*
 * A table of maker functions indexed by the node type's distance from the first type; looking up
 * and installing share one range check, and standard() fills it.
 */
#include "game/app/level/GameNodeFactories.h"

#include "game/race/car/Car.h"
#include "game/race/nodes/GameNodeType.h"

GameNodeFactory GameNodeFactories::find(int32_t type) const {
    if (type < kFirstType || type > kLastType)
        return nullptr;
    // Type 2001 reads slot 0 and type 2009 slot 8.
    return makers[type - kFirstType];
}

bool GameNodeFactories::install(int32_t type, GameNodeFactory factory) {
    if (type < kFirstType || type > kLastType)
        return false;
    makers[type - kFirstType] = factory;
    return true;
}

GameNodeFactories GameNodeFactories::standard() {
    GameNodeFactories f;
    f.install(GAME_NODE_CAR, &Car::makeNode);
    for (int32_t type = GAME_NODE_TRACK_SEGMENT; type <= GAME_NODE_RESET_ZONE; ++type)
        f.install(type, findTrackNodeFactory(type));
    return f;
}
