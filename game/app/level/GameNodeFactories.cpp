#include "game/app/level/GameNodeFactories.h"

GameNodeFactory GameNodeFactories::find(int32_t type) const {
    if (type < kFirstType || type > kLastType)
        return nullptr;
    return makers[type - kFirstType];
}

bool GameNodeFactories::install(int32_t type, GameNodeFactory factory) {
    if (type < kFirstType || type > kLastType)
        return false;
    makers[type - kFirstType] = factory;
    return true;
}

GameNodeFactories GameNodeFactories::standard() {
    // The car and the track nodes join as their classes are built.
    return GameNodeFactories();
}
