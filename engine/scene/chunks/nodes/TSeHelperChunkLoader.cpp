/*
 * Creates a helper in pass 0 and, in any other pass, gives it a name and a position before linking
 * it to its parent. The parent id is read first but used last, since it leads the chunk.
 */
#include "engine/scene/chunks/nodes/TSeHelperChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/nodes/TSeGraphHelper.h"

bool TSeHelperChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphHelper::create(graph, index), idTable, chunk, stream);
    }
    // Finds the object made in pass 0 through the id table; without it the chunk fails before any
    // byte is read here.
    TSeGraphHelper* helper = tseChunkObjectAs<TSeGraphHelper>(graph, idTable, chunk, stream);
    if (!helper)
        return false;
    uint32_t parentId = 0;
    TScVector3 position;
    if (!stream.readUInt32(&parentId))
        return false;
    helper->setStatic(true);
    if (!idTable.getLoader()->readName(stream, helper) || !TSeGraphLoader::readVector(stream, position))
        return false;
    helper->setPosition(position);
    return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}
