// Lens flares: which light positions draw, at what level and where the flares land, checked
// against a double-precision model of the projection and the fades on the recording 2D layer; the
// settings limits; the target list; and the run-length path into a direct frame buffer against
// the 2D path on the same scene, which must give the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/scene/extras/ExtrasTestSupport.h"

namespace {

using namespace tse_extras_test;
using tsc_test::FakeImageDraw;
using tsc_test::FakeImageManager;

constexpr int32_t kView = 100;
constexpr int32_t kSunIndex = 5;
constexpr double kFov = 1.0, kNear = 1.0, kFar = 500.0;
constexpr int32_t kFadeWidth = 40;
constexpr double kFadeDistance = 100.0;
// Flare places on the axis and image sizes (square).
constexpr double kPositions[3] = {1.0, 0.5, -0.5};
constexpr int32_t kSizes[3] = {8, 4, 6};

// A lit disc on black: only the inner pixels carry light.
uint32_t flarePixel(int32_t size, int32_t x, int32_t y) {
    const bool inner = x > 0 && y > 0 && x < size - 1 && y < size - 1;
    return inner ? 0x806040 : 0x000000;
}

class TSeLensFlareTest : public ExtrasScene {
protected:
    void SetUp() override {
        scene.camera->setProjection(F(raw(kFov)), 0, 0, kView, kView, F(raw(kNear)), F(raw(kFar)));
        sun = TSeGraphHelper::create(scene.graph.get(), kSunIndex);
        scene.graph->attach(0, kSunIndex);
        scene.graph->addName("sun", sun);
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t size = kSizes[i];
            files.put("flare" + std::to_string(i + 1) + ".tga",
                      tgaImage(size, size, [size](int32_t x, int32_t y) { return flarePixel(size, x, y); }));
        }
        look(0, 0);
    }
    // The settings with the given fade depth and brightness lines (empty: key absent).
    std::string settings(const std::string& fadeDepth, const std::string& brightness,
                         const std::string& extra = "") {
        std::string s = "FLARECOUNT=3\nFADEWIDTH=" + std::to_string(kFadeWidth) + "\nFADEDISTANCE=100.0\n";
        for (int32_t i = 0; i < 3; ++i) {
            s += "POS" + std::to_string(i + 1) + "=" + std::to_string(kPositions[i]) + "\nFILE" +
                 std::to_string(i + 1) + "=flare" + std::to_string(i + 1) + ".tga\n";
        }
        s += "TARGETCOUNT=1\nTARGET1=sun\n";
        if (!fadeDepth.empty())
            s += "FADEDEPTH=" + fadeDepth + "\n";
        if (!brightness.empty())
            s += "BRIGHTNESS1=" + brightness + "\n";
        return s + extra;
    }
    std::unique_ptr<TSeLensFlare> make(const std::string& text, TSeLensFlare::DrawPath path) {
        files.put("level-flares.ini", text);
        return std::unique_ptr<TSeLensFlare>(
            TSeLensFlare::create(scene.graph.get(), "level-flares.ini", path));
    }
    void placeSun(double x, double y, double z) {
        sun->setPosition(F(raw(x)), F(raw(y)), F(raw(z)));
        scene.settleAndPass();
    }

    TSeGraphHelper* sun = nullptr;
};

// The light's place and level from the projection and fade formulas, in double precision.
struct Model {
    double sx, sy;
    double level;  // before truncation; 0 when skipped
};
Model model(double x, double y, double z, double fadeDepth, double brightness) {
    if (z < kNear || z > kFar)
        return Model{0, 0, 0};
    const double scale = 1.0 / std::tan(kFov / 2);  // square viewport: x and y scale alike
    const double half = kView / 2.0;
    Model m{half + half * scale * x / z, half - half * scale * y / z, 0};
    const double b = kFadeWidth;
    if (m.sx < -b || m.sx > kView + b || m.sy < -b || m.sy > kView + b)
        return m;
    auto edge = [b](double s) { return s < 0 ? 1 + s / b : s > kView ? 1 - (s - kView) / b : 1.0; };
    double depth = 1.0;
    if (z > kFadeDistance)
        depth = fadeDepth > 0 ? std::max(0.0, 1 - (z - kFadeDistance) / fadeDepth) : 0.0;
    m.level = depth * std::min(edge(m.sx), edge(m.sy)) * 32 * brightness;
    return m;
}

