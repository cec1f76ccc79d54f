/*
 * Checks what the render queue and the graph's meshes send to a recording device, which logs state
 * changes and keeps each draw with its vertices and bindings. Opaque parts are drawn while the
 * graph is traversed; blended parts, and parts whose texture has one-bit alpha, go into the queue
 * and are drawn by its flush, far to near. The tests therefore tell parts apart by the first
 * vertex of each draw and read the order from the list of draws. The render context carries the
 * current material from draw to draw and even from frame to frame, which several expected counts
 * depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace {

using namespace tse_render_test;

// The value the state `id` was last set to before the first draw of the log; -1 when it was not.
int32_t lastSetBeforeDraw(const std::vector<std::string>& log, int32_t id) {
    // The equals sign belongs to the prefix, so that looking for state 1 does not also match state
    // 13 or 15.
    const std::string prefix = "state " + std::to_string(id) + "=";
    int32_t value = -1;
    for (const std::string& e : log) {
        if (e == "draw")
            break;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The scan ends at the first draw because the flush puts the saved values
        // back afterwards and would hide the one used for drawing.
        if (e.rfind(prefix, 0) == 0)
            value = std::stoi(e.substr(prefix.size()));
    }
    return value;
}

// The depths 1, 3, 2, 2 belong to the first vertices 0, 3, 6, 9. The farthest, 3, comes first,
// then 6 and 9 at equal depth in the order they were queued, and the nearest, 0, last. Rendering
// also empties the queue.
TEST(TSeRenderQueue, MeshesDrawBackToFrontAndTiesKeepTheirOrder) {
    RenderScene s;
    TSeRenderQueue* q = s.graph->getRenderQueue();
    OwnedVertices vb(12);
    const TSeGraphMaterial m = material(2, 1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA);
    const int32_t z[] = {O, 3 * O, 2 * O, 2 * O};
    for (int i = 0; i < 4; ++i)
        q->addMesh(&vb.buffer, &m, nullptr, nullptr, PRIM_TRIANGLES, nullptr, 3 * i, 3, 0, 0, F(z[i]));
    s.graph->render(s.context.get());
    std::vector<int32_t> firsts;
    for (const auto& d : s.device.draws) firsts.push_back(d.first);
    EXPECT_EQ(firsts, (std::vector<int32_t>{3, 6, 9, 0}));
    EXPECT_EQ(q->getMeshCount(), 0);
    // The neighbour-swapping passes and the stable sort agree on a larger set with many ties.
    std::vector<TSeRenderQueue::MeshEntry> entries(300);
    // The remainder takes only 23 values, so each depth occurs about 13 times among the 300
    // entries and the two sorts can agree only if both keep ties in order.
    for (int i = 0; i < 300; ++i) entries[i].viewZ = F((i * 7919) % 23 * O);
    std::vector<int32_t> a(300), b(300);
    // Both sorts give their result as a list of entry indices, which is what gets compared; equal
    // depths alone would not show a swapped tie.
    TSeRenderQueue::sortMeshes(entries.data(), 300, a.data());
    TSeRenderQueue::sortMeshesPairwise(entries.data(), 300, b.data());
    EXPECT_EQ(a, b);
}

TEST(TSeRenderQueue, SpriteBlendingAndQuad) {
    struct Case {
        int32_t src, dst;
        int32_t blend, depthWrite;
    };
    // One and zero as factors mean plain overwriting, so blending is off and depth is written. The
    // other pairs blend and leave the depth buffer alone.
    const Case cases[] = {{BF_ONE, BF_ZERO, 0, 1}, {BF_SRC_ALPHA, BF_ONE, 1, 0}, {BF_ONE, BF_ONE, 1, 0}};
    for (const Case& k : cases) {
        RenderScene s;
        TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
        sprite->setBlend(k.src, k.dst);
        TSeRenderQueue* q = s.graph->getRenderQueue();
        // After the position come width and height, then the texture rectangle as left, top,
        // right, bottom. The width is one raw unit above 4.0 to show that halving drops the odd
        // bit.
        q->addSprite(sprite, F(O), F(2 * O), F(3 * O), F(4 * O + 1), F(2 * O), F(0), F(O / 4), F(O),
                     F(3 * O / 4), nullptr, 0x80FF0000u);
        s.device.log.clear();
        q->flush(s.context.get());
        ASSERT_EQ(s.device.draws.size(), 1u);
        const auto& d = s.device.draws[0];
        EXPECT_EQ(d.primitive, PRIM_TRIANGLE_FAN);
        const auto& log = s.device.log;
        const auto at = std::find(log.begin(), log.end(), "draw");
        // Searches only the part of the log in front of the draw; getting the end of that range
        // back means the entry is not there. The states restored after the draw are thereby left
        // out.
        const auto before = [&](const std::string& e) { return std::find(log.begin(), at, e) != at; };
        EXPECT_TRUE(before("state 4=" + std::to_string(k.blend))) << k.src << "," << k.dst;
        EXPECT_TRUE(before("state 15=" + std::to_string(k.depthWrite))) << k.src << "," << k.dst;
        // Corners (-hw, hh), (-hw, -hh), (hw, -hh), (hw, hh) moved by the position; hw halves the
        // raw word (4.0 + 1/65536 gives 2.0).
        const std::vector<int32_t> pos = {-O,    3 * O, 3 * O, -O,    O,     3 * O,
                                          3 * O, O,     3 * O, 3 * O, 3 * O, 3 * O};
        // The half sizes are 2.0 and 1.0 around (1, 2, 3), so x runs from -1 to 3, y from 1 to 3,
        // and z stays at 3.
        EXPECT_EQ(d.positions, pos);
        // The corners go from the upper left downwards and round, so the upper ones take v = 0.25
        // and the lower ones v = 0.75.
        const std::vector<int32_t> uv = {0, O / 4, 0, 3 * O / 4, O, 3 * O / 4, O, O / 4};
        EXPECT_EQ(d.texCoords, uv);
        EXPECT_EQ(d.colours, std::vector<uint32_t>(4, 0x80FF0000u));
    }
}

TEST(TSeRenderQueue, ParticleBlendModes) {
    struct Case {
        int32_t mode, src, dst, blend, depthWrite;
    };
    // Mode 0 overwrites and writes depth like an opaque surface; modes 1 to 4 blend and keep depth
    // writing off. The mode is read from the particle system given with the particle, so one queue
    // can hold particles of different modes.
    const Case cases[] = {{0, BF_ONE, BF_ZERO, 0, 1},
                          {1, BF_SRC_ALPHA, BF_ONE, 1, 0},
                          {2, BF_SRC_ALPHA, BF_INV_SRC_ALPHA, 1, 0},
                          {3, BF_ZERO, BF_SRC_COLOR, 1, 0},
                          {4, BF_ZERO, BF_INV_SRC_COLOR, 1, 0}};
    for (const Case& k : cases) {
        RenderScene s;
        TSeParticleSystem ps;
        TSeParticleDefinition d{};
        d.blendMode = k.mode;
        ps.setDefinition(d);
        s.graph->getRenderQueue()->addParticle(&ps, nullptr, F(0), F(0), F(0), F(O), F(O), F(0), F(0), F(O),
                                               F(O), nullptr, 0xFFFFFFFFu);
        s.device.log.clear();
        s.graph->getRenderQueue()->flush(s.context.get());
        ASSERT_EQ(s.device.draws.size(), 1u);
        EXPECT_EQ(s.device.draws[0].srcBlend, k.src) << k.mode;
        EXPECT_EQ(s.device.draws[0].dstBlend, k.dst) << k.mode;
        EXPECT_EQ(lastSetBeforeDraw(s.device.log, RS_BLEND), k.blend) << k.mode;
        EXPECT_EQ(lastSetBeforeDraw(s.device.log, RS_DEPTH_WRITE), k.depthWrite) << k.mode;
    }
}

TEST(TSeRenderQueue, StatesAndBindingsAreRestored) {
    RenderScene s;
    TSeRenderQueue* q = s.graph->getRenderQueue();
    // An empty flush still sets the depth test and restores every saved state in order.
    s.device.setRenderState(RS_BLEND, 1);
    // Setting the blend state was itself logged, so the log is emptied before the flush. The value
    // 1 set there has to reappear as "state 4=1", which shows that the flush restores what it
    // found and not a fixed default.
    s.device.log.clear();
    q->flush(s.context.get());
    const std::vector<std::string> empty = {"state 13=1", "state 2=2", "state 3=4",  "state 5=2", "state 6=1",
                                            "state 4=1",  "state 8=1", "state 13=1", "state 15=1"};
    EXPECT_EQ(s.device.log, empty);

    OwnedVertices bound(4);
    TScIndexBuffer indices;
    s.device.setVertexBuffer(&bound.buffer);
    s.device.setIndexBuffer(&indices);
    TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
    sprite->setBlend(BF_SRC_ALPHA, BF_ONE);
    q->addSprite(sprite, F(0), F(0), F(0), F(O), F(O), F(0), F(0), F(O), F(O), nullptr, ~0u);
    q->addSprite(sprite, F(0), F(0), F(0), F(O), F(O), F(0), F(0), F(O), F(O), nullptr, ~0u);
    q->flush(s.context.get());
    // Drawing the two quads binds other buffers and turns depth writing off, so these checks fail
    // if the flush leaves any of that behind.
    EXPECT_EQ(s.device.vertexBuffer, &bound.buffer);
    EXPECT_EQ(s.device.indexBuffer, &indices);
    EXPECT_EQ(s.device.state(RS_BLEND), 1);
    EXPECT_EQ(s.device.state(RS_DEPTH_WRITE), 1);
    // The index buffer is declared after the scene and is destroyed before it, so the device must
    // not keep its address.
    s.device.setIndexBuffer(nullptr);
}

// A mesh 10 ahead of the camera with one sub-mesh per part given, each drawing three vertices.
struct MeshScene {
    // The scene keeps plain pointers to the material and texture, so a test declares them before
    // the MeshScene to have them outlive it.
    struct Part {
        const TSeGraphMaterial* material;
        TScTexture* texture;
    };
    explicit MeshScene(std::initializer_list<Part> parts) : vb(30) {
        scene.geometry(10, 0, 0, 0, 10 * O);
        mesh = TSeGraphMesh::create(scene.graph.get(), 20);
        // The geometry already has its recording drawable at index 0. The mesh attached next
        // becomes index 1, and only the active drawable is rendered.
        static_cast<TSeGraphGeometry*>(scene.graph->getNode(10))->setActiveDrawable(1);
        scene.graph->attach(10, 20);
        // All vertices at the origin: the geometry's bounds centre stays at its own origin.
        for (int32_t i = 0; i < 90; ++i) vb.buffer.position[i] = F(0);
        mesh->allocateSubMeshes(int32_t(parts.size()));
        int i = 0;
        for (const Part& p : parts) {
            // Part i uses the vertices 3i to 3i + 2, both ends included, so the first vertex of a
            // draw names its part. The 30 vertices allow up to ten parts.
            mesh->getSubMesh(i) =
                TSeGraphMesh::SubMesh{&vb.buffer, nullptr, 3 * i, 3 * i + 2, p.material,    p.texture,
                                      nullptr,    nullptr, 3 * i, 3,         PRIM_TRIANGLES};
            ++i;
        }
        // Runs after the mesh is attached and filled, so that the pass works with the finished
        // scene.
        scene.settleAndPass();
    }
    std::vector<int32_t> firsts() const {
        std::vector<int32_t> out;
        for (const auto& d : scene.device.draws) out.push_back(d.first);
        return out;
    }
    RenderScene scene;
    OwnedVertices vb;
    TSeGraphMesh* mesh;
};

TEST(TSeGraphMesh, FiltersMaterialsAndQueuesTranslucentParts) {
    const TSeGraphMaterial a = material(), b = material(4),
                           glass = material(2, 1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA);
    // The second part finds its material already current and does not give it again. The glass
    // part is put off without touching the current material, so the last part is drawn before it:
    // 0, 3, 9, then 6.
    MeshScene m({{&a, nullptr}, {&a, nullptr}, {&glass, nullptr}, {&b, nullptr}});
    m.scene.graph->render(m.scene.context.get());
    // Materials a, b for the opaque draws (once each), glass once in the queue.
    EXPECT_EQ(m.scene.device.materialSets, 3);
    EXPECT_EQ(m.firsts(), (std::vector<int32_t>{0, 3, 9, 6}));
    // The count includes the triangle drawn from the queue, not just the three of the traversal.
    EXPECT_EQ(m.scene.context->getTriangleCount(), 4);
    const int32_t triangles[][3] = {
        {PRIM_TRIANGLES, 9, 3}, {PRIM_TRIANGLE_STRIP, 9, 7}, {PRIM_TRIANGLE_FAN, 4, 2}};
    // A list needs three vertices per triangle, 9 / 3 = 3; strips and fans need two to begin and
    // then one each, 9 - 2 = 7 and 4 - 2 = 2.
    for (const auto& t : triangles) EXPECT_EQ(TSeRenderContext::trianglesOf(t[0], t[1]), t[2]);
}

TEST(TSeGraphMesh, TexturesAreGivenOncePerChangeAndOneBitAlphaPartsQueue) {
    // Parts: opaque texture, the same, a 5-5-5-1 texture, the opaque one again, and the same part
    // drawn a second time in the frame. The one-bit-alpha part waits for the queue, unless the
    // context drops textures, which happens before the format is looked at.
    for (bool noTextures : {false, true}) {
        SCOPED_TRACE(noTextures ? "no textures" : "textures");
        const TSeGraphMaterial a = material();
        RenderScene probe;
        std::unique_ptr<TScTexture> opaque = fakeTexture(probe.device, PF_RGB555_16);
        std::unique_ptr<TScTexture> holes = fakeTexture(probe.device, PF_RGBA5551_16);
        MeshScene m({{&a, opaque.get()}, {&a, opaque.get()}, {&a, holes.get()}, {&a, opaque.get()}});
        m.scene.context->setNoTextures(noTextures);
        // Building the scene also talks to the device, so the log starts empty here and the count
        // of texture calls covers this one render.
        m.scene.device.log.clear();
        m.scene.graph->render(m.scene.context.get());
        const auto& log = m.scene.device.log;
        const int32_t textureCalls = int32_t(std::count(log.begin(), log.end(), "texture"));
        std::vector<TScTexture*> drawn;
        for (const auto& d : m.scene.device.draws) drawn.push_back(d.texture);
        if (noTextures) {
            EXPECT_EQ(m.firsts(), (std::vector<int32_t>{0, 3, 6, 9}));
            EXPECT_EQ(drawn, std::vector<TScTexture*>(4, nullptr));
            EXPECT_EQ(textureCalls, 0);
        } else {
            // The part with holes is passed over in the traversal without binding its texture, so
            // the opaque texture is still bound when the fourth part comes and is not given again.
            EXPECT_EQ(m.firsts(), (std::vector<int32_t>{0, 3, 9, 6}));
            EXPECT_EQ(drawn,
                      (std::vector<TScTexture*>{opaque.get(), opaque.get(), opaque.get(), holes.get()}));
            // The opaque texture once in the traversal, the 5-5-5-1 one once in the queue.
            EXPECT_EQ(textureCalls, 2);
        }
    }
}

TEST(TSeGraphMesh, DetailDistancesAndContextFlags) {
    // The geometry is 10 ahead of the camera; thresholds below it are passed, strictly and signed.
    const int32_t far = 100 * O;
    // Shade 4 is smooth, 2 Gouraud and 1 flat; perspective 0 is the fastest and 1 the normal one.
    // The degraded field says whether distance changed how the material is drawn. In that case the
    // context forgets its current material.
    struct Case {
        const char* what;
        bool detail;
        int32_t d1, d2, d3, d4;
        int32_t materialShade;
        bool textured;
        bool noSmooth, flatTextured, fastest, marks;
        int32_t shade, perspective;
        bool textureDrawn, degraded;
    };
    // A threshold acts only where it has something to take away: d2 leaves a Gouraud material as
    // it is, d3 works on textured parts alone, and neither then counts as degraded. With detail
    // switched off even negative thresholds are ignored. The context flags reach the same shade
    // and perspective values but never clear the current material.
    const Case cases[] = {
        {"all far", true, far, far, far, far, 4, true, false, false, false, false, 4, 1, true, false},
        {"equal is not beyond", true, 10 * O, 10 * O, 10 * O, 10 * O, 4, true, false, false, false, false, 4,
         1, true, false},
        {"beyond d1: no texture", true, 9 * O, far, far, far, 4, true, false, false, false, false, 4, 1,
         false, true},
        {"beyond d2: smooth becomes Gouraud", true, far, 9 * O, far, far, 4, false, false, false, false,
         false, 2, 1, false, true},
        {"beyond d2 without smooth shading", true, far, 9 * O, far, far, 2, false, false, false, false, false,
         2, 1, false, false},
        {"beyond d3: textured goes flat", true, far, far, 9 * O, far, 4, true, false, false, false, false, 1,
         1, true, true},
        {"beyond d3 untextured", true, far, far, 9 * O, far, 4, false, false, false, false, false, 4, 1,
         false, false},
        {"beyond d4: fastest perspective", true, far, far, far, 9 * O, 4, false, false, false, false, false,
         4, 0, false, true},
        {"negative thresholds are passed", true, far, -O, far, -O, 4, false, false, false, false, false, 2, 0,
         false, true},
        {"detail off", false, -O, -O, -O, -O, 4, true, false, false, false, false, 4, 1, true, false},
        {"no smooth flag", false, 0, 0, 0, 0, 4, false, true, false, false, false, 2, 1, false, false},
        {"flat-textured flag", false, 0, 0, 0, 0, 2, true, false, true, false, false, 1, 1, true, false},
        {"flat-textured flag untextured", false, 0, 0, 0, 0, 2, false, false, true, false, false, 2, 1, false,
         false},
        {"fastest flag", false, 0, 0, 0, 0, 4, false, false, false, true, false, 4, 0, false, false},
        {"marker flag", false, 0, 0, 0, 0, 4, false, false, false, false, true, 4, 1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const TSeGraphMaterial mat = material(k.materialShade);
        RenderScene probe;
        std::unique_ptr<TScTexture> texture = fakeTexture(probe.device, PF_RGB555_16);
        MeshScene m({{&mat, k.textured ? texture.get() : nullptr}});
        m.mesh->setDetailDistances(F(k.d1), F(k.d2), F(k.d3), F(k.d4));
        m.mesh->setDetailEnabled(k.detail);
        m.scene.context->setNoSmoothShading(k.noSmooth);
        m.scene.context->setFlatTextured(k.flatTextured);
        m.scene.context->setFastestPerspective(k.fastest);
        m.scene.context->setMarksDraws(k.marks);
        m.scene.device.log.clear();
        m.scene.graph->render(m.scene.context.get());
        ASSERT_EQ(m.scene.device.draws.size(), 1u);
        const auto& d = m.scene.device.draws[0];
        EXPECT_EQ(d.shade, k.shade);
        EXPECT_EQ(d.perspective, k.perspective);
        EXPECT_EQ(d.texture != nullptr, k.textureDrawn);
        // A cleared material makes the next mesh give it again in full, so the reduced settings of
        // a distant mesh do not carry over.
        EXPECT_EQ(m.scene.context->getCurrentMaterial() == nullptr, k.degraded);
        const auto& log = m.scene.device.log;
        // The marker state is set once for the single draw when marking is on and does not appear
        // otherwise.
        EXPECT_EQ(std::count(log.begin(), log.end(), "state 10=1"), k.marks ? 1 : 0);
    }
}

TEST(TSeGraphMesh, ADegradedPassGivesTheSameMaterialAgain) {
    // Two meshes share one material; the first is far enough to degrade, so the second gives the
    // material again with its own shade mode.
    const TSeGraphMaterial smooth = material(4);
    MeshScene m({{&smooth, nullptr}});
    // Only d2 lies below the distance of 10, so this mesh drops from smooth to Gouraud and keeps
    // the rest. Detail is not switched on here, so the test also relies on a new mesh having it
    // on.
    m.mesh->setDetailDistances(F(100 * O), F(O), F(100 * O), F(100 * O));
    TSeGraphMesh* near = TSeGraphMesh::create(m.scene.graph.get(), 21);
    near->allocateSubMeshes(1);
    // A plain copy is enough because this sub-mesh has no index buffer. A mesh releases the index
    // buffer it holds, so copying one would leave two owners.
    near->getSubMesh(0) = m.mesh->getSubMesh(0);
    m.scene.geometry(30, 0, 0, 0, 10 * O);
    static_cast<TSeGraphGeometry*>(m.scene.graph->getNode(30))->setActiveDrawable(1);
    m.scene.graph->attach(30, 21);
    m.scene.settleAndPass();
    m.scene.graph->render(m.scene.context.get());
    ASSERT_EQ(m.scene.device.draws.size(), 2u);
    // Geometry 30 was attached last, so it renders first: material given, drawn smooth. Then the
    // far mesh: same material (not given again), degraded to Gouraud, cache cleared.
    EXPECT_EQ(m.scene.device.draws[0].shade, 4);
    EXPECT_EQ(m.scene.device.draws[1].shade, 2);
    EXPECT_EQ(m.scene.device.materialSets, 1);
    EXPECT_EQ(m.scene.context->getCurrentMaterial(), nullptr);
    // The draws are cleared but the count of material sets runs on. The second frame starts with
    // no current material, so the near mesh gives it once more and the total goes from 1 to 2.
    m.scene.device.draws.clear();
    m.scene.graph->render(m.scene.context.get());
    EXPECT_EQ(m.scene.device.materialSets, 2);
    EXPECT_EQ(m.scene.device.draws[0].shade, 4);
}

TEST(TSeGraphMesh, DrawsThroughItsIndexBufferFromFirst) {
    // A box's 36 indices over 8 vertices: one sub-mesh draws triangles 2-5 through the indices;
    // a second gives the index count without the index buffer, which would read 36 of the 8
    // vertices: the device drops that draw, as the GL device does.
    RenderScene s;
    TScVertexBuffer* vb = nullptr;
    TScIndexBuffer* ib = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(tscCreateBoxMesh(&vb, &ib, &count, V(O, O, O)));
    const TSeGraphMaterial m = material();
    s.geometry(10, 0, 0, 0, 10 * O);
    TSeGraphMesh* mesh = TSeGraphMesh::create(s.graph.get(), 20);
    static_cast<TSeGraphGeometry*>(s.graph->getNode(10))->setActiveDrawable(1);
    s.graph->attach(10, 20);
    mesh->allocateSubMeshes(2);
    // Starting at index 6 and taking 12 indices skips the first two triangles and draws the next
    // four. The vertices 0 to 7 are the range those indices refer to.
    mesh->getSubMesh(0) =
        TSeGraphMesh::SubMesh{vb, nullptr, 0, 7, &m, nullptr, nullptr, ib, 6, 12, PRIM_TRIANGLES};
    mesh->getSubMesh(1) =
        TSeGraphMesh::SubMesh{vb, nullptr, 0, 7, &m, nullptr, nullptr, nullptr, 0, count, PRIM_TRIANGLES};
    s.settleAndPass();
    s.graph->render(s.context.get());
    ASSERT_EQ(s.device.draws.size(), 1u);
    EXPECT_EQ(s.device.draws[0].indices, ib);
    // The end of the range is exclusive: 6 + 12 = 18.
    EXPECT_EQ(s.device.draws[0].vertices, std::vector<int32_t>(ib->indices + 6, ib->indices + 18));
    EXPECT_EQ(s.device.droppedDraws, 1);
    s.graph->clear();  // the mesh releases and deletes the index buffer
    // The vertex buffer stays with the test, unlike the index buffer, and is freed only after the
    // clear because the sub-meshes point at it.
    vb->release();
    delete vb;
}

TEST(TSeGraphMesh, ReflectionMapsProjectTheNormals) {
    // Normals +z, +x and +y seen by a camera looking along +z: sphere-map coordinates
    // s = -(x / 2 + 0.5), t = y / 2 + 0.5 (w is 1.0). The map replaces the texture, drawn at once
    // or from the queue.
    const int32_t want[] = {-O / 2, O / 2, -O, O / 2, -O / 2, O};
    for (int32_t blend : {0, 1}) {
        SCOPED_TRACE(blend);
        RenderScene probe;
        std::unique_ptr<TScTexture> texture = fakeTexture(probe.device, PF_RGB555_16);
        std::unique_ptr<TScTexture> map = fakeTexture(probe.device, PF_RGB555_16);
        const TSeGraphMaterial m = material(2, blend, BF_SRC_ALPHA, BF_INV_SRC_ALPHA);
        // The coordinates are computed from the normals, so this sub-mesh gets a buffer of its own
        // that holds them.
        OwnedVertices vb(3, VF_POSITION | VF_NORMAL | VF_TEXCOORD0);
        const int32_t normals[9] = {0, 0, O, O, 0, 0, 0, O, 0};
        for (int32_t i = 0; i < 9; ++i) vb.buffer.normal[i] = F(normals[i]);
        MeshScene scene({{&m, texture.get()}});
        // Taken by reference: the changes below have to reach the sub-mesh the mesh draws. It
        // keeps its ordinary texture, which lets the test show that the map wins over it.
        TSeGraphMesh::SubMesh& sub = scene.mesh->getSubMesh(0);
        sub.vertexBuffer = &vb.buffer;
        sub.first = 0;
        sub.reflectionMap = map.get();
        scene.scene.graph->render(scene.scene.context.get());
        ASSERT_EQ(scene.scene.device.draws.size(), 1u);
        const auto& d = scene.scene.device.draws[0];
        EXPECT_EQ(d.texture, map.get());
        ASSERT_EQ(d.texCoords.size(), 6u);
        // The tolerance of 2 raw units leaves room for rounding in the fixed-point projection.
        for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(d.texCoords[i], want[i], 2) << i;
    }
}

TEST(TSeGraphMesh, OffersItsSubMeshesAsAMeshView) {
    const TSeGraphMaterial m = material();
    MeshScene scene({{&m, nullptr}, {&m, nullptr}});
    TScIndexBuffer* ib = new TScIndexBuffer;
    ASSERT_TRUE(ib->allocate(3));
    scene.mesh->getSubMesh(1).indexBuffer = ib;  // the mesh's from now on
    scene.mesh->getSubMesh(1).primitiveType = PRIM_TRIANGLE_STRIP;
    TSeMeshView view{};
    // The call goes through the constant base class, the way code that does not know the kind of
    // drawable would ask for the view.
    const TSeGraphDrawable* drawable = scene.mesh;
    ASSERT_TRUE(drawable->getMeshView(view));
    ASSERT_EQ(view.subMeshCount, 2);
    // The view hands out the mesh's own buffer pointers, not copies, and gives null where a
    // sub-mesh has no index buffer.
    EXPECT_EQ(view.subMeshes[0].vertexBuffer, &scene.vb.buffer);
    EXPECT_EQ(view.subMeshes[0].indexBuffer, nullptr);
    EXPECT_EQ(view.subMeshes[0].firstVertex, 0);
    EXPECT_EQ(view.subMeshes[0].vertexCount, 3);
    EXPECT_EQ(view.subMeshes[1].indexBuffer, ib);
    EXPECT_EQ(view.subMeshes[1].firstVertex, 3);
    EXPECT_EQ(view.subMeshes[1].primitiveType, PRIM_TRIANGLE_STRIP);
}

TEST(TSeGraphMesh, AuxiliaryPathDrawsNothing) {
    const TSeGraphMaterial a = material();
    MeshScene m({{&a, nullptr}});
    TScTriangleInfoBuffer* info = TScTriangleInfoBuffer::create(1, 12, 1);
    m.mesh->getSubMesh(0).triangleInfo = info;
    // With these values set and the triangle info in place, the mesh takes the auxiliary path
    // instead of an ordinary draw.
    m.mesh->setAuxiliary(7, 9);
    m.scene.graph->render(m.scene.context.get());
    EXPECT_TRUE(m.scene.device.draws.empty());
    ASSERT_EQ(m.scene.device.auxDraws.size(), 1u);
    // The two values arrive in reverse order, 9 before 7. The last number equals the 30 vertices
    // of the whole buffer, not the three of the sub-mesh.
    EXPECT_EQ(m.scene.device.auxDraws[0], (std::vector<int32_t>{9, 7, 0, 30}));
    // The mesh must unbind the auxiliary buffer after its draw, because the test frees the
    // triangle info right below while the device lives on.
    EXPECT_EQ(m.scene.device.auxBuffer, nullptr);
    info->releaseData();
    delete info;
}

}  // namespace
