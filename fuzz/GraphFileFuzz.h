#pragma once

// The world of the graph-file fuzz target and of its seeds' check: a fuzzed file loads as "g"
// through the default loader and a resource manager into a fresh graph, from an in-memory library
// that also holds a prop graph file ("p"), an image ("a.tga"), a sample ("s.wav") and a particle
// definition naming the image ("f.def") for fuzzed names to reach. Textures go to the GL device
// over do-nothing GL entries.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/audio/WavWriter.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_fuzz {

struct GraphFileWorld {
    std::vector<uint8_t> prop;
    std::vector<uint8_t> image;
    std::vector<uint8_t> sample;
    std::vector<uint8_t> particles;
};

// A definition of a few particles with one texture, as TSeParticleSystem::save writes it (into a
// private temporary file, read back and removed).
inline std::vector<uint8_t> fuzzParticleDefinition() {
    TSeParticleSystem system;
    TSeParticleDefinition d{};
    d.poolSize = 4;
    d.particleSize = 1 << 16;
    d.timeScale = 1 << 16;
    d.lifetime = 1000;
    d.emissionRate = 10 << 16;
    system.setDefinition(d);
    const char* names[] = {"a.tga"};
    std::vector<uint8_t> bytes;
    char path[] = "/tmp/tessera-fuzz-def-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return bytes;
    close(fd);
    if (system.setNames(names, 1) && system.save(path, TSC_FILE_SOURCE_HOST)) {
        uint32_t size = 0;
        uint8_t* data = TScFile::loadFile(path, TSC_FILE_SOURCE_HOST, &size);
        if (data)
            bytes.assign(data, data + size);
        delete[] data;
    }
    unlink(path);
    return bytes;
}

// Made once; the GL device is registered as the engine's device for good.
inline const GraphFileWorld& graphFileWorld() {
    static const GraphFileWorld* world = [] {
        static TScGLDevice* device = [] {
            TScGLEntries entries{};
            for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) tscSetMissingGlEntry(entries, id);
            return new TScGLDevice(entries);
        }();
        tscSetGraphicsDevice(device);
        GraphFileWorld* w = new GraphFileWorld();
        // A group with a geometry and a helper, a vertex buffer and a texture.
        tsc_tools::GraphFileWriter prop;
        prop.group(1, tsc_tools::GraphFileWriter::kNone, "prop");
        prop.geometry(2, 1, "");
        prop.helper(3, 1, "", {1.0f, 2.0f, 3.0f});
        tsc_tools::GraphFileWriter::VertexBuffer buffer;
        buffer.vertices.resize(3);
        prop.vertexBuffer(4, buffer);
        prop.texture(5, "a.tga");
        prop.finish(&w->prop);
        w->image = tsc_tools::encodeTga(tsc_tools::Picture(4, 4, 0xFF808040u), 32, false);
        w->sample = WavWriter::pcm16(1, 11025, std::vector<int16_t>(64, 1000));
        w->particles = fuzzParticleDefinition();
        return w;
    }();
    return *world;
}

// The in-memory files of the scene targets, with the TGA loader registered in a list of their own;
// made once, never freed.
inline FuzzMemoryFiles& sceneFuzzFiles() {
    static FuzzMemoryFiles* files = [] {
        static TScImageLoader* list = nullptr;
        tscSetImageLoaderList(&list);
        TScTgaLoader::create();
        return new FuzzMemoryFiles();
    }();
    return *files;
}

// Loads the bytes as a scene; true when the load succeeded. Everything made is gone afterwards.
inline bool loadGraphFile(FuzzMemoryFiles& files, const uint8_t* data, size_t size) {
    const GraphFileWorld& world = graphFileWorld();
    if (!files.set({{"g", data, size},
                    {"p", world.prop.data(), world.prop.size()},
                    {"a.tga", world.image.data(), world.image.size()},
                    {"s.wav", world.sample.data(), world.sample.size()},
                    {"f.def", world.particles.data(), world.particles.size()}}))
        return false;
    std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    if (!resources || !graph)
        return false;
    std::unique_ptr<TSeDefaultGraphLoader> loader(TSeDefaultGraphLoader::create(graph.get()));
    if (!loader)
        return false;
    graph->setResourceManager(resources.get());
    resources->setLoader(loader.get());
    const bool loaded = resources->load("g");
    graph.reset();
    return loaded;
}

}  // namespace tsc_fuzz
