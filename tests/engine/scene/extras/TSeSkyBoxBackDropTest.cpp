// The sky-box back-drop on the recording 2D layer: its settings and row colours, and the sky band,
// image columns and ground band it lays out for the camera's heading and elevation, checked
// against the layout worked out here from the scroll and position formulas in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/extras/TSeSkyBoxBackDrop.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/scene/extras/ExtrasTestSupport.h"

namespace {

using namespace tse_extras_test;
using tsc_test::FakeFill;
using tsc_test::FakeImageManager;

constexpr int32_t kImageWidth = 64, kImageHeight = 32;
constexpr int32_t kViewX = 8, kViewY = 4, kViewWidth = 160, kViewHeight = 120;
constexpr uint32_t kSky = 0xFF336699u, kGround = 0xFF102030u;

// Top row white, bottom row alternately pure red and pure blue, grey between.
uint32_t skyPixel(int32_t x, int32_t y) {
    if (y == 0)
        return 0xFFFFFF;
    if (y == kImageHeight - 1)
        return x % 2 ? 0x0000FF : 0xFF0000;
    return 0x808080;
}

class TSeSkyBoxBackDropTest : public ExtrasScene {
protected:
    void SetUp() override {
        files.put("sky.tga", tgaImage(kImageWidth, kImageHeight, skyPixel));
        scene.camera->setProjection(F(O), kViewX, kViewY, kViewWidth, kViewHeight, F(O / 2), F(500 * O));
    }
    std::unique_ptr<TSeSkyBoxBackDrop> make(const std::string& extra, const char* sky = "0x336699",
                                            const char* ground = "#102030") {
        files.put("sky.ini", "skyBox.backDrop.texture=sky.tga\nskyBox.backDrop.skyColor=" + std::string(sky) +
                                 "\nskyBox.backDrop.groundColor=" + ground + "\n" + extra);
        return std::unique_ptr<TSeSkyBoxBackDrop>(TSeSkyBoxBackDrop::create("sky.ini"));
    }

