#pragma once
// The link of the game's input chain between the engine's translating root multiplexer and the
// data hub: it forwards every event to its own listeners like the engine's multiplexer, but hands
// key events on with the key code unchanged, since the root has translated it already.

#include "engine/core/shell/TScInputMultiplexer.h"

class GameInputDispatcher : public TScInputMultiplexer {
public:
    int32_t onKeyDown(TScKeyEvent* event) override { return forwardKey(event, true); }
    int32_t onKeyUp(TScKeyEvent* event) override { return forwardKey(event, false); }
};
