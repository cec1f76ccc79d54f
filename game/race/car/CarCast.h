#pragma once
// The car that a graph object is: the graph tells its objects apart by type id.

#include "game/race/car/Car.h"
#include "game/race/nodes/GameNodeType.h"

// Null when the object is no car (or none).
inline Car* asCar(TSeGraphObject* object) {
    return object && object->getTypeId() == GAME_NODE_CAR ? static_cast<Car*>(object) : nullptr;
}
inline const Car* asCar(const TSeGraphObject* object) {
    return object && object->getTypeId() == GAME_NODE_CAR ? static_cast<const Car*>(object) : nullptr;
}
inline bool isCar(const TSeGraphObject* object) {
    return asCar(object) != nullptr;
}
