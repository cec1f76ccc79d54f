// A mesh of a textured and an untextured part, as a car's hull is, drawn unlit by the graph on the
// real GL device (Mesa llvmpipe): the texture takes the tint of its part's vertex colours, and the
// untextured part shows its vertex colours alone, never the texture the part before it bound.
// Frames are kept as build/test-artifacts/scene-mesh-parts-mesa*.tga.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeRenderContext.h"
#include "tests/engine/core/FixedTestSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/SceneTrees.h"

namespace {

using tsc_test::F;
using tsc_test::O;
using tsc_test::raw;

constexpr int32_t kWidth = 64, kHeight = 64;
constexpr uint32_t kBackground = 0x000040;
constexpr uint32_t kTexel = 0xFF40C0FFu;
constexpr uint32_t kPaint = 0xFFE08A1Eu;
constexpr uint32_t kTrim = 0xFF30A050u;
// Camera at the origin looking along +z; the parts are squares at this depth, left and right.
constexpr double kFov = 1.0, kDepth = 4.0, kHalf = 0.6, kPartX = 1.0;

// Each channel of a times each of b over 255, as GL's modulate does.
uint32_t modulated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= uint32_t(std::lround(((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) / 255.0)) << shift;
    return out;
}

// The frame pixel where a point of the parts' plane lands.
size_t pixelAt(double x, double y) {
    const double scale = kHeight / 2 / std::tan(kFov / 2);
    const int32_t px = int32_t(std::floor(kWidth / 2 + scale * x / kDepth));
    const int32_t py = int32_t(std::floor(kHeight / 2 - scale * y / kDepth));
    return size_t(py) * kWidth + size_t(px);
}

struct Buffer {
    TScVertexBuffer vertices;
    ~Buffer() { vertices.release(); }
};

// A square of one colour centred at x, with texture coordinates over it.
bool makeSquare(Buffer& b, double x, uint32_t colour) {
    b.vertices.clear();
    if (!b.vertices.allocate(4, VF_POSITION | VF_COLOUR | VF_TEXCOORD0))
        return false;
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        b.vertices.position[3 * i] = F(raw(x + corners[i][0] * kHalf));
        b.vertices.position[3 * i + 1] = F(raw(corners[i][1] * kHalf));
        b.vertices.position[3 * i + 2] = F(0);
        b.vertices.colour[i] = colour;
        b.vertices.texCoord[0][2 * i] = F(corners[i][0] > 0 ? O : 0);
        b.vertices.texCoord[0][2 * i + 1] = F(corners[i][1] > 0 ? O : 0);
    }
    b.vertices.upload();
    return true;
}

TEST(TSeGraphMeshMesa, UntexturedPartDrawsItsColourAfterATexturedOne) {
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, kWidth, kHeight));
    {
        // The device's textures are at least 8 on a side; a smaller image would leave texels empty.
        std::unique_ptr<TScSurface> image(TScSurface::create(8, 8, PF_ARGB8888));
        ASSERT_NE(image, nullptr);
        image->clear(kTexel);
        std::unique_ptr<TScTexture> texture(device.createTexture(image.get(), 0));
        ASSERT_NE(texture, nullptr);
        Buffer painted, trim;
        ASSERT_TRUE(makeSquare(painted, -kPartX, kPaint));
        ASSERT_TRUE(makeSquare(trim, kPartX, kTrim));
        // White and two-sided: unlit, the material neither tints nor culls.
        const TSeGraphMaterial material{
            {0xFFFFFFFFu, 0, 0, 0, F(0)}, 2, 0, BF_ONE, BF_ZERO, 1, 0, 1, F(0), 0};

        std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
        TSeGraphGroup* root = TSeGraphGroup::create(graph.get(), 0);
        ASSERT_NE(root, nullptr);
        root->setLocalMatrix(tse_scene_test::identity());
        graph->setRootIndex(0);
        TSeGraphCamera* camera = TSeGraphCamera::create(graph.get(), 1);
        ASSERT_NE(camera, nullptr);
        graph->attach(0, 1);
        camera->setProjection(F(raw(kFov)), 0, 0, kWidth, kHeight, F(O / 2), F(50 * O));
        graph->setActiveCameraIndex(1);
        TSeGraphMesh* mesh = TSeGraphMesh::create(graph.get(), 11);
        ASSERT_TRUE(mesh && mesh->allocateSubMeshes(2));
        mesh->getSubMesh(0) =
            TSeGraphMesh::SubMesh{&painted.vertices, nullptr, 0, 3, &material,        texture.get(),
                                  nullptr,           nullptr, 0, 4, PRIM_TRIANGLE_FAN};
        mesh->getSubMesh(1) = TSeGraphMesh::SubMesh{&trim.vertices, nullptr, 0, 3, &material,        nullptr,
                                                    nullptr,        nullptr, 0, 4, PRIM_TRIANGLE_FAN};
        TSeGraphGeometry* geometry = TSeGraphGeometry::create(graph.get(), 10);
        ASSERT_NE(geometry, nullptr);
        geometry->setLocalMatrix(tse_scene_test::translation(0, 0, raw(kDepth)));
        geometry->setInParentBounds(true);
        graph->attach(0, 10);
        graph->attach(10, 11);
        tse_scene_test::settle(root);

        // One context for every frame, as the game keeps one: its texture cache carries over.
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
        ASSERT_NE(context, nullptr);
        const struct {
            const char* artifact;
            bool noTextures;
            uint32_t painted;
        } frames[] = {
            {"scene-mesh-parts-mesa", false, modulated(kTexel, kPaint)},
            // Drawn again, the untextured part follows the textured one of the same frame and the
            // textured one the untextured part of the frame before.
            {"scene-mesh-parts-mesa-again", false, modulated(kTexel, kPaint)},
            {"scene-mesh-parts-mesa-no-textures", true, kPaint & 0xFFFFFF},
        };
        for (const auto& f : frames) {
            SCOPED_TRACE(f.artifact);
            context->setNoTextures(f.noTextures);
            device.clear(kBackground, F(O), 7);
            graph->updateRenderPass(context.get());
            graph->render(context.get());
            const std::vector<uint32_t> frame = tscReadBackFrame(device, f.artifact);
            ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
            EXPECT_TRUE(tscNear565(frame[pixelAt(-kPartX, 0)], f.painted)) << "textured part";
            EXPECT_TRUE(tscNear565(frame[pixelAt(kPartX, 0)], kTrim & 0xFFFFFF)) << "untextured part";
            EXPECT_TRUE(tscNear565(frame[pixelAt(0, 0)], kBackground)) << "between the parts";
        }
        graph->clear();
    }
    tscSetGraphicsDevice(nullptr);
}

}  // namespace
