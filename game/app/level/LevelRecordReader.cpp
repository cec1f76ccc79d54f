/*
 * Reads the records of scene files into the graph. Pass 0 makes the objects and textures, and a
 * later pass fills in the nodes and links them to their parents, so a record can name a parent
 * that stands after it in the file. File names found in records are joined to the level loader's
 * base path, checked to lie inside the game data, and looked up among the loaded resources before
 * anything is made, which is how records naming one image share a texture. Loads can nest, and
 * each nested load gives the base path back when it ends.
 */
#include "game/app/level/LevelRecordReader.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/resources/TSeResourceHolder.h"
#include "game/app/level/LevelLoader.h"

namespace {

// Room for every text with a data name (names are at most 255 bytes, base paths as long).
constexpr int32_t kTextSize = 1024;

}  // namespace

LevelRecordReader* LevelRecordReader::create(TSeGraph* graph, LevelLoader* loader,
                                             const GameNodeFactories& factories) {
    LevelRecordReader* reader = new (std::nothrow) LevelRecordReader(loader, factories);
    if (reader && !reader->init(graph)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

LevelRecordReader::LevelRecordReader(LevelLoader* loader, const GameNodeFactories& factories)
    : m_levelLoader(loader), m_factories(factories) {}

LevelRecordReader::~LevelRecordReader() = default;

bool LevelRecordReader::init(TSeGraph* graph) {
    return registerReaders(graph);
}

bool LevelRecordReader::registerReaders(TSeGraph* graph) {
    if (!TSeDefaultGraphLoader::init(graph))
        return false;
    registerChunkLoader(TSE_OBJECT_SPRITE, &m_sprite);
    registerChunkLoader(TSE_OBJECT_TEXTURE, &m_texture);
    registerChunkLoader(TSE_OBJECT_PARTICLE_SYSTEM, &m_particleSystem);
    // All game types share one chunk loader because readGameNode picks the maker itself. Types
    // without a maker are registered too, so that their records fail with a text naming the type
    // and file.
    for (int32_t type = GameNodeFactories::kFirstType; type <= GameNodeFactories::kLastType; ++type)
        registerChunkLoader(type, &m_gameNode);
    return true;
}

// --- Files ---------------------------------------------------------------------------------------

int32_t LevelRecordReader::load(const char* path) {
    if (!path || !m_levelLoader)
        return TSeGraphLoader::load(path);
    const bool hasDirectory = std::strchr(path, '/') || std::strchr(path, '\\');
    // A name with a directory is taken as it stands, a bare one gets the base path. With the base
    // "levels/a/", "tree.scn" becomes "levels/a/tree.scn", while "props/tree.scn" is unchanged.
    char* name = LevelLoader::joinDataName(hasDirectory ? nullptr : m_levelLoader->getBasePath(), path);
    if (!name) {
        reportError("Out of memory while loading file %s!", path);
        return -1;
    }
    // The check is made on the joined name, since the base path is part of what will be opened.
    if (!TScFileSystem::isSafeDataName(name)) {
        reportError("File name %s is outside the game data!", name);
        delete[] name;
        return -1;
    }
    // A nested file's directory holds for that file only, not for the rest of the one naming it.
    char* outerBase = nullptr;
    const bool nested = m_nesting > 0;
    if (nested && m_levelLoader->getBasePath()) {
        // A copy is needed because setBasePath frees the text that getBasePath returned.
        outerBase = tscStrdup(m_levelLoader->getBasePath());
        if (!outerBase) {
            reportError("Out of memory while loading file %s!", name);
            delete[] name;
            return -1;
        }
    }
    // Has to happen before the records are read, as their bare names resolve against this file's
    // directory.
    if (hasDirectory)
        m_levelLoader->setBasePath(name);
    ++m_nesting;
    const int32_t root = TSeGraphLoader::load(name);
    --m_nesting;
    // Only a nested load restores the path; after an outermost one the file's directory stays in
    // force. A null copy means there was no base path, and passing null brings that state back.
    if (nested)
        m_levelLoader->setBasePath(outerBase);
    delete[] outerBase;
    delete[] name;
    return root;
}

// The caller owns the returned new[] text. Null means the error has already been reported, so
// callers just give up.
char* LevelRecordReader::resolveName(const char* name, const TSeGraphChunkHeader& chunk,
                                     TScBoundedReader& stream) {
    char* path = m_levelLoader ? m_levelLoader->makeDataName(name) : tscStrdup(name);
    if (!path) {
        reportOutOfMemory(chunk.id, chunk.type, stream);
        return nullptr;
    }
    if (TScFileSystem::isSafeDataName(path))
        return path;
    char text[kTextSize];
    tscSnprintf(text, sizeof text, "File name %s of %s %u in file %s is outside the game data!", path,
                typeName(chunk.type), chunk.id, fileNameOf(stream));
    // The finished text is passed as an argument, not as the format, because a file name in it may
    // contain a percent sign.
    reportError("%s", text);
    delete[] path;
    return nullptr;
}

// The format takes exactly one string. Where fatal returns, the error is still reported, and the
// constant false lets callers return the call directly.
bool LevelRecordReader::fail(const char* format, const char* name) {
    char text[kTextSize];
    tscSnprintf(text, sizeof text, format, name);
    fatal(text);
    reportError("%s", text);
    return false;
}

void LevelRecordReader::fatal(const char* text) {
    TScCore::fatalError(text);
}

// --- Textures ------------------------------------------------------------------------------------

TScTexture* LevelRecordReader::shareImageTexture(const char* name, const ImageTexture& how,
                                                 TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                                 TScBoundedReader& stream) {
    char* path = resolveName(name, chunk, stream);
    TSeResourceKey key = 0;
    // The key is made from the bare name, not from path: the level loader's file numbers already
    // put the base path in front, and path would get it twice.
    if (!path || !tseChunkFileKey(idTable, name, chunk, stream, &key)) {
        delete[] path;
        return nullptr;
    }
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    TScTexture* texture = nullptr;
    // The first request settles how the image was loaded. A later record naming the same file gets
    // that texture, whatever formats or flags it asks for itself.
    if (TSeResourceHolder* holder = resources->findResource(key)) {
        // Something else loaded from that file (a sample) is no texture.
        texture = holder->getImageTexture();
        if (!texture)
            reportError(how.failText, path);
    } else if ((texture = makeImageTexture(path, how)) != nullptr &&
               !tseChunkPutResource(idTable, key, TSeResourceHolder::forImageTexture(texture), chunk,
                                    stream)) {
        // A texture that could not be stored as a resource is deleted here, so the caller sees
        // null and has nothing to release.
        delete texture;
        texture = nullptr;
    }
    delete[] path;
    return texture;
}

TScTexture* LevelRecordReader::makeImageTexture(const char* path, const ImageTexture& how) {
    TScSurface* image = tscLoadImage(path, how.format);
    // A negative fallback means a single attempt. Texture records try PF_PALETTE8 first and then
    // PF_NONE; sprites and particles ask for PF_NONE once.
    if (!image && how.fallbackFormat >= 0)
        image = tscLoadImage(path, how.fallbackFormat);
    // Only particle images are required, so a missing one goes through fail; for the others it is
    // an ordinary load error reported below.
    if (!image && how.imageRequired) {
        fail("Cannot load %s", path);
        return nullptr;
    }
    TScTexture* texture = nullptr;
    if (image) {
        if (TScGraphicsDevice* device = tscGetGraphicsDevice())
            texture = device->createTexture(image, how.textureFlags);
        delete image;
    }
    // One text covers an image that is not there, a missing graphics device and a texture the
    // device could not create.
    if (!texture)
        reportError(how.failText, path);
    return texture;
}

bool LevelRecordReader::readTexture(TSeGraph* /*graph*/, int32_t pass, TScBoundedReader& stream,
                                    TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                    int32_t& /*rootIndex*/) {
    // Textures are finished in pass 0, so they are already there when later passes look for them.
    if (pass != 0)
        return true;
    static constexpr ImageTexture kRecord = {PF_PALETTE8, PF_NONE, kRecordTextureFlags,
                                             "Unable to load texture %s!", false};
    char* name = readFileName(stream, chunk.id, chunk.type);
    if (!name)
        return false;
    TScTexture* texture = shareImageTexture(name, kRecord, idTable, chunk, stream);
    delete[] name;
    // The texture is already stored under its file's key; this second key belongs to the record.
    // Two records naming one image therefore give one file entry and two record entries. A record
    // key that is already taken counts as success and keeps its first texture.
    TSeResourceKey key = 0;
    if (!texture || !tseChunkResourceKey(idTable, chunk, stream, &key))
        return false;
    // Meshes find it by the record's id; the image's holder releases it.
    if (idTable.getResourceManager()->findResource(key))
        return true;
    return tseChunkPutResource(idTable, key, TSeResourceHolder::forTexture(texture), chunk, stream);
}

// --- Sprites and particle systems ----------------------------------------------------------------

bool LevelRecordReader::readSprite(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                   TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                   int32_t& /*rootIndex*/) {
    // Creates an empty sprite under the record's index; nothing is read from the record until the
    // later pass, which finds the sprite by that index.
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(TSeGraphSprite::create(graph, index), idTable, chunk, stream);
    }
    static constexpr ImageTexture kSprite = {PF_NONE, -1, kImageTextureFlags, "Unable to load sprite %s!",
                                             false};
    TSeGraphSprite* sprite = tseChunkObjectAs<TSeGraphSprite>(graph, idTable, chunk, stream);
    uint32_t parentId = 0;
    TScFixed width, height;
    // The order of the reads is the record's layout: parent, name, width, height, then the file
    // name and the drawing settings. The chain stops at the first read that fails.
    if (!sprite || !stream.readUInt32(&parentId) || !readName(stream, sprite) || !readFixed(stream, width) ||
        !readFixed(stream, height))
        return false;
    sprite->setSize(width, height);
    char* name = readFileName(stream, chunk.id, chunk.type);
    if (!name)
        return false;
    TScTexture* texture = shareImageTexture(name, kSprite, idTable, chunk, stream);
    delete[] name;
    uint8_t sizeMode = 0, srcBlend = 0, dstBlend = 0;
    uint32_t colour = 0;
    if (!texture || !stream.readUInt8(&sizeMode) || !stream.readUInt8(&srcBlend) ||
        !stream.readUInt8(&dstBlend) || !stream.readUInt32(&colour))
        return false;
    // The blend rule may change the source factor, so it works on a wider copy and has to run
    // before setBlend.
    int32_t src = srcBlend;
    tseApplyBlendRule(src, dstBlend);
    sprite->setTexture(texture);
    sprite->setSizeMode(sizeMode);
    sprite->setBlend(src, dstBlend);
    sprite->setColour(colour);
    // Linking comes last, so a sprite whose record is cut short or whose texture is missing is not
    // attached to its parent.
    return connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}

bool LevelRecordReader::readParticleSystem(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                           TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                           int32_t& /*rootIndex*/) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 &&
               tseChunkCreated(TSeGraphParticleSystem::create(graph, index), idTable, chunk, stream);
    }
    TSeGraphParticleSystem* drawable =
        tseChunkObjectAs<TSeGraphParticleSystem>(graph, idTable, chunk, stream);
    uint32_t parentId = 0;
    TScFixed scale;
    if (!drawable || !stream.readUInt32(&parentId) || !readName(stream, drawable) ||
        !readFixed(stream, scale))
        return false;
    char* name = readFileName(stream, chunk.id, chunk.type);
    char* path = name ? resolveName(name, chunk, stream) : nullptr;
    delete[] name;
    if (!path)
        return false;
    TSeParticleSystem* system = new (std::nothrow) TSeParticleSystem();
    if (!system) {
        delete[] path;
        reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    // From here on the drawable holds the system, so the failure returns below do not delete it.
    drawable->setParticleSystem(system);
    const bool read = readParticleDefinition(path, system);
    delete[] path;
    if (!read || !shareParticleTextures(system, idTable, chunk, stream))
        return false;
    // The definition brings the particle size, so scaling waits until it has been read. The size
    // is a raw fixed-point number: a size of 3 with a scale of 0.5 becomes 1.5.
    system->setParticleSize((TScFixed::fromRaw(system->getParticleSize()) * scale).raw());
    return connectParent(stream, idTable, chunk.id, parentId, chunk.type);
}

