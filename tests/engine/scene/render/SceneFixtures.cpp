#include "tests/engine/scene/render/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/io/TScFile.h"
#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "tests/engine/core/FixedTestSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"
#include "tests/engine/scene/SceneTrees.h"
#include "tools/lib/TgaWriter.h"

namespace tse_render_test {

namespace {

using tsc_test::F;
using tsc_test::O;
using tsc_test::raw;

// Where things stand, in the camera's space.
constexpr double kBoxZ = 6.0, kBoxHalf = 1.0;
constexpr double kQuadX = 1.0, kQuadY = -1.0, kQuadZ = 4.0, kQuadHalf = 0.6;
constexpr double kSideX = 2.5, kSideZ = 6.0;
constexpr double kFov = 1.0;
// Light 0 sits this far behind the camera, on its axis.
constexpr double kLightZ = -1000.0;

void freeVertices(TScVertexBuffer*& b) {
    if (b) {
        b->release();
        delete b;
        b = nullptr;
    }
}

TSeGraphGeometry* addGeometry(TSeGraph* graph, int32_t index, double x, double y, double z,
                              TSeGraphDrawable* drawable) {
    TSeGraphGeometry* g = TSeGraphGeometry::create(graph, index);
    if (!g || !drawable)
        return nullptr;
    g->setLocalMatrix(tse_scene_test::translation(raw(x), raw(y), raw(z)));
    g->setInParentBounds(true);
    graph->attach(0, index);
    graph->attach(index, drawable->getIndex());
    return g;
}

// Where a camera-space point lands on the frame, in pixels from the top left.
struct Pixel {
    int32_t x, y;
};
Pixel project(double x, double y, double z) {
    const double scale = kDemoHeight / 2 / std::tan(kFov / 2);
    return Pixel{int32_t(std::floor(kDemoWidth / 2 + scale * x / z)),
                 int32_t(std::floor(kDemoHeight / 2 - scale * y / z))};
}

struct Rgb {
    double r, g, b;
};
Rgb rgb(uint32_t c) {
    return Rgb{double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF)};
}
uint32_t word(const Rgb& c) {
    auto channel = [](double v) { return uint32_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}
Rgb times(const Rgb& a, const Rgb& b) {
    return Rgb{a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255};
}
Rgb scaled(const Rgb& a, double f) {
    return Rgb{a.r * f, a.g * f, a.b * f};
}
// Source over destination with the source's alpha.
Rgb over(const Rgb& src, double alpha, const Rgb& dst) {
    return Rgb{src.r * alpha + dst.r * (1 - alpha), src.g * alpha + dst.g * (1 - alpha),
               src.b * alpha + dst.b * (1 - alpha)};
}

// The diffuse term of a point light at (0, 0, kLightZ) for a vertex and its normal as the box
// mesh has them (corner directions, not unit length: GL does not normalise them).
double diffuseFactor(double vx, double vy, double vz, double nx, double ny, double nz) {
    const double lx = -vx, ly = -vy, lz = kLightZ - vz;
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double d = (nx * lx + ny * ly + nz * lz) / length;
    return d > 0 ? d : 0;
}

}  // namespace

bool writeDemoTexture() {
    tsc_tools::TgaFileLayout image;
    image.depth = 24;
    image.topDown = true;
    image.width = image.height = 8;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            image.stored.push_back(0xFF000000u | kTextureQuadrants[(y / 4) * 2 + x / 4]);
    }
    const std::vector<uint8_t> bytes = tsc_tools::makeTga(image);
    TScFile* file = TScFile::open(kTextureFile, "wb", 0);
    if (!file)
        return false;
    const bool written = file->write(bytes.data(), 1, uint32_t(bytes.size())) == int32_t(bytes.size());
    return file->closeChecked() && written;
}

DemoSceneResources::~DemoSceneResources() {
    delete boxIndices;
    freeVertices(box);
    freeVertices(quad);
    delete texture;
}

