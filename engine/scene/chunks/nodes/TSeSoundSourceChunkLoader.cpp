/*
 * Loads a sound source node: pass 0 creates it, the later pass reads its placement, its sound
 * settings and the name of its sample. The placement part is a static method of its own, because
 * another sound node begins with the same fields. The sample is fetched through a shared lookup,
 * and the parent is linked only when everything before it has succeeded.
 */
#include "engine/scene/chunks/nodes/TSeSoundSourceChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"

namespace {

enum : uint8_t { MODE_UNDIRECTED = 1, MODE_DIRECTED = 2 };

}  // namespace

bool TSeSoundSourceChunkLoader::readSoundNode(TSeGraphSoundNode* node, TScBoundedReader& stream,
                                              TSeGraphIdTable& idTable, uint32_t* parentId) {
    TScVector3 position;
    TScQuaternion rotation;
    uint8_t mode = 0;
    // The caller gets the parent id but has to connect the node itself, after the rest of its
    // chunk has been read.
    if (!stream.readUInt32(parentId))
        return false;
    node->setStatic(true);
    if (!idTable.getLoader()->readName(stream, node) || !TSeGraphLoader::readVector(stream, position) ||
        !TSeGraphLoader::readQuaternion(stream, rotation) || !stream.readUInt8(&mode))
        return false;
    // Applied only once the mode byte has been read too, so a chunk that ends early leaves the
    // placement untouched.
    node->setPositionRotation(position, rotation);
    // Other modes leave the node's own setting.
    if (mode == MODE_UNDIRECTED || mode == MODE_DIRECTED)
        node->setDirectional(mode == MODE_DIRECTED);
    return true;
}

bool TSeSoundSourceChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                     TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                     int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 &&
               tseChunkCreated(TSeGraphSoundSource::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphSoundSource* source = tseChunkObjectAs<TSeGraphSoundSource>(graph, idTable, chunk, stream);
    uint32_t parentId = 0;
    TScFixed volume, minDistance, maxDistance;
    uint8_t loop = 0;
    // The null test comes first, so a chunk whose object is missing or of another type reads
    // nothing.
    if (!source || !readSoundNode(source, stream, idTable, &parentId) ||
        !TSeGraphLoader::readFixed(stream, volume) || !TSeGraphLoader::readFixed(stream, minDistance) ||
        !TSeGraphLoader::readFixed(stream, maxDistance) || !stream.readUInt8(&loop))
        return false;
    source->setVolume(volume);
    source->setMinDistance(minDistance);
    source->setMaxDistance(maxDistance);
    source->setLoop(loop != 0);
    char* path = idTable.getLoader()->readFileName(stream, chunk.id, chunk.type);
    if (!path)
        return false;
    TScAudioBuffer* sample = tseSharedSample(idTable, path, chunk, stream);
    // The name is needed only for the lookup and is released before the result is tested, which
    // covers both outcomes.
    delete[] path;
    if (!sample)
        return false;
    source->setSample(sample);
    return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}
