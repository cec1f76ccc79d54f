/*
 * Draws one picture of the 2D layer, either as textured tiles through the graphics device or
 * straight into the frame buffer as a sprite or a surface blit. The manager picks the storage when
 * it registers the image, and draw follows that choice. Setters check a capability bit and record
 * a value; depth, blend mode, opacity and colour also mark the quads stale, so the next device
 * draw rewrites the vertices. Writing goes through lock and unlock, which rebuilds the sprite or
 * uploads the pixels. Textures belong to the manager, so an image that outlives it is orphaned and
 * stops drawing.
 */
#include <new>

#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/layer2d/TSc2DQuad.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScRleSprite.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace {

// The product truncates to 15, so matrix elements are compared to within 15 raw units of 16.16.
constexpr int32_t kTolerance = int32_t(65536 * 0.00024);
constexpr int32_t kOne = 0x10000;

// The result is 64-bit because the magnitude of INT32_MIN does not fit in 32 bits.
int64_t absolute(int32_t v) {
    return v < 0 ? -int64_t(v) : int64_t(v);
}

// Vertex alpha by blend mode.
uint32_t vertexAlpha(TScBlendMode mode, int32_t opacity) {
    // The first three modes ignore the opacity and BLEND_HALF fixes it at about one half; the
    // remaining modes use it, clamped to a byte so that it cannot spill into other bits when
    // shifted.
    switch (mode) {
        case BLEND_COPY:
        case BLEND_MULTIPLY:
        case BLEND_ADD:
            return 255;
        case BLEND_HALF:
            return 127;
        default:
            return uint32_t(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity);
    }
}

}  // namespace

// Takes over the surface. Size, rectangles and pivot are filled in by the manager's registerImage,
// which has to run before the image is used.
TScDevice2DImage::TScDevice2DImage(TScDevice2DImageManager* m, TScSurface* s, TSc2DImageFlags f)
    : manager(m), flags(f), surface(s) {
    transform.setIdentity();
}

TScDevice2DImage::~TScDevice2DImage() {
    // Unregistering comes before the tiles are freed, because the manager walks them to drop their
    // texture uses. An orphan skips it: its manager is already gone.
    if (!orphaned && manager)
        manager->unregisterImage(this);
    delete surface;
    if (sprite) {
        sprite->release();
        delete sprite;
    }
    while (tiles) {
        Tile* tile = tiles;
        tiles = tile->next;
        tsc2d::freeBuffer(tile->quad);
        delete tile;
    }
}

int32_t TScDevice2DImage::getTileCount() const {
    int32_t n = 0;
    for (const Tile* t = tiles; t; t = t->next) ++n;
    return n;
}

// Encodes the current surface afresh and drops the old sprite first, so a failure leaves the image
// with no sprite rather than an outdated one.
bool TScDevice2DImage::remakeSprite() {
    if (sprite) {
        sprite->release();
        delete sprite;
        sprite = nullptr;
    }
    auto* memory = dynamic_cast<TScMemorySurface*>(surface);
    const bool keyed = memory && memory->isColourKeyEnabled();
    // A keyed surface passes the colour bits with its key; any other passes the alpha bits with 0.
    sprite = TScRleSprite::create(surface, keyed ? 0xFFFFFFu : 0xFF000000u,
                                  keyed ? (surface->getColourKey() & 0xFFFFFF) : 0u);
    return sprite != nullptr;
}

bool TScDevice2DImage::draw() {
    if (orphaned)
        return false;
    return onDevice ? drawOnDevice() : drawOnFrameBuffer();
}

// Writes the pending colour and depth into the four vertices of each tile. With opacity 128 and
// colour 0xFFFFFF an alpha mode gives 0x80FFFFFF, while BLEND_COPY gives 0xFFFFFFFF. X, y and
// texture coordinates are left alone, since setPivot moves the positions itself.
void TScDevice2DImage::refreshQuads() {
    const uint32_t vertexColour = vertexAlpha(blendMode, opacity) << 24 | colour;
    for (Tile* tile = tiles; tile; tile = tile->next) {
        if (!tile->quad)
            continue;
        tile->quad->lock(0);
        for (int32_t k = 0; k < 4; ++k) {
            tsc2d::colours(tile->quad)[k] = vertexColour;
            tsc2d::positions(tile->quad)[3 * k + 2] = depth;
        }
        tile->quad->unlock();
    }
    quadsStale = false;
}

