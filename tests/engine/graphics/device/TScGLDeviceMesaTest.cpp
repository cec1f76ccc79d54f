// The device over the real driver: Mesa's llvmpipe on the surfaceless EGL platform (a 565 pbuffer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/shell/TScPlatform.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

namespace {

// Both sizes divide by four, so quadrant centres and quarter edges fall on whole pixels: W / 4 is
// 16 and H / 4 is 12.
constexpr int W = 64;
constexpr int H = 48;
constexpr int32_t ONE = 0x10000;

TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

// Opens a new device over the real driver for each test, with a viewport over the whole frame and
// a blue background. The usual path is quad() to build a mesh, draw() to bind and draw it, and
// frame() to read the picture back for at() to sample.
class TScGLDeviceMesa : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tscOpenMesaDevice(device, W, H));
        TScViewport vp{0, 0, W, H, fx(0), fx(ONE)};
        device.setViewport(vp);
        // Flag 1 clears the colour and flags 2 and 4 the depth, so 7 does both; the blue is the
        // background that later checks expect wherever nothing was drawn.
        device.clear(0x000000FF, fx(ONE), 7);
    }
    // The device is a member and is destroyed after TearDown, so the global link must be cleared
    // first.
    void TearDown() override { tscSetGraphicsDevice(nullptr); }

    // A quad in normalised device coordinates (y up), counter-clockwise, top edge v = 0.
    void quad(TScVertexBuffer& vb, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t format,
              int32_t u1 = ONE, int32_t v1 = ONE) {
        vb.clear();
        // A fatal failure in a helper returns from the helper only; the calling test would go on
        // with an unfilled buffer.
        ASSERT_TRUE(vb.allocate(4, format));
        // The corners run bottom-left, bottom-right, top-right, top-left. v falls from v1 at the
        // bottom to 0 at the top, so the first image row shows at the top of the quad.
        const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const int32_t us[4] = {0, u1, u1, 0}, vs[4] = {v1, v1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            vb.position[3 * i] = fx(xs[i]);
            vb.position[3 * i + 1] = fx(ys[i]);
            vb.position[3 * i + 2] = fx(0);
            // Arrays that the format did not ask for are null, so each is tested before it is
            // written.
            if (vb.texCoord[0]) {
                vb.texCoord[0][2 * i] = fx(us[i]);
                vb.texCoord[0][2 * i + 1] = fx(vs[i]);
            }
            if (vb.normal) {
                vb.normal[3 * i] = fx(0);
                vb.normal[3 * i + 1] = fx(0);
                vb.normal[3 * i + 2] = fx(ONE);
            }
        }
        // Colours are not filled in here. A caller that writes them afterwards has to upload or
        // unlock again, or the draw would use what was uploaded now.
        vb.upload();
    }

    void draw(TScVertexBuffer& vb) {
        device.setVertexBuffer(&vb);
        // No index buffer is bound, so this is a fan straight over the four vertices.
        device.drawPrimitive(PRIM_TRIANGLE_FAN, 0, 4, 0, 0);
    }

    std::vector<uint32_t> frame() {
        std::vector<uint32_t> px(static_cast<size_t>(W) * H);
        // A failed read is reported but not fatal, and the caller then gets the zeroed pixels.
        EXPECT_TRUE(device.readBack(px.data()));
        return px;
    }
    static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
        return f[static_cast<size_t>(y) * W + x];
    }

    TScGLDevice device;
};

// An 8x8 surface with four coloured quadrants: top-left, top-right, bottom-left, bottom-right.
TScSurface* quadrants(int32_t format, const uint32_t colours[4]) {
    // The picture is always painted as ARGB8888 first; other formats are made from it by a blit.
    // The caller owns the surface that is returned.
    TScSurface* s = TScSurface::create(8, 8, PF_ARGB8888);
    void* p = nullptr;
    s->lock(&p, PF_ARGB8888, 0);
    uint32_t* px = static_cast<uint32_t*>(p);
    // The quadrant number is (y / 4) * 2 + x / 4: the texel at x = 5, y = 2 gives 0 + 1, the
    // top-right colour.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[y * 8 + x] = colours[(y / 4) * 2 + x / 4];
    s->unlock();
    if (format == PF_ARGB8888)
        return s;
    TScSurface* out = TScSurface::create(8, 8, format);
    out->clear(0);  // a copy blit leaves the destination where the source is transparent
    out->blitAll(s);
    delete s;
    return out;
}

}  // namespace

