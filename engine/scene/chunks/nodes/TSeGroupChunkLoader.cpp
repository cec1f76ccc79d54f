/*
 * Creates groups in pass 0 and fills placed nodes in any other pass, for groups and for other
 * types with the same layout. The data runs from the parent id through name and transform to the
 * link, which either joins the node to a parent or makes it the root. The caller's rootIndex
 * changes only in the second case.
 */
#include "engine/scene/chunks/nodes/TSeGroupChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

bool TSeGroupChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                               TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                               int32_t& rootIndex) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphGroup::create(graph, index), idTable, chunk, stream);
    }
    return readPlacedNode(graph, stream, idTable, chunk, rootIndex, true);
}

// Works on a node created earlier and fetched by the chunk's id. It asks only for a
// TSeGraphBoundedNode, which is why different node classes can share it.
bool TSeGroupChunkLoader::readPlacedNode(TSeGraph* graph, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                         const TSeGraphChunkHeader& chunk, int32_t& rootIndex,
                                         bool rootAllowed) {
    TSeGraphBoundedNode* node = tseChunkObjectAs<TSeGraphBoundedNode>(graph, idTable, chunk, stream);
    if (!node)
        return false;
    uint32_t parentId = 0;
    if (!stream.readUInt32(&parentId))
        return false;
    node->setWorldBounds(true);
    node->setInParentBounds(true);
    node->setStatic(true);
    TSeGraphPrs prs;
    if (!idTable.getLoader()->readName(stream, node) || !TSeGraphLoader::readPrs(stream, prs))
        return false;
    node->setPrs(prs.scale, prs.position, prs.rotation);
    // The node is linked after its transform is set, on both paths.
    if (!rootAllowed)
        return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
    return linkOrMakeRoot(graph, stream, idTable, chunk, parentId, rootIndex);
}

bool TSeGroupChunkLoader::linkOrMakeRoot(TSeGraph* graph, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                         const TSeGraphChunkHeader& chunk, uint32_t parentId,
                                         int32_t& rootIndex) {
    if (parentId != TSE_CHUNK_NONE)
        return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
    // If several chunks have no parent, each is attached this way and rootIndex keeps the last
    // one.
    const int32_t index = idTable.lookup(chunk.id);
    rootIndex = index;
    graph->attach(-1, index);
    return true;
}
