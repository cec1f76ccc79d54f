/*
 * Builds graph files in memory, tries each on the loader and reports whether the outcome was the
 * intended one. One large scene has to load; the small ones after it start from the same root
 * group and each add something the loader has to refuse. Every file takes the same path, from a
 * writer through SceneSeeds, which turns it into bytes and loads them, to the caller's put. Some
 * records filled in for the large scene are altered and reused further down, so the order of the
 * blocks matters.
 */
#pragma once
// Seeds of the graph-file fuzz target (fuzz/graph_file.cpp), written by the graph-file writer: a
// scene that uses every chunk the default loader reads, and the malformed files it must refuse.
// Each is loaded as the fuzz target loads it, and must load exactly when it is meant to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/GraphFileFuzz.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_seeds {

// The seeds of a scene target: each file is written, read as the target reads it, and handed to
// put with its name under the target's folder, its bytes and whether it loaded exactly when meant to.
template <class Put>
class SceneSeeds {
public:
    using Load = bool (*)(FuzzMemoryFiles& files, const uint8_t* data, size_t size);
    // The folder is put in front of names as it is, so it must end with a slash. Only a reference
    // to put is kept, so put must outlive this object.
    SceneSeeds(const char* folder, Load load, Put& put) : m_folder(folder), m_load(load), m_put(put) {}

    void operator()(const std::string& name, const tsc_tools::GraphFileWriter& w, bool loads) {
        std::vector<uint8_t> bytes;
        const bool written = w.finish(&bytes);
        // A file the writer could not finish counts as a failure even when a refusal was expected,
        // so a broken writer cannot pass for a working check. put is called either way.
        m_put(m_folder + name, bytes, written && m_load(m_files, bytes.data(), bytes.size()) == loads);
    }

private:
    std::string m_folder;
    Load m_load;
    Put& m_put;
    FuzzMemoryFiles m_files;
};

