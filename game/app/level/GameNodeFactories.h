#pragma once
// The makers of the game's node types in scene files (chunk types 2001-2009: the car and the track
// nodes), one per type, as the level record reader creates the nodes, and the set-up the level
// loader gives the cars, which comes with the car's maker. standard() holds the node classes of
// the game; tests give readers tables of their own. A type without a maker is a type the reader
// cannot read.

#include <cstdint>

#include "game/app/level/CarSetup.h"
#include "game/race/nodes/GameNodeType.h"

struct GameNodeFactories {
    static constexpr int32_t kFirstType = GAME_NODE_CAR;
    static constexpr int32_t kLastType = GAME_NODE_RESET_ZONE;

    // The maker of the type; null for a type outside 2001-2009 or one without a maker.
    GameNodeFactory find(int32_t type) const;
    // False (unchanged) for a type outside 2001-2009.
    bool install(int32_t type, GameNodeFactory factory);
    // The car's maker with the set-up of the class it makes; false (unchanged) without a maker or
    // with an incomplete set-up.
    bool installCar(GameNodeFactory maker, const CarSetup& setup);

    // The game's node classes.
    static GameNodeFactories standard();

    GameNodeFactory makers[kLastType - kFirstType + 1] = {};
    CarSetup carSetup;
};