TEST_F(TSeLensFlareTest, LightPositionsDrawAtTheirLevelAndPlace) {
    // Screen offsets of the light from the centre, as view-space x or y at depth z.
    const double scale = 1.0 / std::tan(kFov / 2);
    auto at = [scale](double pixels, double z) { return pixels / (kView / 2.0) / scale * z; };
    struct Case {
        const char* what;
        double x, y, z;
        double fadeDepth;  // 0: the file says 0
        double brightness;
    } cases[] = {
        {"screen centre", 0, 0, 50, 100, 1.0},
        {"half the fade width beyond the right edge", at(70, 50), 0, 50, 100, 1.0},
        {"half the fade width above the top edge", 0, at(70, 50), 50, 100, 1.0},
        {"beyond the fade band", at(96, 50), 0, 50, 100, 1.0},
        {"off-centre, inside the screen", at(-30, 80), at(20, 80), 80, 100, 1.0},
        {"behind the near distance", 0, 0, 0.5, 100, 1.0},
        {"behind the camera", 0, 0, -10, 100, 1.0},
        {"beyond the far distance", 0, 0, 600, 100, 1.0},
        {"half way through the depth fade", 0, 0, 150, 100, 1.0},
        {"depth and edge fades together", at(70, 150), 0, 150, 100, 1.0},
        {"past the depth fade", 0, 0, 250, 100, 1.0},
        {"fade depth 0, short of the fade distance", 0, 0, 99, 0, 1.0},
        {"fade depth 0, past the fade distance", 0, 0, 101, 0, 1.0},
        {"half brightness", 0, 0, 50, 100, 0.5},
    };
    FakeImageManager layer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TSeLensFlare> flares = make(
            settings(std::to_string(c.fadeDepth), std::to_string(c.brightness)), TSeLensFlare::PATH_2D_LAYER);
        ASSERT_TRUE(flares);
        ASSERT_EQ(layer.created.size() % 3, 0u);
        const size_t firstImage = layer.created.size() - 3;
        placeSun(c.x, c.y, c.z);
        layer.log = {};
        flares->render(scene.context.get());

        const Model m = model(c.x, c.y, c.z, c.fadeDepth, c.brightness);
        if (m.level < 1) {
            EXPECT_TRUE(layer.log.draws.empty());
            continue;
        }
        ASSERT_EQ(layer.log.draws.size(), 3u);
        for (int32_t j = 0; j < 3; ++j) {
            const FakeImageDraw& d = layer.log.draws[j];
            EXPECT_EQ(d.image, layer.created[firstImage + j]);
            EXPECT_EQ(d.mode, BLEND_ADD_ALPHA);
            // The level within one step of the model's (its fixed-point angles differ in the last
            // bits), drawn at level x 255 >> 5.
            const int32_t want = int32_t(m.level);
            EXPECT_TRUE(d.opacity == (want * 255 >> 5) || d.opacity == ((want - 1) * 255 >> 5) ||
                        d.opacity == ((want + 1) * 255 >> 5))
                << "flare " << j << " opacity " << d.opacity << ", model level " << m.level;
            const double cx = kView / 2.0 + kPositions[j] * (m.sx - kView / 2.0);
            const double cy = kView / 2.0 + kPositions[j] * (m.sy - kView / 2.0);
            EXPECT_NEAR(d.x, std::floor(cx - kSizes[j] / 2.0), 1) << "flare " << j;
            EXPECT_NEAR(d.y, std::floor(cy - kSizes[j] / 2.0), 1) << "flare " << j;
        }
        if (c.x == 0 && c.y == 0 && c.brightness == 1.0 && c.z < kFadeDistance) {
            // Exactly at the centre every flare is centred on it at full level.
            for (int32_t j = 0; j < 3; ++j) {
                EXPECT_EQ(layer.log.draws[j].x, kView / 2 - kSizes[j] / 2);
                EXPECT_EQ(layer.log.draws[j].y, kView / 2 - kSizes[j] / 2);
                EXPECT_EQ(layer.log.draws[j].opacity, 255);
            }
        }
    }
}

