/*
 * Builds a small library holding a complete demo scene: the scene, a prop file it places twice, a
 * particle definition, generated images and three text files. The helpers append chunks to a
 * GraphFileWriter, and sceneFile and propFile turn the result into bytes for writeDemoSceneLibrary
 * to pack. Chunks refer to each other by number, so the ids given to a buffer, face list, material
 * and texture must be the ones its mesh names. Files refer to each other by name, which is why the
 * same name constants appear inside the chunks and texts and again as library entries. The library
 * is written only once the scene, prop and definition have been built.
 */
#include "tests/engine/scene/extras/DemoSceneFiles.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tse_extras_test {

namespace {

using tsc_test::Bytes;
using tsc_tools::GraphFileWriter;
using tsc_tools::GraphPrs;
using tsc_tools::GraphQuaternion;
using tsc_tools::GraphVector;
// Stands for a link that is absent: no parent, face list, texture or camera target.
constexpr uint32_t kNone = GraphFileWriter::kNone;
constexpr uint32_t kTwoSided = 0x8, kBlending = 0x1;

const char* const kGroundImage = "ground.tga";
const char* const kCrateImage = "crate.tga";
const char* const kSparkImage = "spark.tga";
const char* const kSkyImage = "sky.tga";
const char* const kFlareImage = "flare.tga";
const char* const kSmallFlareImage = "flare-small.tga";
const char* const kDefinition = "fountain.def";

// Calls pixel with x, y, width and height, row by row from the top, which is the order topDown
// declares. The pixel functions return only red, green and blue; the OR makes every pixel opaque.
Bytes image(int32_t width, int32_t height, uint32_t (*pixel)(int32_t, int32_t, int32_t, int32_t)) {
    tsc_test::TgaFileLayout layout;
    layout.topDown = true;
    layout.width = width;
    layout.height = height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) layout.stored.push_back(0xFF000000u | pixel(x, y, width, height));
    }
    return tsc_test::makeTga(layout);
}

uint32_t groundPixel(int32_t x, int32_t y, int32_t, int32_t) {
    // Gives squares of four pixels a side: (4, 0) sums to 1 and takes the darker green, (4, 4)
    // sums to 2 and takes the lighter one.
    return (x / 4 + y / 4) % 2 ? 0x2E6B2E : 0x3C803C;
}
uint32_t cratePixel(int32_t x, int32_t y, int32_t w, int32_t h) {
    return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? 0x5A3A1A : kDemoCrate;
}
uint32_t sparkPixel(int32_t, int32_t, int32_t, int32_t) {
    return 0xFFFFFF;
}
// Sky over a ridge that rises and falls across the panorama; the top rows are sky throughout.
uint32_t skyPixel(int32_t x, int32_t y, int32_t, int32_t) {
    // The ridge row climbs from 8 at x = 0 to 13 at x = 15, then mirrors from 13 at x = 16 back to
    // 8 at x = 31. A width that is a multiple of 32, such as 128, therefore joins at its ends
    // without a step.
    const int32_t ridge = 8 + (x % 32 < 16 ? x % 16 : 15 - x % 16) / 3;
    return y >= ridge ? kDemoRidge : kDemoSky;
}
// A disc of light on black.
uint32_t flarePixel(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Doubling the coordinates puts the centre between pixels without fractions: a width of 8
    // gives -7 to 7. The doubled radius is then the width, so w * h is its square for a square
    // image. In 8 by 8, pixel (0, 2) gives 49 + 9 = 58 and is lit, while (0, 0) gives 98 and stays
    // black.
    const int32_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
    return dx * dx + dy * dy <= w * h ? kDemoFlare : 0;
}

GraphVector vec(double x, double y, double z) {
    return GraphVector{float(x), float(y), float(z)};
}
GraphPrs at(double x, double y, double z) {
    GraphPrs prs;
    prs.position = vec(x, y, z);
    return prs;
}
// A turn of `angle` radians about +y.
GraphQuaternion yaw(double angle) {
    // A quaternion holds the sine and cosine of half the angle, so a half turn gives y = 1 and w =
    // 0.
    return GraphQuaternion{0.0f, float(std::sin(angle / 2)), 0.0f, float(std::cos(angle / 2))};
}

// A mesh of one part: vertex buffer, face list (or none), material, texture (or none), count.
void mesh(GraphFileWriter& w, uint32_t id, uint32_t parent, uint32_t buffer, uint32_t faces,
          uint32_t material, uint32_t texture, uint32_t count, uint8_t primitive) {
    // The values are matched to the fields by position, so their order matters. The count is the
    // number of indices when there is a face list, 36 for a crate, and the number of corners when
    // there is none, 4 for a fan.
    const GraphFileWriter::SubMesh part{buffer, faces, kNone, material, texture, kNone, 0, count, primitive};
    GraphFileWriter::Mesh m;
    m.parent = parent;
    m.subMeshes = {part};
    w.mesh(id, 1, m);
}