bool LevelRecordReader::readParticleDefinition(const char* path, TSeParticleSystem* system) {
    // A definition the system refuses leaves it without particles or textures.
    if (TScFile* cached = findCached(path)) {
        system->load(cached);
        releaseCached(cached);
        return true;
    }
    TScFile* file = TScFile::open(path, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file)
        return fail("Cannot load %s", path);
    system->load(file);
    // Cached while still open, so that another system using the same definition does not open the
    // file again; loadLevel empties the cache around the level file's load.
    addToCache(file);
    file->close();
    return true;
}

bool LevelRecordReader::shareParticleTextures(TSeParticleSystem* system, TSeGraphIdTable& idTable,
                                              const TSeGraphChunkHeader& chunk, TScBoundedReader& stream) {
    static constexpr ImageTexture kParticle = {PF_NONE, -1, kImageTextureFlags, "Unable to load texture %s!",
                                               true};
    const int32_t count = system->getNameCount();
    // Also the way out for a definition the system refused: it has no names, so the node loads
    // successfully and shows no particles.
    if (count == 0)
        return true;
    TScTexture** textures = new (std::nothrow) TScTexture*[count];
    if (!textures) {
        reportOutOfMemory(chunk.id, chunk.type, stream);
        return false;
    }
    bool ok = true;
    // Stops at the first texture that fails, so the remaining entries stay unset, and the array is
    // handed on only when it is completely filled.
    for (int32_t i = 0; ok && i < count; ++i) {
        textures[i] = shareImageTexture(system->getName(i), kParticle, idTable, chunk, stream);
        ok = textures[i] != nullptr;
    }
    if (ok && !system->setSharedTextures(textures, count)) {
        reportOutOfMemory(chunk.id, chunk.type, stream);
        ok = false;
    }
    // Only the array is freed. The textures belong to their resource holders, including those
    // shared before a failure.
    delete[] textures;
    return ok;
}

// --- Game nodes ----------------------------------------------------------------------------------

bool LevelRecordReader::readGameNode(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                     TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                     int32_t& rootIndex) {
    // After creation all game types are read alike by the base's placed-node reader, which also
    // receives rootIndex.
    if (pass != 0)
        return TSeGroupChunkLoader::readPlacedNode(graph, stream, idTable, chunk, rootIndex, true);
    const GameNodeFactory make = m_factories.find(chunk.type);
    // A type without a maker fails its record instead of being skipped.
    if (!make) {
        reportError("No node class for game node type %d (record %u) in file %s!", chunk.type, chunk.id,
                    fileNameOf(stream));
        return false;
    }
    const int32_t index = tseChunkIndex(idTable, chunk, stream);
    // The maker is called only with a valid index, and its result goes straight to
    // tseChunkCreated, whose answer decides whether the record succeeded.
    return index >= 0 && tseChunkCreated(make(graph, index), idTable, chunk, stream);
}
