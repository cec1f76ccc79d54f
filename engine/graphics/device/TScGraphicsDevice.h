#pragma once
// The engine's one 3D device: a fixed-function immediate interface through which every 3D scene
// and 2D screen is drawn. The engine context owns the single instance. This header also holds the
// records and enumerations the device takes; TScRenderStateTable.h lists the render states.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/core/shell/TScListener.h"

class TScSurface;
class TScTexture;
class TScVertexBuffer;
class TScIndexBuffer;
class TScTriangleInfoBuffer;

// Pixels, y from the top of the screen.
struct TScViewport {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    TScFixed minZ;
    TScFixed maxZ;
};

struct TScLight {
    int32_t reserved;  // not read by the GL device
    TScFixed diffuse[3];
    TScFixed specular[3];
    TScFixed ambient[3];
    TScFixed position[3];
};

// Colours are 0xAARRGGBB; a channel byte shifted left by 8 is its 16.16 intensity.
struct TScMaterial {
    uint32_t diffuse;
    uint32_t specular;
    uint32_t ambient;
    uint32_t fourthColour;
    TScFixed value;
};

static_assert(sizeof(TScViewport) == 24 && sizeof(TScLight) == 52 && sizeof(TScMaterial) == 20,
              "device records are 32-bit words");

enum TScMatrixType : int32_t { MATRIX_WORLD = 1, MATRIX_VIEW = 2, MATRIX_PROJECTION = 3 };

// Any other value draws points.
enum TScPrimitiveType : int32_t {
    PRIM_TRIANGLES = 1,
    PRIM_TRIANGLE_STRIP = 2,
    PRIM_TRIANGLE_FAN = 3,
    PRIM_POINTS = 4,
    PRIM_LINES = 5,
    PRIM_LINE_STRIP = 6,
    PRIM_LINE_LOOP = 7,
};

// In this order, not the usual one.
enum TScCompareFunc : int32_t {
    CMP_LESS_EQUAL = 1,
    CMP_LESS = 2,
    CMP_NEVER = 3,
    CMP_NOT_EQUAL = 4,
    CMP_EQUAL = 5,
    CMP_GREATER_EQUAL = 6,
    CMP_GREATER = 7,
    CMP_ALWAYS = 8,
};

// Any other value acts as BF_ZERO.
enum TScBlendFactor : int32_t {
    BF_ZERO = 1,
    BF_ONE = 2,
    BF_SRC_COLOR = 3,
    BF_INV_SRC_COLOR = 4,
    BF_SRC_ALPHA = 5,
    BF_INV_SRC_ALPHA = 6,
    BF_DST_ALPHA = 7,
    BF_INV_DST_ALPHA = 8,
    BF_DST_COLOR = 9,
    BF_INV_DST_COLOR = 10,
};

enum TScCullMode : int32_t { CULL_CCW = 4, CULL_CW = 8, CULL_NONE = 16 };

enum TScClearFlags : uint32_t { CLEAR_COLOUR = 1, CLEAR_DEPTH = 2, CLEAR_AUX = 4 };

// The engine system event on which the device rebuilds itself, TSC_EVENT_DEVICE_RESET, is one of
// the listener event types.

class TScGraphicsDevice {
public:
    virtual ~TScGraphicsDevice() {}

