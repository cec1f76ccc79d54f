#pragma once
// A car node that keeps what the level loader sets up (its racer, the track data, where it was
// put) and does nothing else: the car of the level loader's tests, benchmark and fuzz target while
// the car class itself is not built. install() puts its maker in a factory table.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/scene/graph/TSeGraphFactory.h"
#include "game/app/level/GameNodeFactories.h"
#include "game/race/car/Car.h"
#include "game/race/nodes/GameNodeType.h"

namespace level_fixture {

class PlainCar : public Car {
public:
    static TSeGraphGroup* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<PlainCar>(graph, index, GAME_NODE_CAR);
    }
    static void install(GameNodeFactories& factories) { factories.install(GAME_NODE_CAR, create); }

    // No model to set up: the car stays a plain group.
    void refresh() override { TSeGraphGroup::refresh(); }
    void setRacerIndex(int32_t index) override { racer = index; }
    void setTrackData(TrackData* data) override { trackData = data; }
    void respawn(const TScVector3& position, const TScVector3& target) override {
        respawns.push_back({position, target});
    }

    int32_t getRacerIndex() const override { return racer; }
    void onRaceStart() override {}
    void switchToAutopilot() override {}
    void repair(TScFixed) override {}
    void addNitro(TScFixed) override {}

    int32_t racer = -1;
    TrackData* trackData = nullptr;
    std::vector<std::pair<TScVector3, TScVector3>> respawns;
};

}  // namespace level_fixture
