/*
 * Creates and tracks the images of the 2D layer, picks how each is stored, and sets up the device
 * for 2D drawing. A registered image becomes a sprite or plain surface on a frame buffer device
 * when its capabilities allow; otherwise it is split into tiles with one texture each. Image
 * draws, fills and lines on the device go through setup2D, which saves the caller's state on first
 * use, and the outermost end2D restores it. The manager owns the textures and the screen image,
 * while other images belong to their creators and are orphaned when it dies.
 */
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"

#include <climits>
#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/layer2d/TSc2DQuad.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScRleSprite.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

constexpr int32_t kSavedStates[7] = {RS_CULL_MODE,  RS_SRC_BLEND,  RS_DST_BLEND,         RS_BLEND,
                                     RS_SHADE_MODE, RS_RESERVED_9, RS_PERSPECTIVE_NICEST};
constexpr int32_t kDepthStates[3] = {RS_DEPTH_TEST, RS_DEPTH_WRITE, RS_ALPHA_FUNC};
constexpr int32_t kTileSize = 256;

// a / b in 16.16 from a 64-bit numerator; a zero divisor saturates instead of trapping.
int32_t divide(int64_t numerator, int64_t divisor) {
    if (divisor == 0)
        return numerator >= 0 ? INT32_MAX : INT32_MIN;
    int64_t q = numerator / divisor;
    return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : int32_t(q);
}

// Picks the power of two from 8 to 256 that holds the side: 3 gives 8, 44 gives 64 and 256 stays
// 256.
int32_t textureSide(int32_t side) {
    int32_t t = 8;
    while (t < side && t < kTileSize) t *= 2;
    return t;
}

// The 555 format has no alpha bit, so it is uploaded as 5551, where a keyed pixel written as 0
// becomes transparent.
int32_t uploadFormat(int32_t format) {
    return format == PF_RGB555_16 ? PF_RGBA5551_16 : format;
}

// Only memory surfaces carry a key here; a null or different surface counts as unkeyed.
bool colourKeyEnabled(TScSurface* s) {
    auto* memory = dynamic_cast<TScMemorySurface*>(s);
    return memory && memory->isColourKeyEnabled();
}

}  // namespace

// Splits an axis-aligned matrix into positive scales and blit flags. It returns false, with the
// outputs untouched, for slanted matrices and for scales within the tolerance of zero.
bool tscDecomposeTransform2D(const TScMatrix3& m, int32_t& scaleX, int32_t& scaleY, uint32_t& blitFlags) {
    constexpr int32_t e = int32_t(65536 * 0.00024);
    auto magnitude = [](TScFixed v) { return v.raw() < 0 ? -int64_t(v.raw()) : int64_t(v.raw()); };
    const int64_t m0 = magnitude(m[0]), m1 = magnitude(m[1]), m3 = magnitude(m[3]), m4 = magnitude(m[4]);
    // Upright case: the diagonal holds the scales and its signs the mirrors. Values of -131072 and
    // 65536 give scaleX 2, scaleY 1 and a mirror in x.
    if (m0 > e && m4 > e && m1 <= e && m3 <= e) {
        blitFlags = (m[0].raw() < 0 ? TSC_BLIT_MIRROR_X : 0) | (m[4].raw() < 0 ? TSC_BLIT_MIRROR_Y : 0);
        scaleX = int32_t(m0 > INT32_MAX ? INT32_MAX : m0);
        scaleY = int32_t(m4 > INT32_MAX ? INT32_MAX : m4);
        return true;
    }
    if (m0 <= e && m4 <= e && m1 > e && m3 > e) {
        // A pure quarter turn has opposite signs off the diagonal. With m[1] positive and m[3]
        // negative the rotate flag stands alone; the reverse signs add both mirrors, a further
        // half turn, which makes the opposite quarter turn.
        blitFlags = TSC_BLIT_ROTATE_270 | (m[1].raw() < 0 ? TSC_BLIT_MIRROR_Y : 0) |
                    (m[3].raw() >= 0 ? TSC_BLIT_MIRROR_X : 0);
        scaleX = int32_t(m1 > INT32_MAX ? INT32_MAX : m1);
        scaleY = int32_t(m3 > INT32_MAX ? INT32_MAX : m3);
        return true;
    }
    return false;
}