    virtual void beginScene() {}
    virtual void endScene() {}
    virtual void setViewport(const TScViewport&) {}
    virtual void getViewport(TScViewport&) {}
    virtual void setLight(int32_t /*index 0-7*/, const TScLight&) {}
    virtual void getLight(int32_t, TScLight&) {}
    virtual void enableLight(int32_t /*index 0-7*/, bool) {}
    virtual void setMatrix(TScMatrixType, const TScMatrix4&) {}
    virtual void getMatrix(TScMatrixType, TScMatrix4&) {}
    virtual void setRenderState(int32_t /*TScRenderState*/, int32_t) {}
    virtual void setRenderStateFixed(int32_t, TScFixed) {}
    virtual void getRenderState(int32_t, int32_t&) {}
    virtual void getRenderStateFixed(int32_t, TScFixed&) {}
    // For the stage selected by RS_TEXTURE_STAGE.
    virtual void setTexture(TScTexture*) {}
    virtual TScTexture* getTexture() { return nullptr; }
    virtual void setMaterial(const TScMaterial&) {}
    virtual void getMaterial(TScMaterial&) {}
    virtual void setVertexBuffer(TScVertexBuffer*) {}
    virtual void setIndexBuffer(TScIndexBuffer*) {}
    // A third binding for the mesh render's auxiliary path; the GL device ignores it.
    virtual void setAuxBuffer(TScTriangleInfoBuffer*) {}
    virtual TScVertexBuffer* getVertexBuffer() { return nullptr; }
    virtual TScIndexBuffer* getIndexBuffer() { return nullptr; }
    virtual TScTriangleInfoBuffer* getAuxBuffer() { return nullptr; }
    // first and count are vertices, or indices when an index buffer is bound.
    virtual void drawPrimitive(TScPrimitiveType, int32_t /*first*/, int32_t /*count*/, int32_t, int32_t) {}
    // The auxiliary draw of a mesh whose first sub-mesh has a triangle-info buffer.
    virtual void reserved1(int32_t, int32_t, int32_t, int32_t) {}
    virtual void clear(uint32_t /*0xRRGGBB*/, TScFixed /*depth*/, uint32_t /*TScClearFlags*/) {}
    virtual TScSurface* getBackBuffer() { return nullptr; }
    // True when the 2D layer and the scene render must draw into the back buffer by software.
    virtual bool hasDirectFrameBuffer() = 0;
    virtual int32_t getScreenWidth() { return 0; }
    virtual int32_t getScreenHeight() { return 0; }
    virtual int32_t reserved2() { return 0; }
    virtual void reserved3(int32_t) {}
    virtual TScTexture* createTexture(TScSurface*, uint32_t /*TScTextureFlags*/) { return nullptr; }
    // A whole compressed texture file in memory.
    virtual TScTexture* createCompressedTexture(const void*) { return nullptr; }
    // Flags the frame as changed; null flags it too.
    virtual void invalidateRect(const TScRectangle*) = 0;

    // Operations the engine's texture, buffer, surface and frame code call on the device that
    // the engine creates; the base class does nothing (reports 0, false).
    virtual void init(int32_t) {}
    virtual void shutdown() {}
    virtual int32_t reserved4() { return 0; }
    virtual bool isInScene() { return false; }
    virtual void present() {}
    virtual void flush() {}
    virtual void releaseTexture(TScTexture*) {}
    virtual void uploadTextureLevel(TScTexture*, TScSurface* /*level*/, int32_t /*level number*/) {}
    virtual void uploadVertexBuffer(TScVertexBuffer*) {}
    virtual void releaseVertexBuffer(TScVertexBuffer*) {}
    virtual void lockVertexBuffer(TScVertexBuffer*, uint32_t /*lock mode*/) {}
    virtual void unlockVertexBuffer(TScVertexBuffer*) {}
    virtual void uploadIndexBuffer(TScIndexBuffer*) {}
    virtual void releaseIndexBuffer(TScIndexBuffer*) {}
    virtual void lockIndexBuffer(TScIndexBuffer*, uint32_t /*lock mode*/) {}
    virtual void unlockIndexBuffer(TScIndexBuffer*) {}
    // Device-backed surfaces (the back buffer) lock and unlock through these; a lock without
    // TSC_LOCK_DISCARD may refresh the pixel block from the screen.
    virtual void lockSurface(TScSurface*, uint32_t /*lock mode*/) {}
    virtual void unlockSurface(TScSurface*) {}
    virtual void reserved5() {}
};