GraphFileWriter::Material material(uint32_t diffuse, uint32_t flags, uint8_t src, uint8_t dst) {
    GraphFileWriter::Material m;
    m.diffuse = diffuse;
    m.flags = flags;
    m.srcBlend = src;
    m.dstBlend = dst;
    return m;
}

// A unit cube (half size 1.0) of six faces, each with its own four corners, normal and texture
// corners; the face list draws two triangles a face.
void crate(GraphFileWriter& w, uint32_t bufferId, uint32_t facesId, uint32_t materialId, uint32_t textureId) {
    GraphFileWriter::VertexBuffer buffer;
    buffer.flags = 0x1 | 0x2 | 0x4;
    std::vector<uint16_t> indices;
    // Each row is a face's normal followed by the two directions that span the face. On the first
    // face, corner (-1, -1) becomes (1, 0, 0) - (0, 0, 1) - (0, 1, 0) = (1, -1, -1).
    const double axes[6][3][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : axes) {
        // Taken before the face's corners are added, so it is the index of the first of them. The
        // third face starts at 8 and draws 8, 9, 10 and 8, 10, 11.
        const uint16_t first = uint16_t(buffer.vertices.size());
        for (const auto& c : corners) {
            GraphFileWriter::Vertex v;
            v.position = vec(face[0][0] + c[0] * face[1][0] + c[1] * face[2][0],
                             face[0][1] + c[0] * face[1][1] + c[1] * face[2][1],
                             face[0][2] + c[0] * face[1][2] + c[1] * face[2][2]);
            v.normal = vec(face[0][0], face[0][1], face[0][2]);
            v.u = float((c[0] + 1) / 2);
            // Flipped so that the image's top row, v = 0, lies at the end the second direction
            // points to, which is the upper edge on the four side faces.
            v.v = float((1 - c[1]) / 2);
            buffer.vertices.push_back(v);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(first + i));
    }
    w.vertexBuffer(bufferId, buffer);
    w.faceList(facesId, 2, indices);
    w.material(materialId, 1, material(0xFFFFFFFFu, kTwoSided, BF_ONE, BF_ZERO));
    w.texture(textureId, kCrateImage);
}

// A square of four corners in the xy plane around the origin, as a fan.
GraphFileWriter::VertexBuffer square(double half, uint32_t colour, double uvScale) {
    GraphFileWriter::VertexBuffer buffer;
    buffer.flags = 0x1 | 0x2 | 0x4;
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        GraphFileWriter::Vertex v;
        v.position = vec(c[0] * half, c[1] * half, 0);
        v.normal = vec(0, 0, -1);
        v.colour = colour;
        // Coordinates run from 0 to uvScale across the square, so the ground's 6.0 spans six image
        // widths and a scale of 1.0 spans one.
        v.u = float((c[0] + 1) / 2 * uvScale);
        v.v = float((c[1] + 1) / 2 * uvScale);
        buffer.vertices.push_back(v);
    }
    return buffer;
}

// The prop: a plain group (which the sub-file chunk places) holding the turning PRS group with a
// crate pillar on it.
bool propFile(Bytes* out) {
    GraphFileWriter w;
    w.group(1, kNone, "prop");
    GraphFileWriter::PrsTrack track;
    track.startTime = 0;
    track.endTime = 2000;
    track.keyRate = 2.0f;
    track.flags = 0x1 | 0x4;  // looping, rotation keys
    // Five keys bound four quarter turns. The last is a full turn, the same orientation as the
    // first, so the loop closes without a jump; without it the track would end at three quarters.
    for (int32_t k = 0; k <= 4; ++k) {
        GraphFileWriter::PrsKey key;
        key.rotation = yaw(k * M_PI / 2);
        track.keys.push_back(key);
    }
    w.prsTrackGroup(2, 2, 1, "spinner", {track});
    // The crate reaches 1.0 each way from its centre, so a height scale of 1.5 needs a centre at y
    // = 1.5 for the pillar to stand on y = 0.
    GraphPrs pillar = at(0, 1.5, 0);
    pillar.scale = vec(0.4, 1.5, 0.4);
    w.geometry(3, 2, "pillar", pillar);
    crate(w, 10, 11, 12, 13);
    mesh(w, 4, 3, 10, 11, 12, 13, 36, PRIM_TRIANGLES);
    return w.finish(out);
}