bool DemoSceneResources::create(TScGraphicsDevice* device) {
    if (!tscCreateBoxMesh(&box, &boxIndices, &boxIndexCount, tsc_test::V(O, O, O)))
        return false;
    std::unique_ptr<TScSurface> image(tscLoadImage(kTextureFile, 0));
    if (!image)
        return false;
    texture = device->createTexture(image.get(), 0);

    // A fan of four corners counter-clockwise as the camera sees them, normals toward it.
    quad = new TScVertexBuffer;
    quad->clear();
    if (!quad->allocate(4, VF_POSITION | VF_NORMAL | VF_COLOUR))
        return false;
    const int32_t h = raw(kQuadHalf);
    const int32_t corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int32_t i = 0; i < 4; ++i) {
        quad->position[3 * i] = F(corners[i][0]);
        quad->position[3 * i + 1] = F(corners[i][1]);
        quad->position[3 * i + 2] = F(0);
        quad->normal[3 * i] = quad->normal[3 * i + 1] = F(0);
        quad->normal[3 * i + 2] = F(-O);
        quad->colour[i] = kQuadColour;
    }
    quad->upload();

    boxMaterial = TSeGraphMaterial{{kBoxDiffuse, 0, 0, 0, F(0)}, 2, 0, BF_ONE, BF_ZERO, 1, 0, 0, F(0), 0};
    quadMaterial = TSeGraphMaterial{
        {kQuadColour, 0, 0, 0, F(0)}, 2, 1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA, 1, 0, 0, F(0), 0};
    return texture != nullptr;
}

bool buildDemoScene(TSeGraph* graph, DemoSceneResources& r) {
    TSeGraphGroup* root = TSeGraphGroup::create(graph, 0);
    if (!root || !r.box || !r.quad || !r.boxIndices)
        return false;
    root->setLocalMatrix(tse_scene_test::identity());
    graph->setRootIndex(0);
    TSeGraphCamera* camera = TSeGraphCamera::create(graph, 1);
    graph->attach(0, 1);
    camera->setProjection(F(raw(kFov)), 0, 0, kDemoWidth, kDemoHeight, F(O / 2), F(50 * O));
    graph->setActiveCameraIndex(1);

    TSeGraphMesh* box = TSeGraphMesh::create(graph, 11);
    if (!box || !box->allocateSubMeshes(1))
        return false;
    box->getSubMesh(0) =
        TSeGraphMesh::SubMesh{r.box,   nullptr,      0, r.box->count - 1, &r.boxMaterial, r.texture,
                              nullptr, r.boxIndices, 0, r.boxIndexCount,  PRIM_TRIANGLES};
    r.boxIndices = nullptr;  // the mesh's now
    TSeGraphMesh* quad = TSeGraphMesh::create(graph, 13);
    if (!quad || !quad->allocateSubMeshes(1))
        return false;
    quad->getSubMesh(0) = TSeGraphMesh::SubMesh{r.quad,  nullptr, 0, 3, &r.quadMaterial,  nullptr,
                                                nullptr, nullptr, 0, 4, PRIM_TRIANGLE_FAN};

    TSeGraphSprite* sprite = TSeGraphSprite::create(graph, 21);
    if (!sprite)
        return false;
    sprite->setSize(F(O), F(O));
    sprite->setColour(kSpriteColour);

    TSeGraphParticleSystem* particles = TSeGraphParticleSystem::create(graph, 31);
    if (!particles)
        return false;
    TSeParticleSystem* system = new TSeParticleSystem();
    particles->setParticleSystem(system);
    // An emitter without spread or motion: the one pre-warm update of 40 ms at its start emits
    // four particles, all at the emitter, which stay for the test's frames.
    TSeParticleDefinition d{};
    for (int i = 0; i < 3; ++i) d.velocityRetention[i] = O;
    d.emissionRate = 100 * O;
    d.particleSize = O;
    d.timeScale = O;
    d.lifetime = 20000;
    d.alphaBirth = d.alphaDeath = 255 * O;
    d.sizeBirth = d.sizeDeath = O;
    d.preWarmUpdates = 1;
    system->setDefinition(d);
    if (!system->setMaxParticles(4) || system->getLiveCount() != 4)
        return false;

    if (!addGeometry(graph, 10, 0, 0, kBoxZ, box) || !addGeometry(graph, 12, kQuadX, kQuadY, kQuadZ, quad) ||
        !addGeometry(graph, 20, -kSideX, 0, kSideZ, sprite) ||
        !addGeometry(graph, 30, kSideX, 0, kSideZ, particles))
        return false;
    tse_scene_test::settle(root);
    return true;
}