    FakeImageManager layer;
};

// What the viewport should show for an image whose first column starts at x0 and whose top lies
// at `top`, laid out `v` pixels high: fills and image columns relative to the viewport.
struct Layout {
    std::vector<FakeFill> fills;
    std::vector<int32_t> columns;
};
Layout layoutFor(int32_t x0, int32_t top, int32_t v) {
    Layout out;
    const int32_t h = kViewHeight, w = kViewWidth;
    const int32_t start = top < 0 ? 0 : top;
    const int32_t visible = top < 0 ? v + top : v;
    if (visible < 1)
        return Layout{{{0, 0, w, h, kGround}}, {}};
    if (start + visible > h && h - start < 1)
        return Layout{{{0, 0, w, h, kSky}}, {}};
    const int32_t shown = start + visible > h ? h - start : visible;
    if (top > 0)
        out.fills.push_back({0, 0, w, top, kSky});
    for (int32_t x = x0; x < w; x += kImageWidth) out.columns.push_back(x);
    if (start + shown < h)
        out.fills.push_back({0, start + shown, w, h - start - shown, kGround});
    return out;
}

// The whole-pixel scroll and top of the formulas, for a scale in image pixels per radian.
int32_t scrollStart(double scale, double heading, int32_t offset) {
    const int32_t s = offset + int32_t(std::floor(scale * (M_PI - heading)));
    return s % kImageWidth - kImageWidth;
}
int32_t imageTop(double scale, double elevation, int32_t v, int32_t offset) {
    return kViewHeight / 2 - v + offset + int32_t(std::floor(scale * elevation));
}

void expectLayout(const tsc_test::FakeImageLog& log, const Layout& want) {
    ASSERT_EQ(log.fills.size(), want.fills.size());
    for (size_t i = 0; i < want.fills.size(); ++i) {
        const FakeFill& got = log.fills[i];
        EXPECT_EQ(got.x, kViewX + want.fills[i].x) << "fill " << i;
        EXPECT_EQ(got.y, kViewY + want.fills[i].y) << "fill " << i;
        EXPECT_EQ(got.width, want.fills[i].width) << "fill " << i;
        EXPECT_EQ(got.height, want.fills[i].height) << "fill " << i;
        EXPECT_EQ(got.colour, want.fills[i].colour) << "fill " << i;
    }
    ASSERT_EQ(log.draws.size(), want.columns.size());
    for (size_t i = 0; i < want.columns.size(); ++i)
        EXPECT_EQ(log.draws[i].x, kViewX + want.columns[i]) << "column " << i;
}

// The recorded layout against the formulas: the first column and the top within a pixel of the
// double-precision values (the fixed-point angles differ in the last bits), everything else
// exactly as those two place it.
void expectView(const tsc_test::FakeImageLog& log, double scale, double heading, double elevation, int32_t v,
                int32_t hOffset, int32_t vOffset) {
    const int32_t x0 = scrollStart(scale, heading, hOffset);
    const int32_t top = imageTop(scale, elevation, v, vOffset);
    int32_t gotX0 = x0, gotTop = top;
    if (!log.draws.empty()) {
        gotX0 = log.draws[0].x - kViewX;
        gotTop = log.draws[0].y - kViewY;
        const int32_t dx = ((gotX0 - x0) % kImageWidth + kImageWidth) % kImageWidth;
        EXPECT_TRUE(dx <= 1 || dx >= kImageWidth - 1) << "first column " << gotX0 << ", formula " << x0;
        EXPECT_NEAR(gotTop, top, 1);
        EXPECT_TRUE(gotX0 >= -kImageWidth && gotX0 < 0) << gotX0;
        for (const auto& d : log.draws) EXPECT_EQ(d.y, log.draws[0].y);
    }
    expectLayout(log, layoutFor(gotX0, gotTop, v));
}

TEST_F(TSeSkyBoxBackDropTest, ColoursComeFromTheSettingsOrTheImageRows) {
    struct Case {
        const char* sky;
        const char* ground;
        uint32_t wantSky, wantGround;
    } cases[] = {
        // 5-bit channels times 8: white gives 0xF8 each; half red and half blue give 15 << 3.
        {"-1", "-1", 0xFFF8F8F8u, 0xFF780078u},
        {"0x336699", "#102030", kSky, kGround},
        {"0xAA112233", "0", 0xFF112233u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSeSkyBoxBackDrop> backDrop = make("", c.sky, c.ground);
        ASSERT_TRUE(backDrop) << c.sky;
        EXPECT_EQ(backDrop->getSkyColour(), c.wantSky) << c.sky;
        EXPECT_EQ(backDrop->getGroundColour(), c.wantGround) << c.ground;
        EXPECT_EQ(backDrop->getImageWidth(), kImageWidth);
        EXPECT_EQ(backDrop->getImageHeight(), kImageHeight);
    }
}

TEST_F(TSeSkyBoxBackDropTest, LaysOutSkyImageAndGroundForTheView) {
    struct Case {
        double heading, elevation;
        int32_t hOffset, vOffset;
    } cases[] = {
        {0.0, 0.0, 0, 0},
        {0.5, 0.1, 0, 0},
        {-2.0, -0.2, 10, 0},
        {3.0, 0.3, 0, 5},
        {1.0, -0.25, -7, -3},
        {2.0, -0.5, 0, 0},
        {-1.0, 1.0, 0, 0},
        // Far down the image's bottom lies above the viewport; far up its top lies below it.
        {0.3, -1.3, 0, 0},
        {0.3, 1.3, 0, 0},
    };
    const double scale = 8.0 * kImageWidth / (2 * M_PI);
    for (const Case& c : cases) {
        SCOPED_TRACE("heading " + std::to_string(c.heading) + ", elevation " + std::to_string(c.elevation));
        std::unique_ptr<TSeSkyBoxBackDrop> backDrop = make(
            "skyBox.backDrop.loopCount=8\nskyBox.backDrop.horizontalOffset=" + std::to_string(c.hOffset) +
            "\nskyBox.backDrop.verticalOffset=" + std::to_string(c.vOffset) + "\n");
        ASSERT_TRUE(backDrop);
        look(c.heading, c.elevation);
        layer.log = {};
        backDrop->render(scene.context.get());
        expectView(layer.log, scale, c.heading, c.elevation, kImageHeight, c.hOffset, c.vOffset);
    }
}

TEST_F(TSeSkyBoxBackDropTest, ImageStaysInsideTheViewport) {
    std::unique_ptr<TSeSkyBoxBackDrop> backDrop = make("skyBox.backDrop.loopCount=8\n");
    ASSERT_TRUE(backDrop);
    look(0.5, 0.1);
    backDrop->render(scene.context.get());
    ASSERT_FALSE(layer.created.empty());
    const TScRectangle clip = layer.created.back()->destination;
    EXPECT_EQ(clip.x, kViewX);
    EXPECT_EQ(clip.y, kViewY);
    EXPECT_EQ(clip.width, kViewWidth);
    EXPECT_EQ(clip.height, kViewHeight);
}

TEST_F(TSeSkyBoxBackDropTest, LoopCountZeroFollowsTheCameraLens) {
    std::unique_ptr<TSeSkyBoxBackDrop> fromCamera = make("");
    std::unique_ptr<TSeSkyBoxBackDrop> fixed = make("skyBox.backDrop.loopCount=5\n");
    ASSERT_TRUE(fromCamera && fixed);
    // A full turn of the lens in viewport pixels, in whole images rounded to the nearest.
    auto cameraScale = [](double fov) {
        const int32_t turn = int32_t(std::floor(kViewHeight / fov * 2 * M_PI));
        return (turn + kImageWidth / 2) / kImageWidth * kImageWidth / (2 * M_PI);
    };
    const double fixedScale = 5.0 * kImageWidth / (2 * M_PI);
    for (double fov : {1.0, 0.5}) {
        SCOPED_TRACE("fov " + std::to_string(fov));
        scene.camera->setFov(F(raw(fov)));
        look(0.5, 0.1);
        layer.log = {};
        fromCamera->render(scene.context.get());
        EXPECT_NEAR(fromCamera->getHorizontalScale().toFloat(), cameraScale(fov), 0.01);
        expectView(layer.log, cameraScale(fov), 0.5, 0.1, kImageHeight, 0, 0);
        layer.log = {};
        fixed->render(scene.context.get());
        EXPECT_NEAR(fixed->getHorizontalScale().toFloat(), fixedScale, 0.01);
        expectView(layer.log, fixedScale, 0.5, 0.1, kImageHeight, 0, 0);
    }
}

TEST_F(TSeSkyBoxBackDropTest, DoubleVerticalCountsTheImageTwiceInTheLayout) {
    std::unique_ptr<TSeSkyBoxBackDrop> backDrop =
        make("skyBox.backDrop.loopCount=8\nskyBox.backDrop.scaleDoubleVertical=1\n");
    ASSERT_TRUE(backDrop);
    const double scale = 8.0 * kImageWidth / (2 * M_PI);
    for (double elevation : {0.2, -0.6}) {
        look(0.0, elevation);
        layer.log = {};
        backDrop->render(scene.context.get());
        expectView(layer.log, scale, 0.0, elevation, 2 * kImageHeight, 0, 0);
    }
}

TEST_F(TSeSkyBoxBackDropTest, MissingOrRefusedFilesGiveNoBackDrop) {
    files.put("abs.ini", "skyBox.backDrop.texture=" + files.path("sky.tga") + "\n");
    files.put("up.ini",
              "skyBox.backDrop.texture=../" + files.root.substr(files.root.rfind('/') + 1) + "/sky.tga\n");
    files.put("nokey.ini", "skyBox.backDrop.loopCount=2\n");
    files.put("missing.ini", "skyBox.backDrop.texture=nothere.tga\n");
    files.put("ok.ini", "skyBox.backDrop.texture=sky.tga\n");
    for (const char* name : {"none.ini", "abs.ini", "up.ini", "nokey.ini", "missing.ini"})
        EXPECT_EQ(TSeSkyBoxBackDrop::create(name), nullptr) << name;
    // The image cannot be made by the 2D layer.
    layer.failCreate = true;
    EXPECT_EQ(TSeSkyBoxBackDrop::create("ok.ini"), nullptr);
    layer.failCreate = false;
    std::unique_ptr<TSeSkyBoxBackDrop> made(TSeSkyBoxBackDrop::create("ok.ini"));
    EXPECT_TRUE(made);
}

}  // namespace
