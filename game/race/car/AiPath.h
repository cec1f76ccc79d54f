#pragma once
// The stretch of the level's path a computer driver looks at: the node being approached and the
// five after it, chosen at each fork by a draw against the driver's skill, and the node passed
// last. Targets lie between a path node and its "bad" node, by the driver's accuracy. The path
// nodes belong to the level's TrackData; the computer driver owns its AiPath.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

class GameRandom;
struct PathNode;

class AiPath {
public:
    static constexpr int32_t kWindow = 6;

    // Forks taken with probability `branchThreshold` (16.16, 1.0 always); targets at `laneFactor`
    // (1.0 the path node, 0 its bad node). Draws come from `random`, which may be null (no forks).
    AiPath(TScFixed branchThreshold, TScFixed laneFactor, GameRandom* random);

    // The window from the node on, with the node's own previous node behind it.
    void init(const PathNode* node);
    // Shifts the window by one when the node approached lies behind the car.
    void advance(const TScVector3& position);
    // The target of window node n; -1 the node passed last (the node approached when none).
    TScVector3 getTarget(int32_t n) const;

    const PathNode* getNode(int32_t n) const { return n < 0 ? m_previous : m_window[n]; }
    bool isAnchored() const { return m_window[0] != nullptr; }

private:
    // The node after p: its alternate at a fork when the draw falls below the threshold.
    const PathNode* next(const PathNode* p) const;

    TScFixed m_branchThreshold;
    TScFixed m_laneFactor;
    GameRandom* m_random;
    const PathNode* m_previous = nullptr;
    const PathNode* m_window[kWindow] = {};
};
