#pragma once
// Collider chunks (type 12): parent id, kind, then by kind a box volume (1), a volume shaped by a
// geometry of the file (101) or a height field (4). A chunk of another kind still takes a graph
// index but makes nothing and joins no tree. A linked collider makes its parent collidable.
//
// A height field's grid has no bytes behind it in the file, so its size is held to kMaxGridPoints.

#include <cstdint>

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGraphCollider;

class TSeColliderChunkLoader : public TSeGraphChunkLoader {
public:
    enum Kind : uint16_t { KIND_BOX = 1, KIND_HEIGHT_FIELD = 4, KIND_GEOMETRY_VOLUME = 101 };
    // 1024 x 1024 grid points: 2 MB of heights.
    static constexpr uint32_t kMaxGridPoints = 1u << 20;

    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    // The rest of a chunk of each kind, read into the collider made in pass 0; false with the
    // text set or the chunk run out.
    virtual bool readVolume(TSeGraph* graph, TSeGraphCollider* collider, TScBoundedReader& stream,
                            TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk);
    virtual bool readGeometryVolume(TSeGraph* graph, TSeGraphCollider* collider, TScBoundedReader& stream,
                                    TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk);
    virtual bool readHeightField(TSeGraph* graph, TSeGraphCollider* collider, TScBoundedReader& stream,
                                 TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk);
};
