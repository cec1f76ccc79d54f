#pragma once
// A small scene for the render tests: a graph with a root group, an active camera under it, the
// recording device and a render context, plus builders for geometries with drawables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/scene/SceneTestSupport.h"

namespace tse_render_test {

using namespace tse_scene_test;

// A drawable that records that it rendered and the world matrix it found loaded.
class RecordingDrawable : public TSeGraphDrawable {
public:
    static RecordingDrawable* create(TSeGraph* graph, int32_t index) {
        return tseCreateRegistered<RecordingDrawable>(graph, index, TSE_OBJECT_MESH);
    }
    void render(TSeRenderContext* rc) override {
        rc->getDevice()->getMatrix(MATRIX_WORLD, world);
        int32_t culling = -1;
        rc->getDevice()->getRenderState(RS_BOUNDS_CULLING, culling);
        cullingSeen.push_back(culling);
        ++renders;
    }
    void extendBounds(TSeBoundingVolume* volume) override {
        volume->extend(V(-O, -O, -O));
        volume->extend(V(O, O, O));
    }
    int32_t renders = 0;
    TScMatrix4 world;
    std::vector<int32_t> cullingSeen;
};

// The scene: root group 0, camera 1 at the origin looking along +z with a 100 x 100 viewport.
class RenderScene {
public:
    explicit RenderScene(bool keepCulling = false) : graph(boxGraph()) {
        device.keepBoundsCulling = keepCulling;
        root = group(0, -1);
        camera = TSeGraphCamera::create(graph.get(), 1);
        graph->attach(0, 1);
        graph->setActiveCameraIndex(1);
        context.reset(TSeRenderContext::create(graph.get(), &device));
    }
    // A group under `parent` (none for -1) with an exact identity matrix: the one a new group
    // takes is built from the sine table, whose cos(0) is slightly short of 1.0.
    TSeGraphGroup* group(int32_t index, int32_t parent) {
        TSeGraphGroup* g = TSeGraphGroup::create(graph.get(), index);
        g->setLocalMatrix(identity());
        g->setInParentBounds(true);
        if (parent < 0)
            graph->setRootIndex(index);
        else
            graph->attach(parent, index);
        return g;
    }
    // A geometry under `parent` translated by raw (x, y, z), with a recording drawable.
    RecordingDrawable* geometry(int32_t index, int32_t parent, int32_t x, int32_t y, int32_t z) {
        TSeGraphGeometry* g = TSeGraphGeometry::create(graph.get(), index);
        g->setLocalMatrix(translation(x, y, z));
        g->setInParentBounds(true);
        graph->attach(parent, index);
        RecordingDrawable* d = RecordingDrawable::create(graph.get(), index + 1000);
        graph->attach(index, index + 1000);
        return d;
    }
    // Brings the tree up to date as a finished load and the frame's render pass do.
    void settleAndPass() {
        settle(root);
        graph->updateRenderPass(context.get());
    }

    tsc_test::Fake2DDevice device{100, 100};
    std::unique_ptr<TSeGraph> graph;
    TSeGraphGroup* root = nullptr;
    TSeGraphCamera* camera = nullptr;
    std::unique_ptr<TSeRenderContext> context;
};

inline TSeGraphMaterial material(int32_t shade = 2, int32_t blend = 0, int32_t src = BF_ONE,
                                 int32_t dst = BF_ZERO) {
    return TSeGraphMaterial{{0xFFFFFFFFu, 0, 0xFF808080u, 0, F(0)}, shade, blend, src, dst, 1, 0, 0, F(0), 0};
}

// A texture of the recording device in the given pixel format, owned by the caller.
inline std::unique_ptr<TScTexture> fakeTexture(tsc_test::Fake2DDevice& device, int32_t format) {
    std::unique_ptr<TScMemorySurface> surface(TScMemorySurface::create(2, 2, format));
    return std::unique_ptr<TScTexture>(device.createTexture(surface.get(), 0));
}

// A vertex buffer of n vertices with positions, colours and texture set 0; owned by the caller.
struct OwnedVertices {
    explicit OwnedVertices(int32_t n, uint32_t format = VF_POSITION | VF_COLOUR | VF_TEXCOORD0) {
        buffer.clear();
        buffer.allocate(n, format);
        for (int32_t i = 0; i < 3 * n; ++i) buffer.position[i] = F(i * O);
        if (buffer.colour)
            for (int32_t i = 0; i < n; ++i) buffer.colour[i] = 0xFF000000u | uint32_t(i);
    }
    ~OwnedVertices() { buffer.release(); }
    TScVertexBuffer buffer;
};

}  // namespace tse_render_test