// Replaces the context's manager. The old one is detached before it is deleted, so a lookup during
// its destruction finds none, and it is gone before the new one starts. On failure the context is
// left with a null manager.
TScDevice2DImageManager* TScDevice2DImageManager::create() {
    TScContext* context = TScCore::getContext();
    if (context && context->imageManager) {
        TSc2DImageManager* old = context->imageManager;
        context->imageManager = nullptr;
        delete old;
    }
    TScDevice2DImageManager* manager = create(tscGetGraphicsDevice());
    if (context) {
        context->imageManager = manager;
        context->foreign.destroyImageManager = [](TSc2DImageManager* m) { delete m; };
    } else if (manager) {
        // With no context the manager is registered globally instead. A failed creation leaves the
        // earlier registration standing.
        tscSetImageManager(manager);
    }
    return manager;
}

TScDevice2DImageManager* TScDevice2DImageManager::create(TScGraphicsDevice* device) {
    if (!device)
        return nullptr;
    TScDevice2DImageManager* manager = new (std::nothrow) TScDevice2DImageManager(device);
    if (manager && !manager->init()) {
        delete manager;
        return nullptr;
    }
    return manager;
}

// Both conditions are needed: a direct device without a back buffer has nothing to blit to, so its
// images take the texture route.
bool TScDevice2DImageManager::isFrameBufferDevice() const {
    return device->hasDirectFrameBuffer() && device->getBackBuffer() != nullptr;
}

// Makes the image that stands for the screen. It wraps the back buffer when there is one, which
// stays the device's property, and otherwise a new surface that the image owns.
bool TScDevice2DImageManager::init() {
    TScSurface* surface = isFrameBufferDevice()
                              ? device->getBackBuffer()
                              : TScSurface::create(device->getScreenWidth(), device->getScreenHeight(), 0);
    if (!surface)
        return false;
    screenImage = new (std::nothrow) TScDevice2DImage(this, surface, TSC_2D_KEEP_SURFACE | 1);
    if (!screenImage) {
        if (!isFrameBufferDevice())
            delete surface;
        return false;
    }
    // Registration centres the pivot and may build quads around it, so the move to the top left
    // corner has to follow.
    registerImage(screenImage);
    // The pivot capability is granted for this one call.
    screenImage->flags |= TSC_2D_PIVOT;
    screenImage->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    screenImage->flags &= ~uint32_t(TSC_2D_PIVOT);
    return true;
}

TScDevice2DImageManager::~TScDevice2DImageManager() {
    if (screenImage) {
        // The image deletes its surface, so the device's back buffer is detached first.
        if (isFrameBufferDevice() && screenImage->surface == device->getBackBuffer())
            screenImage->surface = nullptr;
        // This goes through unregisterImage and therefore needs the image and texture lists
        // intact.
        delete screenImage;
    }
    // The remaining images belong to their creators. The mark stops them from using this manager
    // or the textures freed just below.
    for (TScDevice2DImage* image = images; image; image = image->next) image->orphaned = true;
    images = nullptr;
    while (textures) {
        TScDevice2DImage::TextureNode* node = textures;
        textures = node->next;
        delete node->texture;
        delete node;
    }
    delete saved;
}

// Nothing is saved yet: setup2D does that at the first draw, so a pair without drawing never
// touches the device.
int32_t TScDevice2DImageManager::begin2D() {
    return nesting++;
}

void TScDevice2DImageManager::end2D() {
    // A surplus call is ignored, so the count never goes below zero.
    if (nesting == 0)
        return;
    if (--nesting == 0 && saved) {
        restoreState();
        delete saved;
        saved = nullptr;
    }
}

// On a null return the surface still belongs to the caller. On success the image owns it and may
// already have deleted it, so the caller must not use it again.
TSc2DImage* TScDevice2DImageManager::createImage(TScSurface* surface, TSc2DImageFlags flags) {
    if (!surface || surface->getPixelFormat() == PF_PALETTE8)
        return nullptr;
    TScDevice2DImage* image = new (std::nothrow) TScDevice2DImage(this, surface, flags);
    if (image)
        registerImage(image);
    return image;
}

int32_t TScDevice2DImageManager::getSharedTextureCount() const {
    int32_t n = 0;
    for (auto* node = textures; node; node = node->next) ++n;
    return n;
}

