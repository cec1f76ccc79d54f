// The demo scene of the render tests (tests/engine/scene/render/SceneFixtures.h) written as a graph
// file with its images and particle definition, packed into a zlib library and loaded through the
// resource manager: on the real GL device (Mesa llvmpipe) it must draw exactly the frames of the
// scene built in code. The loaded frames are kept as build/test-artifacts/scene-loaded-mesa*.tga.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFile.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/render/SceneFixtures.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace {

using namespace tse_render_test;
using tsc_test::Bytes;
using tsc_tools::GraphFileWriter;
// Stands for "no chunk" wherever an id is expected: the root group's parent, and the quad's face
// list and texture.
constexpr uint32_t kNone = GraphFileWriter::kNone;
constexpr const char* kSpriteImage = "white.tga";
constexpr const char* kDefinition = "demo.def";

// Turns 16.16 fixed point into a float: raw 98304 gives 1.5. A float holds 24 significant bits, so
// raw values up to 2^24, which is 256.0, convert exactly and return to the same raw value when the
// loader scales them by 65536.
float single(TScFixed v) {
    return static_cast<float>(v.raw()) / 65536.0f;
}

// Gathers the buffer's separate arrays into one record per vertex. Only the first texture
// coordinate set is carried over.
GraphFileWriter::VertexBuffer vertexChunk(const TScVertexBuffer& b) {
    GraphFileWriter::VertexBuffer out;
    // The bits state which arrays exist, so they must agree with the fields filled in below:
    // normals and texture coordinates without colours give 1 | 4 = 5.
    out.flags = (b.normal ? 1u : 0u) | (b.colour ? 2u : 0u) | (b.texCoord[0] ? 4u : 0u);
    for (int32_t v = 0; v < b.count; ++v) {
        GraphFileWriter::Vertex vertex;
        // Positions are packed three to a vertex and texture coordinates two: vertex 2 reads
        // position[6] to position[8] and texCoord[0][4] to texCoord[0][5].
        vertex.position = {single(b.position[3 * v]), single(b.position[3 * v + 1]),
                           single(b.position[3 * v + 2])};
        // A null array leaves the vertex's default values in place, and its flag bit is clear as
        // well.
        if (b.normal)
            vertex.normal = {single(b.normal[3 * v]), single(b.normal[3 * v + 1]),
                             single(b.normal[3 * v + 2])};
        if (b.colour)
            vertex.colour = b.colour[v];
        if (b.texCoord[0]) {
            vertex.u = single(b.texCoord[0][2 * v]);
            vertex.v = single(b.texCoord[0][2 * v + 1]);
        }
        out.vertices.push_back(vertex);
    }
    return out;
}

// Colours are copied unchanged, the fixed-point power becomes a float, and the switches and modes
// become plain numbers.
GraphFileWriter::Material materialChunk(const TSeGraphMaterial& m) {
    GraphFileWriter::Material out;
    out.diffuse = m.material.diffuse;
    out.specular = m.material.specular;
    out.ambient = m.material.ambient;
    out.fourthColour = m.material.fourthColour;
    out.power = single(m.material.value);
    // Blend and perspective together give 3, and all three switches give 11. Bit 4 is not produced
    // here.
    out.flags = (m.blend ? 1u : 0u) | (m.perspective ? 2u : 0u) | (m.twoSided ? 8u : 0u);
    out.shadeMode = static_cast<uint32_t>(m.shadeMode);
    out.srcBlend = static_cast<uint8_t>(m.srcBlend);
    out.dstBlend = static_cast<uint8_t>(m.dstBlend);
    return out;
}

// Sets the position only; the other members of the placement keep their defaults.
tsc_tools::GraphPrs at(float x, float y, float z) {
    tsc_tools::GraphPrs prs;
    prs.position = {x, y, z};
    return prs;
}

// The first four arguments are chunk ids within the same file, and kNone marks a part the sub-mesh
// does without.
GraphFileWriter::SubMesh subMesh(uint32_t vertexBuffer, uint32_t faceList, uint32_t material,
                                 uint32_t texture, uint32_t count, uint8_t primitive) {
    GraphFileWriter::SubMesh s;
    s.vertexBuffer = vertexBuffer;
    s.faceList = faceList;
    s.material = material;
    s.texture = texture;
    s.count = count;
    s.primitive = primitive;
    return s;
}

