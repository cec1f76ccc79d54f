/*
 * Creates a microphone in pass 0 and, in any other pass, reads the part it shares with sound
 * sources, then its own level and range. The graph's active microphone is set only while there is
 * none, and the link to the parent follows.
 */
#include "engine/scene/chunks/nodes/TSeMicrophoneChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/chunks/nodes/TSeSoundSourceChunkLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"

bool TSeMicrophoneChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                    TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                    int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 &&
               tseChunkCreated(TSeGraphMicrophone::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphMicrophone* microphone = tseChunkObjectAs<TSeGraphMicrophone>(graph, idTable, chunk, stream);
    uint32_t parentId = 0;
    TScFixed masterLevel, range;
    // The shared reader goes first because its fields precede the level and range; it also hands
    // back the parent id needed for the link.
    if (!microphone || !TSeSoundSourceChunkLoader::readSoundNode(microphone, stream, idTable, &parentId) ||
        !TSeGraphLoader::readFixed(stream, masterLevel) || !TSeGraphLoader::readFixed(stream, range))
        return false;
    // Set only after both values are read, so a short chunk changes neither.
    microphone->setMasterLevel(masterLevel);
    microphone->setRange(range);
    // The first microphone of the scene is the one heard from.
    if (graph->getActiveMicrophoneIndex() == -1)
        graph->setActiveMicrophoneIndex(microphone->getIndex());
    return idTable.getLoader()->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}