TEST_F(TScGLDeviceMesa, ReadBackPutsTheTopRowFirst) {
    TScVertexBuffer vb;
    // y from 0.5 to 1.0 is the top quarter of the frame, rows 0 to 11.
    quad(vb, -ONE, ONE / 2, ONE, ONE, VF_POSITION | VF_COLOUR);
    for (int i = 0; i < 4; ++i) vb.colour[i] = 0xFFFF0000;
    // quad() uploaded before the colours were written, so they have to go up again.
    vb.upload();
    draw(vb);
    std::vector<uint32_t> f = frame();
    EXPECT_TRUE(tscNear565(at(f, 5, 0), 0xFF0000));
    // Row 11 is the last red one and row 13 is already background; row 12, at the edge, is left
    // out.
    EXPECT_TRUE(tscNear565(at(f, 5, H / 4 - 1), 0xFF0000));
    EXPECT_TRUE(tscNear565(at(f, 5, H / 4 + 1), 0x0000FF));
    EXPECT_TRUE(tscNear565(at(f, 5, H - 1), 0x0000FF));

    // The back-buffer surface gets the same picture, top row first, when its lock asks the device
    // for a read-only copy; a discarding lock reads nothing.
    TScSurface* back = device.getBackBuffer();
    ASSERT_NE(back, nullptr);
    // Asking twice must give the same surface, not a new one.
    EXPECT_EQ(back, device.getBackBuffer());
    EXPECT_EQ(back->getWidth(), W);
    EXPECT_EQ(back->getPixelFormat(), PF_RGB555_16);
    TScMemorySurface* memory = static_cast<TScMemorySurface*>(back);
    EXPECT_TRUE(memory->getFlags() & TSC_SURFACE_DEVICE_BACKED);
    // Green appears nowhere in the device's frame, so it shows whether the lock replaced the
    // pixels or left them alone.
    back->clear(0xFF00FF00);
    device.lockSurface(back, TSC_LOCK_READ_ONLY | TSC_LOCK_DISCARD);
    const uint16_t* px = reinterpret_cast<const uint16_t*>(memory->getPixels());
    // The discarding lock must leave the fill in place: green is 0x07E0 in 565, less its lowest
    // bit.
    EXPECT_EQ(px[0], 0x07C0);  // green's lowest bit is 0 in format 8
    device.lockSurface(back, TSC_LOCK_READ_ONLY);
    EXPECT_TRUE(memory->getFlags() & TSC_SURFACE_DEVICE_BACKED);
    // Widens a 5-6-5 word to 8 bits a channel for the comparison: 31 becomes 255, and 62 of 63
    // becomes 250.
    auto rgb = [](uint16_t v) {
        return static_cast<uint32_t>(((v >> 11) & 31) * 255 / 31) << 16 |
               static_cast<uint32_t>(((v >> 5) & 63) * 255 / 63) << 8 |
               static_cast<uint32_t>((v & 31) * 255 / 31);
    };
    EXPECT_TRUE(tscNear565(rgb(px[5]), 0xFF0000));
    EXPECT_TRUE(tscNear565(rgb(px[static_cast<size_t>(H - 1) * W + 5]), 0x0000FF));
    // The surface's own lock goes through the device the same way.
    back->clear(0xFF00FF00);
    void* p = nullptr;
    // This lock asks for ARGB8888, so the pixels come back converted and need no rgb().
    ASSERT_GT(back->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY), 0);
    EXPECT_TRUE(tscNear565(static_cast<const uint32_t*>(p)[5], 0xFF0000));
    EXPECT_TRUE(tscNear565(static_cast<const uint32_t*>(p)[static_cast<size_t>(H - 1) * W + 5], 0x0000FF));
    back->unlock();
    vb.release();
}