std::vector<uint32_t> renderDemoFrame(TScGLDevice& device, TSeRenderContext* context, bool lit,
                                      const char* name) {
    device.clear(kDemoBackground, F(O), 7);
    if (lit) {
        // The light's position is taken in the space of the matrices loaded at the time: the
        // camera's own, here.
        device.setMatrix(MATRIX_WORLD, tse_scene_test::identity());
        device.setMatrix(MATRIX_VIEW, tse_scene_test::identity());
        TScLight light{};
        for (int i = 0; i < 3; ++i) light.diffuse[i] = F(O);
        light.position[2] = F(raw(kLightZ));
        device.setLight(0, light);
    }
    device.enableLight(0, lit);
    device.setRenderState(RS_LIGHTING, lit ? 1 : 0);
    context->setSkipSprites(lit);
    TSeGraph* graph = context->getGraph();
    graph->updateRenderPass(context);
    graph->render(context);
    std::vector<uint32_t> frame = tscReadBackFrame(device, name);
    device.setRenderState(RS_LIGHTING, 0);
    device.enableLight(0, false);
    context->setSkipSprites(false);
    return frame;
}

void expectDemoFrame(const std::vector<uint32_t>& frame, bool lit) {
    ASSERT_EQ(frame.size(), size_t(kDemoWidth) * kDemoHeight);
    struct Probe {
        const char* what;
        Pixel at;
        uint32_t colour;
    };
    const Rgb background = rgb(kDemoBackground);
    const double quadAlpha = double(kQuadColour >> 24) / 255;
    // The box's front face lies at z 5: each probe sits well inside one texture quadrant. The
    // mesh maps u and v from the box corners' x and y (0 at -1, 1 at +1) and v = 0 is the image's
    // top row, so the image shows upside down: its top-left quadrant at the face's bottom left.
    const double front = kBoxZ - kBoxHalf;
    const double inner = kBoxHalf * 0.4;
    // Under flat shading the face takes the light at its triangles' last corners, (-1, -1) and
    // (-1, 1); both see the light alike.
    const double light = lit ? diffuseFactor(-kBoxHalf, -kBoxHalf, front, -1, -1, -1) : 1.0;
    const Rgb diffuse = lit ? rgb(kBoxDiffuse) : Rgb{255, 255, 255};
    auto face = [&](int32_t quadrant) {
        return word(scaled(times(rgb(kTextureQuadrants[quadrant]), diffuse), light));
    };
    std::vector<Probe> probes = {
        {"background above", Pixel{kDemoWidth / 2, 3}, kDemoBackground},
        {"background below left", Pixel{3, kDemoHeight - 4}, kDemoBackground},
        {"box, top left", project(-inner, inner, front), face(2)},
        {"box, top right", project(inner, inner, front), face(3)},
        {"box, bottom left", project(-inner, -inner, front), face(0)},
        {"box, bottom right", project(inner, -inner, front), face(1)},
        {"sprite", project(-kSideX, 0, kSideZ), lit ? kDemoBackground : kSpriteColour & 0xFFFFFF},
        {"particle", project(kSideX, 0, kSideZ), lit ? kDemoBackground : 0xFFFFFF},
    };
    if (!lit) {
        // Lit, the quad's alpha comes from its material, which the GL device hands over opaque.
        // Its inner corner overlaps the box's bottom right (away from the texture's edge, where
        // linear filtering wraps round to the other side); its outer part hangs over nothing.
        const Rgb red = rgb(kQuadColour);
        const double overBox = kQuadHalf * 0.7, overNothing = kQuadHalf * 0.4;
        probes.push_back({"quad over the box", project(kQuadX - overBox, kQuadY + overBox, kQuadZ),
                          word(over(red, quadAlpha, rgb(kTextureQuadrants[1])))});
        probes.push_back({"quad over the background",
                          project(kQuadX + overNothing, kQuadY - overNothing, kQuadZ),
                          word(over(red, quadAlpha, background))});
    }
    for (const Probe& p : probes) {
        ASSERT_TRUE(p.at.x >= 0 && p.at.x < kDemoWidth && p.at.y >= 0 && p.at.y < kDemoHeight) << p.what;
        EXPECT_TRUE(tscNear565(frame[size_t(p.at.y) * kDemoWidth + p.at.x], p.colour))
            << p.what << " at " << p.at.x << ", " << p.at.y;
    }
}

}  // namespace tse_render_test
