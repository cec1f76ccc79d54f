#pragma once
// Seeds of the level-file fuzz target (fuzz/level_file.cpp), written by the graph-file writer: a
// level with every record the game's reader reads (its own and the engine's), a car model, and the
// malformed files it must refuse. Each is read as the fuzz target reads it, and must load exactly
// when it is meant to.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/LevelFileFuzz.h"
#include "fuzz/seeds/GraphFileSeeds.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_seeds {

// Hands each seed to put (its name under level_file/, its bytes, and whether it behaves as meant).
template <class Put>
void writeLevelFileSeeds(Put put) {
    using tsc_tools::GraphFileWriter;
    constexpr uint32_t kNone = GraphFileWriter::kNone;
    SceneSeeds<Put> seed("level_file/", tsc_fuzz::loadLevelFile, put);
    auto rooted = [] {
        GraphFileWriter w;
        w.group(1, kNone, "root");
        w.geometry(2, 1, "shape");
        return w;
    };

    // The track's nodes under the root, a prop placed twice, the game's drawables and textures.
    GraphFileWriter level = rooted();
    tsc_tools::GraphPrs placed;
    placed.position = {10.0f, 0.5f, -4.0f};
    const char* names[] = {"SEG00_2_4_1", "CP00", "TRIGGER", "SL", "SKY", "WALL", "BARREL", "RESET"};
    for (uint16_t type = 2002; type <= 2009; ++type)
        level.gameNode(type, 10u + type - 2002u, 1, names[type - 2002], placed);
    level.helper(20, 1, "SP00", {1.0f, 0.0f, 2.0f});
    level.helper(21, 1, "SD00", {1.0f, 0.0f, 8.0f});
    level.nodeAttribute(22, 20, {'n', 'e', 'x', 't', ' ', 'S', 'D', '0', '0', 0});
    GraphFileWriter::HeightFieldCollider ground;
    ground.parent = 10;
    ground.source = 1;
    ground.columns = ground.rows = 4;
    ground.maximum = {10.0f, 1.0f, 10.0f};
    level.heightFieldCollider(23, ground);
    GraphFileWriter::BoxCollider box;
    box.parent = 11;
    box.cornerB = {1.0f, 2.0f, 1.0f};
    level.boxCollider(24, box);
    GraphFileWriter::Sprite glow;
    glow.parent = 2;
    glow.image = "a.tga";
    glow.srcBlend = glow.dstBlend = 2;
    level.sprite(30, 1, glow);
    GraphFileWriter::ParticleSystem fire;
    fire.parent = 2;
    fire.scale = 0.5f;
    fire.definition = "f.def";
    level.particleSystem(31, fire);
    level.texture(40, "a.tga");
    GraphFileWriter::VertexBuffer buffer;
    buffer.flags = 4;
    buffer.vertices.resize(3);
    level.vertexBuffer(41, buffer);
    level.faceList(42, 1, {0, 1, 2});
    level.material(43, 2, GraphFileWriter::Material());
    GraphFileWriter::SubMesh sub;
    sub.vertexBuffer = 41;
    sub.faceList = 42;
    sub.material = 43;
    sub.texture = 40;
    sub.count = 3;
    GraphFileWriter::Mesh mesh;
    mesh.parent = 2;
    mesh.subMeshes = {sub};
    level.mesh(32, 1, mesh);
    GraphFileWriter::SubFile prop;
    prop.parent = 1;
    prop.file = "prop.bin";
    level.subFile(50, prop);
    prop.mode = 1;
    prop.parent = 12;
    level.subFile(51, prop);
    GraphFileWriter::PrsTrack track;
    track.flags = 0xF;
    track.keyRate = 10.0f;
    track.endTime = 1000;
    track.keys.resize(2);
    level.prsTrackGroup(60, 3, 1, "windmill", {track});
    GraphFileWriter::SoundSource hum;
    hum.parent = 1;
    hum.sample = "s.wav";
    level.soundSource(61, hum);
    seed("level.bin", level, true);

    // A car model: a car node as the file's root, its body and tyre colliders.
    GraphFileWriter car;
    car.gameNode(2001, 1, kNone, "car");
    car.geometry(2, 1, "Hull");
    for (const char* tyre : {"col_col_LF_tire", "col_col_RF_tire", "col_col_LB_tire", "col_col_RB_tire"}) {
        GraphFileWriter::BoxCollider wheel;
        wheel.parent = 1;
        wheel.name = tyre;
        wheel.shape = 2;
        wheel.cornerB = {0.3f, 0.3f, 0.3f};
        car.boxCollider(static_cast<uint32_t>(3 + (tyre[8] == 'R') + 2 * (tyre[9] == 'B')), wheel);
    }
    car.helper(8, 1, "FL", {-0.8f, 0.0f, 1.2f});
    seed("car.bin", car, true);

    // Records the reader must refuse.
    GraphFileWriter outside = rooted();
    GraphFileWriter::Sprite escaping = glow;
    escaping.image = "..\\a.tga";
    outside.sprite(3, 1, escaping);
    seed("name-outside-the-data.bin", outside, false);
    GraphFileWriter noDefinition = rooted();
    GraphFileWriter::ParticleSystem lost = fire;
    lost.definition = "none.def";
    noDefinition.particleSystem(3, lost);
    seed("missing-particle-definition.bin", noDefinition, false);
    GraphFileWriter noImage = rooted();
    noImage.texture(3, "none.tga");
    seed("missing-texture-image.bin", noImage, false);
    GraphFileWriter noName = rooted();
    noName.raw(9, 1, 3, {2, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 1, 5, 6, 0, 0, 0, 0});
    seed("sprite-without-file-name.bin", noName, false);
    GraphFileWriter cutNode = rooted();
    cutNode.raw(2003, 1, 3, {1, 0, 0, 0, 4, 'C', 'P', '0', '1', 0, 0, 0x80, 0x3F});
    seed("game-node-cut-short.bin", cutNode, false);
    GraphFileWriter longName = rooted();
    longName.raw(2005, 1, 3, {1, 0, 0, 0, 40, 'S', 'L'});
    seed("game-node-name-past-its-chunk.bin", longName, false);
    GraphFileWriter shortSprite = rooted();
    shortSprite.raw(9, 1, 3, {2, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 5, 'a', '.', 't', 'g', 'a'});
    seed("sprite-without-blend-and-colour.bin", shortSprite, false);
}

}  // namespace tsc_seeds
