#pragma once
// The 2D layer over a graphics device. On a device without a direct frame buffer (the GL device)
// an image is cut into tiles of at most 256 x 256 pixels, each a power-of-two texture with a
// four-vertex quad, and drawn as textured quads under an orthographic set-up; fills and lines are
// coloured geometry. On a device with a direct frame buffer everything is drawn by software into
// its back buffer, as blits or run-length sprites.
//
// The manager saves the device state at the first set-up inside a begin2D/end2D bracket and
// restores it when the outermost bracket closes. It owns its screen image and the shared
// textures; images belong to whoever created them and may outlive the manager (they are then
// orphaned and draw nothing). Positions handed to the device are in units of 256 pixels.

#include <cstdint>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"

class TScRleSprite;
class TScTexture;
class TScVertexBuffer;
class TScDevice2DImageManager;

// Splits M into axis scales and blit flags (axis-aligned, or a quarter turn); false otherwise.
bool tscDecomposeTransform2D(const TScMatrix3& m, int32_t& scaleX, int32_t& scaleY, uint32_t& blitFlags);

class TScDevice2DImage : public TSc2DImage {
public:
    ~TScDevice2DImage() override;

    int32_t getWidth() override { return width; }
    int32_t getHeight() override { return height; }
    TSc2DImageFlags getFlags() override { return flags; }
    bool isOnDevice() override { return onDevice; }
    bool draw() override;
    TScSurface* lock(uint32_t mode) override;
    void unlock() override;
    bool setSourceRect(const TScRectangle& r) override;
    TScRectangle getSourceRect() override { return sourceRect; }
    bool setDestinationRect(const TScRectangle& r) override;
    TScRectangle getDestinationRect() override { return destinationRect; }
    void setPivot(const TScVector2& p) override;
    TScVector2 getPivot() override { return pivot; }
    bool setPlacement(TScFixed angle, TScFixed scaleX, TScFixed scaleY, TScFixed x, TScFixed y) override;
    bool setTransform(const TScMatrix3& m) override;
    TScMatrix3 getTransform() override { return transform; }
    bool setPosition(TScFixed x, TScFixed y) override;
    void setDepth(TScFixed d) override;
    void getDepth(TScFixed& d) override { d = depth; }
    bool setNearPlane(TScFixed v) override;
    void getNearPlane(TScFixed& v) override { v = nearPlane; }
    bool setFarPlane(TScFixed v) override;
    void getFarPlane(TScFixed& v) override { v = farPlane; }
    void setBlendMode(TScBlendMode m) override;
    TScBlendMode getBlendMode() override { return blendMode; }
    bool setOpacity(int32_t o) override;
    int32_t getOpacity() override { return opacity; }
    bool setColour(uint32_t c) override;
    uint32_t getColour() override { return colour; }

    int32_t getPixelFormat() const { return pixelFormat; }
    TScSurface* getSurface() const { return surface; }
    TScRleSprite* getSprite() const { return sprite; }
    bool isOrphaned() const { return orphaned; }
    int32_t getTileCount() const;

    struct TextureNode {
        TScTexture* texture;
        int32_t uses;
        TextureNode* next;
    };
    struct Tile {
        TextureNode* node;
        TScVertexBuffer* quad;
        int32_t x, y;           // image pixels, multiples of 256
        int32_t width, height;  // pixels
        int32_t textureWidth, textureHeight;
        Tile* next;
    };
    const Tile* getTiles() const { return tiles; }

private:
    friend class TScDevice2DImageManager;
    TScDevice2DImage(TScDevice2DImageManager* manager, TScSurface* surface, TSc2DImageFlags flags);

    bool drawOnDevice();
    bool drawOnFrameBuffer();
    // Writes the vertex colour and depth into every tile quad.
    void refreshQuads();
    bool remakeSprite();

    TScDevice2DImageManager* manager;
    int32_t width = 0;
    int32_t height = 0;
    TSc2DImageFlags flags;
    int32_t pixelFormat = 0;
    bool onDevice = false;
    TScRectangle sourceRect;
    TScRectangle destinationRect;
    TScMatrix3 transform;
    TScFixed depth = TScFixed::fromInt(50);
    TScFixed nearPlane = TScFixed::fromInt(1);
    TScFixed farPlane = TScFixed::fromInt(100);
    TScBlendMode blendMode = BLEND_COPY;
    int32_t opacity = 255;
    uint32_t colour = 0xFFFFFF;
    TScSurface* surface;
    TScRleSprite* sprite = nullptr;
    Tile* tiles = nullptr;
    bool orphaned = false;
    TScDevice2DImage* next = nullptr;
    bool quadsStale = true;
    TScVector2 pivot;
};

// The device state the 2D set-up changes.
struct TSc2DSavedState {
    TScTexture* texture;
    TScVertexBuffer* vertexBuffer;
    TScIndexBuffer* indexBuffer;
    TScTriangleInfoBuffer* auxBuffer;
    TScViewport viewport;
    TScMatrix4 world, view, projection;
    int32_t states[7];  // in the order of kSavedStates
    int32_t depthStates[3];
};

class TScDevice2DImageManager : public TSc2DImageManager {
public:
    // The engine's manager over the current graphics device: deletes the manager in the engine
    // context's imageManager field and stores the new one there (without a context it becomes the
    // registered current manager, and the previous one is not deleted). Null when there is no
    // device or memory runs out.
    static TScDevice2DImageManager* create();
    // A new manager over the device with its screen image; null when memory runs out.
    static TScDevice2DImageManager* create(TScGraphicsDevice* device);
    ~TScDevice2DImageManager() override;

    int32_t begin2D() override;
    void end2D() override;
    TSc2DImage* createImage(TScSurface* surface, TSc2DImageFlags flags) override;
    TSc2DImage* getScreenImage() override { return screenImage; }
    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) override;
    void drawLineAntialiased(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) override;
    void drawLine(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) override;
    bool reserved1() override { return true; }
    bool reuploadAll() override;

    // The orthographic set-up of every device-path draw; saves the device state first when none
    // is held.
    void setup2D(const TScMatrix3& m, const TScRectangle& r, TScFixed nearPlane, TScFixed farPlane,
                 bool depthOff);

    TScGraphicsDevice* getDevice() const { return device; }
    int32_t getNesting() const { return nesting; }
    bool holdsSavedState() const { return saved != nullptr; }
    int32_t getSharedTextureCount() const;

private:
    friend class TScDevice2DImage;
    explicit TScDevice2DImageManager(TScGraphicsDevice* d) : device(d) {}
    bool init();
    bool isFrameBufferDevice() const;
    void registerImage(TScDevice2DImage* image);
    void unregisterImage(TScDevice2DImage* image);
    bool uploadImage(TScDevice2DImage* image);
    void uploadPixels(TScDevice2DImage* image);
    void saveState();
    void restoreState();
    // Draws coloured geometry of 2 or 4 vertices (positions in 16.16 pixels).
    void drawColoured(const TScFixed* xs, const TScFixed* ys, int32_t count, uint32_t colour,
                      TScPrimitiveType primitive);

    TScGraphicsDevice* device;
    int32_t nesting = 0;
    TSc2DSavedState* saved = nullptr;
    TScDevice2DImage* screenImage = nullptr;
    TScDevice2DImage* images = nullptr;
    TScDevice2DImage::TextureNode* textures = nullptr;
};