// The scene of SceneFixtures.h as a graph file, made from the very buffers and materials the code
// builds it with. A sprite chunk names an image: the sprite takes a white one, which the scene
// built in code is given as well.
Bytes demoGraphFile(const DemoSceneResources& r, const TScIndexBuffer& boxIndices) {
    // Parents and resource chunks are written before the chunks that refer to them. Objects use
    // ids below 100 and shared resources ids from 100 up, so the two ranges cannot collide.
    GraphFileWriter w;
    w.group(1, kNone, "root");
    GraphFileWriter::Camera camera;
    camera.parent = 1;
    camera.fieldOfView = 1.0f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 50.0f;
    w.camera(2, camera);
    w.vertexBuffer(100, vertexChunk(*r.box));
    // Copies the whole index range, so the count given to the box's sub-mesh below must be this
    // same boxIndices.count.
    w.faceList(101, 2, std::vector<uint16_t>(boxIndices.indices, boxIndices.indices + boxIndices.count));
    w.material(102, 1, materialChunk(r.boxMaterial));
    w.texture(103, kTextureFile);
    w.vertexBuffer(110, vertexChunk(*r.quad));
    w.material(112, 1, materialChunk(r.quadMaterial));

    w.geometry(10, 1, "box", at(0, 0, 6));
    GraphFileWriter::Mesh box;
    box.parent = 10;
    box.subMeshes = {subMesh(100, 101, 102, 103, static_cast<uint32_t>(boxIndices.count), 1)};
    w.mesh(11, 1, box);
    w.geometry(12, 1, "quad", at(1, -1, 4));
    GraphFileWriter::Mesh quad;
    quad.parent = 12;
    // Without a face list there are no indices to count, so the 4 stands for the vertices of the
    // buffer itself.
    quad.subMeshes = {subMesh(110, kNone, 112, kNone, 4, 3)};
    w.mesh(13, 1, quad);
    w.geometry(20, 1, "sprite", at(-2.5f, 0, 6));
    GraphFileWriter::Sprite sprite;
    sprite.parent = 20;
    sprite.width = sprite.height = 1.0f;
    // Image and particle definition are stored as names, not contents, so files with exactly these
    // names must be available when the graph is loaded.
    sprite.image = kSpriteImage;
    sprite.sizeMode = 2;
    sprite.srcBlend = 2;
    sprite.dstBlend = 1;
    sprite.colour = kSpriteColour;
    w.sprite(21, 2, sprite);
    w.geometry(30, 1, "particles", at(2.5f, 0, 6));
    GraphFileWriter::ParticleSystem particles;
    particles.parent = 30;
    particles.definition = kDefinition;
    w.particleSystem(31, particles);
    Bytes bytes;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns bytes.
    EXPECT_TRUE(w.finish(&bytes)) << w.error();
    return bytes;
}

// Obtains the definition's bytes by saving to disk and reading the file back. An empty result
// reports a failed save, which the test checks for. The file stays behind until the test removes
// it.
Bytes definitionOf(const TSeParticleSystem& system) {
    if (!system.save(kDefinition))
        return Bytes();
    uint32_t size = 0;
    uint8_t* data = TScFile::loadFile(kDefinition, TSC_FILE_SOURCE_DISK, &size);
    Bytes out(data, data + size);
    // The loaded buffer belongs to the caller, so it is freed once its bytes are copied.
    delete[] data;
    return out;
}

