#pragma once
// The game's node types in level and car scene files (the graph-file chunk types 2001-2009). Every
// one is a group; the record reader makes each through the factory of its type.

#include <cstdint>

class TSeGraph;
class TSeGraphGroup;

enum GameNodeType : int32_t {
    GAME_NODE_CAR = 2001,
    GAME_NODE_TRACK_SEGMENT = 2002,
    GAME_NODE_CHECKPOINT = 2003,
    GAME_NODE_TRIGGER = 2004,
    GAME_NODE_START_LIGHT = 2005,
    GAME_NODE_SKY = 2006,
    GAME_NODE_SOLID = 2007,
    GAME_NODE_OBSTACLE = 2008,
    GAME_NODE_RESET_ZONE = 2009,
};

// Makes a node of its type at the graph index and registers it in the graph; null on failure.
using GameNodeFactory = TSeGraphGroup* (*)(TSeGraph* graph, int32_t index);

// The factory of a track node type (2002-2009); null for any other type. The car's factory is
// the car's own.
GameNodeFactory findTrackNodeFactory(int32_t type);
