#pragma once
// A scene ready to load graph files written with the tools library's GraphFileWriter: a scratch
// data root with the image loaders, the recording graphics device, a graph of box volumes with a
// resource manager, the default loader and a clock the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/loader/TSeGraphIdTable.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/resources/TSeResourceHolder.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tools/lib/Picture.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tse_loader_test {

using tsc_tools::GraphFileWriter;
using tsc_tools::GraphPrs;
using tsc_tools::GraphQuaternion;
using tsc_tools::GraphVector;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = GraphFileWriter::kNone;

// 16.16 of a float, truncated toward zero: the loader's rule, computed here in double precision.
inline int32_t fx(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

// Scene time set by the test.
class ManualClock : public TSeGraphTicker {
public:
    int32_t getTime() const override { return time; }
    void setTime(int32_t ms) override { time = ms; }
    int32_t time = 0;
};

// The recording device, also noting which vertex buffers go to device memory.
class LoaderDevice : public tsc_test::Fake2DDevice {
public:
    void uploadVertexBuffer(TScVertexBuffer* buffer) override { uploads.push_back(buffer); }
    std::vector<TScVertexBuffer*> uploads;
};

class LoaderScene : public tsc_test::ImageFiles {
public:
    LoaderScene() {
        graph.reset(TSeGraph::create());
        resources.reset(TSeGraphResourceManager::create());
        loader.reset(TSeDefaultGraphLoader::create(graph.get()));
        if (!graph || !resources || !loader)
            return;
        graph->setDefaultBoundsKind(TSeBoundingVolume::BOX);
        graph->setDefaultGroupBoundsKind(TSeBoundingVolume::BOX);
        graph->setResourceManager(resources.get());
        graph->setTicker(&clock);
        resources->setLoader(loader.get());
    }
    ~LoaderScene() {
        // The graph unloads through the manager while both exist.
        graph.reset();
    }

    // Writes the file; a writer that refuses it fails the test.
    void write(const std::string& name, const GraphFileWriter& w) {
        Bytes bytes;
        ASSERT_TRUE(w.finish(&bytes)) << w.error();
        put(name, bytes);
    }
    // A solid-colour TGA image.
    void image(const std::string& name, int32_t width = 4, int32_t height = 4, uint32_t argb = 0xFF336699u) {
        put(name, tsc_tools::encodeTga(tsc_tools::Picture(width, height, argb), 32, false));
    }
    bool load(const std::string& name) { return resources->load(name.c_str()); }
    std::string error() const {
        const char* text = resources->getErrorText();
        return text ? text : "";
    }
    // The object a file's root names by the given name.
    template <class T = TSeGraphObject>
    T* named(const char* name) const {
        return static_cast<T*>(graph->findByName(name));
    }
    // The holder under a chunk's key in the file of that name.
    TSeResourceHolder* chunkResource(const std::string& file, uint32_t id) const {
        const int32_t number = resources->getFileNumber(file.c_str());
        return resources->findResource(tseChunkResourceKey(static_cast<uint16_t>(number), id));
    }

    LoaderDevice device;
    ManualClock clock;
    std::unique_ptr<TSeGraphResourceManager> resources;
    std::unique_ptr<TSeDefaultGraphLoader> loader;
    std::unique_ptr<TSeGraph> graph;
};

// A file holding one group as its root (id 1, named "root") and whatever the test adds.
inline GraphFileWriter rootedWriter() {
    GraphFileWriter w;
    w.group(1, kNone, "root");
    return w;
}

}  // namespace tse_loader_test
