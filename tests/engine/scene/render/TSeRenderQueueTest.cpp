#include <gtest/gtest.h>

#include <algorithm>

#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "tests/engine/scene/render/RenderTestSupport.h"

namespace {

using namespace tse_render_test;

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
    for (int i = 0; i < 300; ++i) entries[i].viewZ = F((i * 7919) % 23 * O);
    std::vector<int32_t> a(300), b(300);
    TSeRenderQueue::sortMeshes(entries.data(), 300, a.data());
    TSeRenderQueue::sortMeshesPairwise(entries.data(), 300, b.data());
    EXPECT_EQ(a, b);
}

TEST(TSeRenderQueue, SpriteBlendingAndQuad) {
    struct Case {
        int32_t src, dst;
        int32_t blend, depthWrite;
    };
    const Case cases[] = {{BF_ONE, BF_ZERO, 0, 1}, {BF_SRC_ALPHA, BF_ONE, 1, 0}, {BF_ONE, BF_ONE, 1, 0}};
    for (const Case& k : cases) {
        RenderScene s;
        TSeGraphSprite* sprite = TSeGraphSprite::create(s.graph.get(), 50);
        sprite->setBlend(k.src, k.dst);
        TSeRenderQueue* q = s.graph->getRenderQueue();
        q->addSprite(sprite, F(O), F(2 * O), F(3 * O), F(4 * O + 1), F(2 * O), F(0), F(O / 4), F(O),
                     F(3 * O / 4), nullptr, 0x80FF0000u);
        s.device.log.clear();
        q->flush(s.context.get());
        ASSERT_EQ(s.device.draws.size(), 1u);
        const auto& d = s.device.draws[0];
        EXPECT_EQ(d.primitive, PRIM_TRIANGLE_FAN);
        const auto& log = s.device.log;
        const auto at = std::find(log.begin(), log.end(), "draw");
        const auto before = [&](const std::string& e) { return std::find(log.begin(), at, e) != at; };
        EXPECT_TRUE(before("state 4=" + std::to_string(k.blend))) << k.src << "," << k.dst;
        EXPECT_TRUE(before("state 15=" + std::to_string(k.depthWrite))) << k.src << "," << k.dst;
        // Corners (-hw, hh), (-hw, -hh), (hw, -hh), (hw, hh) moved by the position; hw halves the
        // raw word (4.0 + 1/65536 gives 2.0).
        const std::vector<int32_t> pos = {-O,    3 * O, 3 * O, -O,    O,     3 * O,
                                          3 * O, O,     3 * O, 3 * O, 3 * O, 3 * O};
        EXPECT_EQ(d.positions, pos);
        const std::vector<int32_t> uv = {0, O / 4, 0, 3 * O / 4, O, 3 * O / 4, O, O / 4};
        EXPECT_EQ(d.texCoords, uv);
        EXPECT_EQ(d.colours, std::vector<uint32_t>(4, 0x80FF0000u));
    }
}

TEST(TSeRenderQueue, ParticleBlendModes) {
    struct Case {
        int32_t mode, src, dst, blend, depthWrite;
    };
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
        s.graph->getRenderQueue()->flush(s.context.get());
        ASSERT_EQ(s.device.draws.size(), 1u);
        EXPECT_EQ(s.device.draws[0].srcBlend, k.src) << k.mode;
        EXPECT_EQ(s.device.draws[0].dstBlend, k.dst) << k.mode;
    }
}

TEST(TSeRenderQueue, StatesAndBindingsAreRestored) {
    RenderScene s;
    TSeRenderQueue* q = s.graph->getRenderQueue();
    // An empty flush still sets the depth test and restores every saved state in order.
    s.device.setRenderState(RS_BLEND, 1);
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
    EXPECT_EQ(s.device.vertexBuffer, &bound.buffer);
    EXPECT_EQ(s.device.indexBuffer, &indices);
    EXPECT_EQ(s.device.state(RS_BLEND), 1);
    EXPECT_EQ(s.device.state(RS_DEPTH_WRITE), 1);
    s.device.setIndexBuffer(nullptr);
}