bool sceneFile(Bytes* out) {
    GraphFileWriter w;
    w.group(1, kNone, "root");
    // The first camera of the file is the active one.
    GraphFileWriter::Camera main;
    main.parent = 1;
    // Points forward in the file: helper 70 is written after both cameras.
    main.target = 70;
    main.name = "cam_main";
    main.position = vec(kMainEye[0], kMainEye[1], kMainEye[2]);
    main.fieldOfView = float(kFov);
    main.nearPlane = 0.5f;
    main.farPlane = 200.0f;
    w.camera(80, main);
    // The copy keeps the parent, field of view and clip planes of the main camera. The target is
    // cleared because this camera gets its direction from its own rotation.
    GraphFileWriter::Camera side = main;
    side.target = kNone;
    side.name = "cam_side";
    side.position = vec(kSideEye[0], kSideEye[1], kSideEye[2]);
    side.rotation = yaw(-M_PI / 2);
    w.camera(81, side);
    w.helper(70, 1, "look", vec(kLookAt[0], kLookAt[1], kLookAt[2]));
    w.helper(71, 1, "sun", vec(kSun[0], kSun[1], kSun[2]));

    // The ground lies in the xz plane: the square turned a quarter about +x.
    w.vertexBuffer(100, square(1.0, 0xFFFFFFFFu, 6.0));
    w.material(102, 1, material(0xFFFFFFFFu, kTwoSided, BF_ONE, BF_ZERO));
    w.texture(103, kGroundImage);
    GraphPrs ground = at(0, 0, 25);
    // A quarter turn, hence the sine and cosine of an eighth. The square is flat, so its own z
    // keeps a scale of 1 while 30 and 35 stretch its half sides of 1.0.
    ground.rotation = GraphQuaternion{float(std::sin(M_PI / 4)), 0.0f, 0.0f, float(std::cos(M_PI / 4))};
    ground.scale = vec(30, 35, 1);
    w.geometry(10, 1, "ground", ground);
    mesh(w, 11, 10, 100, kNone, 102, 103, 4, PRIM_TRIANGLE_FAN);

    // Written once and shared: the three box meshes all name ids 110 to 113.
    crate(w, 110, 111, 112, 113);
    const double boxes[3][3] = {{kBox1[0], kBox1[1], kBox1[2]}, {3.5, 1.0, 11.0}, {0.0, 1.0, 16.0}};
    // Each box takes two ids, the geometry node and the mesh under it: 20 and 21, 22 and 23, 24
    // and 25. More boxes would run into id 30, the pane, after the fifth.
    for (uint32_t i = 0; i < 3; ++i) {
        w.geometry(20 + 2 * i, 1, "box" + std::to_string(i + 1), at(boxes[i][0], boxes[i][1], boxes[i][2]));
        mesh(w, 21 + 2 * i, 20 + 2 * i, 110, 111, 112, 113, 36, PRIM_TRIANGLES);
    }

    w.vertexBuffer(120, square(1.0, 0x804060FFu, 1.0));
    // These factors mix the pane with what is already drawn according to its alpha, here about
    // half. It has no texture, so its colour comes from the vertices and material alone.
    w.material(122, 1, material(0x804060FFu, kBlending | kTwoSided, BF_SRC_ALPHA, BF_INV_SRC_ALPHA));
    w.geometry(30, 1, "pane", at(1.5, 1.5, 5.0));
    mesh(w, 31, 30, 120, kNone, 122, kNone, 4, PRIM_TRIANGLE_FAN);

    w.geometry(40, 1, "glow", at(-2.0, 3.0, 9.0));
    GraphFileWriter::Sprite glow;
    glow.parent = 40;
    glow.image = kSparkImage;
    glow.sizeMode = 2;
    // Adds the sprite's light to the picture instead of covering it. The spark image is plain
    // white, so the tint comes from the colour below.
    glow.srcBlend = BF_SRC_ALPHA;
    glow.dstBlend = BF_ONE;
    glow.colour = 0xFFFFC040u;
    w.sprite(41, 2, glow);

    w.geometry(50, 1, "fountain", at(2.0, 0.2, 7.0));
    GraphFileWriter::ParticleSystem fountain;
    fountain.parent = 50;
    fountain.definition = kDefinition;
    w.particleSystem(51, fountain);

    // Places one prop file twice, as chunks 60 and 61, at x = -6 and x = 6.
    for (uint32_t i = 0; i < 2; ++i) {
        GraphFileWriter::SubFile prop;
        prop.parent = 1;
        prop.name = i == 0 ? "prop_left" : "prop_right";
        prop.prs = at(i == 0 ? -6.0 : 6.0, 0.0, 13.0);
        prop.file = kDemoProp;
        w.subFile(60 + i, prop);
    }
    return w.finish(out);
}

