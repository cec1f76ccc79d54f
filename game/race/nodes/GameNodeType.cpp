/*
 * Maps a track node's type number to the function that creates it, by scanning a constant table
 * whose entries are instances of one template.
 */
#include "game/race/nodes/GameNodeType.h"

#include "game/race/nodes/CarBarrierNodes.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/nodes/SkyNode.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/nodes/TriggerNode.h"

namespace {

// Each create returns its own class pointer, and such function pointers do not convert to one
// another; this wrapper gives them one signature.
template <class Node>
TSeGraphGroup* makeNode(TSeGraph* graph, int32_t index) {
    return Node::create(graph, index);
}

struct TrackNodeType {
    int32_t type;
    GameNodeFactory factory;
};

const TrackNodeType kTrackNodeTypes[] = {
    {GAME_NODE_TRACK_SEGMENT, makeNode<TrackSegmentNode>},
    {GAME_NODE_CHECKPOINT, makeNode<CheckpointNode>},
    {GAME_NODE_TRIGGER, makeNode<TriggerNode>},
    {GAME_NODE_START_LIGHT, makeNode<StartLightNode>},
    {GAME_NODE_SKY, makeNode<SkyNode>},
    {GAME_NODE_SOLID, makeNode<SolidNode>},
    {GAME_NODE_OBSTACLE, makeNode<ObstacleNode>},
    {GAME_NODE_RESET_ZONE, makeNode<ResetZoneNode>},
};

}  // namespace

// A type without a row yields null, so callers must test the result before calling it.
GameNodeFactory findTrackNodeFactory(int32_t type) {
    for (const TrackNodeType& t : kTrackNodeTypes) {
        if (t.type == type)
            return t.factory;
    }
    return nullptr;
}
