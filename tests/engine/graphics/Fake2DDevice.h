#pragma once
// A recording graphics device for testing the 2D layer and the scene render: it shadows every
// state, light and material it is given, answers queries from the shadow, makes the GL device's
// textures and records what they upload, and records each clear and each draw with a copy of the
// vertices it reads (first and count honoured, through the bound index buffer when there is one;
// buffers may be freed right after drawing). Like the GL device it drops a draw whose range lies
// outside the bound arrays (counted in droppedDraws, not recorded), and it reports
// RS_BOUNDS_CULLING as 1 whatever was set, unless keepBoundsCulling is on.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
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
    int32_t first;
    TScIndexBuffer* indices;
    TScTexture* texture;
    std::vector<int32_t> positions;  // raw 16.16, three per vertex
    std::vector<int32_t> texCoords;  // raw 16.16, two per vertex
    std::vector<uint32_t> colours;
    int32_t srcBlend, dstBlend, shade, perspective;
    std::vector<int32_t> vertices;  // the vertex numbers read, in order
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
        if (id == RS_BOUNDS_CULLING && keepBoundsCulling)
            boundsCulling = v;
        states.set(id, v);
        log.push_back("state " + std::to_string(id) + "=" + std::to_string(v));
    }
    void setRenderStateFixed(int32_t id, TScFixed v) override {
        states.setFixed(id, v);
        if (logFixedStates)
            log.push_back("fixed " + std::to_string(id) + "=" + std::to_string(v.raw()));
    }
    void getRenderState(int32_t id, int32_t& v) override {
        if (id == RS_BOUNDS_CULLING && keepBoundsCulling)
            v = boundsCulling;
        else
            states.get(id, v);
    }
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
    void setLight(int32_t index, const TScLight& l) override {
        if (index >= 0 && index < 8)
            lights[index] = l;
        log.push_back("light " + std::to_string(index));
    }
    void getLight(int32_t index, TScLight& l) override {
        if (index >= 0 && index < 8)
            l = lights[index];
    }
    void enableLight(int32_t index, bool on) override {
        if (index >= 0 && index < 8)
            lightEnabled[index] = on;
        log.push_back("enableLight " + std::to_string(index) + "=" + std::to_string(on ? 1 : 0));
    }
    void setMaterial(const TScMaterial& m) override {
        material = m;
        ++materialSets;
        log.push_back("material");
    }
    void getMaterial(TScMaterial& m) override { m = material; }
    void reserved1(int32_t a, int32_t b, int32_t c, int32_t d) override {
        auxDraws.push_back({a, b, c, d});
        log.push_back("reserved1");
    }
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
    void drawPrimitive(TScPrimitiveType type, int32_t first, int32_t count, int32_t, int32_t) override {
        if (!inRange(first, count)) {
            ++droppedDraws;
            log.push_back("dropped draw");
            return;
        }
        DrawRecord r{type,
                     count,
                     first,
                     indexBuffer,
                     texture,
                     {},
                     {},
                     {},
                     state(RS_SRC_BLEND),
                     state(RS_DST_BLEND),
                     state(RS_SHADE_MODE),
                     state(RS_PERSPECTIVE_NICEST),
                     {},
                     world,
                     projection,
                     viewport};
        for (int32_t i = 0; vertexBuffer && i < count; ++i) {
            // Indices count from the buffer's start, as on the GL device.
            const int32_t k = indexBuffer ? indexBuffer->indices[first + i] : first + i;
            r.vertices.push_back(k);
            for (int c = 0; c < 3; ++c)
                r.positions.push_back(tsc2d::positions(vertexBuffer)[3 * k + c].raw());
            if (tsc2d::texCoords(vertexBuffer)) {
                for (int c = 0; c < 2; ++c)
                    r.texCoords.push_back(tsc2d::texCoords(vertexBuffer)[2 * k + c].raw());
            }
            if (tsc2d::colours(vertexBuffer))
                r.colours.push_back(tsc2d::colours(vertexBuffer)[k]);
        }
        draws.push_back(r);
        log.push_back("draw");
    }
    // The GL device's guard: the draw reads only vertices and indices that exist.
    bool inRange(int32_t first, int32_t count) const {
        if (first < 0 || count < 0)
            return false;
        if (indexBuffer) {
            if (!indexBuffer->indices || int64_t(first) + count > indexBuffer->count)
                return false;
            // The largest index is known only once the indices were unlocked.
            return !vertexBuffer ||
                   (indexBuffer->largestIndex >= 0 && indexBuffer->largestIndex < vertexBuffer->count);
        }
        return !vertexBuffer || int64_t(first) + count <= vertexBuffer->count;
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
    int32_t droppedDraws = 0;
    std::vector<ClearRecord> clears;
    std::vector<FakeTexture*> created;  // not owned
    std::vector<uint32_t> textureFlags;
    TScLight lights[8] = {};
    bool lightEnabled[8] = {};
    TScMaterial material = {};
    int32_t materialSets = 0;
    std::vector<std::vector<int32_t>> auxDraws;
    // On: RS_BOUNDS_CULLING reads back what was last set (the GL device always reports 1).
    bool keepBoundsCulling = false;
    int32_t boundsCulling = 1;
    // On: fixed-state sets are logged too ("fixed id=raw").
    bool logFixedStates = false;
};

}  // namespace tsc_test