TEST_F(TSeLensFlareTest, BrightnessIsClampedAndTargetsKeepTheirOrder) {
    FakeImageManager layer;
    std::unique_ptr<TSeLensFlare> flares = make(settings("", "1.5"), TSeLensFlare::PATH_2D_LAYER);
    ASSERT_TRUE(flares);
    ASSERT_EQ(flares->getTargetCount(), 1);
    EXPECT_EQ(flares->getTargetIndex(0), kSunIndex);
    EXPECT_EQ(flares->getTargetBrightness(0).raw(), O);
    EXPECT_EQ(flares->getFadeDepth().raw(), 1000 * O);
    flares->setTargetBrightness(0, F(-O / 2));
    EXPECT_EQ(flares->getTargetBrightness(0).raw(), 0);
    flares->setTargetBrightness(0, F(O / 4));
    EXPECT_EQ(flares->getTargetBrightness(0).raw(), O / 4);

    ASSERT_TRUE(flares->addTarget(6, F(O / 2), false));
    ASSERT_TRUE(flares->addTarget(7, F(3 * O), true));
    flares->removeTarget(1);
    ASSERT_EQ(flares->getTargetCount(), 2);
    EXPECT_EQ(flares->getTargetIndex(0), kSunIndex);
    EXPECT_EQ(flares->getTargetBrightness(0).raw(), O / 4);
    EXPECT_TRUE(flares->isTargetEnabled(0));
    EXPECT_EQ(flares->getTargetIndex(1), 7);
    EXPECT_EQ(flares->getTargetBrightness(1).raw(), O);
    EXPECT_TRUE(flares->isTargetEnabled(1));
}

TEST_F(TSeLensFlareTest, DisabledTargetsNodesAndUnknownNamesDrawNothing) {
    FakeImageManager layer;
    placeSun(0, 0, 50);
    std::unique_ptr<TSeLensFlare> flares = make(settings("", ""), TSeLensFlare::PATH_2D_LAYER);
    ASSERT_TRUE(flares);
    flares->render(scene.context.get());
    EXPECT_EQ(layer.log.draws.size(), 3u);

    flares->setTargetEnabled(0, false);
    layer.log = {};
    flares->render(scene.context.get());
    EXPECT_TRUE(layer.log.draws.empty());

    flares->setTargetEnabled(0, true);
    sun->setEnabled(false);
    layer.log = {};
    flares->render(scene.context.get());
    EXPECT_TRUE(layer.log.draws.empty());
    sun->setEnabled(true);

    std::unique_ptr<TSeLensFlare> unknown =
        make(settings("", "", "TARGETCOUNT=2\nTARGET2=moon\n"), TSeLensFlare::PATH_2D_LAYER);
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->getTargetCount(), 2);
    EXPECT_EQ(unknown->getTargetIndex(1), -1);
    layer.log = {};
    unknown->render(scene.context.get());
    EXPECT_EQ(layer.log.draws.size(), 3u);
}