// Fills in the image's defaults and chooses its storage from its flags and the device. Size and
// format are copied out first, because the surface may be deleted before this returns.
void TScDevice2DImageManager::registerImage(TScDevice2DImage* image) {
    TScSurface* s = image->surface;
    image->width = s->getWidth();
    image->height = s->getHeight();
    image->pixelFormat = s->getPixelFormat();
    image->sourceRect.set(0, 0, image->width, image->height);
    image->destinationRect.set(0, 0, device->getScreenWidth(), device->getScreenHeight());
    // The half is taken in whole pixels, so a width of 65 puts the pivot at 32.
    image->pivot = TScVector2(TScFixed::fromInt(image->width / 2), TScFixed::fromInt(image->height / 2));
    image->next = images;
    images = image;

    const uint32_t flags = image->flags;
    if (isFrameBufferDevice()) {
        // The mask covers source rectangle, transform, quarter turn, scale, both mirrors, depth,
        // colour and keep-surface. An image with position and opacity alone, 0x808, passes and
        // becomes a sprite.
        if ((flags & 0x123F2) == 0) {
            image->remakeSprite();
            if (!(flags & TSC_2D_KEEP_LOCKABLE)) {
                delete image->surface;
                image->surface = nullptr;
            }
            return;
        }
        // The mask covers destination rectangle, transform, depth and colour, which the surface
        // blit does not handle. Position with scale, 0x48, fails the sprite test but passes this
        // one.
        if ((flags & 0x2214) == 0) {
            const bool native = (flags & (TSC_2D_NATIVE_FORMAT | TSC_2D_NATIVE_FORMAT_B)) != 0;
            const int32_t format = s->getPixelFormat();
            // The surface is kept as it is when it must stay lockable, when no native format was
            // asked for, or when it already has one of the two 16-bit formats.
            if ((flags & TSC_2D_KEEP_LOCKABLE) || !native || format == PF_RGB555_16 ||
                format == PF_RGBA5551_16)
                return;
            // A keyed picture needs the alpha bit as well, since its transparent pixels are stored
            // as 0 in the copy.
            const bool alpha = tscPixelFormatHasAlpha(format) || colourKeyEnabled(s);
            TScSurface* copy =
                TScSurface::create(image->width, image->height, alpha ? PF_RGBA5551_16 : PF_RGB555_16);
            // The original surface can still be drawn, so a failed copy merely skips the
            // conversion.
            if (!copy)
                return;
            copy->clear(0);
            copy->blitAt(s, 0, 0);  // keyed pixels stay 0
            delete s;
            image->surface = copy;
            image->pixelFormat = copy->getPixelFormat();
            return;
        }
    }
    // From here draw uses textures. The upload reads the surface, so it has to come before the
    // deletion below; an image that keeps its surface can also be uploaded again after a device
    // reset.
    image->onDevice = true;
    uploadImage(image);
    if (!(flags & (TSC_2D_KEEP_SURFACE | TSC_2D_KEEP_LOCKABLE))) {
        delete image->surface;
        image->surface = nullptr;
    }
}

// Removes the image from the list and gives up its textures. The tiles themselves stay with the
// image, whose destructor frees them next.
void TScDevice2DImageManager::unregisterImage(TScDevice2DImage* image) {
    for (TScDevice2DImage** link = &images; *link; link = &(*link)->next) {
        if (*link == image) {
            *link = image->next;
            break;
        }
    }
    for (TScDevice2DImage::Tile* tile = image->tiles; tile; tile = tile->next) {
        if (tile->node)
            --tile->node->uses;
        tile->node = nullptr;
    }
    // The sweep frees each node with no uses left, including one whose tile could not be allocated
    // during an upload. The link advances only past nodes that stay.
    for (TScDevice2DImage::TextureNode** link = &textures; *link;) {
        TScDevice2DImage::TextureNode* node = *link;
        if (node->uses <= 0) {
            *link = node->next;
            delete node->texture;
            delete node;
        } else {
            link = &node->next;
        }
    }
}

