#include "engine/scene/chunks/resources/TSeTextureChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/resources/TSeResourceHolder.h"

bool TSeTextureChunkLoader::readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable,
                                         const TSeGraphChunkHeader& chunk, TSeResourceKey key) {
    char* path = idTable.getLoader()->readFileName(stream, chunk.id, chunk.type);
    if (!path)
        return false;
    TScTexture* texture =
        tseSharedImageTexture(idTable, path, m_textureFlags, "Unable to load texture %s!", chunk, stream);
    delete[] path;
    // The image's holder owns the texture; this one only lets meshes find it by the chunk's id.
    return texture &&
           tseChunkPutResource(idTable, key, TSeResourceHolder::forTexture(texture), chunk, stream);
}
