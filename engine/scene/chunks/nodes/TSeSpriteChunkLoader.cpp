/*
 * Loads a sprite node: pass 0 creates it, the later pass reads its size, image and drawing
 * settings and links it to its parent. The fields are applied in stages as they are read, so a
 * failure partway leaves the sprite with the earlier ones set but not linked here.
 */
#include "engine/scene/chunks/nodes/TSeSpriteChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/render/TSeGraphSprite.h"

bool TSeSpriteChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphSprite::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphSprite* sprite = tseChunkObjectAs<TSeGraphSprite>(graph, idTable, chunk, stream);
    TSeGraphLoader* loader = idTable.getLoader();
    uint32_t parentId = 0;
    TScFixed width, height;
    if (!sprite || !stream.readUInt32(&parentId) || !loader->readName(stream, sprite) ||
        !TSeGraphLoader::readFixed(stream, width) || !TSeGraphLoader::readFixed(stream, height))
        return false;
    sprite->setSize(width, height);
    char* path = loader->readFileName(stream, chunk.id, chunk.type);
    if (!path)
        return false;
    TScTexture* texture =
        tseSharedImageTexture(idTable, path, m_textureFlags, "Unable to load sprite %s!", chunk, stream);
    // Freed before the texture is tested, so that success and failure both release it.
    delete[] path;
    if (!texture)
        return false;
    sprite->setTexture(texture);
    uint8_t sizeMode = 0, srcBlend = 0, dstBlend = 0;
    uint32_t colour = 0;
    // Variant 1 chunks do not store this value, and zero stands in for it.
    TScFixed value = TScFixed::fromRaw(0);
    if (!stream.readUInt8(&sizeMode) || !stream.readUInt8(&srcBlend) || !stream.readUInt8(&dstBlend) ||
        !stream.readUInt32(&colour) || (chunk.variant >= 2 && !TSeGraphLoader::readFixed(stream, value)))
        return false;
    // The rule may change the source factor, so it works on a 32-bit copy; the destination factor
    // is passed on as read.
    int32_t src = srcBlend;
    tseApplyBlendRule(src, dstBlend);
    sprite->setSizeMode(sizeMode);
    sprite->setBlend(src, dstBlend);
    sprite->setColour(colour);
    sprite->setValue(value);
    return loader->connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}
