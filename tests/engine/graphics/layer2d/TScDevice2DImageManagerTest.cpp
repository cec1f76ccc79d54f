/*
 * Runs the 2D image layer against a recording device, so results are read from captured draws,
 * uploads, render states and log entries instead of a screen. A surface goes into createImage, is
 * cut into texture tiles and comes back as vertex records in layer units, 256 to the pixel, which
 * toNdc carries through the recorded matrices. Capability flags given at creation decide which
 * setters an image accepts. The frame-buffer tests use a device on which drawing goes by software
 * into the back buffer, and read pixels there. Two tests destroy the manager while images still
 * live.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/pixels/TScRleSprite.h"
#include "tests/engine/graphics/Fake2DDevice.h"

using namespace tsc_test;

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);

// The tests hand the result to createImage and never free it themselves; a pointer kept to it may
// be stale afterwards, because an image without a keep flag drops its surface after upload.
TScSurface* filled(int32_t w, int32_t h, int32_t format, uint32_t colour) {
    TScSurface* s = TScSurface::create(w, h, format);
    s->clear(colour);
    return s;
}

// Keeps the part of the image a tile covers apart from the size of its texture, since the two
// differ at the edges: the second tile of a 300 x 10 image covers 44 x 10 pixels in a 64 x 16
// texture.
struct TileShape {
    int32_t x, y, w, h, tw, th;
    bool operator==(const TileShape& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && tw == o.tw && th == o.th;
    }
};

// Walks the linked tile list and copies it out, so the expected tables don't depend on how the
// image links its tiles.
std::vector<TileShape> shapes(TScDevice2DImage* image) {
    std::vector<TileShape> out;
    for (auto* t = image->getTiles(); t; t = t->next)
        out.push_back({t->x, t->y, t->width, t->height, t->textureWidth, t->textureHeight});
    // Row by row, then left to right within a row, which is the order the expected tables are
    // written in.
    std::sort(out.begin(), out.end(),
              [](const TileShape& a, const TileShape& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return out;
}

// Where a layer-unit position lands in normalised device coordinates, by the recorded matrices.
std::pair<double, double> toNdc(const DrawRecord& d, int32_t k) {
    // Matrix entries and positions are 16.16 fixed point, so dividing the raw value by 65536 gives
    // the real number.
    auto f = [](TScFixed v) { return v.raw() / 65536.0; };
    double x = d.positions[size_t(3 * k)] / 65536.0, y = d.positions[size_t(3 * k + 1)] / 65536.0;
    double wx = x * f(d.world[0]) + y * f(d.world[4]) + f(d.world[12]);
    double wy = x * f(d.world[1]) + y * f(d.world[5]) + f(d.world[13]);
    // Uses just the scale and offset entries of the projection and no division by w, so it holds
    // for an orthographic projection without rotation. The index k counts vertices, three position
    // values each.
    return {wx * f(d.projection[0]) + f(d.projection[12]), wy * f(d.projection[5]) + f(d.projection[13])};
}

// The device is declared before the manager and is therefore destroyed after it, so the manager
// still has a device to work with while it shuts down.
class TScDevice2DImageManagerTest : public testing::Test {
protected:
    void SetUp() override { manager.reset(TScDevice2DImageManager::create(&device)); }
    TScDevice2DImage* make(TScSurface* s, uint32_t flags) {
        return static_cast<TScDevice2DImage*>(manager->createImage(s, flags));
    }
    Fake2DDevice device;
    std::unique_ptr<TScDevice2DImageManager> manager;
};

}  // namespace

// Tiles are at most 256 pixels on a side here. An edge tile gets a smaller texture where one fits:
// 640 leaves 128 columns and a 128 wide texture, while the 224 remaining rows still need 256.
TEST_F(TScDevice2DImageManagerTest, TileTable) {
    ASSERT_TRUE(manager);
    // The screen image is on the device: 640 x 480 in 3 x 2 tiles.
    auto* screen = static_cast<TScDevice2DImage*>(manager->getScreenImage());
    EXPECT_EQ(shapes(screen), (std::vector<TileShape>{{0, 0, 256, 256, 256, 256},
                                                      {256, 0, 256, 256, 256, 256},
                                                      {512, 0, 128, 256, 128, 256},
                                                      {0, 256, 256, 224, 256, 256},
                                                      {256, 256, 256, 224, 256, 256},
                                                      {512, 256, 128, 224, 128, 256}}));
    EXPECT_EQ(screen->getPivot().x.raw(), 0);
    EXPECT_FALSE(screen->setOpacity(10));  // the pivot capability was given for one call only
    std::unique_ptr<TScDevice2DImage> square(make(filled(256, 256, PF_RGB565, 0), 0));
    EXPECT_EQ(square->getTileCount(), 1);
    std::unique_ptr<TScDevice2DImage> wide(make(filled(300, 10, PF_RGB565, 0), 0));
    EXPECT_EQ(shapes(wide.get()),
              (std::vector<TileShape>{{0, 0, 256, 10, 256, 16}, {256, 0, 44, 10, 64, 16}}));
    // Six textures for the screen image, one for the square and two for the wide image. Releasing
    // the wide image must give back exactly its two, leaving seven.
    EXPECT_EQ(manager->getSharedTextureCount(), 9);
    EXPECT_EQ(device.textureFlags.back(), 1u);
    EXPECT_TRUE(wide->isOnDevice());
    EXPECT_EQ(wide->getSurface(), nullptr);  // dropped after upload
    wide.reset();
    EXPECT_EQ(manager->getSharedTextureCount(), 7);
}

// The format without usable alpha is replaced at upload, because the colour key has to survive as
// transparency inside the texture. One magenta pixel at (1, 0) in a blue picture shows both
// outcomes.
TEST_F(TScDevice2DImageManagerTest, NativeImagesUploadAsAlphaFormatWithKey) {
    TScSurface* s = filled(4, 2, PF_RGB555_16, 0xFF0000FF);
    s->fillRect(1, 0, 1, 1, 0xFFFF00FF);
    s->setColourKey(0xFF00FF);
    s->enableColourKey(true);
    std::unique_ptr<TScDevice2DImage> image(make(s, TSC_2D_KEEP_SURFACE));
    FakeTexture* texture = device.created.back();
    EXPECT_EQ(texture->level->getPixelFormat(), PF_RGBA5551_16);
    EXPECT_EQ(texture->pixel(1, 0), 0u);  // the key became transparent
    const uint32_t blue = texture->pixel(0, 0);
    EXPECT_EQ(blue, tscConvertPixel(0xFF0000FF, PF_ARGB8888, PF_RGBA5551_16));
    EXPECT_NE(blue & 0x1, 0u);  // opaque
    EXPECT_EQ(texture->pixel(3, 1), blue);
    // The image is 4 pixels wide, so column 4 exists in the texture alone.
    EXPECT_EQ(texture->pixel(4, 0), 0u);  // texture padding stays clear
}

// Only the outermost begin2D saves device state and only its matching end2D restores it. The
// values set first differ from what the layer uses, so a forgotten restore shows up.
TEST_F(TScDevice2DImageManagerTest, NestedBracketsRestoreStateOnce) {
    device.setRenderState(RS_CULL_MODE, CULL_CW);
    device.setRenderState(RS_DEPTH_TEST, 1);
    device.setRenderState(RS_SRC_BLEND, BF_ONE);
    TScViewport before = device.viewport;
    before.x = 7;
    device.setViewport(before);
    std::unique_ptr<TScDevice2DImage> image(make(filled(8, 8, PF_RGB565, 0), 0));
    // The return value is the nesting depth before the call: 0 for the outermost bracket, 1 for
    // the one inside it.
    EXPECT_EQ(manager->begin2D(), 0);
    EXPECT_EQ(manager->begin2D(), 1);
    EXPECT_TRUE(image->draw());
    EXPECT_EQ(device.state(RS_CULL_MODE), CULL_NONE);
    EXPECT_EQ(device.state(RS_DEPTH_TEST), 0);
    manager->end2D();
    EXPECT_EQ(device.state(RS_CULL_MODE), CULL_NONE);  // inner end: nothing restored
    EXPECT_TRUE(manager->holdsSavedState());
    // Emptied so that the first and last entries describe the restoring alone: the texture is
    // handled first and the viewport last.
    device.log.clear();
    manager->end2D();
    EXPECT_FALSE(manager->holdsSavedState());
    EXPECT_EQ(device.state(RS_CULL_MODE), CULL_CW);
    EXPECT_EQ(device.state(RS_DEPTH_TEST), 1);
    EXPECT_EQ(device.state(RS_SRC_BLEND), BF_ONE);
    EXPECT_EQ(device.viewport.x, 7);
    EXPECT_EQ(device.texture, nullptr);
    EXPECT_EQ(device.log.front(), "texture");
    EXPECT_EQ(device.log.back(), "viewport");
    manager->end2D();  // unmatched: nothing happens
    EXPECT_EQ(manager->getNesting(), 0);
    EXPECT_TRUE(device.log.size() > 10);
}

// A setter whose capability was not given at creation must refuse and leave the image as it was.
// Transforms are taken apart first, so a matrix is refused for a scale, turn, mirror or move that
// the flags do not cover.
TEST_F(TScDevice2DImageManagerTest, CapabilityChecks) {
    std::unique_ptr<TScDevice2DImage> image(make(filled(8, 8, PF_RGB565, 0), 0x1008));
    TScMatrix3 m;
    m.setIdentity();
    // Elements 6 and 7 of the matrix hold the translation, so this is a plain move by 30 pixels.
    m[6] = TScFixed::fromInt(30);
    EXPECT_TRUE(image->setTransform(m));
    TScMatrix3 scaled = m;
    scaled[0] = TScFixed::fromInt(2);
    EXPECT_FALSE(image->setTransform(scaled));
    TScMatrix3 turned;
    turned.setIdentity();
    turned[0] = turned[4] = kZero;
    turned[1] = TScFixed::fromInt(1);
    turned[3] = TScFixed::fromInt(-1);
    EXPECT_FALSE(image->setTransform(turned));
    TScMatrix3 mirrored = m;
    mirrored[0] = TScFixed::fromInt(-1);
    EXPECT_FALSE(image->setTransform(mirrored));
    // Still the move by 30 from the one accepted call; the three refused matrices left no trace.
    EXPECT_EQ(image->getTransform()[6].raw(), 30 << 16);
    EXPECT_FALSE(image->setSourceRect(TScRectangle()));
    EXPECT_FALSE(image->setOpacity(3));
    EXPECT_FALSE(image->setColour(0x123456));
    EXPECT_FALSE(image->setNearPlane(kZero));
    // Nothing is reported here, so the refusal can be seen only by reading the mode back.
    image->setBlendMode(BLEND_ADD);
    EXPECT_EQ(image->getBlendMode(), BLEND_COPY);
    EXPECT_TRUE(image->setPosition(TScFixed::fromInt(1), TScFixed::fromInt(2)));

    std::unique_ptr<TScDevice2DImage> free(make(filled(8, 8, PF_RGB565, 0), 0x1F0 | 0x2000));
    EXPECT_TRUE(free->setTransform(scaled));
    EXPECT_TRUE(free->setPlacement(TScFixed::fromRaw(102943), TScFixed::fromInt(1), TScFixed::fromInt(1),
                                   kZero, kZero));
    EXPECT_TRUE(free->setColour(0xAB123456));
    // The top byte is dropped: a colour carries no alpha, which is set through the opacity
    // instead.
    EXPECT_EQ(free->getColour(), 0x123456u);
    std::unique_ptr<TScDevice2DImage> noPosition(
        make(filled(8, 8, PF_RGB565, 0), TSC_2D_SCALE | TSC_2D_MIRROR_X));
    EXPECT_FALSE(noPosition->setTransform(m));
    // Without the move by 30 copied from m, the mirror is all that is left, and the flags allow
    // that.
    mirrored[6] = kZero;
    EXPECT_TRUE(noPosition->setTransform(mirrored));
}

// A source rectangle cuts columns out but does not shift them to the draw position: column 10
// stays 10 pixels right of the image's origin.
TEST_F(TScDevice2DImageManagerTest, SourceRectangleDrawsItsColumnsInPlace) {
    std::unique_ptr<TScDevice2DImage> image(
        make(filled(100, 20, PF_RGB565, 0), TSC_2D_SOURCE_RECT | TSC_2D_PIVOT | TSC_2D_POSITION));
    // The pivot goes to the top left corner so that the drawAt position is that of image pixel (0,
    // 0).
    image->setPivot(TScVector2(kZero, kZero));
    TScRectangle r;
    r.set(10, 0, 20, 20);
    ASSERT_TRUE(image->setSourceRect(r));
    ASSERT_TRUE(image->drawAt(TScFixed::fromInt(100), TScFixed::fromInt(50)));
    ASSERT_EQ(device.draws.size(), 1u);
    const DrawRecord& d = device.draws[0];
    EXPECT_EQ(d.primitive, PRIM_TRIANGLE_STRIP);
    // Left edge at image column 10, right at 30 (layer units: pixels x 256); texture 128 wide.
    EXPECT_EQ(d.positions[0], 10 * 256);
    EXPECT_EQ(d.positions[3], 30 * 256);
    // Texture coordinates are fractions of the texture, not of the image: 10 / 128 is 5120 in
    // 16.16, and 30 / 128 is 15360. Index 5 is the vertical coordinate of the third vertex, 20 /
    // 32 or 40960.
    EXPECT_EQ(d.texCoords[0], (10 << 16) / 128);
    EXPECT_EQ(d.texCoords[2], (30 << 16) / 128);
    EXPECT_EQ(d.texCoords[5], (20 << 16) / 32);
    // Column 10 of the image lands at screen x 110: NDC 2 * 110 / 640 - 1.
    auto [nx, ny] = toNdc(d, 0);
    // That is 220 / 640 - 1 = -0.65625. The vertical axis is flipped, so y 50 becomes 1 - 100 /
    // 480, about 0.79.
    EXPECT_NEAR(nx, 2 * 110 / 640.0 - 1, 1e-3);
    EXPECT_NEAR(ny, 1 - 2 * 50 / 480.0, 1e-3);
    r.set(200, 0, 5, 5);  // outside the image: no tile drawn
    image->setSourceRect(r);
    device.draws.clear();
    image->draw();
    EXPECT_TRUE(device.draws.empty());
}

// The opacity reaches the vertex alpha only in the modes that blend by alpha: of the listed modes,
// copy and multiply stay at 255 and half uses a fixed 127, although the opacity is 100 throughout.
TEST_F(TScDevice2DImageManagerTest, VertexColourAndBlendFactorsByMode) {
    std::unique_ptr<TScDevice2DImage> image(
        make(filled(8, 8, PF_RGB565, 0), TSC_2D_BLEND_MODE | TSC_2D_OPACITY | TSC_2D_COLOUR));
    image->setOpacity(100);
    struct Case {
        TScBlendMode mode;
        uint32_t alpha;
        int32_t src, dst;
    };
    const Case cases[] = {{BLEND_COPY, 255, BF_SRC_ALPHA, BF_INV_SRC_ALPHA},
                          {BLEND_ALPHA, 100, BF_SRC_ALPHA, BF_INV_SRC_ALPHA},
                          {BLEND_HALF, 127, BF_SRC_ALPHA, BF_INV_SRC_ALPHA},
                          {BLEND_MULTIPLY, 255, BF_DST_COLOR, BF_INV_SRC_ALPHA},
                          {BLEND_ADD_ALPHA, 100, BF_SRC_ALPHA, BF_ONE},
                          {BLEND_INVMULTIPLY_ALPHA, 100, BF_DST_COLOR, BF_INV_SRC_ALPHA}};
    for (const Case& c : cases) {
        image->setBlendMode(c.mode);
        device.draws.clear();
        ASSERT_TRUE(image->draw());
        ASSERT_EQ(device.draws.size(), 1u);
        // The shift binds tighter than the or, so an alpha of 100 gives 0x64FFFFFF: white, which
        // leaves the texture's colours unchanged.
        EXPECT_EQ(device.draws[0].colours[0], c.alpha << 24 | 0xFFFFFF) << c.mode;
        EXPECT_EQ(device.draws[0].srcBlend, c.src) << c.mode;
        EXPECT_EQ(device.draws[0].dstBlend, c.dst) << c.mode;
        EXPECT_EQ(device.draws[0].shade, 1);
    }
    // The mode is still the last one of the table, so the alpha stays 100, or 0x64, and the new
    // colour replaces the white. The shade value goes from 1 to 2 once a tint is set.
    image->setColour(0x102030);
    device.draws.clear();
    image->draw();
    EXPECT_EQ(device.draws[0].colours[3], 0x64102030u);
    EXPECT_EQ(device.draws[0].shade, 2);
    EXPECT_EQ(device.draws[0].positions[2], 50 << 16);  // default depth
    // The draws here have no begin2D around them, yet the log begins by opening a scene and ends
    // by closing one, so the scene is not left open.
    EXPECT_EQ(device.log.front(), "beginScene");
    EXPECT_EQ(device.log.back(), "endScene");
}

// Destroying the manager marks the images it leaves behind. From then on they refuse to draw, and
// their own destructor has to work without the manager.
TEST_F(TScDevice2DImageManagerTest, ImagesOutliveTheManager) {
    std::unique_ptr<TScDevice2DImage> image(make(filled(8, 8, PF_RGB565, 0), 0));
    manager.reset();
    EXPECT_TRUE(image->isOrphaned());
    EXPECT_FALSE(image->draw());
    image.reset();  // must not reach the deleted manager (checked under AddressSanitizer)
}

TEST_F(TScDevice2DImageManagerTest, LockAndUnlock) {
    std::unique_ptr<TScDevice2DImage> image(make(filled(8, 8, PF_RGB565, 0), 0));
    // The surface was dropped after upload, so there are no pixels to read. A discard lock
    // promises to overwrite everything, which is why it can be served from a temporary surface.
    EXPECT_EQ(image->lock(TSC_LOCK_READ_ONLY), nullptr);
    TScSurface* s = image->lock(TSC_LOCK_DISCARD);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(image->lock(TSC_LOCK_DISCARD), nullptr);  // already locked
    EXPECT_TRUE(image->getFlags() & TSC_2D_TEMPORARY_SURFACE);
    s->clear(0xFFFFFFFF);
    FakeTexture* texture = device.created.back();
    const int32_t uploads = texture->uploads;
    // Unlocking is what uploads: the texture gets one more upload, and the temporary surface is
    // then released, so s must not be used past this point.
    image->unlock();
    EXPECT_EQ(texture->uploads, uploads + 1);
    EXPECT_EQ(texture->pixel(0, 0), tscConvertPixel(0xFFFFFFFF, PF_ARGB8888, PF_RGB565));
    EXPECT_EQ(image->getSurface(), nullptr);
    EXPECT_EQ(image->getFlags() & 0xE0000000, 0u);

    std::unique_ptr<TScDevice2DImage> lockable(make(filled(8, 8, PF_RGB565, 0), TSC_2D_KEEP_LOCKABLE));
    // With the lockable flag the image keeps its own surface, so even a read-only lock works, and
    // the same surface is still there after unlocking.
    TScSurface* kept = lockable->lock(TSC_LOCK_READ_ONLY);
    EXPECT_EQ(kept, lockable->getSurface());
    lockable->unlock();
    EXPECT_EQ(lockable->getSurface(), kept);
}

// Fills and lines are drawn without a texture through the same layer units and matrices as images.
TEST_F(TScDevice2DImageManagerTest, FillsAndLines) {
    device.draws.clear();
    manager->fillRect(10, 20, 30, 40, 0x80FF0000);
    ASSERT_EQ(device.draws.size(), 1u);
    const DrawRecord& f = device.draws[0];
    EXPECT_EQ(f.primitive, PRIM_TRIANGLE_FAN);
    EXPECT_EQ(f.texture, nullptr);
    // The corners run (10, 20), (40, 20), (40, 60), (10, 60): the size is added to the origin, and
    // each coordinate is multiplied by 256. The depth is the default 50 in 16.16.
    EXPECT_EQ(f.positions,
              (std::vector<int32_t>{10 * 256, 20 * 256, 50 << 16, 40 * 256, 20 * 256, 50 << 16, 40 * 256,
                                    60 * 256, 50 << 16, 10 * 256, 60 * 256, 50 << 16}));
    EXPECT_EQ(f.colours, std::vector<uint32_t>(4, 0x80FF0000));
    // Vertex 2 is the bottom right corner (40, 60), which lands at (-0.875, 0.75).
    auto [nx, ny] = toNdc(f, 2);
    EXPECT_NEAR(nx, 2 * 40 / 640.0 - 1, 1e-3);
    EXPECT_NEAR(ny, 1 - 2 * 60 / 480.0, 1e-3);
    manager->drawLineAntialiased(TScFixed::fromInt(1), TScFixed::fromInt(2), TScFixed::fromRaw(0x38000),
                                 TScFixed::fromInt(4), 0xFF00FF00);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[1].primitive, PRIM_LINES);
    // 0x38000 is 3.5 pixels, giving 896 layer units; the half pixel must not be rounded away.
    EXPECT_EQ(device.draws[1].positions[3], 0x38000 / 256);
    EXPECT_EQ(device.state(RS_ALPHA_FUNC), CMP_ALWAYS);
    EXPECT_EQ(device.vertexBuffer, nullptr);  // released after drawing
}

// On this device the screen image wraps the back buffer itself, so drawing changes the device's
// own surface and no draw calls are recorded. The manager may use that surface but must not delete
// it.
TEST(TScDevice2DImageManagerFrameBuffer, DrawsBySoftwareIntoTheBackBuffer) {
    Fake2DDevice device(64, 48, true);
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create(&device));
    ASSERT_TRUE(manager);
    EXPECT_EQ(static_cast<TScDevice2DImage*>(manager->getScreenImage())->getSurface(),
              device.backBuffer.get());
    device.backBuffer->clear(0xFF000000);
    // No capability that needs a surface: a run-length sprite, surface dropped.
    TScSurface* s = filled(4, 4, PF_RGB555_16, 0xFFFFFFFF);
    auto* sprite = static_cast<TScDevice2DImage*>(manager->createImage(s, TSC_2D_POSITION));
    std::unique_ptr<TScDevice2DImage> owner(sprite);
    EXPECT_NE(sprite->getSprite(), nullptr);
    EXPECT_EQ(sprite->getSurface(), nullptr);
    EXPECT_FALSE(sprite->isOnDevice());
    ASSERT_TRUE(sprite->drawAt(TScFixed::fromInt(10), TScFixed::fromInt(10)));  // pivot (2, 2): box at 8..11
    // Locking asks for 32-bit pixels whatever the buffer's format, and the pitch is in bytes, so
    // the row is stepped to before the cast. Each lock is released before returning, which leaves
    // the buffer free for later drawing.
    auto pixel = [&](int32_t x, int32_t y) {
        void* p = nullptr;
        int32_t pitch = device.backBuffer->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY);
        uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + y * pitch)[x];
        device.backBuffer->unlock();
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(8, 8), 0xFFFFFFu);
    EXPECT_EQ(pixel(11, 11), 0xFFFFFFu);
    EXPECT_EQ(pixel(12, 12), 0u);
    EXPECT_EQ(pixel(7, 8), 0u);
    // A native-format request converts a 32-bit surface to format 8.
    std::unique_ptr<TScDevice2DImage> native(static_cast<TScDevice2DImage*>(manager->createImage(
        filled(2, 2, PF_XRGB8888, 0xFF00FF00), TSC_2D_SOURCE_RECT | TSC_2D_NATIVE_FORMAT)));
    EXPECT_EQ(native->getPixelFormat(), PF_RGB555_16);
    manager->fillRect(0, 40, 64, 8, 0xFFFF0000);
    EXPECT_EQ(pixel(5, 45), 0xFF0000u);
    EXPECT_TRUE(device.draws.empty());
    manager.reset();
    EXPECT_NE(device.backBuffer.get(), nullptr);  // the device keeps its back buffer
}

TEST_F(TScDevice2DImageManagerTest, PivotDepthAndReupload) {
    TScSurface* s = filled(16, 8, PF_RGB565, 0xFF0000FF);
    std::unique_ptr<TScDevice2DImage> image(
        make(s, TSC_2D_PIVOT | TSC_2D_DEPTH | TSC_2D_KEEP_SURFACE | TSC_2D_POSITION));
    // A pivot starts at the middle of the image, 8 for a width of 16. It is subtracted from the
    // vertices, so the left edge lies at -8 pixels.
    EXPECT_EQ(image->getPivot().x.raw(), 8 << 16);
    device.draws.clear();
    image->draw();
    EXPECT_EQ(device.draws[0].positions[0], -8 * 256);  // the pivot sits at the origin
    // With the pivot on the bottom left corner, the left edge moves to 0 and the top edge to 8
    // pixels above the origin.
    image->setPivot(TScVector2(kZero, TScFixed::fromInt(8)));
    image->setDepth(TScFixed::fromInt(7));
    device.setRenderState(RS_DEPTH_TEST, 1);
    device.draws.clear();
    image->draw();
    EXPECT_EQ(device.draws[0].positions[0], 0);
    EXPECT_EQ(device.draws[0].positions[1], -8 * 256);
    EXPECT_EQ(device.draws[0].positions[2], 7 << 16);
    EXPECT_EQ(device.state(RS_DEPTH_TEST), 1);  // a depth image keeps the device's depth test
    // After the device rebuilt itself, kept surfaces are copied into their tiles again.
    FakeTexture* texture = device.created.back();
    const int32_t uploads = texture->uploads;
    // Possible because the image was made to keep its surface. It has one tile, so exactly one
    // further upload is expected, into the same texture.
    EXPECT_TRUE(manager->reuploadAll());
    EXPECT_EQ(texture->uploads, uploads + 1);
}

TEST(TScDevice2DImageManagerFrameBuffer, TransformedBlitsAndDecomposition) {
    Fake2DDevice device(32, 32, true);
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create(&device));
    ASSERT_TRUE(manager);
    device.backBuffer->clear(0xFF000000);
    TScSurface* s = filled(4, 2, PF_RGB555_16, 0xFFFFFFFF);
    std::unique_ptr<TScDevice2DImage> image(static_cast<TScDevice2DImage*>(
        manager->createImage(s, TSC_2D_SCALE | TSC_2D_POSITION | TSC_2D_PIVOT | TSC_2D_QUARTER_TURN)));
    // A run-length sprite serves plain drawing; scaling and turning need the pixels, so these
    // capabilities must keep the surface.
    ASSERT_EQ(image->getSprite(), nullptr);
    image->setPivot(TScVector2(kZero, kZero));
    // Scale 2 at (4, 6): covers 8 x 4 pixels.
    TScMatrix3 scale;
    scale.setIdentity();
    // The 4 x 2 image then fills columns 4 to 11 and rows 6 to 9, and the probes sit on the last
    // lit pixel and just past it.
    scale[0] = scale[4] = TScFixed::fromInt(2);
    scale[6] = TScFixed::fromInt(4);
    scale[7] = TScFixed::fromInt(6);
    ASSERT_TRUE(image->setTransform(scale));
    ASSERT_TRUE(image->draw());
    auto lit = [&](int32_t x, int32_t y) {
        void* p = nullptr;
        int32_t pitch = device.backBuffer->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY);
        uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + y * pitch)[x];
        device.backBuffer->unlock();
        return (v & 0xFFFFFF) != 0;
    };
    EXPECT_TRUE(lit(4, 6));
    EXPECT_TRUE(lit(11, 9));
    EXPECT_FALSE(lit(12, 9));
    EXPECT_FALSE(lit(11, 10));
    // A quarter turn covers the turned box: 2 wide, 4 high at (20, 20) - (22, 24).
    device.backBuffer->clear(0xFF000000);
    TScMatrix3 turn;
    // A point (x, y) goes to (22 - y, 20 + x): corner (0, 0) lands at (22, 20) and corner (4, 2)
    // at (20, 24). The translation is therefore the right edge of the turned box, not its left.
    turn.setIdentity();
    turn[0] = turn[4] = kZero;
    turn[1] = TScFixed::fromInt(1);
    turn[3] = TScFixed::fromInt(-1);
    turn[6] = TScFixed::fromInt(22);
    turn[7] = TScFixed::fromInt(20);
    ASSERT_TRUE(image->setTransform(turn));
    ASSERT_TRUE(image->draw());
    EXPECT_TRUE(lit(20, 20));
    EXPECT_TRUE(lit(21, 23));
    EXPECT_FALSE(lit(22, 20));
    EXPECT_FALSE(lit(20, 24));

    int32_t sx = 0, sy = 0;
    uint32_t flags = 0;
    // The turn comes back as a flag and the scale as its size, so a matrix with zeros on its
    // diagonal still reports a scale of 1.
    EXPECT_TRUE(tscDecomposeTransform2D(turn, sx, sy, flags));
    EXPECT_EQ(flags, TSC_BLIT_ROTATE_270);
    EXPECT_EQ(sx, 1 << 16);
    TScMatrix3 skew;
    skew.setIdentity();
    // A raw 100 is about 0.0015, already too much skew for a blit built from quarter turns and
    // scales. Tiny rounding errors such as 15 must still pass.
    skew[1] = TScFixed::fromRaw(100);
    EXPECT_FALSE(tscDecomposeTransform2D(skew, sx, sy, flags));
    skew[1] = TScFixed::fromRaw(15);  // within the tolerance
    EXPECT_TRUE(tscDecomposeTransform2D(skew, sx, sy, flags));
}

TEST(TScDevice2DImageManagerCurrent, CreateUsesTheCurrentDeviceAndRegistersTheManager) {
    Fake2DDevice device(32, 16);  // registers itself as the current device
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create());
    ASSERT_TRUE(manager);
    EXPECT_EQ(tscGetImageManager(), manager.get());
    EXPECT_EQ(manager->getDevice(), &device);
    EXPECT_EQ(manager->getScreenImage()->getWidth(), 32);
    // Takes the global pointer back while the manager still exists, so later tests don't find one
    // that has been destroyed.
    tscSetImageManager(nullptr);
}