TEST_F(TScGLDeviceMesa, TexturedQuadShowsEachQuadrant) {
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int32_t format : {PF_ARGB8888, PF_RGB555_16, PF_RGBA5551_16}) {
        SCOPED_TRACE(format);
        // Clearing to black for each format keeps the previous format's picture from passing for
        // this one.
        device.clear(0, fx(ONE), 7);
        TScSurface* s = quadrants(format, colours);
        TScTexture* t = device.createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
        ASSERT_NE(t, nullptr);
        device.setTexture(t);
        // Filter value 1 is nearest, so a sample shows one texel and not a blend across a quadrant
        // edge.
        device.setRenderState(RS_MAG_FILTER, 1);
        device.setRenderState(RS_MIN_FILTER, 1);
        TScVertexBuffer vb;
        quad(vb, -ONE, -ONE, ONE, ONE, VF_POSITION | VF_TEXCOORD0);
        draw(vb);
        std::vector<uint32_t> f = frame();
        // The 8 x 8 image is stretched over 64 x 48, so a texel covers 8 x 6 pixels and (16, 12)
        // falls in texel (2, 2), well inside the first quadrant.
        EXPECT_TRUE(tscNear565(at(f, W / 4, H / 4), 0xFF0000));
        EXPECT_TRUE(tscNear565(at(f, 3 * W / 4, H / 4), 0x00FF00));
        EXPECT_TRUE(tscNear565(at(f, W / 4, 3 * H / 4), 0x0000FF));
        EXPECT_TRUE(tscNear565(at(f, 3 * W / 4, 3 * H / 4), 0xFFFFFF));
        // The device holds a pointer to the bound texture, so it is unbound before it is deleted.
        device.setTexture(nullptr);
        vb.release();
        delete t;
        delete s;
    }
}

TEST_F(TScGLDeviceMesa, ColouredAndLitMesh) {
    // Per-vertex colours with smooth shading: each corner keeps its own colour.
    TScVertexBuffer vb;
    quad(vb, -ONE, -ONE, ONE, ONE, VF_POSITION | VF_COLOUR | VF_NORMAL);
    const uint32_t corners[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};  // BL, BR, TR, TL
    for (int i = 0; i < 4; ++i) vb.colour[i] = corners[i];
    // Unlocking after a write has the same effect as upload(): the new colours reach the next
    // draw.
    vb.unlock();
    // The device starts GL with flat shading, which would give each triangle a single colour.
    device.setRenderState(RS_SHADE_MODE, 4);
    draw(vb);
    std::vector<uint32_t> f = frame();
    // Vertex 0 is at the bottom left, and row H - 1 is the bottom row. A corner pixel's centre is
    // half a pixel from the vertex, so the mixing there stays within one 5-bit step.
    EXPECT_TRUE(tscNear565(at(f, 0, H - 1), 0xFF0000));
    EXPECT_TRUE(tscNear565(at(f, W - 1, H - 1), 0x00FF00));
    EXPECT_TRUE(tscNear565(at(f, W - 1, 0), 0x0000FF));
    EXPECT_TRUE(tscNear565(at(f, 0, 0), 0xFFFF00));

    // Lit: a light straight in front of a surface facing it gives the material's diffuse colour;
    // turned sideways the same surface goes dark.
    TScLight light{};
    // A white light leaves the material's colour unchanged, so the expected pixel can be read
    // straight from the material.
    for (int i = 0; i < 3; ++i) light.diffuse[i] = fx(ONE);
    light.position[2] = fx(100 * ONE);
    device.setLight(0, light);
    device.enableLight(0, true);
    device.setRenderState(RS_LIGHTING, 1);
    // Only the first colour, the diffuse one, is set. With white light and the normal facing it,
    // the result is 0x20C040 times 1.
    TScMaterial m{0xFF20C040u, 0, 0, 0, fx(0)};
    device.setMaterial(m);
    device.clear(0, fx(ONE), 7);
    draw(vb);
    f = frame();
    EXPECT_TRUE(tscNear565(at(f, W / 2, H / 2), 0x20C040));
    // The normals now point along x while the light lies along z, so their dot product is near 0
    // at the centre.
    for (int i = 0; i < 4; ++i) {
        vb.normal[3 * i] = fx(ONE);
        vb.normal[3 * i + 2] = fx(0);
    }
    vb.unlock();
    // A white background makes sure the black pixel checked below was drawn by the quad.
    device.clear(0xFFFFFF, fx(ONE), 7);
    draw(vb);
    f = frame();
    EXPECT_TRUE(tscNear565(at(f, W / 2, H / 2), 0x000000));
    device.setRenderState(RS_LIGHTING, 0);
    vb.release();
}