// Sparks thrown upward that fall back, white fading out.
Bytes fountainDefinition() {
    TSeParticleSystem system;
    TSeParticleDefinition d{};
    // Numbers here are 16.16 fixed-point, so 1 << 16 is 1.0 and this is an upward speed of 0.5.
    // The downward acceleration of 1 / 16 set below would use that up after 8 units of time, and
    // then the sparks fall.
    d.initialVelocity[1] = 1 << 15;
    for (int32_t i = 0; i < 3; ++i) {
        d.velocityRetention[i] = 1 << 16;
        d.emissionExtents[i] = 1 << 14;
    }
    d.acceleration[1] = -(1 << 12);
    d.emissionRate = 40 << 16;
    d.lifetime = 1500;
    d.poolSize = 64;
    d.particleSize = 1 << 13;
    d.timeScale = 1 << 16;
    // Only the alpha at birth is set. The empty braces zero the fields that are not named here,
    // and the fade to nothing relies on that.
    d.alphaBirth = 255 << 16;
    d.sizeBirth = d.sizeDeath = 1 << 16;
    d.preWarmUpdates = 10;
    system.setDefinition(d);
    // Saving takes a file name, so the definition goes through a temporary file on disk to become
    // bytes. An empty result tells the caller that this failed.
    if (!system.setMaxParticles(64) || !system.save(kDefinition))
        return Bytes();
    uint32_t size = 0;
    uint8_t* data = TScFile::loadFile(kDefinition, TSC_FILE_SOURCE_DISK, &size);
    Bytes out(data, data + size);
    // The loaded array belongs to this function, and out already holds its own copy. The temporary
    // file goes next, leaving the definition only in the library.
    delete[] data;
    TScFile::remove(kDefinition);
    return out;
}

}  // namespace

bool writeDemoSceneLibrary(const TScFilterRegistry& filters) {
    Bytes scene, prop;
    const Bytes definition = fountainDefinition();
    if (!sceneFile(&scene) || !propFile(&prop) || definition.empty())
        return false;
    const std::string backDrop = std::string("skyBox.backDrop.texture=") + kSkyImage +
                                 "\nskyBox.backDrop.loopCount=2\nskyBox.backDrop.skyColor=-1\n"
                                 "skyBox.backDrop.groundColor=0x3A5A2A\n";
    // FLARECOUNT has to agree with the numbered POS and FILE pairs, and TARGETCOUNT with the
    // TARGET lines. The target is the scene's helper node named sun.
    const std::string flares = std::string("FLARECOUNT=3\nFADEWIDTH=32\nFADEDISTANCE=100\nFADEDEPTH=100\n") +
                               "POS1=1.0\nFILE1=" + kFlareImage + "\nPOS2=0.3\nFILE2=" + kSmallFlareImage +
                               "\nPOS3=-0.6\nFILE3=" + kFlareImage + "\nTARGETCOUNT=1\nTARGET1=sun\n";
    // The shift drops the fraction and a literal .0 follows, so the rate must be a whole number: 3
    // << 16 is written as 3.0. Both commands carry the same time, so the camera and the speed
    // change together.
    const std::string timeline = "# the side view, and the props spin faster\n" +
                                 std::to_string(kDemoSwitchTime) + " camera cam_side\n" +
                                 std::to_string(kDemoSwitchTime) + " animation_rate_all " +
                                 std::to_string(kDemoSwitchRate >> 16) + ".0\n";
    constexpr uint32_t kZlib = 1;
    return tsc_test::writeLibrary(filters, kDemoLibrary,
                                  {{kDemoScene, scene, kZlib},
                                   {kDemoProp, prop, kZlib},
                                   {kDefinition, definition, kZlib},
                                   {kGroundImage, image(8, 8, groundPixel), kZlib},
                                   {kCrateImage, image(8, 8, cratePixel), kZlib},
                                   {kSparkImage, image(8, 8, sparkPixel), kZlib},
                                   {kSkyImage, image(128, 16, skyPixel), kZlib},
                                   {kFlareImage, image(16, 16, flarePixel), kZlib},
                                   {kSmallFlareImage, image(8, 8, flarePixel), kZlib},
                                   {kDemoBackDrop, tsc_test::bytesOf(backDrop), kZlib},
                                   {kDemoFlares, tsc_test::bytesOf(flares), kZlib},
                                   {kDemoTimeline, tsc_test::bytesOf(timeline), kZlib}},
                                  kZlib);
}

}  // namespace tse_extras_test
