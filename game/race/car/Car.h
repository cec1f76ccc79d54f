#pragma once
// The race car as the rules and the track reach it: a scene node of type 2001 (GAME_NODE_CAR) that
// knows its racer. The rules start it, hand it to the autopilot when it finishes or is wrecked, and
// pass on the repairs and nitro of level actions; the checkpoints and triggers read its racer. The
// car's own issue builds the node on this class; the graph owns every car.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

class Car : public TSeGraphGroup {
public:
    // 0-based racer index; -1 until the level loader gives it one.
    virtual int32_t getRacerIndex() const = 0;
    // The start light has run: the car may drive.
    virtual void onRaceStart() = 0;
    // The car drives on by itself (finished or wrecked).
    virtual void switchToAutopilot() = 0;
    // Adds the amount (16.16, 1.0 = all) to the hull and every wheel.
    virtual void repair(TScFixed amount) = 0;
    // Adds the amount (16.16, 1.0 = a full tank) to the nitro.
    virtual void addNitro(TScFixed amount) = 0;
};
