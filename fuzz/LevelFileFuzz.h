#pragma once

// The world of the level-file fuzz target and of its seeds' check: a fuzzed file is read as
// "lv/level.bin" by the game's level record reader, as the level loader reads a car model into the
// scene (the reader's load, then the tree's refresh and post-load walk), into a fresh graph whose
// resource manager is a level loader. The game's node types are made by their classes, the car by
// a plain car node. An in-memory library holds, below "lv/", a prop graph file ("prop.bin"), an
// image ("a.tga") and a particle definition naming the image ("f.def"), and a sample ("s.wav":
// sound sources name theirs from the data root) for fuzzed names to reach. Textures go to the
// recording device. A particle definition or image that cannot be loaded, which ends the game,
// fails the record here instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/graph/TSeGraph.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "fuzz/GraphFileFuzz.h"
#include "game/app/level/LevelLoader.h"
#include "game/app/level/LevelRecordReader.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/game/app/level/PlainCar.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_fuzz {

constexpr const char* kLevelFileName = "lv/level.bin";

// The graph-file target's image, sample and particle definition, with a prop of the game's own.
struct LevelFileWorld {
    const GraphFileWorld* files = nullptr;
    tsc_test::Fake2DDevice* device = nullptr;
    std::vector<uint8_t> prop;
};

// The game's node classes; the car a plain one.
inline GameNodeFactories fuzzNodeFactories() {
    GameNodeFactories f = GameNodeFactories::standard();
    level_fixture::PlainCar::install(f);
    return f;
}

// Carries on where the game would end: the record fails with the text.
class FuzzLevelReader : public LevelRecordReader {
public:
    explicit FuzzLevelReader(LevelLoader* loader) : LevelRecordReader(loader, fuzzNodeFactories()) {}

protected:
    void fatal(const char* /*text*/) override {}
};

// Made once, with the recording device, which each load makes the engine's device.
inline const LevelFileWorld& levelFileWorld() {
    static const LevelFileWorld* world = [] {
        LevelFileWorld* w = new LevelFileWorld();
        w->files = &graphFileWorld();
        w->device = new tsc_test::Fake2DDevice();
        // A prop with a sprite and a texture record naming the image, and a car node.
        tsc_tools::GraphFileWriter prop;
        prop.group(1, tsc_tools::GraphFileWriter::kNone, "prop");
        prop.geometry(2, 1, "");
        tsc_tools::GraphFileWriter::Sprite sprite;
        sprite.parent = 2;
        sprite.image = "a.tga";
        prop.sprite(3, 1, sprite);
        prop.texture(4, "a.tga");
        prop.gameNode(2001, 5, 1, "car");
        prop.finish(&w->prop);
        return w;
    }();
    return *world;
}

// Reads the bytes as a level file; true when it loaded. Everything made is gone afterwards.
inline bool loadLevelFile(FuzzMemoryFiles& files, const uint8_t* data, size_t size) {
    const LevelFileWorld& world = levelFileWorld();
    tscSetGraphicsDevice(world.device);
    if (!files.set({{kLevelFileName, data, size},
                    {"lv/prop.bin", world.prop.data(), world.prop.size()},
                    {"lv/a.tga", world.files->image.data(), world.files->image.size()},
                    {"s.wav", world.files->sample.data(), world.files->sample.size()},
                    {"lv/f.def", world.files->particles.data(), world.files->particles.size()}}))
        return false;
    std::unique_ptr<LevelLoader> loader(LevelLoader::create());
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    if (!loader || !graph)
        return false;
    graph->setResourceManager(loader.get());
    std::unique_ptr<FuzzLevelReader> reader(new FuzzLevelReader(loader.get()));
    if (!reader->init(graph.get()))
        return false;
    loader->setRecordReader(reader.get());
    reader->clearCache();
    const bool loaded = loader->loadMore(kLevelFileName) != -1;
    reader->clearCache();
    graph.reset();
    // The recording device keeps a note of every texture it made.
    world.device->created.clear();
    world.device->textureFlags.clear();
    world.device->log.clear();
    return loaded;
}

}  // namespace tsc_fuzz