TEST_F(TSeLensFlareTest, SettingsLimitsAndMissingImages) {
    FakeImageManager layer;
    struct Case {
        const char* what;
        std::string text;
        bool made;
    } cases[] = {
        {"no FLARECOUNT", "FADEWIDTH=3\n", false},
        {"FLARECOUNT 0", "FLARECOUNT=0\n", false},
        {"FLARECOUNT above the cap", "FLARECOUNT=65\n", false},
        {"FLARECOUNT at the cap", "FLARECOUNT=64\n", true},
        {"TARGETCOUNT above the cap", "FLARECOUNT=1\nTARGETCOUNT=257\n", false},
        {"negative TARGETCOUNT", "FLARECOUNT=1\nTARGETCOUNT=-1\n", false},
        {"TARGETCOUNT at the cap", "FLARECOUNT=1\nTARGETCOUNT=256\n", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeLensFlare> flares = make(c.text, TSeLensFlare::PATH_2D_LAYER);
        EXPECT_EQ(flares != nullptr, c.made) << c.what;
    }
    EXPECT_EQ(TSeLensFlare::create(scene.graph.get(), "none-flares.ini"), nullptr);

    // Flares whose image is missing or named outside the data root are left out of the drawing.
    std::unique_ptr<TSeLensFlare> flares =
        make(settings("", "", "FILE2=nothere.tga\nFILE3=" + files.path("flare3.tga") + "\n"),
             TSeLensFlare::PATH_2D_LAYER);
    ASSERT_TRUE(flares);
    EXPECT_TRUE(flares->hasFlare(0));
    EXPECT_FALSE(flares->hasFlare(1));
    EXPECT_FALSE(flares->hasFlare(2));
    placeSun(0, 0, 50);
    layer.log = {};
    flares->render(scene.context.get());
    ASSERT_EQ(layer.log.draws.size(), 1u);
    EXPECT_EQ(layer.log.draws[0].x, kView / 2 - kSizes[0] / 2);
}

// The back buffer's pixels in its own format.
std::vector<uint16_t> pixels(TScSurface* surface) {
    void* p = nullptr;
    const int32_t pitch = surface->lock(&p, 0, TSC_LOCK_READ_ONLY);
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < surface->getHeight(); ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(p) + y * pitch);
        out.insert(out.end(), row, row + surface->getWidth());
    }
    surface->unlock();
    return out;
}

TEST_F(TSeLensFlareTest, RunLengthPathAndTwoDPathGiveTheSamePicture) {
    tsc_test::Fake2DDevice direct(kView, kView, true);
    std::unique_ptr<TSeRenderContext> context(TSeRenderContext::create(scene.graph.get(), &direct));
    TScSurface* backBuffer = direct.getBackBuffer();
    // Off-centre and faded, so the flares spread over the frame at a level below full.
    placeSun(-9.0, 6.0, 60.0);
    const std::string text = settings("", "0.75");

    // With a direct frame buffer current the flares become run-length sprites.
    std::unique_ptr<TSeLensFlare> sprites = make(text, TSeLensFlare::PATH_AUTO);
    ASSERT_TRUE(sprites);
    EXPECT_EQ(sprites->getDrawPath(), TSeLensFlare::PATH_FRAME_BUFFER);
    backBuffer->clear(0xFF203040u);
    const std::vector<uint16_t> background = pixels(backBuffer);
    sprites->render(context.get());
    const std::vector<uint16_t> fromSprites = pixels(backBuffer);
    EXPECT_NE(fromSprites, background);

    // The 2D layer over the same device draws its images into the same back buffer.
    TScDevice2DImageManager* manager = TScDevice2DImageManager::create(&direct);
    ASSERT_NE(manager, nullptr);
    tscSetImageManager(manager);
    std::unique_ptr<TSeLensFlare> images = make(text, TSeLensFlare::PATH_2D_LAYER);
    ASSERT_TRUE(images);
    backBuffer->clear(0xFF203040u);
    images->render(context.get());
    EXPECT_EQ(pixels(backBuffer), fromSprites);
    images.reset();
    tscSetImageManager(nullptr);
    delete manager;

    // Without a direct frame buffer the automatic choice is the 2D layer.
    tscSetGraphicsDevice(&scene.device);
    FakeImageManager layer;
    std::unique_ptr<TSeLensFlare> automatic = make(text, TSeLensFlare::PATH_AUTO);
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->getDrawPath(), TSeLensFlare::PATH_2D_LAYER);
}

}  // namespace
