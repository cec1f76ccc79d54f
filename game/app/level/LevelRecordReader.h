#pragma once
// The game's scene-file reader: the engine's graph-file loader with the engine's chunk loaders
// registered, the game's own readers in place of three of them (particle systems 8, sprites 9,
// textures 1004), and one reader for the game's node types 2001-2009, which makes each node with
// the maker of its type, in the group layout. It reads both level files and car model files for the level
// loader, whose base path and file numbers it uses: file names inside a file resolve below the directory of
// the level file, and textures named by several records are shared through the loader's resource keys.
//
// Every name taken from a file is a data name: '\' counts as '/', and a name that would leave
// the data root and the libraries (absolute, a drive, "..") fails its record. Records are read
// through the bounded chunk reader, so a record cut short or a length running past its chunk
// fails the load with the loader's message naming the chunk and the file.
//
// The level loader creates and owns the reader it uses (or is handed one); the reader owns its
// chunk loaders and keeps the loader without owning it.

#include <cstdint>

#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "game/app/level/GameNodeFactories.h"

class LevelLoader;
class TScTexture;
class TSeParticleSystem;

class LevelRecordReader : public TSeDefaultGraphLoader {
public:
    // Texture flags of sprite and particle textures, and of texture records.
    static constexpr uint32_t kImageTextureFlags = 2;
    static constexpr uint32_t kRecordTextureFlags = 1;

    // A reader for the graph that makes the game's nodes with the given makers; null when its
    // readers cannot be registered.
    static LevelRecordReader* create(TSeGraph* graph, LevelLoader* loader,
                                     const GameNodeFactories& factories = GameNodeFactories::standard());
    ~LevelRecordReader() override;

    // A path with a directory part makes that directory the base path and is read as it is; a
    // bare name is read below the current base path. The base path a nested file sets lasts for
    // that file only. -1 (with the error text) for a name outside the game data.
    int32_t load(const char* path) override;
    // The engine's readers, then the game's in place of the engine's for their types.
    bool init(TSeGraph* graph) override;
    bool registerReaders(TSeGraph* graph);

    // --- The game's records ----------------------------------------------------------------------
    // Type 8: parent id, name, scale, definition file name.
    bool readParticleSystem(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                            const TSeGraphChunkHeader& chunk, int32_t& rootIndex);
    // Type 9: parent id, name, width, height, image file name, size mode, blend factors, colour.
    bool readSprite(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                    const TSeGraphChunkHeader& chunk, int32_t& rootIndex);
    // Type 1004, in pass 0: an image file name.
    bool readTexture(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                     const TSeGraphChunkHeader& chunk, int32_t& rootIndex);
    // Types 2001-2009: the node made by its type's maker, read as a group record.
    bool readGameNode(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                      const TSeGraphChunkHeader& chunk, int32_t& rootIndex);

    LevelLoader* getLevelLoader() const { return m_levelLoader; }
    const GameNodeFactories& getFactories() const { return m_factories; }

protected:
    LevelRecordReader(LevelLoader* loader, const GameNodeFactories& factories);

    // A particle definition or one of its images cannot be loaded: the game ends with the text. A
    // reader that returns from here fails the record instead, with the text as the load's error.
    virtual void fatal(const char* text);

private:
    using ReadRecord = bool (LevelRecordReader::*)(TSeGraph*, int32_t, TScBoundedReader&, TSeGraphIdTable&,
                                                   const TSeGraphChunkHeader&, int32_t&);

    // One of the game's records, read by a member of the reader.
    class GameRecord : public TSeGraphChunkLoader {
    public:
        GameRecord(LevelRecordReader* reader, ReadRecord read) : m_reader(reader), m_read(read) {}
        bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                  const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override {
            return (m_reader->*m_read)(graph, pass, stream, idTable, chunk, rootIndex);
        }

    private:
        LevelRecordReader* m_reader;
        ReadRecord m_read;
    };

    // How a record makes the texture of an image it names.
    struct ImageTexture {
        int32_t format;
        // Tried when the first format fails; -1 none.
        int32_t fallbackFormat;
        uint32_t textureFlags;
        // Taking the image's data name: the record's error when no texture is made.
        const char* failText;
        // An image that does not load ends the game ("Cannot load %s").
        bool imageRequired;
    };

    // The data name of a file name from a record: the base path in front, '\' read as '/'. Null
    // (delete[] otherwise) with the chunk's error set when it leaves the game data.
    char* resolveName(const char* name, const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);
    // A file name field resolved; null when the record fails (the text is set).
    char* readResolvedName(TScBoundedReader& stream, const TSeGraphChunkHeader& chunk);
    // The texture of the image the name gives, shared under the name's resource key: the one made
    // before, or one made now and entered there. Null when the record fails (the text is set).
    TScTexture* shareImageTexture(const char* name, const ImageTexture& how, TSeGraphIdTable& idTable,
                                  const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);
    // The texture the device makes of the image; null when the image or the texture fails (an
    // image that must load ends the game first).
    TScTexture* makeImageTexture(const char* path, const ImageTexture& how);
    // Reads the definition into the system from the cache or the file; false when the file cannot
    // be opened (the game ends first).
    bool readParticleDefinition(const char* path, TSeParticleSystem* system);
    bool shareParticleTextures(TSeParticleSystem* system, TSeGraphIdTable& idTable,
                               const TSeGraphChunkHeader& chunk, TScBoundedReader& stream);
    // fatal, then the record's failure.
    bool fail(const char* format, const char* name);

    LevelLoader* m_levelLoader;
    GameNodeFactories m_factories;
    // Loads running inside each other; a nested file's base path is undone as it ends.
    int32_t m_nesting = 0;

    GameRecord m_sprite{this, &LevelRecordReader::readSprite};
    GameRecord m_texture{this, &LevelRecordReader::readTexture};
    GameRecord m_particleSystem{this, &LevelRecordReader::readParticleSystem};
    GameRecord m_gameNode{this, &LevelRecordReader::readGameNode};
};