// Cuts the image into tiles of up to 256 x 256 and builds a texture and quad for each. On failure
// it returns false, and the tiles made so far stay attached until the image is destroyed.
bool TScDevice2DImageManager::uploadImage(TScDevice2DImage* image) {
    image->quadsStale = true;
    const int32_t format = uploadFormat(image->pixelFormat);
    // Rounded up: a width of 300 gives two columns, 256 and 44 pixels wide.
    const int32_t columns = (image->width + kTileSize - 1) / kTileSize;
    const int32_t rows = (image->height + kTileSize - 1) / kTileSize;
    const int64_t pivotX = image->pivot.x.raw();
    const int64_t pivotY = image->pivot.y.raw();
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            const int32_t tw =
                image->width - kTileSize * i < kTileSize ? image->width - kTileSize * i : kTileSize;
            const int32_t th =
                image->height - kTileSize * j < kTileSize ? image->height - kTileSize * j : kTileSize;
            const int32_t textureW = textureSide(tw);
            const int32_t textureH = textureSide(th);
            // The cleared surface gives the texture its size and format. Texels beyond the tile
            // start as 0, and uploadPixels writes only the tile's own area.
            TScSurface* blank = TScSurface::create(textureW, textureH, format);
            if (!blank)
                return false;
            blank->clear(0);
            TScTexture* texture = device->createTexture(blank, 1);
            delete blank;
            if (!texture)
                return false;
            auto* node = new (std::nothrow) TScDevice2DImage::TextureNode{texture, 0, textures};
            if (!node) {
                delete texture;
                return false;
            }
            // The node joins the list before its tile exists, so that if the tile allocation fails
            // the manager still owns the texture and can free it.
            textures = node;
            auto* tile = new (std::nothrow) TScDevice2DImage::Tile{
                node, nullptr, kTileSize * i, kTileSize * j, tw, th, textureW, textureH, nullptr};
            if (!tile)
                return false;
            node->uses = 1;
            tile->next = image->tiles;
            image->tiles = tile;
            tile->quad = tsc2d::makeBuffer(4, tsc2d::kTileFormat);
            if (!tile->quad)
                return false;
            // Edges are measured from the pivot. In a 300-pixel image with pivot 150 the second
            // tile runs from 106 to 150 pixels, which toUnits turns into 27136 and 38400.
            const int64_t x0 = int64_t(tile->x) * 65536 - pivotX, x1 = int64_t(tile->x + tw) * 65536 - pivotX;
            const int64_t y0 = int64_t(tile->y) * 65536 - pivotY, y1 = int64_t(tile->y + th) * 65536 - pivotY;
            // Triangle strip order: top left, top right, bottom left, bottom right. The cutting
            // code in drawOnDevice relies on it.
            const int64_t xs[4] = {x0, x1, x0, x1};
            const int64_t ys[4] = {y0, y0, y1, y1};
            // The picture may fill just part of the texture: 44 pixels in a 64-wide one end at
            // 45056, which is 0.6875.
            const TScFixed u1 = TScFixed::fromRaw(divide(int64_t(tw) << 16, textureW));
            const TScFixed v1 = TScFixed::fromRaw(divide(int64_t(th) << 16, textureH));
            const TScFixed zero = TScFixed::fromRaw(0);
            const TScFixed us[4] = {zero, u1, zero, u1};
            const TScFixed vs[4] = {zero, zero, v1, v1};
            tile->quad->lock(0);
            for (int32_t k = 0; k < 4; ++k) {
                tsc2d::positions(tile->quad)[3 * k] = tsc2d::toUnits(xs[k]);
                tsc2d::positions(tile->quad)[3 * k + 1] = tsc2d::toUnits(ys[k]);
                // Depth and colour are placeholders; the stale mark set above makes the first draw
                // replace them.
                tsc2d::positions(tile->quad)[3 * k + 2] = zero;
                tsc2d::texCoords(tile->quad)[2 * k] = us[k];
                tsc2d::texCoords(tile->quad)[2 * k + 1] = vs[k];
                tsc2d::colours(tile->quad)[k] = 0xFFFFFFFF;
            }
            tile->quad->unlock();
        }
    }
    // Pixels go in once the tiles exist, under a single lock of the source surface.
    uploadPixels(image);
    return true;
}

