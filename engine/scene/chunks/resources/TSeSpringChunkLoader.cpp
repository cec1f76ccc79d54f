/*
 * Adds a spring between two nodes of the file to the graph's physics. A spring is not a graph
 * object, so pass 0 has nothing to create; the later pass reads the parameters, resolves both end
 * nodes and passes everything to the physics manager.
 */
#include "engine/scene/chunks/resources/TSeSpringChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphNode.h"

namespace {

// The node of the file with that id; null for an id that names no node.
TSeGraphNode* nodeOf(TSeGraph* graph, const TSeGraphIdTable& idTable, uint32_t id) {
    const int32_t index = id == TSE_CHUNK_NONE ? -1 : idTable.lookup(id);
    TSeGraphObject* object = index >= 0 ? graph->getObject(index) : nullptr;
    // The type is checked before the cast, because an id may belong to an object that is not a
    // node.
    return object && tseIsNodeType(object->getTypeId()) ? static_cast<TSeGraphNode*>(object) : nullptr;
}

}  // namespace

bool TSeSpringChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                int32_t& /*rootIndex*/) {
    if (pass == 0)
        return true;
    uint32_t idA = 0;
    uint32_t idB = 0;
    TScFixed stiffness, damping, restLength;
    // Variant 1 chunks end after the rest length, so both factors are then passed on as zero.
    TScFixed minFactor = TScFixed::fromRaw(0);
    TScFixed maxFactor = TScFixed::fromRaw(0);
    if (!stream.readUInt32(&idA) || !stream.readUInt32(&idB) ||
        !TSeGraphLoader::readFixed(stream, stiffness) || !TSeGraphLoader::readFixed(stream, damping) ||
        !TSeGraphLoader::readFixed(stream, restLength))
        return false;
    if (chunk.variant >= 2 &&
        (!TSeGraphLoader::readFixed(stream, minFactor) || !TSeGraphLoader::readFixed(stream, maxFactor)))
        return false;
    TSeGraphNode* nodeA = nodeOf(graph, idTable, idA);
    TSeGraphNode* nodeB = nodeOf(graph, idTable, idB);
    // Both ends are required; one missing node fails the chunk before any spring is added.
    if (!nodeA || !nodeB) {
        idTable.getLoader()->reportParentNotFound(chunk.id, chunk.type, stream);
        return false;
    }
    // A graph without a physics manager still accepts the chunk: its data are read and checked,
    // but no spring is made.
    if (TSePhysicsManager* physics = graph->getPhysicsManager())
        physics->addSpring(stiffness, damping, nodeA, nodeB, restLength, minFactor, maxFactor);
    return true;
}