bool TScDevice2DImage::drawOnDevice() {
    TScGraphicsDevice* device = manager->getDevice();
    // A scene is opened, and later closed, only when the caller has none running, so draws can be
    // grouped in one outer scene.
    const bool inScene = device->isInScene();
    if (!inScene)
        device->beginScene();
    // This resets the blend factors to plain alpha blending, so the factors for this image's mode
    // must be set after it.
    manager->setup2D(transform, destinationRect, nearPlane, farPlane, !(flags & TSC_2D_DEPTH));
    device->setRenderStateFixed(RS_ALPHA_REF, TScFixed::fromRaw(6553));
    device->setRenderState(RS_SHADE_MODE, colour == 0xFFFFFF ? 1 : 2);
    // The defaults mix source and target by the source alpha. Additive modes keep the whole target
    // by using BF_ONE, and multiplying modes scale the source by the target colour.
    int32_t source = BF_SRC_ALPHA;
    int32_t destination = BF_INV_SRC_ALPHA;
    if (blendMode == BLEND_ADD_ALPHA || blendMode == BLEND_ADD) {
        destination = BF_ONE;
    } else if (blendMode == BLEND_MULTIPLY_ALPHA || blendMode == BLEND_MULTIPLY ||
               blendMode == BLEND_INVMULTIPLY_ALPHA || blendMode == BLEND_INVMULTIPLY) {
        source = BF_DST_COLOR;
    }
    device->setRenderState(RS_SRC_BLEND, source);
    device->setRenderState(RS_DST_BLEND, destination);
    if (quadsStale)
        refreshQuads();

    for (Tile* tile = tiles; tile; tile = tile->next) {
        if (!tile->quad || !tile->node)
            continue;
        device->setTexture(tile->node->texture);
        // Without the source rectangle capability the rectangle still covers the full image, so
        // the stored quad can be drawn as it is.
        if (!(flags & TSC_2D_SOURCE_RECT)) {
            device->setVertexBuffer(tile->quad);
            device->drawPrimitive(PRIM_TRIANGLE_STRIP, 0, 4, 0, 0);
            continue;
        }
        // Cut the quad to the part of the tile inside the source rectangle; touching counts.
        const int64_t left = sourceRect.x > tile->x ? sourceRect.x : tile->x;
        const int64_t top = sourceRect.y > tile->y ? sourceRect.y : tile->y;
        const int64_t right = int64_t(sourceRect.x) + sourceRect.width < int64_t(tile->x) + tile->width
                                  ? int64_t(sourceRect.x) + sourceRect.width
                                  : int64_t(tile->x) + tile->width;
        const int64_t bottom = int64_t(sourceRect.y) + sourceRect.height < int64_t(tile->y) + tile->height
                                   ? int64_t(sourceRect.y) + sourceRect.height
                                   : int64_t(tile->y) + tile->height;
        if (left > right || top > bottom)
            continue;
        // The cut goes into a temporary quad so that the tile's own stays whole for later draws.
        // If it cannot be allocated, this tile alone is skipped.
        TScVertexBuffer* cut = tsc2d::makeBuffer(4, tsc2d::kTileFormat);
        if (!cut)
            continue;
        // Pixels to trim from each side. A source rectangle from x 100 to 300 over tiles at 0 and
        // 256, each 256 wide, trims 100 from the left of the first and 212 from the right of the
        // second.
        const int64_t dLeft = left - tile->x, dRight = int64_t(tile->x) + tile->width - right;
        const int64_t dTop = top - tile->y, dBottom = int64_t(tile->y) + tile->height - bottom;
        cut->lock(0);
        for (int32_t k = 0; k < 4; ++k) {
            // Corner order matches uploadImage: bit 0 of k selects the right side and bit 1 the
            // bottom.
            const bool isRight = (k & 1) != 0;
            const bool isBottom = (k & 2) != 0;
            const int64_t dx = isRight ? -dRight : dLeft;
            const int64_t dy = isBottom ? -dBottom : dTop;
            const TScFixed* p = tsc2d::positions(tile->quad) + 3 * k;
            const TScFixed* t = tsc2d::texCoords(tile->quad) + 2 * k;
            // One pixel is 256 raw position units, because the layer's unit is 256 pixels, but
            // 65536 / textureWidth raw texture units. Trimming 100 pixels from a 128-wide texture
            // moves the position by 25600 and the coordinate by 51200.
            tsc2d::positions(cut)[3 * k] = TScFixed::fromRaw(int32_t(p[0].raw() + dx * 256));
            tsc2d::positions(cut)[3 * k + 1] = TScFixed::fromRaw(int32_t(p[1].raw() + dy * 256));
            tsc2d::positions(cut)[3 * k + 2] = p[2];
            tsc2d::texCoords(cut)[2 * k] =
                TScFixed::fromRaw(int32_t(t[0].raw() + (dx * 65536) / tile->textureWidth));
            tsc2d::texCoords(cut)[2 * k + 1] =
                TScFixed::fromRaw(int32_t(t[1].raw() + (dy * 65536) / tile->textureHeight));
            tsc2d::colours(cut)[k] = tsc2d::colours(tile->quad)[k];
        }
        cut->unlock();
        device->setVertexBuffer(cut);
        device->drawPrimitive(PRIM_TRIANGLE_STRIP, 0, 4, 0, 0);
        tsc2d::freeBuffer(cut);
    }
    if (!inScene)
        device->endScene();
    return true;
}

