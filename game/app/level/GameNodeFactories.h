#pragma once
// The makers of the game's node types in scene files (chunk types 2001-2009: the car and the track
// nodes), one per type, as the level record reader creates the nodes. standard() holds the node
// classes of the game; tests give readers tables of their own. A type without a maker is a type the reader
// cannot read.

#include <cstdint>

#include "game/race/nodes/GameNodeType.h"

struct GameNodeFactories {
    static constexpr int32_t kFirstType = GAME_NODE_CAR;
    static constexpr int32_t kLastType = GAME_NODE_RESET_ZONE;

    // The maker of the type; null for a type outside 2001-2009 or one without a maker.
    GameNodeFactory find(int32_t type) const;
    // False (unchanged) for a type outside 2001-2009.
    bool install(int32_t type, GameNodeFactory factory);

    // The game's node classes.
    static GameNodeFactories standard();

    GameNodeFactory makers[kLastType - kFirstType + 1] = {};
};
