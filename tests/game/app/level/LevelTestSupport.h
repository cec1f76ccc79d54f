#pragma once
// Scenes for the level loading tests: a scratch data root with the image loaders, the recording
// graphics device, a graph whose resource manager is the game's level loader, and a record reader
// that makes the game's nodes with test doubles (plain groups of each game type) and notes the
// fatal texts it is asked to stop with instead of ending the process. Files are written with the
// tools library's GraphFileWriter; raw records with RecordBytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/device/TScTexture.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/resources/TSeResourceHolder.h"
#include "game/app/level/LevelLoader.h"
#include "game/app/level/LevelRecordReader.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tools/lib/Picture.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace level_test {

using tsc_tools::GraphFileWriter;
using tsc_tools::GraphPrs;
using tsc_tools::GraphVector;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = GraphFileWriter::kNone;

// 16.16 of a float, truncated toward zero, computed in double precision.
inline int32_t fx(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

// How many nodes of each game type the test makers made.
inline std::map<int32_t, int32_t>& madeNodes() {
    static std::map<int32_t, int32_t> made;
    return made;
}

// A plain group of the type: the stand-in for a game node class.
template <int32_t Type>
TSeGraphGroup* makeTestNode(TSeGraph* graph, int32_t index) {
    ++madeNodes()[Type];
    return tseCreateRegistered<TSeGraphGroup>(graph, index, Type);
}

// Makers for every game type but those left out.
inline GameNodeFactories testFactories(std::vector<int32_t> without = {}) {
    GameNodeFactories f;
    const GameNodeFactory makers[] = {makeTestNode<2001>, makeTestNode<2002>, makeTestNode<2003>,
                                      makeTestNode<2004>, makeTestNode<2005>, makeTestNode<2006>,
                                      makeTestNode<2007>, makeTestNode<2008>, makeTestNode<2009>};
    for (int32_t type = 2001; type <= 2009; ++type) f.install(type, makers[type - 2001]);
    for (int32_t type : without) f.install(type, nullptr);
    return f;
}

// Notes the fatal stops instead of ending the process; the record then fails.
class NotingReader : public LevelRecordReader {
public:
    NotingReader(LevelLoader* loader, const GameNodeFactories& factories)
        : LevelRecordReader(loader, factories) {}
    std::vector<std::string> fatals;

protected:
    void fatal(const char* text) override { fatals.push_back(text); }
};

// The data of a record, field by field in file order.
class RecordBytes {
public:
    RecordBytes& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    RecordBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    RecordBytes& f32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // A length byte, then the text.
    RecordBytes& text(const std::string& s) {
        u8(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The first n bytes.
    Bytes cut(size_t n) const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }
    Bytes bytes;
};

class LevelScene : public tsc_test::ImageFiles {
public:
    explicit LevelScene(const GameNodeFactories& factories = testFactories()) {
        madeNodes().clear();
        graph.reset(TSeGraph::create());
        loader.reset(LevelLoader::create());
        if (!graph || !loader)
            return;
        graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
        graph->setResourceManager(loader.get());
        reader.reset(new NotingReader(loader.get(), factories));
        if (!reader->init(graph.get()))
            return;
        loader->setRecordReader(reader.get());
    }
    ~LevelScene() {
        // The graph unloads through the loader while both exist.
        graph.reset();
    }

    // Writes the file; a writer that refuses it fails the test.
    void write(const std::string& name, const GraphFileWriter& w) {
        Bytes bytes;
        ASSERT_TRUE(w.finish(&bytes)) << w.error();
        put(name, bytes);
    }
    // A solid-colour 32-bit TGA image.
    void image(const std::string& name, uint32_t argb = 0xFF336699u) {
        put(name, tsc_tools::encodeTga(tsc_tools::Picture(4, 4, argb), 32, false));
    }
    // A particle definition of a few particles with these texture names.
    void particles(const std::string& name, const std::vector<const char*>& textures) {
        TSeParticleSystem system;
        TSeParticleDefinition d{};
        d.poolSize = 4;
        d.particleSize = fx(2);
        d.lifetime = 500;
        d.timeScale = fx(1);
        system.setDefinition(d);
        ASSERT_TRUE(system.setNames(textures.data(), static_cast<int32_t>(textures.size())));
        put(name, Bytes());
        ASSERT_TRUE(system.save(name.c_str()));
    }
    // The reader's load of the path, as the loader does it: the cache cleared before and after.
    int32_t read(const std::string& path) {
        reader->clearCache();
        const int32_t root = reader->load(path.c_str());
        reader->clearCache();
        return root;
    }
    std::string error() const {
        const char* text = loader->getErrorText();
        return text ? text : "";
    }
    std::string basePath() const { return loader->getBasePath() ? loader->getBasePath() : ""; }
    template <class T = TSeGraphObject>
    T* named(const char* name) const {
        return static_cast<T*>(graph->findByName(name));
    }
    // The holder under the key of a file name as records in the current base path give it.
    TSeResourceHolder* fileResource(const char* name) const {
        const int32_t number = loader->getFileNumber(name);
        return number < 0 ? nullptr : loader->findResource(tseFileResourceKey(static_cast<uint16_t>(number)));
    }
    // The holder under a record's own key in the file read as `file`.
    TSeResourceHolder* recordResource(const char* file, uint32_t id) const {
        const int32_t number = loader->getFileNumber(file);
        return number < 0 ? nullptr
                          : loader->findResource(tseChunkResourceKey(static_cast<uint16_t>(number), id));
    }

    tsc_test::Fake2DDevice device;
    std::unique_ptr<LevelLoader> loader;
    std::unique_ptr<NotingReader> reader;
    std::unique_ptr<TSeGraph> graph;
};

// A file holding one group as its root (id 1, named "root") and whatever the test adds.
inline GraphFileWriter rootedWriter() {
    GraphFileWriter w;
    w.group(1, kNone, "root");
    return w;
}

}  // namespace level_test
