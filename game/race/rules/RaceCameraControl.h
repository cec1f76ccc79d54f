#pragma once
// How the race reaches the race screen's camera: the start light switches to the in-car camera
// (the outside one in a demo race) as it lights its first lamp. The race screen implements it and
// hands itself to the race mode while it shows the race (RaceRules::setCameraControl).

#include <cstdint>

class RaceCameraControl {
public:
    virtual ~RaceCameraControl() = default;
    // Mode 0 the outside camera, 1 the in-car camera; the flag is the outside camera's orbit.
    virtual void setCameraMode(int32_t mode, int32_t flag) = 0;
};
