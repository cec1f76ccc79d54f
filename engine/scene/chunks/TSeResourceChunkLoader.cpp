#include "engine/scene/chunks/TSeResourceChunkLoader.h"

#include "engine/scene/chunks/TSeChunkSupport.h"

bool TSeResourceChunkLoader::load(TSeGraph* /*graph*/, int32_t pass, TScBoundedReader& stream,
                                  TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                  int32_t& /*rootIndex*/) {
    if (pass != 0)
        return true;
    TSeResourceKey key = 0;
    if (!tseChunkResourceKey(idTable, chunk, stream, &key))
        return false;
    // The first reading of the file made it: share that one.
    if (idTable.getResourceManager()->findResource(key))
        return true;
    return readResource(stream, idTable, chunk, key);
}
