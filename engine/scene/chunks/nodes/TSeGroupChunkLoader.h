#pragma once
// Group chunks (type 2): parent id (-1: the file's root), name, PRS. The game's node types use the
// same layout; its loader creates its nodes in pass 0 and hands their chunks here in pass 1.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGraphBoundedNode;

class TSeGroupChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    // Pass 1 of the group layout, shared with geometries: static placement, name and transform,
    // then the link; with rootAllowed, parent -1 makes the node the load's root.
    static bool readPlacedNode(TSeGraph* graph, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                               const TSeGraphChunkHeader& chunk, int32_t& rootIndex, bool rootAllowed);
    // Parent -1 makes the node the file's root (attached without a parent); any other parent id is
    // linked through the loader.
    static bool linkOrMakeRoot(TSeGraph* graph, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                               const TSeGraphChunkHeader& chunk, uint32_t parentId, int32_t& rootIndex);
};
