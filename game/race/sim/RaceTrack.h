#pragma once
// The loaded level's track data as the race's graph managers reach it from the scene graph: the
// level loader hands it to the current race mode, which the data hub in the graph's state-manager
// slot holds.

#include <cstdint>

#include "game/race/track/TrackData.h"

class TSeGraph;

// Null when the graph, the hub, the race mode or the level is missing.
TrackData* trackDataOf(const TSeGraph* graph);

// Calls f(car) for every car of the track, in racer order.
template <class F>
void forEachCar(const TrackData* track, F f) {
    for (int32_t racer = 0; track && racer < TrackData::kMaxCars; ++racer) {
        if (Car* car = track->getCar(racer))
            f(car);
    }
}