// A mesh of one sub-mesh per material given, each drawing three vertices.
struct MeshScene {
    explicit MeshScene(std::initializer_list<const TSeGraphMaterial*> materials) : vb(30) {
        scene.geometry(10, 0, 0, 0, 10 * O);
        mesh = TSeGraphMesh::create(scene.graph.get(), 20);
        static_cast<TSeGraphGeometry*>(scene.graph->getNode(10))->setActiveDrawable(1);
        scene.graph->attach(10, 20);
        // All vertices at the origin: the geometry's bounds centre stays at its own origin.
        for (int32_t i = 0; i < 90; ++i) vb.buffer.position[i] = F(0);
        mesh->allocateSubMeshes(int32_t(materials.size()));
        int i = 0;
        for (const TSeGraphMaterial* m : materials) {
            mesh->getSubMesh(i) =
                TSeGraphMesh::SubMesh{&vb.buffer, nullptr, 3 * i, 3 * i + 2,     m, nullptr, nullptr,
                                      nullptr,    3 * i,   3,     PRIM_TRIANGLES};
            ++i;
        }
        scene.settleAndPass();
    }
    RenderScene scene;
    OwnedVertices vb;
    TSeGraphMesh* mesh;
};

TEST(TSeGraphMesh, FiltersMaterialsAndQueuesTranslucentParts) {
    const TSeGraphMaterial a = material(), b = material(4),
                           glass = material(2, 1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA);
    MeshScene m({&a, &a, &glass, &b});
    m.scene.graph->render(m.scene.context.get());
    // Materials a, b for the opaque draws (once each), glass once in the queue.
    EXPECT_EQ(m.scene.device.materialSets, 3);
    std::vector<int32_t> firsts;
    for (const auto& d : m.scene.device.draws) firsts.push_back(d.first);
    EXPECT_EQ(firsts, (std::vector<int32_t>{0, 3, 9, 6}));
    EXPECT_EQ(m.scene.context->getTriangleCount(), 4);
    const int32_t triangles[][3] = {
        {PRIM_TRIANGLES, 9, 3}, {PRIM_TRIANGLE_STRIP, 9, 7}, {PRIM_TRIANGLE_FAN, 4, 2}};
    for (const auto& t : triangles) EXPECT_EQ(TSeRenderContext::trianglesOf(t[0], t[1]), t[2]);
}

TEST(TSeGraphMesh, DetailDistancesAndContextFlags) {
    // The geometry is 10 ahead of the camera; thresholds below it are passed (strictly).
    struct Case {
        const char* what;
        int32_t d1, d2, d3, d4;
        bool noSmooth;
        int32_t shade, perspective;
        bool degraded;
    };
    const Case cases[] = {
        {"all far", 100 * O, 100 * O, 100 * O, 100 * O, false, 4, 1, false},
        {"equal is not beyond", 10 * O, 10 * O, 10 * O, 10 * O, false, 4, 1, false},
        {"beyond d2", 100 * O, 9 * O, 100 * O, 100 * O, false, 2, 1, true},
        {"beyond d4", 100 * O, 100 * O, 100 * O, 9 * O, false, 4, 0, true},
        {"no smooth flag", 100 * O, 100 * O, 100 * O, 100 * O, true, 2, 1, false},
    };
    for (const Case& k : cases) {
        const TSeGraphMaterial smooth = material(4);
        MeshScene m({&smooth});
        m.mesh->setDetailDistances(F(k.d1), F(k.d2), F(k.d3), F(k.d4));
        m.scene.context->setNoSmoothShading(k.noSmooth);
        m.scene.graph->render(m.scene.context.get());
        ASSERT_EQ(m.scene.device.draws.size(), 1u) << k.what;
        EXPECT_EQ(m.scene.device.draws[0].shade, k.shade) << k.what;
        EXPECT_EQ(m.scene.context->getCurrentMaterial() == nullptr, k.degraded) << k.what;
    }
}

TEST(TSeGraphMesh, AuxiliaryPathDrawsNothing) {
    const TSeGraphMaterial a = material();
    MeshScene m({&a});
    TScTriangleInfoBuffer* info = TScTriangleInfoBuffer::create(1, 12, 1);
    m.mesh->getSubMesh(0).triangleInfo = info;
    m.mesh->setAuxiliary(7, 9);
    m.scene.graph->render(m.scene.context.get());
    EXPECT_TRUE(m.scene.device.draws.empty());
    ASSERT_EQ(m.scene.device.auxDraws.size(), 1u);
    EXPECT_EQ(m.scene.device.auxDraws[0], (std::vector<int32_t>{9, 7, 0, 30}));
    EXPECT_EQ(m.scene.device.auxBuffer, nullptr);
    info->releaseData();
    delete info;
}

}  // namespace