// Copies the surface into the tiles' textures. The source is locked in the upload format, so
// pixels need no conversion in the loop. Without a surface it does nothing.
void TScDevice2DImageManager::uploadPixels(TScDevice2DImage* image) {
    TScSurface* s = image->surface;
    if (!s)
        return;
    const int32_t format = uploadFormat(image->pixelFormat);
    const int32_t bytes = int32_t(tscBytesPerPixel(format));
    void* pixels = nullptr;
    const int32_t pitch = s->lock(&pixels, format, TSC_LOCK_READ_ONLY);
    if (!pixels || pitch <= 0) {
        // A positive pitch means the lock was taken, so it is released even though no pixels came
        // back.
        if (pitch > 0)
            s->unlock();
        return;
    }
    const bool keyed = colourKeyEnabled(s);
    // The comparison happens in the upload format, so the key is converted to it once.
    const uint32_t key = keyed ? tscConvertPixel(s->getColourKey(), PF_XRGB8888, format) : 0;
    for (TScDevice2DImage::Tile* tile = image->tiles; tile; tile = tile->next) {
        if (!tile->node || !tile->node->texture)
            continue;
        TScTexture* texture = tile->node->texture;
        TScSurface* level = texture->lockLevel(0, TSC_LOCK_DISCARD);
        void* out = nullptr;
        const int32_t outPitch = level ? level->lock(&out, format, TSC_LOCK_DISCARD) : 0;
        // A texture that cannot be locked ends the upload: its locks are undone, later tiles keep
        // their contents, and the source is still unlocked after the loop.
        if (!out || outPitch <= 0) {
            if (outPitch > 0)
                level->unlock();
            if (level)
                texture->unlockLevel(0);
            break;
        }
        for (int32_t y = 0; y < tile->height; ++y) {
            // Finds the tile's row within the whole picture: a tile at x 256 with 2-byte pixels
            // starts 512 bytes into the row.
            const uint8_t* from =
                static_cast<const uint8_t*>(pixels) + int64_t(tile->y + y) * pitch + int64_t(tile->x) * bytes;
            uint8_t* to = static_cast<uint8_t*>(out) + int64_t(y) * outPitch;
            for (int32_t x = 0; x < tile->width; ++x) {
                // Pixels are either 2 or 4 bytes wide here, and those equal to the key are stored
                // as 0.
                if (bytes == 2) {
                    const uint16_t p = reinterpret_cast<const uint16_t*>(from)[x];
                    reinterpret_cast<uint16_t*>(to)[x] = keyed && p == key ? 0 : p;
                } else {
                    const uint32_t p = reinterpret_cast<const uint32_t*>(from)[x];
                    reinterpret_cast<uint32_t*>(to)[x] = keyed && p == key ? 0 : p;
                }
            }
        }
        level->unlock();
        texture->unlockLevel(0);
    }
    s->unlock();
}

bool TScDevice2DImageManager::reuploadAll() {
    for (TScDevice2DImage* image = images; image; image = image->next) {
        // Images that gave up their surface have no pixels left to send and are passed over.
        if (image->onDevice && image->surface)
            uploadPixels(image);
    }
    return true;
}

// Records what 2D drawing changes for the caller. If the allocation fails, drawing continues and
// end2D has nothing to restore.
void TScDevice2DImageManager::saveState() {
    saved = new (std::nothrow) TSc2DSavedState();
    if (!saved)
        return;
    saved->texture = device->getTexture();
    saved->vertexBuffer = device->getVertexBuffer();
    saved->indexBuffer = device->getIndexBuffer();
    saved->auxBuffer = device->getAuxBuffer();
    device->getViewport(saved->viewport);
    device->getMatrix(MATRIX_WORLD, saved->world);
    device->getMatrix(MATRIX_VIEW, saved->view);
    device->getMatrix(MATRIX_PROJECTION, saved->projection);
    for (int32_t i = 0; i < 7; ++i) device->getRenderState(kSavedStates[i], saved->states[i]);
    // A direct frame buffer device has one combined depth state in place of three, kept in the
    // first slot. restoreState makes the same test, so the two must agree.
    if (device->hasDirectFrameBuffer()) {
        device->getRenderState(RS_DIRECT_DEPTH_MODE, saved->depthStates[0]);
    } else {
        for (int32_t i = 0; i < 3; ++i) device->getRenderState(kDepthStates[i], saved->depthStates[i]);
    }
}

