#pragma once
// The three plain node types that only cars meet, and that the car itself acts on: a solid wall
// that pushes it back (GAME_NODE_SOLID), an obstacle that also hurts its hull on a hard impact
// (GAME_NODE_OBSTACLE), and a reset zone that puts it back on the road (GAME_NODE_RESET_ZONE).
// Otherwise they are groups. The graph owns them.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphGroup.h"

// Only cars meet the node.
class CarBarrierNode : public TSeGraphGroup {
public:
    bool canCollideWith(const TSeGraphGroup* other) const override;
};

class SolidNode : public CarBarrierNode {
public:
    static SolidNode* create(TSeGraph* graph, int32_t index);
};

class ObstacleNode : public CarBarrierNode {
public:
    static ObstacleNode* create(TSeGraph* graph, int32_t index);
};

class ResetZoneNode : public CarBarrierNode {
public:
    static ResetZoneNode* create(TSeGraph* graph, int32_t index);
};
