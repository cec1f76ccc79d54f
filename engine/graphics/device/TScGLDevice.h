#pragma once
// The graphics device over OpenGL ES 1.x (16.16 fixed-point entry points) and EGL. It keeps a
// shadow copy of every state so that queries never ask GL, maps the engine's render states to GL,
// draws vertex arrays from client memory (or buffer objects where the driver has them) and rebuilds
// its textures and buffers after a device reset.

#include <cstdint>
#include <thread>

#include "engine/core/shell/TScListener.h"
#include "engine/graphics/device/TScEglSession.h"
#include "engine/graphics/device/TScGLEntries.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScRenderStateTable.h"

class TScGLTexture;
class TScVertexBuffer;

// The device's own data for one uploaded vertex buffer.
struct TScGLVertexRecord {
    uint32_t* colourCopy;   // colours in GL byte order R, G, B, A, or null
    GLuint names[7];        // buffer objects: positions, normals, colours, texture sets 0-3
    TScVertexBuffer* next;  // next buffer in the device's live list
};

class TScGLDevice : public TScGraphicsDevice, public TScSystemListener {
public:
    // Flags word.
    static constexpr uint32_t FLAG_PALETTED_TEXTURES = 0x1;
    static constexpr uint32_t FLAG_BUFFER_OBJECTS = 0x2;

    // Entries resolved by name on first use from the GL ES and EGL libraries.
    TScGLDevice();
    // Entries given by the caller (tests pass a recording fake).
    explicit TScGLDevice(const TScGLEntries& entries);
    ~TScGLDevice() override;
    TScGLDevice(const TScGLDevice&) = delete;
    TScGLDevice& operator=(const TScGLDevice&) = delete;

    // Deletes the engine context's device, makes a new one on `target`, stores it in the context
    // and initialises it with `arg`. When that fails the context is left without a device and null
    // is returned (the caller then reports "Unable to initialize GL!").
    static TScGLDevice* create(int32_t arg, const TScGLTarget& target);

    // Where the device draws; must be set before init. Its size is the screen size while no engine
    // context exists (tests, tools).
    void setTarget(const TScGLTarget& target) { m_target = target; }
    // The 2D image manager's re-upload after a device reset (the manager is built elsewhere).
    void setImageReupload(void (*reupload)()) { m_reuploadImages = reupload; }

    bool hasExtension(const char* name);
    uint32_t getFlags() const { return m_flags; }
    TScGLEntries& entries() { return m_gl; }
    const TScEglSession& egl() const { return m_egl; }

    // Reads the frame into `argb` (screen width x height words, top row first, 0xAARRGGBB).
    bool readBack(uint32_t* argb);

    // Only a device reset (9) is handled; never consumed.
    bool onSystemEvent(int32_t type, int32_t param1, int32_t param2) override;