TEST_F(TScGLDeviceMesa, PalettedTextureOfOddSize) {
    // Paletted textures are used only when the device reports them, so the rest of the test
    // depends on this flag.
    ASSERT_TRUE(device.getFlags() & TScGLDevice::FLAG_PALETTED_TEXTURES);
    // 6 x 5 indices: column c uses palette entry c; the texture is 8 x 8 with the image top-left.
    TScMemorySurface* s = TScMemorySurface::create(6, 5, PF_PALETTE8);
    ASSERT_NE(s, nullptr);
    uint8_t* px = s->getPixels();
    const uint16_t palette[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xF81F, 0x07FF};  // 565 entries
    // The surface starts with 256 two-byte entries, low byte first: 0xF800 is stored as 0x00,
    // 0xF8. The indices follow at byte 512, six to a row without padding.
    for (int i = 0; i < 256; ++i) {
        uint16_t v = i < 6 ? palette[i] : 0;
        px[2 * i] = static_cast<uint8_t>(v);
        px[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) px[512 + y * 6 + x] = static_cast<uint8_t>(x);
    TScTexture* t = device.createTexture(s, 0);
    ASSERT_NE(t, nullptr);
    int32_t levels = 0, w = 0, h = 0;
    t->getInfo(&levels, nullptr, &w, &h);
    // Each side is rounded up to a power of two, 6 and 5 both to 8.
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // One level even though the single-level flag was not passed.
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(device.entries().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.setTexture(t);
    device.setRenderState(RS_MAG_FILTER, 1);
    device.setRenderState(RS_MIN_FILTER, 1);
    TScVertexBuffer vb;
    // The image fills only 6/8 by 5/8 of the texture, so the coordinates stop there and the
    // padding is not shown.
    quad(vb, -ONE, -ONE, ONE, ONE, VF_POSITION | VF_TEXCOORD0, 6 * ONE / 8, 5 * ONE / 8);
    draw(vb);
    std::vector<uint32_t> f = frame();
    const uint32_t expect[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF00FF, 0x00FFFF};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        // Takes the middle of each of the six columns: (2c + 1) * 64 / 12 is pixel 5 for column 0
        // and 58 for column 5.
        EXPECT_TRUE(tscNear565(at(f, (2 * c + 1) * W / 12, H / 2), expect[c]));
    }
    device.setTexture(nullptr);
    vb.release();
    delete t;
    delete s;
}

TEST_F(TScGLDeviceMesa, ColourKeyAndAlphaBitMakeHoles) {
    // Format 8 with a key: keyed texels get alpha 0 and blend away; format 9: the alpha bit drives
    // the alpha test.
    const uint32_t keyed[4] = {0xFFFF00FF, 0xFF00FF00, 0xFF00FF00, 0xFFFF00FF};
    TScSurface* s8 = quadrants(PF_RGB555_16, keyed);
    // This format stores no alpha bit, so the key is what tells createTexture which texels are
    // holes. It matches on colour alone: the texels are 0xFFFF00FF and the key has no alpha.
    s8->setColourKey(0x00FF00FF);
    s8->enableColourKey(true);
    TScTexture* t8 = device.createTexture(s8, 0);
    ASSERT_NE(t8, nullptr);
    device.clear(0x0000FF, fx(ONE), 7);
    device.setTexture(t8);
    device.setRenderState(RS_MAG_FILTER, 1);
    device.setRenderState(RS_MIN_FILTER, 1);
    device.setRenderState(RS_BLEND, 1);
    // A keyed texel has alpha 0 and counts for nothing, while the background counts in full, so
    // the blue clear colour shows in the holes.
    device.setRenderState(RS_SRC_BLEND, BF_SRC_ALPHA);
    device.setRenderState(RS_DST_BLEND, BF_INV_SRC_ALPHA);
    TScVertexBuffer vb;
    quad(vb, -ONE, -ONE, ONE, ONE, VF_POSITION | VF_TEXCOORD0);
    draw(vb);
    std::vector<uint32_t> f = frame();
    EXPECT_TRUE(tscNear565(at(f, W / 4, H / 4), 0x0000FF));
    EXPECT_TRUE(tscNear565(at(f, 3 * W / 4, H / 4), 0x00FF00));
    EXPECT_TRUE(tscNear565(at(f, 3 * W / 4, 3 * H / 4), 0x0000FF));
    // With blending off, the holes in the second half can come only from the alpha test.
    device.setRenderState(RS_BLEND, 0);

    // The holes are white, so if the alpha test let them through they would stand out against the
    // green background.
    const uint32_t holes[4] = {0x00FFFFFF, 0xFFFF0000, 0xFFFF0000, 0x00FFFFFF};
    TScSurface* s9 = quadrants(PF_RGBA5551_16, holes);
    TScTexture* t9 = device.createTexture(s9, 0);
    ASSERT_NE(t9, nullptr);
    device.clear(0x00FF00, fx(ONE), 7);
    // Binding the texture also turns the alpha test on for this format, where the previous one
    // turned it off.
    device.setTexture(t9);
    draw(vb);
    f = frame();
    EXPECT_TRUE(tscNear565(at(f, W / 4, H / 4), 0x00FF00));
    EXPECT_TRUE(tscNear565(at(f, 3 * W / 4, H / 4), 0xFF0000));
    device.setTexture(nullptr);
    vb.release();
    delete t8;
    delete t9;
    delete s8;
    delete s9;
}

TEST_F(TScGLDeviceMesa, LevelUploadAfterLockShowsTheNewImage) {
    const uint32_t colours[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    TScSurface* s = quadrants(PF_ARGB8888, colours);
    TScTexture* t = device.createTexture(s, TSC_TEXTURE_SINGLE_LEVEL);
    ASSERT_NE(t, nullptr);
    // The first pass locks a texture that was never drawn, the second locks it again after it was
    // bound and drawn.
    for (int pass = 0; pass < 2; ++pass) {
        TScSurface* level = t->lockLevel(0, 0);
        ASSERT_NE(level, nullptr);
        // The source image is all red, so a red pixel below would mean that the old image was
        // still in use.
        level->clear(0xFF00FF00);
        t->unlockLevel(0);
        device.setTexture(t);
        TScVertexBuffer vb;
        quad(vb, -ONE, -ONE, ONE, ONE, VF_POSITION | VF_TEXCOORD0);
        draw(vb);
        EXPECT_TRUE(tscNear565(frame()[static_cast<size_t>(H / 2) * W + W / 2], 0x00FF00)) << pass;
        vb.release();
    }
    device.setTexture(nullptr);
    delete t;
    delete s;
}

TEST_F(TScGLDeviceMesa, PresentHandsFramesToTheCapture) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/tessera-capture-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    TScHeadlessPlatform platform;
    platform.setCaptureFolder(dir);
    tscSetPlatform(&platform);
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0xFFFFFF};
    for (int i = 0; i < 3; ++i) {
        device.clear(colours[i], fx(ONE), 7);
        // present() does nothing unless something was invalidated since the last one, so each
        // frame has to ask.
        device.invalidateRect(nullptr);
        device.present();
        platform.onFrameEnd();
    }
    device.present();  // not invalidated: no frame
    platform.onFrameEnd();
    // The platform is a local, so the link to it is cleared before it goes out of scope.
    tscSetPlatform(nullptr);
    // Three frames were presented, so files 1 to 3 must exist and the fourth must not; it would
    // come from the present without an invalidate.
    for (int i = 0; i < 4; ++i) {
        char path[128];
        std::snprintf(path, sizeof path, "%s/frame_%06d.tga", dir, i + 1);  // frames count from 1
        FILE* file = std::fopen(path, "rb");
        if (i == 3) {
            EXPECT_EQ(file, nullptr);
            if (file)
                std::fclose(file);
            continue;
        }
        ASSERT_NE(file, nullptr) << path;
        // A TGA header is 18 bytes, with width at 12 and height at 14, low byte first; a width of
        // 64 is stored as 64, 0.
        uint8_t head[18];
        ASSERT_EQ(std::fread(head, 1, 18, file), 18u);
        EXPECT_EQ(head[12] | head[13] << 8, W);
        EXPECT_EQ(head[14] | head[15] << 8, H);
        // Pixels are stored blue first. Each frame is a single colour, so the first pixel stands
        // for the whole.
        uint8_t bgra[4];
        ASSERT_EQ(std::fread(bgra, 1, 4, file), 4u);
        EXPECT_TRUE(tscNear565(static_cast<uint32_t>(bgra[2]) << 16 | bgra[1] << 8 | bgra[0], colours[i]));
        std::fclose(file);
        // rmdir removes only an empty folder, so each file is deleted as soon as it has been
        // checked.
        std::remove(path);
    }
    rmdir(dir);
}