// Hands each seed to put (its name under graph_file/, its bytes, and whether it behaves as meant).
template <class Put>
void writeGraphFileSeeds(Put put) {
    using tsc_tools::GraphFileWriter;
    using Bytes = std::vector<uint8_t>;
    constexpr uint32_t kNone = GraphFileWriter::kNone;
    SceneSeeds<Put> seed("graph_file/", tsc_fuzz::loadGraphFile, put);
    // Returns a fresh writer whose root group has id 1; nodes added later name 1 as their parent.
    auto rooted = [] {
        GraphFileWriter w;
        w.group(1, kNone, "root");
        return w;
    };

    GraphFileWriter scene = rooted();
    scene.geometry(2, 1, "body");
    scene.helper(3, 1, "spot", {1.0f, 0.5f, -2.0f});
    GraphFileWriter::VertexBuffer buffer;
    buffer.flags = 7;
    buffer.vertices.resize(4);
    scene.vertexBuffer(10, buffer);
    // The indices of both lists stay within 0 to 3, matching the 4 vertices of buffer 10.
    scene.faceList(11, 1, {0, 1, 2, 2, 1, 3});
    scene.faceList(12, 2, {0, 1, 2, 3});
    scene.material(13, 2, GraphFileWriter::Material());
    scene.texture(14, "a.tga");
    GraphFileWriter::TriangleInfo info;
    scene.triangleInfoBuffer(15, 7, {info, info});
    scene.nodeAttribute(16, 3, {1, 2, 3, 4});
    GraphFileWriter::Spring spring;
    spring.nodeA = 1;
    spring.nodeB = 2;
    scene.spring(17, 2, spring);
    GraphFileWriter::PrsFrameTrack frames;
    frames.keys.resize(3);
    scene.prsFrameGroup(4, 1, "frames", frames);
    GraphFileWriter::PrsTrack track;
    track.flags = 0xF;
    track.keyRate = 10.0f;
    track.endTime = 1000;
    track.keys.resize(2);
    scene.prsTrackGroup(5, 3, 1, "tracks", {track, track});
    GraphFileWriter::SubFile linked;
    linked.parent = 1;
    linked.file = "p";
    scene.subFile(18, linked);
    // Copies the linked record, then hangs it under node 4, the frames group above, with the other
    // mode, so both modes are covered.
    GraphFileWriter::SubFile merged = linked;
    merged.parent = 4;
    merged.mode = 1;
    scene.subFile(19, merged);
    GraphFileWriter::Microphone ears;
    ears.parent = 1;
    scene.microphone(20, ears);
    GraphFileWriter::SoundSource hum;
    hum.parent = 1;
    hum.sample = "s.wav";
    scene.soundSource(21, hum);
    GraphFileWriter::BoxCollider box;
    box.parent = 1;
    box.cornerB = {1.0f, 1.0f, 1.0f};
    scene.boxCollider(22, box);
    GraphFileWriter::GeometryCollider follower;
    follower.parent = 1;
    follower.geometry = 2;
    scene.geometryCollider(23, follower);
    GraphFileWriter::HeightFieldCollider ground;
    ground.parent = 1;
    ground.source = 1;
    ground.columns = ground.rows = 8;
    ground.maximum = {10.0f, 2.0f, 10.0f};
    scene.heightFieldCollider(24, ground);
    GraphFileWriter::Camera camera;
    camera.parent = 1;
    // Id 3 is the helper "spot" written near the start.
    camera.target = 3;
    scene.camera(25, camera);
    // The ids refer to chunks already written above. The range starts at 1 and takes 3 entries,
    // ending at 4, within the 6 indices of list 11.
    GraphFileWriter::SubMesh indexed;
    indexed.vertexBuffer = 10;
    indexed.faceList = 11;
    indexed.triangleInfo = 15;
    indexed.material = 13;
    indexed.texture = 14;
    indexed.reflectionMap = 14;
    indexed.first = 1;
    indexed.count = 3;
    // The same sub-mesh without a face list: its range now counts vertices directly, and 0 to 3
    // covers all 4 of buffer 10.
    GraphFileWriter::SubMesh plain = indexed;
    plain.faceList = kNone;
    plain.first = 0;
    plain.count = 4;
    plain.primitive = 3;
    GraphFileWriter::Mesh mesh;
    mesh.parent = 2;
    mesh.subMeshes = {indexed, plain};
    scene.mesh(26, 3, mesh);
    GraphFileWriter::Sprite sprite;
    sprite.parent = 2;
    sprite.image = "a.tga";
    scene.sprite(27, 2, sprite);
    GraphFileWriter::ParticleSystem particles;
    particles.parent = 2;
    particles.definition = "f.def";
    scene.particleSystem(28, particles);
    seed("scene.bin", scene, true);

    // A small mesh over 3 vertices and 3 indices. Only the range and the primitive vary, so a
    // refusal can be put down to those arguments.
    auto meshed = [&rooted](uint32_t first, uint32_t count, uint8_t primitive) {
        GraphFileWriter w = rooted();
        w.geometry(2, 1, "");
        GraphFileWriter::VertexBuffer vb;
        vb.vertices.resize(3);
        w.vertexBuffer(10, vb);
        w.faceList(11, 2, {0, 1, 2});
        w.material(12, 1, GraphFileWriter::Material());
        GraphFileWriter::SubMesh sub;
        sub.vertexBuffer = 10;
        sub.faceList = 11;
        sub.material = 12;
        sub.first = first;
        sub.count = count;
        sub.primitive = primitive;
        GraphFileWriter::Mesh m;
        m.parent = 2;
        m.subMeshes = {sub};
        w.mesh(5, 1, m);
        return w;
    };
    // 1 + 3 = 4 runs one past the 3 indices.
    seed("face-list-too-short.bin", meshed(1, 3, 1), false);
    // The range fits here, so only the primitive is at fault; 3 is the value the good scene uses.
    seed("primitive-4.bin", meshed(0, 3, 4), false);
    GraphFileWriter flat = rooted();
    GraphFileWriter::Camera lens;
    lens.parent = 1;
    // Equal planes are the boundary case: near has to be strictly less than far.
    lens.nearPlane = lens.farPlane = 5.0f;
    flat.camera(5, lens);
    seed("near-not-below-far.bin", flat, false);

    GraphFileWriter cut = rooted();
    cut.rawBytes({2, 0, 1, 0, 9});
    seed("header-cut-short.bin", cut, false);
    GraphFileWriter past = rooted();
    // The header announces 100 bytes but only 3 follow.
    past.rawHeader(2, 1, 9, 100, {1, 2, 3});
    seed("size-past-end.bin", past, false);
    GraphFileWriter wrapping = rooted();
    // This size is 2^32 - 8, so adding it to a 32-bit position wraps: 20 plus the size gives 12,
    // which looks like a valid end. The size has to be compared with the bytes that remain.
    wrapping.rawHeader(7, 1, 9, 0xFFFFFFF8u, {1, 2, 3});
    seed("size-near-2-32.bin", wrapping, false);
    GraphFileWriter shortChunk = rooted();
    shortChunk.raw(2, 1, 5, {1, 0, 0});
    seed("chunk-too-short.bin", shortChunk, false);
    GraphFileWriter repeated = rooted();
    // Id 1 already belongs to the root group.
    repeated.raw(3, 1, 1, Bytes(45, 0));
    seed("repeated-id.bin", repeated, false);
    GraphFileWriter wrongParent = rooted();
    wrongParent.geometry(2, 1, "");
    // The parent is node 2, which exists but is a geometry, so a check that the id is known is not
    // enough.
    wrongParent.raw(7, 1, 3, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    seed("wrong-parent-type.bin", wrongParent, false);
    GraphFileWriter itself = rooted();
    GraphFileWriter::SubFile self = linked;
    self.file = "g";
    itself.subFile(5, self);
    seed("includes-itself.bin", itself, false);
    GraphFileWriter noFrames = rooted();
    // These are the keys the good scene used, with only the frame rate changed. That scene has
    // already been handed over, so altering the record here does not affect it.
    frames.framesPerSecond = 0;
    noFrames.prsFrameGroup(2, 1, "", frames);
    seed("fps-0.bin", noFrames, false);
    GraphFileWriter noRate = rooted();
    // Reuses the good scene's track in the same way; its rate was 10 there.
    track.keyRate = 0.0f;
    noRate.prsTrackGroup(2, 2, 1, "", {track});
    seed("key-rate-0.bin", noRate, false);
    GraphFileWriter badInfo = rooted();
    // The good scene uses flags 7, which is 1 + 2 + 4; 8 is the first bit beyond those.
    badInfo.triangleInfoBuffer(5, 8, {info});
    seed("triangle-info-flags-8.bin", badInfo, false);
    GraphFileWriter absolute = rooted();
    // The good scene loads the same name without the leading slash.
    absolute.texture(5, "/a.tga");
    seed("absolute-name.bin", absolute, false);
    GraphFileWriter manyKeys = rooted();
    // Spelled out as raw bytes, since the typed call takes its keys as a real vector. A key count
    // has to be checked against what is left of the chunk before room is made for the keys.
    manyKeys.raw(1005, 2, 2,
                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0x40});
    seed("more-keys-than-bytes.bin", manyKeys, false);
}

}  // namespace tsc_seeds
