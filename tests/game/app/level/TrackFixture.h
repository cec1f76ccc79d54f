#pragma once
// A race track and car models written with the tools library's GraphFileWriter, as the level
// loader's tests and benchmark load them: the track follows the race's naming rules (spawn points
// "SPnn" facing "SDnn", numbered segments "TRACKn" with height fields, checkpoints 0 and 1, a path
// of two "WP" nodes with their bad node, a start light "SL" of two sprite lamps naming
// "lamp.tga"), with a windmill animated without colliders and a gate animated with one; each
// segment may carry a textured mesh naming "road.tga". A car model has a car node as its root.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace level_fixture {

using tsc_tools::GraphFileWriter;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = GraphFileWriter::kNone;

struct TrackOptions {
    int32_t spawnPoints = 2;
    int32_t segments = 2;
    // A textured mesh of this many quads on every segment; 0 none.
    int32_t meshQuads = 0;
    // More records, written last.
    void (*extra)(GraphFileWriter& w) = nullptr;
};

inline tsc_tools::GraphPrs placedAt(float x, float y, float z) {
    tsc_tools::GraphPrs prs;
    prs.position = {x, y, z};
    return prs;
}

// A text attribute as the level's helpers carry it, with its terminating zero.
inline Bytes attribute(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A mesh of `quads` textured quads on the geometry, from the given first free id on; returns the
// next free id.
inline uint32_t segmentMesh(GraphFileWriter& w, uint32_t geometry, int32_t quads, uint32_t texture,
                            uint32_t id) {
    GraphFileWriter::VertexBuffer buffer;
    buffer.flags = 5;
    std::vector<uint16_t> indices;
    for (int32_t q = 0; q < quads; ++q) {
        const float x = static_cast<float>(q % 8);
        const float z = static_cast<float>(q / 8);
        for (int32_t corner = 0; corner < 4; ++corner) {
            GraphFileWriter::Vertex v;
            v.position = {x + static_cast<float>(corner & 1), 0.0f, z + static_cast<float>(corner >> 1)};
            v.normal = {0.0f, 1.0f, 0.0f};
            v.u = static_cast<float>(corner & 1);
            v.v = static_cast<float>(corner >> 1);
            buffer.vertices.push_back(v);
        }
        const uint16_t base = static_cast<uint16_t>(4 * q);
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    }
    const uint32_t vertices = id++;
    const uint32_t faces = id++;
    const uint32_t material = id++;
    w.vertexBuffer(vertices, buffer);
    w.faceList(faces, 1, indices);
    w.material(material, 2, GraphFileWriter::Material());
    GraphFileWriter::SubMesh sub;
    sub.vertexBuffer = vertices;
    sub.faceList = faces;
    sub.material = material;
    sub.texture = texture;
    sub.count = static_cast<uint32_t>(indices.size());
    GraphFileWriter::Mesh mesh;
    mesh.parent = geometry;
    mesh.subMeshes = {sub};
    w.mesh(id++, 1, mesh);
    return id;
}

// The track; empty when the writer refuses it.
inline Bytes trackLevel(const TrackOptions& options = TrackOptions()) {
    GraphFileWriter w;
    w.group(1, kNone, "harbour");
    w.texture(2, "road.tga");
    uint32_t id = 100;
    for (int32_t n = 0; n < options.spawnPoints; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        w.helper(id++, 1, "SP" + number, {2.0f * static_cast<float>(n), 0.0f, 1.0f});
        w.helper(id++, 1, "SD" + number, {2.0f * static_cast<float>(n), 0.0f, 6.0f});
    }
    for (int32_t s = 0; s < options.segments; ++s) {
        const uint32_t segment = id++;
        w.gameNode(2002, segment, 1, "TRACK" + std::to_string(s), placedAt(0.0f, 0.0f, 10.0f * s));
        GraphFileWriter::HeightFieldCollider ground;
        ground.parent = segment;
        ground.source = segment;
        ground.columns = ground.rows = 3;
        ground.maximum = {10.0f, 4.0f, 10.0f};
        w.heightFieldCollider(id++, ground);
        if (options.meshQuads > 0) {
            const uint32_t road = id++;
            w.geometry(road, segment, "road" + std::to_string(s));
            id = segmentMesh(w, road, options.meshQuads, 2, id);
        }
    }
    for (int32_t c = 0; c < 2; ++c) {
        const uint32_t checkpoint = id++;
        w.gameNode(2003, checkpoint, 1, "CP0" + std::to_string(c), placedAt(5.0f, 0.0f, 1.0f + 10.0f * c));
        GraphFileWriter::BoxCollider box;
        box.parent = checkpoint;
        box.cornerA = {-1.0f, 0.0f, -1.0f};
        box.cornerB = {1.0f, 4.0f, 1.0f};
        w.boxCollider(id++, box);
    }
    w.helper(40, 1, "BAD0", {5.0f, 0.0f, 5.0f});
    w.helper(41, 1, "WP00", {5.0f, 0.0f, 2.0f});
    w.helper(42, 1, "WP01", {5.0f, 0.0f, 12.0f});
    w.nodeAttribute(43, 41, attribute("next WP01"));
    w.nodeAttribute(44, 41, attribute("bad BAD0"));
    w.nodeAttribute(45, 42, attribute("next WP00"));
    w.nodeAttribute(46, 42, attribute("bad BAD0"));
    w.gameNode(2005, 50, 1, "SL", placedAt(0.0f, 5.0f, 0.0f));
    for (uint32_t lamp = 0; lamp < 2; ++lamp) {
        w.geometry(51 + 2 * lamp, 50, "SL0" + std::to_string(lamp));
        GraphFileWriter::Sprite light;
        light.parent = 51 + 2 * lamp;
        light.image = "lamp.tga";
        w.sprite(52 + 2 * lamp, 1, light);
    }
    GraphFileWriter::PrsTrack turn;
    turn.flags = 0xF;
    turn.keyRate = 10.0f;
    turn.endTime = 1000;
    turn.keys.resize(2);
    w.prsTrackGroup(60, 3, 1, "windmill", {turn, turn});
    w.prsTrackGroup(61, 3, 1, "gate", {turn});
    GraphFileWriter::BoxCollider bar;
    bar.parent = 61;
    bar.cornerB = {4.0f, 1.0f, 0.5f};
    w.boxCollider(62, bar);
    if (options.extra)
        options.extra(w);
    Bytes bytes;
    if (!w.finish(&bytes))
        bytes.clear();
    return bytes;
}

// A car model: a car node (or, with another root type, a plain group) with a body box.
inline Bytes carModel(const std::string& name, bool carRoot = true) {
    GraphFileWriter w;
    if (carRoot)
        w.gameNode(2001, 1, kNone, name);
    else
        w.group(1, kNone, name);
    GraphFileWriter::BoxCollider body;
    body.parent = 1;
    body.cornerA = {-0.5f, 0.0f, -1.0f};
    body.cornerB = {0.5f, 1.0f, 1.0f};
    w.boxCollider(2, body);
    Bytes bytes;
    if (!w.finish(&bytes))
        bytes.clear();
    return bytes;
}

// The image the lamps and roads name.
inline Bytes image(uint32_t argb) {
    return tsc_tools::encodeTga(tsc_tools::Picture(8, 8, argb), 32, false);
}

}  // namespace level_fixture