// Needs a saved state; end2D checks for one and deletes it afterwards.
void TScDevice2DImageManager::restoreState() {
    device->setTexture(saved->texture);
    device->setVertexBuffer(saved->vertexBuffer);
    device->setIndexBuffer(saved->indexBuffer);
    device->setAuxBuffer(saved->auxBuffer);
    device->setMatrix(MATRIX_WORLD, saved->world);
    device->setMatrix(MATRIX_VIEW, saved->view);
    device->setMatrix(MATRIX_PROJECTION, saved->projection);
    for (int32_t i = 0; i < 7; ++i) device->setRenderState(kSavedStates[i], saved->states[i]);
    if (device->hasDirectFrameBuffer()) {
        device->setRenderState(RS_DIRECT_DEPTH_MODE, saved->depthStates[0]);
    } else {
        for (int32_t i = 0; i < 3; ++i) device->setRenderState(kDepthStates[i], saved->depthStates[i]);
    }
    device->setViewport(saved->viewport);
}

void TScDevice2DImageManager::setup2D(const TScMatrix3& m, const TScRectangle& r, TScFixed nearPlane,
                                      TScFixed farPlane, bool depthOff) {
    // Saved once per bracket, so later draws do not overwrite the caller's state with the layer's
    // own.
    if (!saved)
        saveState();
    device->setIndexBuffer(nullptr);
    device->setAuxBuffer(nullptr);
    device->setRenderState(RS_CULL_MODE, CULL_NONE);
    device->setRenderState(RS_BLEND, 1);
    device->setRenderState(RS_SRC_BLEND, BF_SRC_ALPHA);
    device->setRenderState(RS_DST_BLEND, BF_INV_SRC_ALPHA);
    device->setRenderState(RS_RESERVED_9, 1);
    device->setRenderState(RS_PERSPECTIVE_NICEST, 0);

    TScMatrix4 world;
    world.setIdentity();
    // The 3 x 3 matrix keeps its translation in elements 6 and 7, the 4 x 4 one in 12 and 13. The
    // rotation and scale part carries no unit and is copied unchanged.
    world[0] = m[0];
    world[1] = m[1];
    world[4] = m[3];
    world[5] = m[4];
    // Positions are counted in units of 256 pixels, so a shift of 128 pixels becomes 0.5.
    world[12] = TScFixed::fromRaw(m[6].raw() / 256);
    world[13] = TScFixed::fromRaw(m[7].raw() / 256);
    device->setMatrix(MATRIX_WORLD, world);
    TScMatrix4 view;
    view.setIdentity();
    device->setMatrix(MATRIX_VIEW, view);

    const int64_t x0 = r.x, x1 = int64_t(r.x) + r.width, y0 = r.y, y1 = int64_t(r.y) + r.height;
    const int64_t n = nearPlane.raw(), f = farPlane.raw();
    TScMatrix4 projection;
    projection.setIdentity();
    // Widths in the layer's unit are (pixels / 256) in 16.16, that is pixels x 256.
    projection[0] = TScFixed::fromRaw(divide(int64_t(2) << 32, (x1 - x0) * 256));
    // The divisor is negative to flip y: the rectangle's top maps to +1 and its bottom to -1,
    // while x runs from -1 at the left to +1 at the right.
    projection[5] = TScFixed::fromRaw(divide(int64_t(2) << 32, (y0 - y1) * 256));
    // Together with element 14 this maps the near plane to 0 and the far plane to 1. Equal planes,
    // like an empty rectangle above, saturate in divide.
    projection[10] = TScFixed::fromRaw(divide(int64_t(1) << 32, f - n));
    // For x from 0 to 240 this is -1 and the scale is about 2.133, so pixel 240, or 0.9375 units,
    // lands on +1.
    projection[12] = TScFixed::fromRaw(divide((x0 + x1) * 65536, x0 - x1));
    projection[13] = TScFixed::fromRaw(divide((y0 + y1) * 65536, y1 - y0));
    projection[14] = TScFixed::fromRaw(divide(n * 65536, n - f));
    device->setMatrix(MATRIX_PROJECTION, projection);

    // When the image uses depth, the depth states are left as they stand.
    if (depthOff) {
        if (device->hasDirectFrameBuffer()) {
            device->setRenderState(RS_DIRECT_DEPTH_MODE, 0);
        } else {
            device->setRenderState(RS_DEPTH_TEST, 0);
            device->setRenderState(RS_DEPTH_WRITE, 0);
        }
    }
    // The viewport takes the same rectangle as the projection, so one layer pixel covers one
    // screen pixel.
    TScViewport viewport{r.x, r.y, r.width, r.height, TScFixed::fromInt(1), TScFixed::fromInt(1000)};
    device->setViewport(viewport);
}

