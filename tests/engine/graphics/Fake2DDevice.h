#pragma once
// A graphics device for testing the 2D layer: it shadows every state it is given, answers
// queries from the shadow, makes the GL device's textures and records what they upload, and
// records each clear and each draw with a copy of the bound vertices (buffers may be freed right
// after drawing).

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/layer2d/TSc2DQuad.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace tsc_test {

// The GL device's own texture without a device: without TSC_TEXTURE_KEEP_LEVELS each lock hands
// out a new level surface, as on the real path, and with it the kept level holds the image. Each
// unlock that may have written (any lock but a read-only one) records the level surface into
// `level`, the image GL would hold, and counts an upload.
class FakeTexture : public TScGLTexture {
public:
    explicit FakeTexture(TScSurface* from, uint32_t flags = 0)
        : TScGLTexture(nullptr, 1, from->getPixelFormat(), from->getWidth(), from->getHeight()),
          level(TScMemorySurface::create(from->getWidth(), from->getHeight(), from->getPixelFormat())) {
        initLevels(flags);
        copyPixels(from, level.get());
        if (TScSurface* kept = levelSurface(0))
            copyPixels(from, kept);
    }
    void unlockLevel(int32_t index) override {
        TScSurface* written = levelSurface(index);
        if (index == 0 && written != nullptr && !(lockWord(index) & TSC_LOCK_READ_ONLY)) {
            copyPixels(written, level.get());
            ++uploads;
        }
        TScGLTexture::unlockLevel(index);
    }
    // Pixel (x, y) of the uploaded level in its own format.
    uint32_t pixel(int32_t x, int32_t y) {
        void* p = nullptr;
        int32_t pitch = level->lock(&p, 0, TSC_LOCK_READ_ONLY);
        const uint8_t* row = static_cast<const uint8_t*>(p) + y * pitch;
        uint32_t v = level->getPixelFormat() == PF_ARGB8888 || level->getPixelFormat() == PF_XRGB8888
                         ? reinterpret_cast<const uint32_t*>(row)[x]
                         : reinterpret_cast<const uint16_t*>(row)[x];
        level->unlock();
        return v;
    }
    static void copyPixels(TScSurface* from, TScSurface* to) {
        void* src = nullptr;
        void* dst = nullptr;
        const int32_t srcPitch = from->lock(&src, 0, TSC_LOCK_READ_ONLY);
        const int32_t dstPitch = to->lock(&dst, 0, TSC_LOCK_DISCARD);
        for (int32_t y = 0; y < from->getHeight(); ++y) {
            std::memcpy(static_cast<uint8_t*>(dst) + y * dstPitch, static_cast<uint8_t*>(src) + y * srcPitch,
                        size_t(from->getWidth()) * tscBytesPerPixel(from->getPixelFormat()));
        }
        to->unlock();
        from->unlock();
    }
    std::unique_ptr<TScMemorySurface> level;
    int32_t uploads = 0;
};

struct ClearRecord {
    uint32_t colour;
    int32_t depth;  // raw 16.16
    uint32_t flags;
};

struct DrawRecord {
    TScPrimitiveType primitive;
    int32_t count;
    TScTexture* texture;
    std::vector<int32_t> positions;  // raw 16.16, three per vertex
    std::vector<int32_t> texCoords;  // raw 16.16, two per vertex
    std::vector<uint32_t> colours;
    int32_t srcBlend, dstBlend, shade;
    TScMatrix4 world, projection;
    TScViewport viewport;
};

class Fake2DDevice : public TScGraphicsDevice {
public:
    Fake2DDevice(int32_t w = 640, int32_t h = 480, bool frameBuffer = false)
        : width(w), height(h), direct(frameBuffer) {
        if (direct)
            backBuffer.reset(TScMemorySurface::create(w, h, PF_RGB555_16));
        world.setIdentity();
        view.setIdentity();
        projection.setIdentity();
        viewport = TScViewport{0, 0, w, h, TScFixed::fromRaw(0), TScFixed::fromInt(1)};
        tscSetGraphicsDevice(this);
    }
    ~Fake2DDevice() override { tscSetGraphicsDevice(nullptr); }

    void beginScene() override {
        inScene = true;
        log.push_back("beginScene");
    }
    void endScene() override {
        inScene = false;
        log.push_back("endScene");
    }
    bool isInScene() override { return inScene; }
    void setViewport(const TScViewport& v) override {
        viewport = v;
        log.push_back("viewport");
    }
    void getViewport(TScViewport& v) override { v = viewport; }
    void setMatrix(TScMatrixType t, const TScMatrix4& m) override {
        (t == MATRIX_WORLD ? world : t == MATRIX_VIEW ? view : projection) = m;
        log.push_back("matrix " + std::to_string(int(t)));
    }
    void getMatrix(TScMatrixType t, TScMatrix4& m) override {
        m = t == MATRIX_WORLD ? world : t == MATRIX_VIEW ? view : projection;
    }
    void setRenderState(int32_t id, int32_t v) override {
        states.set(id, v);
        log.push_back("state " + std::to_string(id) + "=" + std::to_string(v));
    }
    void setRenderStateFixed(int32_t id, TScFixed v) override { states.setFixed(id, v); }
    void getRenderState(int32_t id, int32_t& v) override { states.get(id, v); }
    void getRenderStateFixed(int32_t id, TScFixed& v) override { states.getFixed(id, v); }
    int32_t state(int32_t id) {
        int32_t v = -999;
        states.get(id, v);
        return v;
    }
    void setTexture(TScTexture* t) override {
        texture = t;
        log.push_back("texture");
    }
    TScTexture* getTexture() override { return texture; }
    void setVertexBuffer(TScVertexBuffer* b) override {
        vertexBuffer = b;
        log.push_back("vertexBuffer");
    }
    void setIndexBuffer(TScIndexBuffer* b) override {
        indexBuffer = b;
        log.push_back("indexBuffer");
    }
    void setAuxBuffer(TScTriangleInfoBuffer* b) override {
        auxBuffer = b;
        log.push_back("auxBuffer");
    }
    TScVertexBuffer* getVertexBuffer() override { return vertexBuffer; }
    TScIndexBuffer* getIndexBuffer() override { return indexBuffer; }
    TScTriangleInfoBuffer* getAuxBuffer() override { return auxBuffer; }
    void releaseVertexBuffer(TScVertexBuffer* b) override {
        if (vertexBuffer == b)
            vertexBuffer = nullptr;
    }
    void drawPrimitive(TScPrimitiveType type, int32_t, int32_t count, int32_t, int32_t) override {
        DrawRecord r{type,
                     count,
                     texture,
                     {},
                     {},
                     {},
                     state(RS_SRC_BLEND),
                     state(RS_DST_BLEND),
                     state(RS_SHADE_MODE),
                     world,
                     projection,
                     viewport};
        for (int32_t k = 0; vertexBuffer && k < count; ++k) {
            for (int c = 0; c < 3; ++c)
                r.positions.push_back(tsc2d::positions(vertexBuffer)[3 * k + c].raw());
            if (tsc2d::texCoords(vertexBuffer)) {
                for (int c = 0; c < 2; ++c)
                    r.texCoords.push_back(tsc2d::texCoords(vertexBuffer)[2 * k + c].raw());
            }
            r.colours.push_back(tsc2d::colours(vertexBuffer)[k]);
        }
        draws.push_back(r);
        log.push_back("draw");
    }
    void clear(uint32_t colour, TScFixed depth, uint32_t flags) override {
        clears.push_back({colour, depth.raw(), flags});
    }
    TScSurface* getBackBuffer() override { return backBuffer.get(); }
    bool hasDirectFrameBuffer() override { return direct; }
    int32_t getScreenWidth() override { return width; }
    int32_t getScreenHeight() override { return height; }
    TScTexture* createTexture(TScSurface* s, uint32_t flags) override {
        textureFlags.push_back(flags);
        auto* t = new FakeTexture(s, flags);
        created.push_back(t);
        return t;
    }
    void invalidateRect(const TScRectangle*) override {}

    int32_t width, height;
    bool direct;
    std::unique_ptr<TScMemorySurface> backBuffer;
    bool inScene = false;
    TScRenderStateTable states;
    TScMatrix4 world, view, projection;
    TScViewport viewport;
    TScTexture* texture = nullptr;
    TScVertexBuffer* vertexBuffer = nullptr;
    TScIndexBuffer* indexBuffer = nullptr;
    TScTriangleInfoBuffer* auxBuffer = nullptr;
    std::vector<std::string> log;
    std::vector<DrawRecord> draws;
    std::vector<ClearRecord> clears;
    std::vector<FakeTexture*> created;  // not owned
    std::vector<uint32_t> textureFlags;
};

}  // namespace tsc_test
