#pragma once
// A car node that keeps its racer and does nothing else: the car of the level loader's benchmark
// and fuzz target while the car class itself is not built.

#include <cstdint>

#include "engine/scene/graph/TSeGraphFactory.h"
#include "game/race/car/Car.h"
#include "game/race/nodes/GameNodeType.h"

namespace level_fixture {

class PlainCar : public Car {
public:
    static TSeGraphGroup* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<PlainCar>(graph, index, GAME_NODE_CAR);
    }
    void setRacerIndex(int32_t racer) override { m_racer = racer; }
    void setTrackData(TrackData*) override {}
    void respawn(const TScVector3&, const TScVector3&) override {}
    int32_t getRacerIndex() const override { return m_racer; }
    void onRaceStart() override {}
    void switchToAutopilot() override {}
    void repair(TScFixed) override {}
    void addNitro(TScFixed) override {}

private:
    int32_t m_racer = -1;
};

}  // namespace level_fixture
