/*
 * Loads a particle system node in two passes. Pass 0 only creates the drawable under the chunk's
 * index; the later pass reads the body, gives the drawable a new system, fills that from the
 * definition file, resolves its textures, scales the particle size and links the parent. Texture
 * names and particle size are taken from the system, so both steps have to follow the definition.
 * A missing definition is tolerated, but a texture that cannot be loaded fails the chunk.
 */
#include "engine/scene/chunks/nodes/TSeParticleSystemChunkLoader.h"

#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"

bool TSeParticleSystemChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                        TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                        int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 &&
               tseChunkCreated(TSeGraphParticleSystem::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphParticleSystem* drawable =
        tseChunkObjectAs<TSeGraphParticleSystem>(graph, idTable, chunk, stream);
    TSeGraphLoader* loader = idTable.getLoader();
    uint32_t parentId = 0;
    TScFixed scale;
    if (!drawable || !stream.readUInt32(&parentId) || !loader->readName(stream, drawable) ||
        !TSeGraphLoader::readFixed(stream, scale))
        return false;
    char* path = loader->readFileName(stream, chunk.id, chunk.type);
    if (!path)
        return false;
    TSeParticleSystem* system = new (std::nothrow) TSeParticleSystem();
    if (!system) {
        delete[] path;
        loader->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // The drawable takes the system before it is filled, and no later failure here deletes it.
    drawable->setParticleSystem(system);
    readDefinition(loader, path, system);
    delete[] path;
    if (!shareTextures(system, idTable, chunk, stream))
        return false;
    // Scales whatever size the system has once the definition has been applied: a size of 0.5 with
    // a scale of 2 becomes 1.0.
    system->setParticleSize((TScFixed::fromRaw(system->getParticleSize()) * scale).raw());
    return loader->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}

void TSeParticleSystemChunkLoader::readDefinition(TSeGraphLoader* loader, const char* path,
                                                  TSeParticleSystem* system) {
    // A definition the system refuses leaves it as it was, as a missing one does.
    if (TScFile* cached = loader->findCached(path)) {
        system->load(cached);
        loader->releaseCached(cached);
        return;
    }
    TScFile* file = TScFile::open(path, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file)
        return;
    system->load(file);
    // The file is handed to the cache while still open, so that a later system naming the same
    // path can take the findCached branch.
    loader->addToCache(file);
    file->close();
}

bool TSeParticleSystemChunkLoader::shareTextures(TSeParticleSystem* system, TSeGraphIdTable& idTable,
                                                 const TSeGraphChunkHeader& chunk, TScBoundedReader& stream) {
    const int32_t count = system->getNameCount();
    // No names, as in a system left empty by a missing definition, means nothing to share and
    // counts as success.
    if (count == 0)
        return true;
    TScTexture** textures = new (std::nothrow) TScTexture*[count];
    if (!textures) {
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    bool ok = true;
    // Stops at the first texture that fails, so setSharedTextures is never given a partly filled
    // array.
    for (int32_t i = 0; ok && i < count; ++i) {
        textures[i] = tseSharedImageTexture(idTable, system->getName(i), kTextureFlags,
                                            "Unable to load texture %s!", chunk, stream);
        ok = textures[i] != nullptr;
    }
    if (ok && !system->setSharedTextures(textures, count)) {
        idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
        ok = false;
    }
    delete[] textures;
    return ok;
}