TEST(TSeGraphLoaderMesa, ASceneLoadedFromALibraryDrawsLikeTheSceneBuiltInCode) {
    tsc_test::ImageFiles files;
    tsc_test::GameFilters filters;
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, kDemoWidth, kDemoHeight));
    {
        ASSERT_TRUE(writeDemoTexture());
        // Textures are at least 8 x 8: a smaller image would leave most of the quad black.
        const Bytes white = tsc_tools::encodeTga(tsc_tools::Picture(8, 8, 0xFFFFFFFFu), 24, false);
        files.put(kSpriteImage, white);
        // Declared outside the inner block because the frames and file contents must outlive the
        // scene they come from.
        std::vector<uint32_t> built, builtLit;
        Bytes sceneFile, definition;
        {
            DemoSceneResources resources;
            ASSERT_TRUE(resources.create(&device));
            sceneFile = demoGraphFile(resources, *resources.boxIndices);
            std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
            ASSERT_TRUE(buildDemoScene(graph.get(), resources));
            std::unique_ptr<TScSurface> whiteImage(tscLoadImage(kSpriteImage, 0));
            ASSERT_TRUE(whiteImage);
            std::unique_ptr<TScTexture> whiteTexture(
                device.createTexture(whiteImage.get(), TSeDefaultGraphLoader::kTextureFlags));
            static_cast<TSeGraphSprite*>(graph->getObject(21))->setTexture(whiteTexture.get());
            auto* particles = static_cast<TSeGraphParticleSystem*>(graph->getObject(31));
            // Saved before the first frame is rendered, so the definition comes from a system that
            // no drawing has touched.
            definition = definitionOf(*particles->getParticleSystem());
            std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
            // Unlit first, then lit, through one context. The loaded scene repeats this order so
            // that both pairs of frames are drawn under the same conditions.
            built = renderDemoFrame(device, context.get(), false, "scene-built-mesa");
            builtLit = renderDemoFrame(device, context.get(), true, "scene-built-mesa-lit");
            // The white texture is declared after the graph and so is destroyed before it.
            // Clearing here removes the sprite while its texture still exists.
            graph->clear();
        }
        ASSERT_FALSE(definition.empty());

        // Everything the scene names goes into one zlib library; nothing is left on the disk.
        const Bytes boxImage = files.get(kTextureFile);
        ASSERT_TRUE(tsc_test::writeLibrary(filters.filters, "demo.cfl",
                                           {{"demo.bin", sceneFile, 1},
                                            {kTextureFile, boxImage, 1},
                                            {kSpriteImage, white, 1},
                                            {kDefinition, definition, 1}},
                                           1));
        // With the loose copies gone, a successful load proves that the names were resolved
        // through the library.
        std::remove(files.path(kTextureFile).c_str());
        std::remove(files.path(kDefinition).c_str());
        std::remove(files.path(kSpriteImage).c_str());
        std::unique_ptr<TScCflSet> library(TScCflSet::create(&filters.filters, "demo.cfl"));
        ASSERT_TRUE(library);
        files.fs.setLibrarySet(library.get());

        std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
        std::unique_ptr<TSeGraph> graph(tse_scene_test::boxGraph());
        std::unique_ptr<TSeDefaultGraphLoader> loader(TSeDefaultGraphLoader::create(graph.get()));
        ASSERT_TRUE(resources && graph && loader);
        // Graph, manager and loader must be linked before load, which starts at the manager and
        // fills the graph through the loader.
        graph->setResourceManager(resources.get());
        resources->setLoader(loader.get());
        ASSERT_TRUE(resources->load("demo.bin")) << resources->getErrorText();
        std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(graph.get(), &device));
        const std::vector<uint32_t> loaded =
            renderDemoFrame(device, context.get(), false, "scene-loaded-mesa");
        // Checked against the fixture's expectations first, since two equally wrong frames, such
        // as two blank ones, would pass the comparison below.
        expectDemoFrame(loaded, false);
        // Comparing inside EXPECT_TRUE reports the message instead of printing pixel values.
        EXPECT_TRUE(loaded == built) << "the loaded scene draws another picture";
        const std::vector<uint32_t> loadedLit =
            renderDemoFrame(device, context.get(), true, "scene-loaded-mesa-lit");
        expectDemoFrame(loadedLit, true);
        EXPECT_TRUE(loadedLit == builtLit) << "the loaded scene draws another lit picture";
        // Left to scope exit, the loader would be destroyed before the graph. Resetting here lets
        // the graph unload while loader and manager still exist.
        graph.reset();
        // Detached before the library object is destroyed at the end of the block, as the file
        // system outlives it.
        files.fs.setLibrarySet(nullptr);
    }
    // The device is local to this test, so the global pointer is cleared before it goes out of
    // scope, and only after the block above has released the scene's resources.
    tscSetGraphicsDevice(nullptr);
}

}  // namespace
