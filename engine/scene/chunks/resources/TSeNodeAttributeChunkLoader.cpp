/*
 * Attaches a block of uninterpreted bytes to an object that another chunk of the file creates.
 */
#include "engine/scene/chunks/resources/TSeNodeAttributeChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphObject.h"

bool TSeNodeAttributeChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                       TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                       int32_t& /*rootIndex*/) {
    // Objects are created in pass 0, so the target is looked up only afterwards.
    if (pass == 0)
        return true;
    uint32_t targetId = 0;
    uint32_t size = 0;
    if (!stream.readUInt32(&targetId) || !stream.readUInt32(&size))
        return false;
    // The reserved "none" id skips the lookup and ends as a missing target, which fails the chunk.
    const int32_t index = targetId == TSE_CHUNK_NONE ? -1 : idTable.lookup(targetId);
    TSeGraphObject* target = index >= 0 ? graph->getObject(index) : nullptr;
    if (!target) {
        idTable.getLoader()->reportParentNotFound(chunk.id, chunk.type, stream);
        return false;
    }
    uint8_t* data = tseChunkReadBlock(stream, size, idTable, chunk);
    if (!data)
        return false;
    target->addAttribute(data, size);
    delete[] data;
    return true;
}
