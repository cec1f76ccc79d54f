/*
 * Builds small graph files in memory, loads them through the graph loader and checks the nodes,
 * resources or error text that come out. A GraphFileWriter collects chunks, the bytes are stored
 * under a name in a LoaderScene, and s.load reads that name into the scene's graph. Bad input is
 * made either with the writer's typed calls and odd values or with raw chunk bytes. Scenes are
 * local to a test or to a single case, so ids and resources do not carry over. The later tests
 * cover nested files, running out of memory and file names that leave the data root.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

using namespace tse_loader_test;
using tse_scene_test::expectVector;

namespace {

// Reads `bytes` bytes of every chunk it gets and counts the calls per pass.
class ReadingChunkLoader : public TSeGraphChunkLoader {
public:
    // A count of 0 makes load succeed without touching the stream; another count must not exceed
    // 64, the size of the buffer that load reads into.
    explicit ReadingChunkLoader(int64_t bytes = 0) : m_bytes(bytes) {}
    bool load(TSeGraph*, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable&,
              const TSeGraphChunkHeader& chunk, int32_t&) override {
        // The pass is used directly as an index, so it must be 0 or 1.
        ++calls[pass];
        ids.push_back(chunk.id);
        uint8_t sink[64];
        return m_bytes == 0 || stream.read(sink, m_bytes);
    }
    int32_t calls[2] = {0, 0};
    std::vector<uint32_t> ids;

private:
    int64_t m_bytes;
};

Bytes chunkBytes(const GraphFileWriter& w) {
    // A writer error is recorded as a failure that does not stop the test, so bytes come back even
    // then, with the writer's message in the report.
    Bytes out;
    EXPECT_TRUE(w.finish(&out)) << w.error();
    return out;
}

// A group chunk as the writer makes it, to place a second root by raw bytes.
Bytes groupChunk(uint32_t id, const char* name) {
    GraphFileWriter w;
    w.group(id, kNone, name);
    return chunkBytes(w);
}

GraphPrs translated(float x, float y, float z) {
    GraphPrs prs;
    prs.position = {x, y, z};
    return prs;
}

// A prop: a root group holding a geometry, a helper and a PRS group, with a vertex buffer.
GraphFileWriter propFile() {
    GraphFileWriter w;
    // The root's own z of 1 lets the mode 1 test tell replacing from adding: a placement at z 5
    // must give 5, not 6.
    w.group(1, kNone, "prop root", translated(0, 0, 1));
    w.geometry(2, 1, "", translated(1, 0, 0));
    w.helper(3, 1, "", {0, 2, 0});
    GraphFileWriter::PrsFrameTrack track;
    GraphFileWriter::PrsKey k;
    track.keys = {k, k};
    w.prsFrameGroup(4, 1, "", track);
    // Chunk id 5 matters outside this function: the sharing test builds its resource key from it.
    GraphFileWriter::VertexBuffer vb;
    vb.vertices.resize(3);
    w.vertexBuffer(5, vb);
    return w;
}

GraphFileWriter::SubFile place(uint32_t parent, const std::string& file, uint8_t mode, const GraphPrs& prs) {
    // The name is fixed so that tests can recognise a placed root. In mode 0 it replaces the
    // nested root's own name, while mode 1 leaves that name in place.
    GraphFileWriter::SubFile sub;
    sub.parent = parent;
    sub.file = file;
    sub.mode = mode;
    sub.prs = prs;
    sub.name = "placed";
    return sub;
}

}  // namespace

TEST(TSeGraphLoader, ChunkFrameRules) {
    LoaderScene s;
    ReadingChunkLoader lessThanDeclared(1);
    ASSERT_EQ(s.loader->registerChunkLoader(6, &lessThanDeclared), &lessThanDeclared);
    GraphFileWriter w;
    // The loader has to go on at the declared end of this chunk. Going on where the chunk loader
    // stopped would take the seven unread bytes for the start of the next header, and the groups
    // behind would not load.
    w.raw(6, 1, 90, {1, 2, 3, 4, 5, 6, 7, 8});  // read one byte of eight
    w.raw(13, 1, 91, {9, 9, 9});                // no loader: skipped by its size
    w.rawBytes(groupChunk(1, "first root"));
    w.rawBytes(groupChunk(2, "last root"));
    s.put("frame.bin", chunkBytes(w));
    ASSERT_TRUE(s.load("frame.bin")) << s.error();
    // Both groups are parentless; the later one is the root.
    EXPECT_EQ(s.graph->getRoot(), s.named("last root"));
    EXPECT_EQ(s.named("first root")->getParentIndex(), -1);
    // A registered loader sees its chunk once in each of the two passes, even when it leaves bytes
    // unread.
    EXPECT_EQ(lessThanDeclared.calls[0], 1);
    EXPECT_EQ(lessThanDeclared.calls[1], 1);
    // Unregistering returns the loader that was in place and leaves type 6 with none.
    EXPECT_EQ(s.loader->unregisterChunkLoader(6), &lessThanDeclared);
    EXPECT_EQ(s.loader->findChunkLoader(6), nullptr);
}

TEST(TSeGraphLoader, EmptyMissingAndAbortedLoads) {
    LoaderScene s;
    s.put("empty.bin", Bytes());
    EXPECT_EQ(s.loader->load("empty.bin"), -1);
    // An empty file and an absent one both return -1; the error text tells them apart, as the
    // empty file sets none.
    EXPECT_EQ(s.resources->getErrorText(), nullptr);

    EXPECT_EQ(s.loader->load("nowhere.bin"), -1);
    EXPECT_EQ(s.error(), "File nowhere.bin not found!");

    ReadingChunkLoader counting;
    // This stands in for the scene's own group loader, so a group chunk that was handed out would
    // show up in the counts.
    s.loader->registerChunkLoader(TSE_OBJECT_GROUP, &counting);
    s.write("one.bin", rootedWriter());
    s.resources->setAborted(true);
    EXPECT_EQ(s.loader->load("one.bin"), -1);
    // Zero over both passes means that the abort was noticed before a group chunk was handed out.
    EXPECT_EQ(counting.calls[0] + counting.calls[1], 0);
    EXPECT_EQ(s.error(), "Loading aborted!");
}

TEST(TSeGraphLoader, TypeNamesAndReplacedChunkLoaders) {
    LoaderScene s;
    // Codes 2005 and 6 have no name and must give the fallback text. Type 6 is also the one
    // ChunkFrameRules claims for its own loader.
    const std::pair<int32_t, const char*> names[] = {
        {2, "group"},
        {3, "geometry"},
        {4, "mesh"},
        {5, "camera"},
        {7, "helper"},
        {8, "particle system"},
        {9, "sprite"},
        {10, "sound source"},
        {11, "microphone"},
        {12, "collider"},
        {1001, "vertex buffer"},
        {1002, "face list"},
        {1003, "material"},
        {1004, "texture"},
        {1005, "PRS animation group"},
        {1006, "loader"},
        {1007, "spring"},
        {1008, "triangle info buffer"},
        {1009, "node attribute"},
        {2005, "unknown node type"},
        {6, "unknown node type"},
    };
    for (const auto& n : names) EXPECT_STREQ(s.loader->typeName(n.first), n.second) << n.first;

    ReadingChunkLoader a, b;
    TSeGraphLoader fresh;
    ASSERT_TRUE(fresh.init(s.graph.get()));
    // Registering returns the given loader when the type was free and the displaced one otherwise,
    // so a caller can tell whether it replaced something and put the old one back.
    EXPECT_EQ(fresh.registerChunkLoader(5, &a), &a);
    EXPECT_EQ(fresh.registerChunkLoader(5, &b), &a);
    EXPECT_EQ(fresh.findChunkLoader(5), &b);
}

TEST(TSeGraphLoader, MalformedFilesFailWithTheirMessage) {
    // The message is compared as a whole, so a change to the loader's wording breaks these cases
    // too.
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    std::vector<Case> cases;
    // The writer is turned into bytes at once, so each block's local writer can go out of scope
    // before the loop at the end loads the file.
    auto add = [&cases](const char* what, const GraphFileWriter& w, const std::string& message) {
        cases.push_back({what, chunkBytes(w), message});
    };
    {
        GraphFileWriter w = rootedWriter();
        // Five bytes follow the last whole chunk, too few for a header. The message gives a byte
        // position, as there is no complete header to take a type and id from.
        w.rawBytes({2, 0, 1, 0, 9});
        add("header cut short", w, "Chunk header cut short at byte 61 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // This header is whole, so the message can name type and id. It announces 100 bytes where
        // five follow.
        w.rawHeader(TSE_OBJECT_GROUP, 1, 9, 100, {0xFF, 0xFF, 0xFF, 0xFF, 0});
        add("size past the end", w, "Data of group 9 runs past the end of file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // 0xFFFFFFF8 is 2^32 - 8. Added to a 32-bit position it wraps to eight bytes before that
        // position, which looks well inside the file, so the size has to be compared with the
        // bytes left.
        w.rawHeader(TSE_OBJECT_HELPER, 1, 9, 0xFFFFFFF8u, {1, 2, 3});
        add("size near 2^32", w, "Data of helper 9 runs past the end of file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // The declared size fits the file, but three bytes do not even hold the four-byte parent
        // id.
        w.raw(TSE_OBJECT_GROUP, 1, 5, {1, 0, 0});
        add("chunk too short for its layout", w, "Unexpected end of group 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // After parent id 1 comes the name length 40 with two letters behind it, so 38 are
        // lacking.
        w.raw(TSE_OBJECT_GROUP, 1, 5, {1, 0, 0, 0, 40, 'n', 'a'});
        add("a name longer than its chunk", w, "Unexpected end of group 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // The root group already has id 1, and a chunk of another type cannot take it either.
        w.raw(TSE_OBJECT_GEOMETRY, 1, 1, Bytes(45, 0));
        add("a repeated id", w, "Id of geometry 1 is used twice in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        w.helper(2, 1, "", {});
        // Animation groups share their ids with the other nodes; with a set of ids per type, a
        // reference to 2 would be ambiguous.
        w.raw(TSE_OBJECT_PRS_ANIMATION_GROUP, 1, 2, Bytes(30, 0));
        add("one id on chunks of two types", w, "Id of PRS animation group 2 is used twice in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        w.geometry(2, 1, "");
        // The first four bytes name geometry 2 as parent. It exists, so the lookup succeeds and
        // the failure comes from connecting, with a different message from that of an unknown
        // parent.
        w.raw(TSE_OBJECT_HELPER, 1, 3, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        add("a helper under a geometry", w, "Unable to connect helper 3 to parent in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        Bytes orphan(45, 0);
        // The first four bytes are the parent id, and 0xFFFFFFFF names no node. A group may stand
        // without a parent, as ChunkFrameRules shows; a geometry may not.
        for (int i = 0; i < 4; ++i) orphan[i] = 0xFF;
        w.raw(TSE_OBJECT_GEOMETRY, 1, 3, orphan);
        add("a geometry without parent", w, "Parent not found for geometry 3 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::PrsFrameTrack noFrames;
        noFrames.framesPerSecond = 0;
        w.prsFrameGroup(2, 1, "", noFrames);
        add("0 frames per second", w,
            "Invalid key timing while loading PRS animation group 2 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::PrsFrameTrack noStep;
        noStep.framesPerKey = 0;
        w.prsFrameGroup(2, 1, "", noStep);
        add("0 frames per key", w, "Invalid key timing while loading PRS animation group 2 in file bad.bin!");
    }
    // Zero and -5 lie at and below the excluded lower end, and 1000.5 just above the upper end.
    for (float rate : {0.0f, -5.0f, 1000.5f}) {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::PrsTrack track;
        track.keyRate = rate;
        w.prsTrackGroup(2, 2, 1, "", {track});
        add("a key rate outside (0, 1000]", w,
            "Invalid key timing while loading PRS animation group 2 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // One track announcing 2^30 position keys in a few bytes.
        w.raw(TSE_OBJECT_PRS_ANIMATION_GROUP, 2, 2,
              {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0x40, 1, 2, 3});
        // The count is the little-endian bytes 0, 0, 0, 0x40, with three bytes behind it. Times a
        // key size that is a multiple of four, 2^30 gives a multiple of 2^32, which is 0 in 32
        // bits, so a check on a 32-bit product would let it through.
        add("more keys than bytes", w, "Unexpected end of PRS animation group 2 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // 65 535 tracks announced, one track's bytes given.
        w.raw(TSE_OBJECT_PRS_ANIMATION_GROUP, 2, 2,
              {1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0});
        add("more tracks than bytes", w, "Unexpected end of PRS animation group 2 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // The count bytes 0xFF, 0xFF, 0xFF, 0x7F make 2^31 - 1, the largest signed 32-bit value,
        // so a test for negative counts does not catch it. Two bytes follow.
        w.raw(TSE_OBJECT_VERTEX_BUFFER, 1, 5, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
        add("more vertices than bytes", w, "Unexpected end of vertex buffer 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // The size is 2^32 - 1 with one byte of data behind it. Read as signed it is -1, which is
        // less than the bytes left, so the comparison must be unsigned or wider.
        w.raw(TSE_OBJECT_NODE_ATTRIBUTE, 1, 5, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7});
        add("an attribute larger than its chunk", w, "Unexpected end of node attribute 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // Size 1 matches the one data byte, so target 77, which no chunk defines, is the sole
        // reason to fail.
        w.raw(TSE_OBJECT_NODE_ATTRIBUTE, 1, 5, {77, 0, 0, 0, 1, 0, 0, 0, 7});
        add("an attribute without target", w, "Parent not found for node attribute 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::TriangleInfo t;
        // Eight is the first bit above 7, the flag value that the out-of-memory test loads
        // successfully.
        w.triangleInfoBuffer(5, 8, {t});
        add("triangle info flags 8", w, "Triangle info buffer 5 in file bad.bin is invalid!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // The single byte is a name length of zero.
        w.raw(TSE_OBJECT_TEXTURE, 1, 5, {0});
        add("a texture without file name", w, "Missing filename while loading texture 5 in file bad.bin!");
    }
    // These names are absolute, straight up, and up after first going down. The last resolves to
    // ../b.tga, so looking at the start of a name alone would miss it.
    for (const char* name : {"/etc/hostname", "../outside.tga", "a/../../b.tga"}) {
        GraphFileWriter w = rootedWriter();
        w.texture(5, name);
        add("an image name outside the data", w, std::string("Unable to load texture ") + name + "!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // Id 2 exists but is a group, while the collider's shape must come from a geometry. A
        // reference of the wrong type is reported like one that leads nowhere.
        w.group(2, 1, "");
        GraphFileWriter::GeometryCollider c;
        c.parent = 1;
        c.geometry = 2;
        w.geometryCollider(5, c);
        add("a volume shaped by a group", w, "Parent not found for collider 5 in file bad.bin!");
    }
    // One column leaves no cell between columns, and 2048 by 1024 makes 2,097,152 points.
    for (uint16_t columns : {1, 2048}) {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::HeightFieldCollider c;
        c.parent = 1;
        c.source = 1;
        c.columns = columns;
        c.rows = 1024;
        w.heightFieldCollider(5, c);
        add("a grid too small or too large", w,
            "Invalid height field grid while loading collider 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::HeightFieldCollider c;
        c.parent = 1;
        // A 2 by 2 grid gets past the size check, so the failure comes from source 44, an id that
        // no chunk has.
        c.source = 44;
        c.columns = c.rows = 2;
        w.heightFieldCollider(5, c);
        add("a height field without source", w, "Parent not found for collider 5 in file bad.bin!");
    }
    // Meshes over a vertex buffer of 3 vertices, a face list of 3 indices and a material.
    auto meshFile = [](uint32_t faceList, uint32_t first, uint32_t count, uint8_t primitive,
                       std::vector<uint16_t> indices, uint32_t texture = kNone, uint32_t vertexBuffer = 10) {
        GraphFileWriter w = rootedWriter();
        w.geometry(2, 1, "");
        GraphFileWriter::VertexBuffer vb;
        vb.vertices.resize(3);
        w.vertexBuffer(10, vb);
        w.faceList(11, 2, indices);
        w.material(12, 1, GraphFileWriter::Material());
        // A mesh with kNone as face list, first 0, count 3 and primitive 1 is valid, as the
        // two-mesh case below shows. The failing calls depart from it in the values named by their
        // case.
        GraphFileWriter::SubMesh sub;
        sub.vertexBuffer = vertexBuffer;
        sub.faceList = faceList;
        sub.material = 12;
        sub.texture = texture;
        sub.first = first;
        sub.count = count;
        sub.primitive = primitive;
        GraphFileWriter::Mesh mesh;
        mesh.parent = 2;
        mesh.subMeshes = {sub};
        w.mesh(5, 1, mesh);
        return w;
    };
    const std::string outside = "Sub-mesh outside its buffers while loading mesh 5 in file bad.bin!";
    // The range ends at 1 + 3 = 4, while the face list holds three indices.
    add("a face list shorter than first + count", meshFile(11, 1, 3, 1, {0, 1, 2}), outside);
    // The range fits the face list, but index 3 points past vertices 0 to 2, so the index values
    // themselves have to be looked at.
    add("an index beyond the vertices", meshFile(11, 0, 3, 1, {0, 1, 3}), outside);
    // Without a face list, first and count address the vertices directly, so 1 + 3 = 4 is measured
    // against the three vertices.
    add("vertices beyond the buffer", meshFile(kNone, 1, 3, 1, {0, 1, 2}), outside);
    // The sum is 2^32 + 16, which 32 bits hold only as 16.
    add("first + count beyond 32 bits", meshFile(kNone, 0xFFFFFFF0u, 0x20, 1, {0, 1, 2}), outside);
    add("primitive 4", meshFile(kNone, 0, 3, 4, {0, 1, 2}),
        "Invalid primitive while loading mesh 5 in file bad.bin!");
    // Id 12 exists but belongs to the material: a lookup goes by type as well as by id. The next
    // case does the same with a face list.
    add("a texture id naming a material", meshFile(kNone, 0, 3, 1, {0, 1, 2}, 12),
        "Unable to find texture while loading mesh 5 in file bad.bin!");
    add("a vertex buffer id naming a face list", meshFile(kNone, 0, 3, 1, {0, 1, 2}, kNone, 11),
        "Unable to find vertex buffer while loading mesh 5 in file bad.bin!");
    {
        GraphFileWriter w = meshFile(kNone, 0, 3, 1, {0, 1, 2});
        // A mesh announcing more sub-meshes than it holds.
        w.raw(TSE_OBJECT_MESH, 1, 6, {2, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3});
        // The message names mesh 6, so mesh 5 before it was accepted. The count bytes 0xFF, 0xFF
        // announce 65,535 sub-meshes over three bytes.
        add("more sub-meshes than bytes", w, "Unexpected end of mesh 6 in file bad.bin!");
    }
    struct Lens {
        float fov, zNear, zFar;
    };
    // The field of view must lie between 0 and pi, and 3.1416 is just above pi. Planes 10 and 10
    // leave no depth, and 10 to 5 runs backwards. 0.01 to 0.05 is in order yet refused too, so
    // order alone does not suffice.
    for (const Lens& lens : {Lens{0.0f, 1, 10}, Lens{3.1416f, 1, 10}, Lens{-1.0f, 1, 10}, Lens{1.0f, 10, 10},
                             Lens{1.0f, 10, 5}, Lens{1.0f, 0.01f, 0.05f}}) {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::Camera c;
        c.parent = 1;
        c.fieldOfView = lens.fov;
        c.nearPlane = lens.zNear;
        c.farPlane = lens.zFar;
        w.camera(5, c);
        add("a lens without projection", w, "Invalid projection while loading camera 5 in file bad.bin!");
    }
    {
        GraphFileWriter w = rootedWriter();
        w.geometry(2, 1, "");
        GraphFileWriter::Sprite sprite;
        sprite.parent = 2;
        sprite.image = "nowhere.tga";
        w.sprite(5, 2, sprite);
        add("a sprite without its image", w, "Unable to load sprite nowhere.tga!");
    }
    // An absent sample and a name that leaves the data give the same text, so the message does not
    // tell which of the two it was.
    for (const char* name : {"missing.wav", "../outside.wav"}) {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::SoundSource source;
        source.parent = 1;
        source.sample = name;
        w.soundSource(5, source);
        add("a sample that does not load", w, std::string("Unable to load sample ") + name + "!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // An absolute name is reported as not found, whether or not the machine has such a file.
        w.subFile(5, place(1, "/etc/hostname", 0, GraphPrs()));
        add("an absolute sub-file", w, "File /etc/hostname not found!");
    }
    {
        GraphFileWriter w = rootedWriter();
        // This name must equal the one the loop below stores the file under, or there would be no
        // cycle.
        w.subFile(5, place(1, "bad.bin", 0, GraphPrs()));
        add("a file including itself", w, "File bad.bin includes itself!");
    }
    {
        GraphFileWriter w = rootedWriter();
        GraphFileWriter::Spring spring;
        spring.nodeA = 1;
        // The first end resolves to the root; 99 is no id in this file.
        spring.nodeB = 99;
        w.spring(5, 1, spring);
        add("a spring to nothing", w, "Parent not found for spring 5 in file bad.bin!");
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene keeps each case from seeing the nodes, resources or error text of the one
        // before.
        LoaderScene s;
        s.put("bad.bin", c.file);
        EXPECT_FALSE(s.load("bad.bin"));
        EXPECT_EQ(s.error(), c.message);
    }
}

TEST(TSeGraphLoader, SubFilesThatIncludeEachOtherOrNestTooDeeplyFail) {
    LoaderScene s;
    GraphFileWriter a = rootedWriter();
    // The cycle closes one level down: a.bin is still being read when b.bin asks for it, so the
    // whole chain of open files counts, not just the current one. Reading a file twice in turn is
    // allowed, as the sharing test shows.
    a.subFile(5, place(1, "b.bin", 0, GraphPrs()));
    GraphFileWriter b = rootedWriter();
    b.subFile(5, place(1, "a.bin", 0, GraphPrs()));
    s.write("a.bin", a);
    s.write("b.bin", b);
    EXPECT_FALSE(s.load("a.bin"));
    EXPECT_EQ(s.error(), "File a.bin includes itself!");

    // A chain of distinct files one level deeper than allowed.
    const int32_t levels = TSeGraphLoader::kMaxNesting + 1;
    // With a limit of 16 this writes level0 to level16, a chain of 17 files whose last has no
    // sub-file.
    for (int32_t i = 0; i < levels; ++i) {
        GraphFileWriter w = rootedWriter();
        if (i + 1 < levels)
            w.subFile(5, place(1, "level" + std::to_string(i + 1) + ".bin", 0, GraphPrs()));
        s.write("level" + std::to_string(i) + ".bin", w);
    }
    EXPECT_FALSE(s.load("level0.bin"));
    // The file number has the limit built in, so another kMaxNesting needs another number here.
    EXPECT_EQ(s.error(), "Files nested too deeply at level16.bin!");
    // From level1 the chain has 16 files, exactly the limit. The scene is the same one, so the
    // failed load must not leave its nesting depth behind.
    EXPECT_TRUE(s.load("level1.bin")) << s.error();
}

TEST(TSeGraphLoader, APropPlacedTwiceSharesItsResourcesAndKeys) {
    LoaderScene s;
    s.write("prop.bin", propFile());
    GraphFileWriter scene = rootedWriter();
    // Each reading of prop.bin has its own ids: chunks 1 to 5 come in twice, and 1 is the scene
    // root's id as well, yet nothing counts as repeated.
    scene.subFile(10, place(1, "prop.bin", 0, translated(5, 0, 0)));
    scene.subFile(11, place(1, "prop.bin", 0, translated(-5, 0, 0)));
    s.write("scene.bin", scene);
    ASSERT_TRUE(s.load("scene.bin")) << s.error();

    // The root holds the two placed prop roots, each with its own nodes.
    TSeGraphGroup* root = s.graph->getRoot();
    ASSERT_TRUE(root);
    std::vector<TSeGraphGroup*> placed;
    for (TSeGraphGroup* g = root->getFirstGroup(); g; g = g->getNextGroup()) placed.push_back(g);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_STREQ(placed[0]->getName(), "placed");
    EXPECT_NE(placed[0]->getFirstGeometry(), placed[1]->getFirstGeometry());
    // Both placements take the chunk's transform.
    EXPECT_EQ(placed[0]->getLocalMatrix()[12].raw() + placed[1]->getLocalMatrix()[12].raw(), 0);
    // One vertex buffer and one key set for both readings.
    const uint16_t prop = static_cast<uint16_t>(s.resources->getFileNumber("prop.bin"));
    // The key joins the file's number and the chunk id, so the second reading of chunk 5 finds the
    // buffer of the first.
    EXPECT_TRUE(s.resources->findResource(tseChunkResourceKey(prop, 5)));
    // Without sharing, the two readings would leave four resources.
    EXPECT_EQ(s.resources->getResourceCount(), 2);
    // The animation group is the prop root's one child group, which makes the downcast valid.
    auto* first = static_cast<TSePrsAnimationGroup*>(placed[0]->getFirstGroup());
    auto* second = static_cast<TSePrsAnimationGroup*>(placed[1]->getFirstGroup());
    ASSERT_TRUE(first && second && first != second);
    EXPECT_EQ(first->getKeys(), second->getKeys());
}

TEST(TSeGraphLoader, SubFileModes) {
    // Mode 0 without a defined parent: the nested root becomes the file's root.
    {
        LoaderScene s;
        s.write("prop.bin", propFile());
        GraphFileWriter w;
        w.subFile(10, place(kNone, "prop.bin", 0, translated(0, 3, 0)));
        s.write("scene.bin", w);
        ASSERT_TRUE(s.load("scene.bin")) << s.error();
        ASSERT_TRUE(s.graph->getRoot());
        EXPECT_STREQ(s.graph->getRoot()->getName(), "placed");
        EXPECT_EQ(s.graph->getRoot()->getLocalMatrix()[13].raw(), fx(3));
    }
    // Mode 1: the nested root's transform goes into its children, which move under the parent;
    // the nested root stays behind, empty and parentless.
    {
        LoaderScene s;
        s.write("prop.bin", propFile());
        GraphFileWriter w = rootedWriter();
        // A target apart from the root shows that the children go to the parent the chunk names.
        w.group(2, 1, "target");
        w.subFile(10, place(2, "prop.bin", 1, translated(0, 0, 5)));
        s.write("scene.bin", w);
        ASSERT_TRUE(s.load("scene.bin")) << s.error();
        TSeGraphGroup* target = s.named<TSeGraphGroup>("target");
        TSeGraphGroup* dissolved = s.named<TSeGraphGroup>("prop root");
        ASSERT_TRUE(target && dissolved);
        EXPECT_EQ(dissolved->getParentIndex(), -1);
        for (int32_t list = 0; list < TSeGraphGroup::LIST_COUNT; ++list)
            EXPECT_EQ(dissolved->getFirstIndex(TSeGraphGroup::ChildList(list)), -1) << list;
        // The transform has been handed to the children and taken off the dissolved root, so its z
        // is 0 rather than 1 or 5.
        EXPECT_EQ(dissolved->getLocalMatrix()[14].raw(), 0);
        auto* geometry = static_cast<TSeGraphGeometry*>(target->getFirstGeometry());
        auto* helper = static_cast<TSeGraphHelper*>(target->getFirstHelper());
        ASSERT_TRUE(geometry && helper && target->getFirstGroup());
        // The chunk's translation (0, 0, 5) replaced the prop root's own (0, 0, 1).
        EXPECT_EQ(geometry->getLocalMatrix()[12].raw(), fx(1));
        // The geometry's own (1, 0, 0) under (0, 0, 5) gives (1, 0, 5). Had the prop root's z of 1
        // stayed in, this would be 6.
        EXPECT_EQ(geometry->getLocalMatrix()[14].raw(), fx(5));
        expectVector(helper->getPosition(), 0, fx(2), fx(5), "helper");
    }
    // Mode 1 without a parent fails, naming the nested root by its graph index (the outer root
    // took index 0).
    {
        LoaderScene s;
        s.write("prop.bin", propFile());
        GraphFileWriter w = rootedWriter();
        w.subFile(10, place(kNone, "prop.bin", 1, GraphPrs()));
        s.write("scene.bin", w);
        EXPECT_FALSE(s.load("scene.bin"));
        EXPECT_EQ(s.error(), "Parent not found for group 1 in file scene.bin!");
    }
}

TEST(TSeGraphLoader, RunningOutOfMemoryAtAnyStepFailsCleanlyAndLeaksNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    LoaderScene s;
    s.write("prop.bin", propFile());
    GraphFileWriter w = rootedWriter();
    // The scene mixes node, resource, animation, collider and mesh chunks and places the prop in
    // both modes, so that failures reach many kinds of loading code. It is written before the
    // probe runs, so building it is no part of the repeated body.
    w.geometry(2, 1, "shape");
    w.helper(3, 1, "spot", {1, 2, 3});
    GraphFileWriter::VertexBuffer vb;
    vb.flags = 7;
    vb.vertices.resize(5);
    w.vertexBuffer(10, vb);
    w.faceList(11, 1, {0, 1, 2});
    w.material(12, 2, GraphFileWriter::Material());
    GraphFileWriter::TriangleInfo info;
    w.triangleInfoBuffer(13, 7, {info});
    w.nodeAttribute(14, 3, {1, 2, 3});
    GraphFileWriter::PrsTrack track;
    track.flags = 0xE;
    track.keys.resize(2);
    w.prsTrackGroup(4, 3, 1, "tracks", {track, track});
    w.subFile(15, place(1, "prop.bin", 0, GraphPrs()));
    w.subFile(16, place(1, "prop.bin", 1, GraphPrs()));
    GraphFileWriter::BoxCollider box;
    box.parent = 1;
    w.boxCollider(17, box);
    GraphFileWriter::HeightFieldCollider ground;
    ground.parent = 1;
    ground.source = 2;
    ground.columns = ground.rows = 4;
    w.heightFieldCollider(18, ground);
    GraphFileWriter::Camera camera;
    camera.parent = 1;
    camera.target = 3;
    w.camera(19, camera);
    w.faceList(20, 2, {0, 1, 2, 3});
    GraphFileWriter::SubMesh indexed;
    indexed.vertexBuffer = 10;
    indexed.faceList = 20;
    indexed.triangleInfo = 13;
    indexed.material = 12;
    // First 1 and count 3 end at 4, which fits both uses: the four indices of face list 20 and,
    // for the copy without a face list, the five vertices.
    indexed.first = 1;
    indexed.count = 3;
    GraphFileWriter::SubMesh plain = indexed;
    plain.faceList = kNone;
    GraphFileWriter::Mesh mesh;
    mesh.parent = 2;
    mesh.subMeshes = {indexed, plain};
    w.mesh(21, 2, mesh);
    s.write("scene.bin", w);

    int32_t loadsThatFailed = 0;
    const int64_t allocations = tsc_test::forEachAllocationFailure([&](tsc_test::AllocationProbe& probe) {
        const bool loaded = s.load("scene.bin");
        // When no allocation failed, the load must succeed. With a failed one either result is
        // accepted here, since a load may get by without that block.
        if (!probe.failed()) {
            EXPECT_TRUE(loaded) << s.error();
            EXPECT_TRUE(s.named("spot"));
        }
        loadsThatFailed += loaded ? 0 : 1;
        // Resources and error text are dropped before counting, so blocks still live afterwards
        // are leaks. This runs after successful loads too, so the next round starts without them.
        s.resources->unloadAll();
        s.resources->setErrorText(nullptr);
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // These two guard the test itself: with no allocation seen, or no load that failed, the checks
    // above would pass without proving anything.
    EXPECT_GT(allocations, 0);
    EXPECT_GT(loadsThatFailed, 0);
}

TEST(TSeGraphLoader, FileNamesFromDataStayInsideTheDataRoot) {
    LoaderScene s;
    // Readable files just outside the data root, by a relative and by an absolute name.
    s.image("outside.tga");
    s.put("outside.wav", WavWriter::pcm16(1, 22050, std::vector<int16_t>(16, 100)));
    s.write("outside.bin", rootedWriter());
    // From here loaded names resolve against data/, while s.put still writes relative to the
    // scene's root. That is why the file is stored as data/scene.bin and loaded as scene.bin.
    ASSERT_TRUE(s.fs.setDataRoot((s.root + "/data").c_str()));
    const std::string absolute = s.root + "/outside";
    // The chunk function writes the chunk under test for a given name; the message goes before
    // that name and a tail chosen in the loop goes after it.
    struct Case {
        const char* what;
        std::function<void(GraphFileWriter&, const std::string&)> chunk;
        const char* ending;
        std::string message;
    } cases[] = {
        {"image", [](GraphFileWriter& w, const std::string& name) { w.texture(5, name); }, ".tga",
         "Unable to load texture "},
        {"sample",
         [](GraphFileWriter& w, const std::string& name) {
             GraphFileWriter::SoundSource source;
             source.parent = 1;
             source.sample = name;
             w.soundSource(5, source);
         },
         ".wav", "Unable to load sample "},
        {"sub-file",
         [](GraphFileWriter& w, const std::string& name) { w.subFile(5, place(1, name, 0, GraphPrs())); },
         ".bin", "File "},
    };
    for (const Case& c : cases) {
        // The last stem resolves to ../outside, so the steps up have to be counted through the
        // whole name.
        for (const std::string& stem :
             {std::string("../outside"), absolute, std::string("sub/../../outside")}) {
            const std::string name = stem + c.ending;
            SCOPED_TRACE(name);
            GraphFileWriter w = rootedWriter();
            c.chunk(w, name);
            Bytes bytes = chunkBytes(w);
            s.put("data/scene.bin", bytes);
            EXPECT_FALSE(s.load("scene.bin"));
            const std::string tail = std::string(c.ending) == ".bin" ? " not found!" : "!";
            EXPECT_EQ(s.error(), c.message + name + tail);
        }
    }
    // The same files inside the data root load.
    s.image("data/inside.tga");
    GraphFileWriter w = rootedWriter();
    w.texture(5, "inside.tga");
    s.put("data/scene.bin", chunkBytes(w));
    // The narrowed root still serves names inside it, so the refusals above do not come from
    // moving the root.
    EXPECT_TRUE(s.load("scene.bin")) << s.error();
}
