#pragma once
// One track of a PRS animation group: the time window it plays, where it is, how fast it runs,
// and the constants that stand in for kinds of pose its key set lacks. The group owns its tracks;
// the key set belongs to the resource manager.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"

struct TSePrsKeySet;

enum TSePrsTrackFlag : uint32_t {
    TSE_PRS_INTERPOLATE = 0x1,   // else the nearest key
    TSE_PRS_LOOP = 0x2,          // else clamp at the ends
    TSE_PRS_FRAME_DRIVEN = 0x4,  // advanced once per rendered frame instead of once per step
    TSE_PRS_PLAYING = 0x8,
};

struct TSePrsTrack {
    uint32_t flags;
    TScVector3 position;
    TScQuaternion rotation;
    TScVector3 scale;
    TScFixed speed;             // 1.0 = real time
    int32_t lastUpdateTime;     // scene ms of the last advance or evaluation
    TScFixed keyRate;           // keys per second
    int32_t startTime;          // ms
    int32_t endTime;            // ms
    int32_t currentTime;        // ms
    int32_t lastEvaluatedTime;  // the current time at the last evaluation
    const TSePrsKeySet* keys;
};