bool TScDevice2DImage::drawOnFrameBuffer() {
    TScSurface* target = manager->getDevice()->getBackBuffer();
    // The screen image stands for the target itself here, so drawing it counts as done without
    // copying anything.
    if (!target || this == manager->screenImage)
        return target != nullptr;
    const int64_t px = pivot.x.raw(), py = pivot.y.raw();
    const int64_t tx = transform[6].raw(), ty = transform[7].raw();
    if (sprite) {
        // The sprite draws only inside its clip, which must lie on the target.
        TScRectangle clip = destinationRect;
        // The clip is cut to the target in 64 bits, so a large position plus size cannot overflow.
        // An empty result counts as a successful draw.
        const int64_t x0 = clip.x < 0 ? 0 : clip.x, y0 = clip.y < 0 ? 0 : clip.y;
        int64_t x1 = int64_t(clip.x) + clip.width, y1 = int64_t(clip.y) + clip.height;
        if (x1 > target->getWidth())
            x1 = target->getWidth();
        if (y1 > target->getHeight())
            y1 = target->getHeight();
        if (x1 <= x0 || y1 <= y0)
            return true;
        clip.set(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
        // Only the translation matters: registerImage makes sprites just for images that lack the
        // source rectangle, scale, turn and mirror capabilities. A 64-pixel image with pivot 32
        // placed at x 100 starts at 68.
        sprite->draw(target, clip, int32_t((tx - px) >> 16), int32_t((ty - py) >> 16), blendMode, opacity);
        return true;
    }
    if (!surface)
        return false;
    int32_t sx = kOne, sy = kOne;
    uint32_t decomposed = 0;
    if (!tscDecomposeTransform2D(transform, sx, sy, decomposed))
        return false;
    const TScRectangle& r = sourceRect;
    int64_t x, y, w, h;
    uint32_t blitFlags = 0;
    if (flags & TSC_2D_QUARTER_TURN) {
        // The axis-aligned box that the turned and mirrored rectangle covers.
        blitFlags = decomposed;
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (int32_t k = 0; k < 4; ++k) {
            // Corners are taken relative to the pivot, sent through the matrix and then moved. A
            // 100 x 50 image with a central pivot, given a quarter turn at (200, 200), covers 50 x
            // 100 pixels from (175, 150).
            const int64_t cx = (int64_t(r.x) + ((k & 1) ? r.width : 0)) * 65536 - px;
            const int64_t cy = (int64_t(r.y) + ((k & 2) ? r.height : 0)) * 65536 - py;
            const int64_t X = ((cx * transform[0].raw() + cy * transform[3].raw()) >> 16) + tx;
            const int64_t Y = ((cx * transform[1].raw() + cy * transform[4].raw()) >> 16) + ty;
            minX = X < minX ? X : minX;
            maxX = X > maxX ? X : maxX;
            minY = Y < minY ? Y : minY;
            maxY = Y > maxY ? Y : maxY;
        }
        x = minX >> 16;
        y = minY >> 16;
        w = (maxX - minX) >> 16;
        h = (maxY - minY) >> 16;
    } else {
        // The pivot offset is scaled before the position is added. A 64-pixel width with pivot 32,
        // scale 2 and x 100 gives width 128 starting at 36.
        w = (int64_t(r.width) * sx) >> 16;
        h = (int64_t(r.height) * sy) >> 16;
        x = ((((int64_t(r.x) * 65536) - px) * sx >> 16) + tx) >> 16;
        y = ((((int64_t(r.y) * 65536) - py) * sy >> 16) + ty) >> 16;
    }
    // An empty or unrepresentable box draws nothing and still succeeds; the check must precede the
    // narrowing to 32 bits.
    if (w <= 0 || h <= 0 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX ||
        w > INT32_MAX || h > INT32_MAX) {
        return true;
    }
    const bool blend = (flags & TSC_2D_BLEND_MODE) != 0;
    // Without the blend mode capability the blit is a plain copy at full opacity, whatever opacity
    // was set.
    target->blit(surface, int32_t(x), int32_t(y), r, int32_t(w), int32_t(h), blend ? blendMode : BLEND_COPY,
                 blend ? opacity : 255, blitFlags);
    return true;
}

// Grants one lock at a time. A lockable image returns its surface for any mode; other images
// demand TSC_LOCK_DISCARD, since their old pixels may no longer be held in a surface.
TScSurface* TScDevice2DImage::lock(uint32_t mode) {
    if (flags & TSC_2D_LOCKED)
        return nullptr;
    const uint32_t readOnly = (mode & TSC_LOCK_READ_ONLY) ? uint32_t(TSC_2D_LOCKED_READ_ONLY) : 0u;
    if (flags & TSC_2D_KEEP_LOCKABLE) {
        if (!surface)
            return nullptr;
        flags |= TSC_2D_LOCKED | readOnly;
        return surface;
    }
    if (!(mode & TSC_LOCK_DISCARD))
        return nullptr;
    if (surface) {
        flags |= TSC_2D_LOCKED | readOnly;
        return surface;
    }
    // The pixels now live only in the sprite or the textures, so the caller gets a temporary
    // surface of the same size and format, flagged for unlock to delete.
    surface = TScSurface::create(width, height, pixelFormat);
    if (!surface)
        return nullptr;
    flags |= TSC_2D_LOCKED | TSC_2D_TEMPORARY_SURFACE | readOnly;
    return surface;
}

void TScDevice2DImage::unlock() {
    if (!(flags & TSC_2D_LOCKED))
        return;
    // A write lock pushes the new pixels on before the temporary surface goes, because both routes
    // read from it. An image blitted from its surface needs neither.
    if (!(flags & TSC_2D_LOCKED_READ_ONLY) && surface && !orphaned) {
        if (sprite) {
            remakeSprite();
        } else if (onDevice) {
            manager->uploadPixels(this);
        }
    }
    if (flags & TSC_2D_TEMPORARY_SURFACE) {
        delete surface;
        surface = nullptr;
    }
    flags &= ~uint32_t(TSC_2D_LOCKED | TSC_2D_LOCKED_READ_ONLY | TSC_2D_TEMPORARY_SURFACE);
}

bool TScDevice2DImage::setSourceRect(const TScRectangle& r) {
    if (!(flags & TSC_2D_SOURCE_RECT))
        return false;
    sourceRect = r;
    return true;
}

bool TScDevice2DImage::setDestinationRect(const TScRectangle& r) {
    if (!(flags & TSC_2D_DEST_RECT))
        return false;
    destinationRect = r;
    return true;
}

// The stored vertices are relative to the pivot, so they shift by the opposite of its movement.
// Moving the pivot from 32 to 0 adds 8192 raw units, taking the left edge from -8192 to 0.
void TScDevice2DImage::setPivot(const TScVector2& p) {
    if (!(flags & TSC_2D_PIVOT))
        return;
    // Every vertex moves so the picture keeps its place relative to the new pivot.
    const TScFixed dx = TScFixed::fromRaw(int32_t(-(int64_t(p.x.raw()) - pivot.x.raw()) / 256));
    const TScFixed dy = TScFixed::fromRaw(int32_t(-(int64_t(p.y.raw()) - pivot.y.raw()) / 256));
    for (Tile* tile = tiles; tile; tile = tile->next) {
        if (!tile->quad)
            continue;
        tile->quad->lock(0);
        for (int32_t k = 0; k < 4; ++k) {
            tsc2d::positions(tile->quad)[3 * k] += dx;
            tsc2d::positions(tile->quad)[3 * k + 1] += dy;
        }
        tile->quad->unlock();
    }
    pivot = p;
}

// With the transform capability any matrix is accepted. Otherwise it must be axis-aligned, and
// each scale, turn, mirror or shift it contains needs its own bit; a refusal leaves the old
// transform in place.
bool TScDevice2DImage::setTransform(const TScMatrix3& m) {
    if (!(flags & TSC_2D_TRANSFORM)) {
        int32_t sx = 0, sy = 0;
        uint32_t blit = 0;
        if (!tscDecomposeTransform2D(m, sx, sy, blit))
            return false;
        if (!(flags & TSC_2D_SCALE) &&
            (absolute(sx - kOne) > kTolerance || absolute(sy - kOne) > kTolerance)) {
            return false;
        }
        // The whole mask is compared, so a value that shares only some of its bits is not taken
        // for a turn.
        const bool quarter = (blit & TSC_BLIT_ROTATE_270) == TSC_BLIT_ROTATE_270;
        if (!(flags & TSC_2D_QUARTER_TURN) && quarter)
            return false;
        if (!(flags & TSC_2D_MIRROR_X) && (blit & TSC_BLIT_MIRROR_X))
            return false;
        if (!(flags & TSC_2D_MIRROR_Y) && (blit & TSC_BLIT_MIRROR_Y))
            return false;
        if (!(flags & TSC_2D_POSITION) &&
            (absolute(m[6].raw()) >= kTolerance || absolute(m[7].raw()) >= kTolerance)) {
            return false;
        }
    }
    transform = m;
    return true;
}

// Rotation comes first, then scale. The position is written in last, so neither of them affects
// it, and setTransform then applies the capability checks.
bool TScDevice2DImage::setPlacement(TScFixed angle, TScFixed scaleX, TScFixed scaleY, TScFixed x,
                                    TScFixed y) {
    TScMatrix3 m;
    m.setRotationZ(angle);
    m.scale2D(TScVector2(scaleX, scaleY));
    m[6] = x;
    m[7] = y;
    return setTransform(m);
}

// Replaces just the translation; the rotation and scale set earlier stay in force.
bool TScDevice2DImage::setPosition(TScFixed x, TScFixed y) {
    if (!(flags & TSC_2D_POSITION))
        return false;
    transform[6] = x;
    transform[7] = y;
    return true;
}

void TScDevice2DImage::setDepth(TScFixed d) {
    if (!(flags & TSC_2D_DEPTH))
        return;
    depth = d;
    quadsStale = true;
}

// The planes feed the projection that setup2D builds at each device draw, so the quads need no
// refresh.
bool TScDevice2DImage::setNearPlane(TScFixed v) {
    if (!(flags & TSC_2D_DEPTH))
        return false;
    nearPlane = v;
    return true;
}

bool TScDevice2DImage::setFarPlane(TScFixed v) {
    if (!(flags & TSC_2D_DEPTH))
        return false;
    farPlane = v;
    return true;
}

void TScDevice2DImage::setBlendMode(TScBlendMode m) {
    if (!(flags & TSC_2D_BLEND_MODE))
        return;
    blendMode = m;
    quadsStale = true;
}

// The value is stored as given. Vertex colours clamp it in vertexAlpha, while the frame buffer
// routes pass it on unchanged.
bool TScDevice2DImage::setOpacity(int32_t o) {
    if (!(flags & TSC_2D_OPACITY))
        return false;
    opacity = o;
    quadsStale = true;
    return true;
}

bool TScDevice2DImage::setColour(uint32_t c) {
    if (!(flags & TSC_2D_COLOUR))
        return false;
    // The top byte is cleared because refreshQuads puts the vertex alpha there.
    colour = c & 0xFFFFFF;
    quadsStale = true;
    return true;
}
