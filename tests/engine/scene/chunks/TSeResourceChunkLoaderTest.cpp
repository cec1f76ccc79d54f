/*
 * Builds small scene files with GraphFileWriter, loads them through a LoaderScene and checks what
 * the loader kept of each kind of chunk. The tests share one path: fill the writer, write it under
 * a file name, load that name, then find resources by file name and chunk id, or nodes by name.
 * Fractional values are compared as raw fixed-point integers made by fx, so a conversion that is
 * off by one unit fails. Where a test goes on to look things up, the load is asserted first, since
 * the lookups mean nothing after a failed load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/resources/TSeFaceList.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"

using namespace tse_loader_test;

namespace {

GraphFileWriter::Vertex vertex(GraphVector p, GraphVector n, float u, float v,
                               uint32_t colour = 0xFFFFFFFFu) {
    GraphFileWriter::Vertex out;
    out.position = p;
    out.normal = n;
    out.u = u;
    out.v = v;
    out.colour = colour;
    return out;
}

int32_t word(const TScTriangleInfoBuffer* b, int32_t triangle, int32_t offset, int32_t i) {
    int32_t v = 0;
    // Copies the four bytes out instead of casting the pointer, which keeps clear of alignment and
    // aliasing rules. Word 1 of triangle 1 with a stride of 48 starts at byte 48 + offset + 4.
    std::memcpy(&v, b->data + triangle * b->stride + offset + 4 * i, sizeof v);
    return v;
}

// Records the springs it is given and each rebuild.
class SpringRecorder : public TSePhysicsManager {
public:
    void step() override {}
    int32_t addSpring(TScFixed stiffness, TScFixed damping, TSeGraphNode* a, TSeGraphNode* b, TScFixed rest,
                      TScFixed minFactor, TScFixed maxFactor) override {
        // Fixed-point arguments are kept raw and nodes as their index, so a whole spring compares
        // as one vector of seven integers. A null node is recorded as -1.
        springs.push_back({stiffness.raw(), damping.raw(), a ? a->getIndex() : -1, b ? b->getIndex() : -1,
                           rest.raw(), minFactor.raw(), maxFactor.raw()});
        return 1;
    }
    void rebuild() override { ++rebuilds; }
    std::vector<std::vector<int32_t>> springs;
    int32_t rebuilds = 0;
};

}  // namespace

TEST(TSeResourceChunkLoader, VertexBuffersFaceListsAndTriangleInfoReadFieldByField) {
    LoaderScene s;
    GraphFileWriter w = rootedWriter();
    GraphFileWriter::VertexBuffer normalsAndUv;
    // Flags 5 ask for normals and one texture coordinate set. The vertices still carry a colour in
    // the writer, but the loaded buffer is expected to have no colour array.
    normalsAndUv.flags = 5;
    normalsAndUv.vertices = {vertex({1.5f, -2.25f, 0.1f}, {0, 1, 0}, 0.5f, 0.25f),
                             vertex({-0.1f, 3, 4}, {0, 0, -1}, 1, 0.75f)};
    w.vertexBuffer(10, normalsAndUv);
    GraphFileWriter::VertexBuffer coloured;
    // The opposite choice: colours are kept and normals are not, so neither flag value can pass by
    // loading everything.
    coloured.flags = 2;
    coloured.vertices = {vertex({1, 2, 3}, {}, 0, 0, 0x80FF0000u)};
    w.vertexBuffer(13, coloured);
    // Six indices make two triangles, so the stored count is 2 for variant 1 and 6 for variant 2,
    // while both loaded lists must end up with a count of 6.
    w.faceList(11, 1, {0, 1, 2, 2, 1, 0});
    w.faceList(12, 2, {5, 6, 7, 8, 9, 4});
    GraphFileWriter::TriangleInfo info;
    info.words[0] = 1;
    // All bits set reads back as -1. The words are plain integers, so this one must not go through
    // the fixed-point conversion that the values get.
    info.words[1] = 0xFFFFFFFFu;
    info.words[2] = 3;
    info.values[0] = 0.5f;
    info.values[1] = -1.0f;
    info.values[2] = 2.0f;
    const float corners[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    std::memcpy(info.corners, corners, sizeof corners);
    // Flags 7 keep all three groups: 3 words, 3 values and 6 corner numbers, which is 12 times 4
    // bytes, or a stride of 48. Flags 4 keep the corners alone, 6 times 4 bytes, or 24.
    w.triangleInfoBuffer(14, 7, {info, info});
    w.triangleInfoBuffer(15, 4, {info});
    s.write("scene.bin", w);
    ASSERT_TRUE(s.load("scene.bin")) << s.error();

    // 12 + 12 + 8 bytes per vertex: positions, normals and one texture coordinate set.
    TSeResourceHolder* vbHolder = s.chunkResource("scene.bin", 10);
    ASSERT_TRUE(vbHolder);
    const TScVertexBuffer* vb = vbHolder->getVertexBuffer();
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->count, 2);
    EXPECT_TRUE(vb->position && vb->normal && vb->texCoord[0]);
    EXPECT_FALSE(vb->colour || vb->texCoord[1]);
    // 0.1 has no exact binary form, so the expected value starts from the same float the file
    // holds; starting from the double could round differently.
    const int32_t positions[] = {fx(1.5), fx(-2.25), fx(0.1f), fx(-0.1f), fx(3), fx(4)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(vb->position[i].raw(), positions[i]) << i;
    EXPECT_EQ(vb->normal[5].raw(), fx(-1));
    const int32_t uv[] = {fx(0.5), fx(0.25), fx(1), fx(0.75)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vb->texCoord[0][i].raw(), uv[i]) << i;
    const TScVertexBuffer* colouredBuffer = s.chunkResource("scene.bin", 13)->getVertexBuffer();
    ASSERT_TRUE(colouredBuffer && colouredBuffer->colour);
    EXPECT_EQ(colouredBuffer->colour[0], 0x80FF0000u);
    EXPECT_FALSE(colouredBuffer->normal);

    // Variant 1 counts triangles, variant 2 indices.
    const TSeFaceList* triangles = s.chunkResource("scene.bin", 11)->getFaceList();
    ASSERT_TRUE(triangles);
    EXPECT_EQ(std::vector<uint16_t>(triangles->indices, triangles->indices + triangles->count),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
    const TSeFaceList* indices = s.chunkResource("scene.bin", 12)->getFaceList();
    ASSERT_TRUE(indices);
    EXPECT_EQ(std::vector<uint16_t>(indices->indices, indices->indices + indices->count),
              (std::vector<uint16_t>{5, 6, 7, 8, 9, 4}));

    const TScTriangleInfoBuffer* all = s.chunkResource("scene.bin", 14)->getTriangleInfoBuffer();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->count, 2);
    EXPECT_EQ(all->stride, 48);
    // Reads triangle 1 rather than 0 so that a wrong stride shows up as well as a wrong group
    // offset.
    EXPECT_EQ(word(all, 1, all->offsetGroup1, 1), -1);
    EXPECT_EQ(word(all, 1, all->offsetGroup2, 1), fx(-1));
    // Corner pairs (1, 2), (3, 4), (5, 6) are kept as the u values, then the v values.
    const int32_t expectedCorners[] = {1, 3, 5, 2, 4, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(word(all, 0, all->offsetGroup4, i), fx(expectedCorners[i])) << i;
    const TScTriangleInfoBuffer* cornersOnly = s.chunkResource("scene.bin", 15)->getTriangleInfoBuffer();
    ASSERT_TRUE(cornersOnly);
    EXPECT_EQ(cornersOnly->stride, 24);
    // Word 3 is the first v value, the 2 of corner (1, 2), because the three u values come before
    // it.
    EXPECT_EQ(word(cornersOnly, 0, cornersOnly->offsetGroup4, 3), fx(2));
}

TEST(TSeResourceChunkLoader, MaterialsApplyTheBlendRuleAndReadTheValueFromVariantTwo) {
    // The variant, src and dst go into the file; storedSrc and value are what must come out. Only
    // the source factor can change: 2 over 2 is stored as 5 over 2, while 2 over 1 stays as it is.
    // The rule holds for both variants.
    struct Case {
        uint16_t variant;
        uint8_t src, dst;
        int32_t storedSrc;
        int32_t value;
    } cases[] = {
        {1, 2, 2, 5, 0},         // variant 1 has no value, whatever the writer held
        {2, 2, 2, 5, fx(0.75)},  // ONE over ONE reads as SRC_ALPHA over ONE
        {2, 2, 1, 2, fx(0.75)},  // any other pair stays
        {2, 5, 6, 5, fx(0.75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "variant " << c.variant << " blend " << int(c.src) << "/" << int(c.dst));
        // Each case gets its own scene, so chunk 20 of an earlier m.bin cannot answer the lookup.
        LoaderScene s;
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::Material m;
        m.diffuse = 0xFF102030u;
        m.specular = 0xFF405060u;
        m.ambient = 0xFF708090u;
        m.fourthColour = 0x11223344u;
        m.power = 12.5f;
        // 0xB is binary 1011; the clear bit, 0x4, is the one that must leave furtherSwitch at 0.
        m.flags = 0xB;  // blending, perspective, two-sided; not the further switch
        m.shadeMode = 1;
        m.srcBlend = c.src;
        m.dstBlend = c.dst;
        m.materialValue = 0.75f;
        w.material(20, c.variant, m);
        s.write("m.bin", w);
        ASSERT_TRUE(s.load("m.bin")) << s.error();
        const TSeGraphMaterial* read = s.chunkResource("m.bin", 20)->getMaterial();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->material.diffuse, 0xFF102030u);
        EXPECT_EQ(read->material.specular, 0xFF405060u);
        EXPECT_EQ(read->material.ambient, 0xFF708090u);
        EXPECT_EQ(read->material.fourthColour, 0x11223344u);
        // The power ends up in the inner value and materialValue in the outer one. Their different
        // numbers, 12.5 and 0.75, keep a swap of the two from passing.
        EXPECT_EQ(read->material.value.raw(), fx(12.5));
        EXPECT_EQ(read->blend, 1);
        EXPECT_EQ(read->perspective, 1);
        EXPECT_EQ(read->furtherSwitch, 0);
        EXPECT_EQ(read->twoSided, 1);
        EXPECT_EQ(read->shadeMode, 1);
        EXPECT_EQ(read->srcBlend, c.storedSrc);
        EXPECT_EQ(read->dstBlend, c.dst);
        EXPECT_EQ(read->value.raw(), c.value);
    }
}

TEST(TSeResourceChunkLoader, TextureChunksNamingOneImageShareItsTexture) {
    LoaderScene s;
    s.image("stone.tga");
    s.image("grass.tga");
    GraphFileWriter w = rootedWriter();
    w.texture(30, "stone.tga");
    w.texture(31, "stone.tga");
    w.texture(32, "grass.tga");
    s.write("t.bin", w);
    ASSERT_TRUE(s.load("t.bin")) << s.error();

    // Three chunks name two different images, so a third created texture would mean that chunk 31
    // had loaded stone.tga again.
    ASSERT_EQ(s.device.created.size(), 2u);
    EXPECT_EQ(s.device.textureFlags, (std::vector<uint32_t>{2, 2}));
    TSeResourceHolder* first = s.chunkResource("t.bin", 30);
    TSeResourceHolder* second = s.chunkResource("t.bin", 31);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getKind(), TSE_RESOURCE_TEXTURE);
    EXPECT_EQ(second->getKind(), TSE_RESOURCE_TEXTURE);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_NE(first->getTexture(), s.chunkResource("t.bin", 32)->getTexture());
    // The image's own holder owns the texture.
    TSeResourceHolder* image = s.resources->findResource(
        tseFileResourceKey(static_cast<uint16_t>(s.resources->getFileNumber("stone.tga"))));
    ASSERT_TRUE(image);
    // The kind tells the holders apart: the chunk holders report a texture, the image's holder an
    // image texture, though they return the same pointer.
    EXPECT_EQ(image->getKind(), TSE_RESOURCE_IMAGE_TEXTURE);
    EXPECT_EQ(image->getTexture(), first->getTexture());
}

TEST(TSeResourceChunkLoader, AttributesAppendInFileOrder) {
    LoaderScene s;
    // Starts from an empty writer instead of rootedWriter, so that attribute chunk 40 comes before
    // any node.
    GraphFileWriter w;
    // Attributes may come before the node they name.
    w.nodeAttribute(40, 2, {1, 2, 3});
    w.group(1, kNone, "root");
    w.helper(2, 1, "spot", {});
    w.nodeAttribute(41, 2, {9});
    s.write("a.bin", w);
    ASSERT_TRUE(s.load("a.bin")) << s.error();
    TSeGraphObject* spot = s.named("spot");
    ASSERT_TRUE(spot);
    // Index 0 must be the attribute written before node 2 existed, so it has to be kept until the
    // node is there and still come ahead of chunk 41.
    const TSeGraphAttribute* first = spot->getAttribute(0);
    const TSeGraphAttribute* second = spot->getAttribute(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::vector<uint8_t>(first->data, first->data + first->size), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(second->data, second->data + second->size), (std::vector<uint8_t>{9}));
    EXPECT_FALSE(spot->getAttribute(2));
}

TEST(TSeResourceChunkLoader, SpringsReachThePhysicsManagerOrAreDropped) {
    GraphFileWriter::Spring spring;
    spring.nodeA = 2;
    spring.nodeB = 3;
    spring.stiffness = 2.5f;
    spring.damping = 0.5f;
    spring.restLength = 1.25f;
    spring.minFactor = 0.5f;
    spring.maxFactor = 1.5f;
    GraphFileWriter w = rootedWriter();
    w.helper(2, 1, "a", {});
    w.helper(3, 1, "b", {});
    w.spring(50, 1, spring);
    w.spring(51, 2, spring);

    {
        // Declared before the scene so that it is destroyed after it, because the graph is given
        // its address.
        SpringRecorder physics;
        LoaderScene s;
        // The manager has to be in place before the load, which is when the springs are handed
        // over.
        s.graph->setPhysicsManager(&physics);
        s.write("s.bin", w);
        ASSERT_TRUE(s.load("s.bin")) << s.error();
        // The file names the spring's ends by chunk ids 2 and 3; the recorder sees nodes, so the
        // expected values are their graph indices.
        const int32_t a = s.named("a")->getIndex();
        const int32_t b = s.named("b")->getIndex();
        ASSERT_EQ(physics.springs.size(), 2u);
        // Variant 1 carries no factors.
        EXPECT_EQ(physics.springs[0], (std::vector<int32_t>{fx(2.5), fx(0.5), a, b, fx(1.25), 0, 0}));
        EXPECT_EQ(physics.springs[1],
                  (std::vector<int32_t>{fx(2.5), fx(0.5), a, b, fx(1.25), fx(0.5), fx(1.5)}));
        // Two springs lead to one rebuild, not one each.
        EXPECT_EQ(physics.rebuilds, 1);
    }
    {
        // With no physics manager set, the same springs must not make the load fail.
        LoaderScene s;
        s.write("s.bin", w);
        EXPECT_TRUE(s.load("s.bin")) << s.error();
    }
}
