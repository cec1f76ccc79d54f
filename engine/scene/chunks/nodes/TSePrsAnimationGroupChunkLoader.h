#pragma once
// PRS animation group chunks (type 1005): parent id (-1: the file's root), name, then the tracks:
// variant 1 one track timed in frames, any other variant a list of tracks timed in ms (variant 3
// adds the constants for kinds without keys). Key data are shared under the group's own key, so
// a second reading of the same file reads no keys. Timing that cannot be sampled (0 frames per
// second or per key, a key rate outside (0, 1000] keys per second, times beyond 32 bits) fails.

#include <cstdint>

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSePrsAnimationGroup;
struct TSePrsKeySet;
struct TSePrsTrack;

class TSePrsAnimationGroupChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    // count keys of the flagged kinds, each key's values in the order position, rotation, scale;
    // null when the data run out or memory does.
    static TSePrsKeySet* readKeys(TScBoundedReader& stream, int32_t count, bool positions, bool rotations,
                                  bool scales);

private:
    bool readFrameTrack(TSePrsAnimationGroup* group, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                        const TSeGraphChunkHeader& chunk);
    bool readTrackList(TSePrsAnimationGroup* group, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                       const TSeGraphChunkHeader& chunk);
    // Adds the track; false with the out-of-memory text.
    bool addTrack(TSePrsAnimationGroup* group, const TSePrsTrack& track, TSeGraphIdTable& idTable,
                  const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);
};