    // TScGraphicsDevice
    void beginScene() override {}
    void endScene() override {}
    void setViewport(const TScViewport& viewport) override;
    void getViewport(TScViewport& viewport) override;
    void setLight(int32_t index, const TScLight& light) override;
    void getLight(int32_t, TScLight&) override {}
    void enableLight(int32_t index, bool on) override;
    void setMatrix(TScMatrixType type, const TScMatrix4& matrix) override;
    void getMatrix(TScMatrixType type, TScMatrix4& matrix) override;
    void setRenderState(int32_t id, int32_t value) override;
    void setRenderStateFixed(int32_t id, TScFixed value) override;
    void getRenderState(int32_t id, int32_t& value) override;
    void getRenderStateFixed(int32_t id, TScFixed& value) override;
    void setTexture(TScTexture* texture) override;
    TScTexture* getTexture() override;
    void setMaterial(const TScMaterial& material) override;
    void getMaterial(TScMaterial& material) override;
    void setVertexBuffer(TScVertexBuffer* buffer) override;
    void setIndexBuffer(TScIndexBuffer* buffer) override;
    void setAuxBuffer(TScTriangleInfoBuffer*) override {}
    TScVertexBuffer* getVertexBuffer() override { return m_vertexBuffer; }
    TScIndexBuffer* getIndexBuffer() override { return m_indexBuffer; }
    TScTriangleInfoBuffer* getAuxBuffer() override { return nullptr; }
    void drawPrimitive(TScPrimitiveType type, int32_t first, int32_t count, int32_t, int32_t) override;
    void clear(uint32_t colour, TScFixed depth, uint32_t flags) override;
    TScSurface* getBackBuffer() override;
    bool hasDirectFrameBuffer() override { return false; }
    int32_t getScreenWidth() override;
    int32_t getScreenHeight() override;
    TScTexture* createTexture(TScSurface* surface, uint32_t flags) override;
    TScTexture* createCompressedTexture(const void* file) override;
    // The file's length, so that counts and sizes read from it are checked against it.
    TScTexture* createCompressedTexture(const void* file, size_t length);
    void invalidateRect(const TScRectangle* rect) override;
    // Opens EGL and sets GL's start state; a device whose EGL cannot open stays closed.
    void init(int32_t arg) override;
    // init with the outcome: false when any EGL step failed.
    bool open(int32_t arg);
    bool isOpen() const { return m_egl.isOpen(); }
    void shutdown() override;
    bool isInScene() override { return false; }
    void present() override;
    void flush() override {}
    void releaseTexture(TScTexture* texture) override;
    void uploadTextureLevel(TScTexture* texture, TScSurface* level, int32_t levelNumber) override;
    void uploadVertexBuffer(TScVertexBuffer* buffer) override;
    void releaseVertexBuffer(TScVertexBuffer* buffer) override;
    void lockVertexBuffer(TScVertexBuffer*, uint32_t) override {}
    void unlockVertexBuffer(TScVertexBuffer* buffer) override;
    void uploadIndexBuffer(TScIndexBuffer*) override {}
    void releaseIndexBuffer(TScIndexBuffer* buffer) override;
    void lockIndexBuffer(TScIndexBuffer*, uint32_t) override {}
    void unlockIndexBuffer(TScIndexBuffer*) override {}
    void lockSurface(TScSurface* surface, uint32_t mode) override;
    void unlockSurface(TScSurface*) override {}

private:
    friend class TScGLTexture;

    void construct();
    // Installs the four buffer-object entries; false (all four stubs) when any is missing.
    bool resolveBufferEntries();
    void applyAlphaFunc();
    void blendFunc();
    void selectStage();
    void bindUnitArrays(int unit, const TScFixed* coords, GLuint name);
    void linkTexture(TScGLTexture* texture);
    void unlinkTexture(TScGLTexture* texture);
    void resetDevice();
    void captureFrame();
    int32_t stage() const { return m_states.getTextureStage(); }
    void bindTexture(int32_t stage, TScTexture* texture);

    uint32_t m_flags = 0;
    TScSurface* m_backBuffer = nullptr;
    TScEglSession m_egl;
    TScTexture* m_texture[2] = {nullptr, nullptr};
    TScVertexBuffer* m_vertexBuffer = nullptr;
    TScIndexBuffer* m_indexBuffer = nullptr;
    TScMatrix4 m_world;
    TScMatrix4 m_view;
    TScMatrix4 m_projection;
    GLenum m_srcBlend = GL_ONE;
    GLenum m_dstBlend = GL_ZERO;
    TScViewport m_viewport{};
    TScMaterial m_material{};
    TScRenderStateTable m_states;
    std::thread::id m_ownerThread;
    bool m_frameChanged = false;
    TScGLEntries m_gl{};
    TScVertexBuffer* m_liveBuffers = nullptr;
    TScGLTexture* m_liveTextures = nullptr;

    // Buffer-object entries: looked up by name by init, or taken from the caller's table.
    static_assert(TSC_GL_glBufferDataARB - TSC_GL_glBindBufferARB == 3,
                  "four buffer-object entries in a row");
    bool m_lookupBufferEntries = true;
    void* m_givenBufferEntries[4] = {nullptr, nullptr, nullptr, nullptr};

    TScGLTarget m_target{};
    void (*m_reuploadImages)() = nullptr;
    bool m_listening = false;
};
