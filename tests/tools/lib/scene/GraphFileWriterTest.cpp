/*
 * Builds small graph files in memory through the writer's chunk calls and checks the bytes or the
 * refusal that finish gives back. The tests cover the exact layout of two chunks, the data size
 * that each variant leads to, and the rules on ids, parents, names and variants. Every file starts
 * from a fresh writer, because chunks add up in it until finish is called. Accepted files go
 * through one shared helper, while refused ones call finish directly to look at its result, the
 * error and the untouched output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/lib/scene/GraphFileWriter.h"

using tsc_tools::GraphFileWriter;
using tsc_tools::GraphPrs;
using Bytes = std::vector<uint8_t>;

namespace {

// Stands for "no parent" and is written as four 0xFF bytes.
constexpr uint32_t kNone = GraphFileWriter::kNone;

// A refusal is reported with the writer's error but does not end the test, so the caller goes on
// to compare whatever bytes came back.
Bytes finished(const GraphFileWriter& w) {
    Bytes out;
    EXPECT_TRUE(w.finish(&out)) << w.error();
    return out;
}

}  // namespace

// The group's 47 bytes are 4 for the parent, 3 for the name with its length byte, and 12 + 16 + 12
// for position, rotation and scale. The helper's 17 are 4 + 1 + 12, as it stores a position only.
// Rotation and scale are not set here, so the expected bytes also pin their defaults.
TEST(GraphFileWriter, WritesChunksByteForByte) {
    GraphFileWriter w;
    GraphPrs prs;
    prs.position = {1.0f, -2.0f, 0.5f};
    w.group(7, kNone, "ab", prs);
    w.helper(8, 7, "", {0.0f, 0.0f, -1.5f});
    // Header: type, variant, id, size (back-patched), all little-endian; floats as IEEE singles.
    const Bytes expected = {
        2,    0,    1,    0,    7, 0, 0,    0,    47, 0, 0,    0,     // group 7, 47 bytes of data
        0xFF, 0xFF, 0xFF, 0xFF,                                       // parent: none
        2,    'a',  'b',                                              // name
        0,    0,    0x80, 0x3F, 0, 0, 0,    0xC0, 0,  0, 0,    0x3F,  // position 1, -2, 0.5
        0,    0,    0,    0,    0, 0, 0,    0,    0,  0, 0,    0,    0, 0, 0x80, 0x3F,  // rotation 0, 0, 0, 1
        0,    0,    0x80, 0x3F, 0, 0, 0x80, 0x3F, 0,  0, 0x80, 0x3F,                    // scale 1, 1, 1
        7,    0,    1,    0,    8, 0, 0,    0,    17, 0, 0,    0,                       // helper 8, 17 bytes
        7,    0,    0,    0,                                                            // parent 7
        0,                                                                              // no name
        0,    0,    0,    0,    0, 0, 0,    0,    0,  0, 0xC0, 0xBF,                    // position 0, 0, -1.5
    };
    EXPECT_EQ(finished(w), expected);

    // The same calls give the same bytes.
    GraphFileWriter again;
    again.group(7, kNone, "ab", prs);
    again.helper(8, 7, "", {0.0f, 0.0f, -1.5f});
    EXPECT_EQ(finished(again), expected);
}

// Each case appends one chunk after the same two, so its header always starts at byte 114 and the
// size can be read at a fixed place.
TEST(GraphFileWriter, VariantsDecideTheOptionalFields) {
    struct Case {
        const char* what;
        std::function<void(GraphFileWriter&)> chunk;
        // Bytes of data after the 12-byte header, written as a sum of the fields so that a changed
        // variant shows which part grew.
        uint32_t size;
    } cases[] = {
        // Parent, name length, sub-mesh count, then 25, 29 or 33 bytes per sub-mesh.
        {"mesh 1",
         [](GraphFileWriter& w) {
             // Parent 2 is the geometry that the loop below writes first. Two sub-meshes give 4 +
             // 1 + 2 + 50 = 57 bytes here, then 65 and 73 for the next two variants.
             w.mesh(9, 1, {2, "", {{}, {}}});
         },
         4 + 1 + 2 + 2 * 25},
        {"mesh 2",
         [](GraphFileWriter& w) {
             w.mesh(9, 2, {2, "", {{}, {}}});
         },
         4 + 1 + 2 + 2 * 29},
        {"mesh 3",
         [](GraphFileWriter& w) {
             w.mesh(9, 3, {2, "", {{}, {}}});
         },
         4 + 1 + 2 + 2 * 33},
        {"material 1", [](GraphFileWriter& w) { w.material(9, 1, {}); }, 16 + 4 + 4 + 4 + 2},
        {"material 2", [](GraphFileWriter& w) { w.material(9, 2, {}); }, 16 + 4 + 4 + 4 + 2 + 4},
        {"spring 1", [](GraphFileWriter& w) { w.spring(9, 1, {}); }, 20},
        {"spring 2", [](GraphFileWriter& w) { w.spring(9, 2, {}); }, 28},
        {"face list 1",
         [](GraphFileWriter& w) {
             // Three indices of two bytes each make the 6 in the expected size.
             w.faceList(9, 1, {0, 1, 2});
         },
         2 + 6},
        {"sprite 1",
         [](GraphFileWriter& w) {
             GraphFileWriter::Sprite s;
             s.parent = 2;
             // Five characters and a length byte make the 6 in the sum, so variant 1 takes 26
             // bytes and variant 2 takes 30.
             s.image = "i.tga";
             w.sprite(9, 1, s);
         },
         4 + 1 + 8 + 6 + 3 + 4},
        {"sprite 2",
         [](GraphFileWriter& w) {
             GraphFileWriter::Sprite s;
             s.parent = 2;
             s.image = "i.tga";
             w.sprite(9, 2, s);
         },
         4 + 1 + 8 + 6 + 3 + 4 + 4},
        {"vertex buffer, flags 5",
         [](GraphFileWriter& w) {
             GraphFileWriter::VertexBuffer b;
             b.flags = 5;
             b.vertices.resize(2);
             w.vertexBuffer(9, b);
         },
         10 + 2 * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphFileWriter w;
        // The group is the one root a file needs and the geometry hangs under it. An empty-named
        // group takes 12 + 4 + 1 + 40 = 57 bytes; longer names here would move the offsets used
        // below.
        w.group(1, kNone, "");
        w.geometry(2, 1, "");
        c.chunk(w);
        const Bytes bytes = finished(w);
        // The third chunk follows the group (57 bytes) and the geometry (57 bytes).
        ASSERT_GE(bytes.size(), 114u + 12);
        // The size field sits 8 bytes into the header, at 114 + 8 = 122, low byte first. The top
        // byte is widened before its shift, since a value of 0x80 or more would not fit a signed
        // int.
        const uint32_t size =
            bytes[122] | (bytes[123] << 8) | (bytes[124] << 16) | (uint32_t(bytes[125]) << 24);
        EXPECT_EQ(size, c.size);
        // Checks the stored size against the bytes really written, with nothing after the last
        // chunk.
        EXPECT_EQ(bytes.size(), 114u + 12 + c.size);
    }
}

// Each case breaks one rule and keeps the rest of its file valid where it can, so the refusal can
// be put down to that rule.
TEST(GraphFileWriter, RefusesFilesThatBreakTheRules) {
    struct Case {
        const char* what;
        std::function<void(GraphFileWriter&)> build;
    } cases[] = {
        {"an id of 0x400000", [](GraphFileWriter& w) { w.group(0x400000, kNone, ""); }},
        {"an id used twice",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.texture(1, "t.tga");
         }},
        {"two roots",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.group(2, kNone, "");
         }},
        {"no root", [](GraphFileWriter& w) { w.texture(1, "t.tga"); }},
        {"a geometry without parent",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.geometry(2, kNone, "");
         }},
        {"a parent nobody defines",
         [](GraphFileWriter& w) {
             // Id 5 belongs to no chunk in this file.
             w.group(1, kNone, "");
             w.helper(2, 5, "", {});
         }},
        {"a helper under a geometry",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.geometry(2, 1, "");
             w.helper(3, 2, "", {});
         }},
        {"a drawable under a group",
         [](GraphFileWriter& w) {
             // The group exists and the definition has a name, which leaves the kind of parent as
             // the reason for the refusal.
             w.group(1, kNone, "");
             GraphFileWriter::ParticleSystem p;
             p.parent = 1;
             p.definition = "p.def";
             w.particleSystem(2, p);
         }},
        {"a name of 256 bytes", [](GraphFileWriter& w) { w.group(1, kNone, std::string(256, 'n')); }},
        {"an empty file name",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.texture(2, "");
         }},
        {"a face list of broken triangles",
         [](GraphFileWriter& w) {
             // Two indices cannot fill a triangle of three.
             w.group(1, kNone, "");
             w.faceList(2, 1, {0, 1});
         }},
        {"mesh variant 4",
         [](GraphFileWriter& w) {
             w.group(1, kNone, "");
             w.geometry(2, 1, "");
             w.mesh(3, 4, {2, "", {}});
         }},
        {"a game node of type 2010", [](GraphFileWriter& w) { w.gameNode(2010, 1, kNone, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphFileWriter w;
        c.build(w);
        // The output starts with one marker byte so that the last check can tell an untouched
        // vector from one that was cleared or partly filled.
        Bytes out = {1};
        EXPECT_FALSE(w.finish(&out));
        EXPECT_FALSE(w.error().empty());
        EXPECT_EQ(out, Bytes{1});
    }

    // A name of 255 bytes, a PRS group as the root and raw chunks are fine.
    GraphFileWriter w;
    // 255 is the longest name whose length fits in one byte, giving 256 bytes with that length
    // byte.
    w.prsTrackGroup(1, 2, kNone, std::string(255, 'n'), {});
    w.raw(2, 1, 1, {1, 2, 3});
    // The header claims 0xFFFFFFFF bytes but no data follows, and finish still accepts it: the
    // declared size is taken as given, so this call adds just 12 bytes to the total of 301.
    w.rawHeader(3, 1, 1, 0xFFFFFFFFu, {});
    EXPECT_EQ(finished(w).size(), 12u + 4 + 256 + 2 + 12 + 3 + 12);
}
