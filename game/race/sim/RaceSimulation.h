#pragma once
// The game's fixed-step ticker in the scene graph's ticker slot: frame time becomes whole 40 ms
// simulation steps (the application sets 25 steps a second), and each step starts the session's
// host when that is due, flushes the graph's attach queue, refreshes the collider bounds of the
// cars only (the track is static), runs the collision pairs and the contact rules, and walks the
// ticking nodes (cars with their controllers, checkpoints, triggers, start light). Network
// messages are not polled here: they arrive when the engine's scheduler runs in the frame tick.
// The application owns the one instance and installs it for the graph's lifetime.

#include <cstdint>

#include "engine/scene/managers/TSeGraphTicker.h"

class RaceSimulation : public TSeGraphTicker {
public:
    // Null when out of memory.
    static RaceSimulation* create();

    // Time offset 0 and in sync with the clock, as the engine's ticker.
    void reset() override;
    // Once per frame (the race view advances it): every step now due.
    void tick() override;

private:
    RaceSimulation() = default;
    void runStep(TSeGraph* graph);
};
