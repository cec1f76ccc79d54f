#pragma once
// What the level loader does to each car it places: tells it its racer, hands it the level's
// track data and puts it on its spawn point. The car's class comes with these beside its maker
// (GameNodeFactories::installCar), so the loader sets up whichever class the cars are made of.

#include <cstdint>

#include "engine/core/math/TScVector.h"

class Car;
class TrackData;

struct CarSetup {
    void (*setRacerIndex)(Car* car, int32_t racer) = nullptr;
    // The level the car drives on (not owned by the car).
    void (*setTrackData)(Car* car, TrackData* trackData) = nullptr;
    // Puts the car at the position, facing the target.
    void (*respawn)(Car* car, const TScVector3& position, const TScVector3& target) = nullptr;

    bool isComplete() const { return setRacerIndex && setTrackData && respawn; }

    // The set-up through a car class's own operations; only for cars made by that class's maker.
    template <class CarClass>
    static CarSetup of() {
        CarSetup s;
        s.setRacerIndex = [](Car* car, int32_t racer) { static_cast<CarClass*>(car)->setRacerIndex(racer); };
        s.setTrackData = [](Car* car, TrackData* data) { static_cast<CarClass*>(car)->setTrackData(data); };
        s.respawn = [](Car* car, const TScVector3& position, const TScVector3& target) {
            static_cast<CarClass*>(car)->respawn(position, target);
        };
        return s;
    }
};
