#pragma once
// What the race needs of a loaded level, gathered by name and type right after its scene file has
// loaded: the spawn points "SP00".."SP05" with the points "SD00".."SD05" the cars face, the cars
// by racer, the numbered track segments with their links, the path of the computer drivers (the
// helpers "WP..."), the checkpoint groups that count laps, the start light "SL", the track's names
// and its start actions ("<track name>.start").
//
// A level that breaks these rules ends the game with a text that names the fault: no spawn point
// or a spawn point without its target, a segment name or link that makes no sense, a segment
// without height field or a missing number, no usable path (none, a node without a next path node
// or without a bad node), fewer than two checkpoint groups or an empty one, no start light, or a
// start list that does not parse.
//
// The level loader creates it after the cars have loaded, hands it to the cars and the race mode,
// and deletes it before the next level. It owns its arrays, path nodes, groups and start actions;
// the nodes belong to the graph.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"
#include "game/race/track/LevelActionList.h"

class Car;
class StartLightNode;
class TSeGraph;
class TSeGraphNode;
class TrackSegmentNode;

// One node of the computer drivers' path.
struct PathNode {
    PathNode* next;
    PathNode* alternateNext;
    TSeGraphNode* nextNode;
    TSeGraphNode* alternateNextNode;
    // The "WP..." helper itself.
    TSeGraphNode* node;
    // Where a car that left the path is put back.
    TSeGraphNode* badNode;
    // 16.16; kNoSpeedLimit when the node gives none.
    TScFixed speed;
    PathNode* previous;
};

// The checkpoints of one index: the group is passed when any of them is touched.
struct CheckpointGroup {
    int32_t* nodes;  // graph indices, owned
    int32_t count;
    int32_t checkpointIndex;
    int32_t capacity;
};

class TrackData {
public:
    static constexpr int32_t kMaxSpawnPoints = 6;
    static constexpr int32_t kMaxCars = 6;
    static constexpr int32_t kNameBytes = 30;
    static constexpr int32_t kNoSpeedLimit = 9999 << 16;
    static constexpr int32_t kStartActionCapacity = 10;

    // The level's data, read from the loaded graph; a broken level ends the game. Null only when
    // out of memory.
    static TrackData* create(TSeGraph* graph, const char* sceneFileName);
    // Nothing gathered yet (the load steps below fill it).
    TrackData(TSeGraph* graph, const char* sceneFileName);
    ~TrackData() { release(); }
    TrackData(const TrackData&) = delete;
    TrackData& operator=(const TrackData&) = delete;

    // Frees the path nodes, the groups, the segment array and the start actions.
    void release();

    // --- The load, step by step (create runs them all, in this order) --------------------------
    void loadSpawnPoints();
    void collectCars();
    void loadSegments();
    void loadPathNodes();
    // A usable path: at least one node, every node with a next path node and a bad node.
    void checkPath() const;
    void loadCheckpoints();
    // At least two groups, none of them empty.
    void checkCheckpoints() const;
    void findStartLight();
    void loadStartActions();

    // --- Spawn points and cars ---------------------------------------------------------------------
    int32_t getSpawnCount() const { return m_spawnCount; }
    TSeGraphNode* getSpawnPoint(int32_t i) const {
        return inRange(i, m_spawnCount) ? m_spawnPoints[i] : nullptr;
    }
    TSeGraphNode* getSpawnTarget(int32_t i) const {
        return inRange(i, m_spawnCount) ? m_spawnTargets[i] : nullptr;
    }
    int32_t getCarCount() const { return m_carCount; }
    // The car of the racer; null when there is none.
    Car* getCar(int32_t racer) const { return inRange(racer, kMaxCars) ? m_cars[racer] : nullptr; }

    // --- Segments ----------------------------------------------------------------------------------
    int32_t getSegmentCount() const { return m_segmentCount; }
    TrackSegmentNode* getSegment(int32_t number) const {
        return inRange(number, m_segmentCount) ? m_segments[number] : nullptr;
    }
    // The segment nearest to the position (on the ground plane) among all segments (current -1)
    // or among the current one's links and itself; the first on ties.
    int32_t findSegment(const TScVector3& position, int32_t current) const;

    // --- Path and checkpoints --------------------------------------------------------------------
    int32_t getPathNodeCount() const { return m_pathNodes.size(); }
    const PathNode& getPathNode(int32_t i) const { return *static_cast<const PathNode*>(m_pathNodes.get(i)); }
    // The path node nearest to the position, the first on ties; 0 with fewer than two.
    int32_t findNearestPathNode(const TScVector3& position) const;
    int32_t getCheckpointGroupCount() const { return m_groups.size(); }
    const CheckpointGroup& getCheckpointGroup(int32_t i) const {
        return *static_cast<const CheckpointGroup*>(m_groups.get(i));
    }

    // --- Start -----------------------------------------------------------------------------------
    StartLightNode* getStartLight() const { return m_startLight; }
    const LevelActionList& getStartActions() const { return m_startActions; }
    // Every start action for racer 0.
    void runStartActions() { m_startActions.run(0); }

    const char* getTrackName() const { return m_trackName; }
    const char* getFlaresFileName() const { return m_flaresName; }
    TSeGraph* getGraph() const { return m_graph; }

    // Where a node is in the world: a point node's world position, else its world translation.
    static TScVector3 getNodePosition(const TSeGraphNode* node);

private:
    static bool inRange(int32_t i, int32_t count) { return i >= 0 && i < count; }
    PathNode& pathNode(int32_t i) { return *static_cast<PathNode*>(m_pathNodes.get(i)); }
    CheckpointGroup& group(int32_t i) { return *static_cast<CheckpointGroup*>(m_groups.get(i)); }
    // The node the name stands for below the root; null when there is none.
    TSeGraphNode* findBelowRoot(const char* name) const;
    // Reads one "WP" helper's attributes into a new path node when it has any.
    void addPathNode(TSeGraphNode* helper);
    void linkPathNodes();
    bool addToGroup(CheckpointGroup& group, int32_t node);

    TSeGraph* m_graph;
    int32_t m_spawnCount = 0;
    TSeGraphNode* m_spawnPoints[kMaxSpawnPoints] = {};
    TSeGraphNode* m_spawnTargets[kMaxSpawnPoints] = {};
    int32_t m_carCount = 0;
    Car* m_cars[kMaxCars] = {};
    int32_t m_segmentCount = 0;
    TrackSegmentNode** m_segments = nullptr;
    StartLightNode* m_startLight = nullptr;
    TScDynamicArray m_pathNodes;  // PathNode
    TScDynamicArray m_groups;     // CheckpointGroup
    char m_trackName[kNameBytes] = {};
    char m_flaresName[kNameBytes] = {};
    LevelActionList m_startActions;
};