// Draws fills and lines in plain colour over the whole screen. Coordinates are screen pixels in
// 16.16, and the colour's alpha goes into the vertices.
void TScDevice2DImageManager::drawColoured(const TScFixed* xs, const TScFixed* ys, int32_t count,
                                           uint32_t colour, TScPrimitiveType primitive) {
    TScMatrix3 identity;
    identity.setIdentity();
    TScRectangle screen;
    screen.set(0, 0, device->getScreenWidth(), device->getScreenHeight());
    setup2D(identity, screen, TScFixed::fromInt(1), TScFixed::fromInt(100), true);
    device->setTexture(nullptr);
    TScVertexBuffer* vb = tsc2d::makeBuffer(count, tsc2d::kColouredFormat);
    if (!vb)
        return;
    vb->lock(0);
    for (int32_t k = 0; k < count; ++k) {
        tsc2d::positions(vb)[3 * k] = tsc2d::toUnits(xs[k].raw());
        tsc2d::positions(vb)[3 * k + 1] = tsc2d::toUnits(ys[k].raw());
        // Any depth between the planes 1 and 100 given above would do; 50 lies about midway.
        tsc2d::positions(vb)[3 * k + 2] = TScFixed::fromInt(50);
        tsc2d::colours(vb)[k] = colour;
    }
    vb->unlock();
    device->setRenderState(RS_SHADE_MODE, 2);
    device->setVertexBuffer(vb);
    device->setIndexBuffer(nullptr);
    // The alpha test passes whatever the alpha, so faint colours are not dropped.
    device->setRenderState(RS_ALPHA_FUNC, CMP_ALWAYS);
    const bool inScene = device->isInScene();
    if (!inScene)
        device->beginScene();
    device->drawPrimitive(primitive, 0, count, 0, 0);
    if (!inScene)
        device->endScene();
    // The buffer lives for this one call and is freed after the draw has used it.
    tsc2d::freeBuffer(vb);
}

// The frame buffer takes the values as they are. For the device the far edge is added unsigned,
// which cannot trap, and then cut to 16 bits, so an edge at 32770 wraps to -32766.
void TScDevice2DImageManager::fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    if (isFrameBufferDevice()) {
        device->getBackBuffer()->fillRect(x, y, width, height, colour);
        return;
    }
    // Screen coordinates are 16-bit.
    const int32_t left = int16_t(x), right = int16_t(uint32_t(x) + uint32_t(width));
    const int32_t top = int16_t(y), bottom = int16_t(uint32_t(y) + uint32_t(height));
    // The corners run around the rectangle, as a triangle fan needs, unlike the zigzag order of
    // the tile strips.
    const TScFixed xs[4] = {TScFixed::fromInt(left), TScFixed::fromInt(right), TScFixed::fromInt(right),
                            TScFixed::fromInt(left)};
    const TScFixed ys[4] = {TScFixed::fromInt(top), TScFixed::fromInt(top), TScFixed::fromInt(bottom),
                            TScFixed::fromInt(bottom)};
    drawColoured(xs, ys, 4, colour, PRIM_TRIANGLE_FAN);
}

// The end points keep their fractions on both routes; the device route rounds toward zero to 1/256
// of a pixel in toUnits.
void TScDevice2DImageManager::drawLine(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) {
    if (isFrameBufferDevice()) {
        device->getBackBuffer()->drawLine(x1, y1, x2, y2, colour);
        return;
    }
    const TScFixed xs[2] = {x1, x2};
    const TScFixed ys[2] = {y1, y2};
    drawColoured(xs, ys, 2, colour, PRIM_LINES);
}

void TScDevice2DImageManager::drawLineAntialiased(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2,
                                                  uint32_t colour) {
    if (isFrameBufferDevice()) {
        device->getBackBuffer()->drawLineAntialiased(x1, y1, x2, y2, colour);
        return;
    }
    // The device route has no smoothing of its own and falls back to the plain line.
    drawLine(x1, y1, x2, y2, colour);
}
