#pragma once
// A checkpoint of the lap count (GAME_NODE_CHECKPOINT): a group whose colliders report the cars
// that touch it. Its index comes from its name ("CP07" is checkpoint 7); TrackData groups the
// checkpoints of one index and tells each how many groups the track has. Checkpoints count only in
// order: the one after the racer's progress, and index 0 (the finish line) after the last group,
// which completes a lap. The graph owns it.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphGroup.h"

class CheckpointNode : public TSeGraphGroup {
public:
    static constexpr uint8_t kNoIndex = 255;

    // A registered checkpoint without index, or null.
    static CheckpointNode* create(TSeGraph* graph, int32_t index);

    // Group refresh, ticking and static; the index from the name.
    void refresh() override;
    // Once per step: every car touching it that passes it in order moves on; a finish-line pass
    // after the last group completes the racer's lap.
    void tick(int32_t unused) override;
    bool canCollideWith(const TSeGraphGroup* other) const override;

    // The number in the third and fourth characters of a name: a digit third character gives
    // that digit (else 0), and a digit fourth character is appended as the units.
    static int32_t numberFromName(const char* name);

    uint8_t getCheckpointIndex() const { return m_checkpointIndex; }
    uint8_t getGroupCount() const { return m_groupCount; }
    void setGroupCount(uint8_t count) { m_groupCount = count; }

private:
    uint8_t m_groupCount = 0;
    uint8_t m_checkpointIndex = kNoIndex;
};
