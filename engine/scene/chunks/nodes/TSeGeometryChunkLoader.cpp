/*
 * Creates a geometry in pass 0 and leaves every other pass to the reader shared with groups.
 */
#include "engine/scene/chunks/nodes/TSeGeometryChunkLoader.h"

#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/chunks/nodes/TSeGroupChunkLoader.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"

bool TSeGeometryChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                  TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                  int32_t& rootIndex) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphGeometry::create(graph, index), idTable, chunk, stream);
    }
    // With false, a parent id of none goes to connectParent like any other id and rootIndex stays
    // untouched.
    return TSeGroupChunkLoader::readPlacedNode(graph, stream, idTable, chunk, rootIndex, false);
}
