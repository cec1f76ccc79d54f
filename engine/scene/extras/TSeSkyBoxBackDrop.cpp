/*
 * Paints the background of the active camera's viewport as a row of image copies with flat colour
 * above and below. Creation loads the image, reads the layout settings and fixes both fill
 * colours, or frees what it has made so far and gives up. Each render turns the camera's heading
 * and elevation into a first column and a top row, using one pixels-per-radian scale for both. The
 * viewport is copied into members at the start of a render, and the band fills read it from there.
 */
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"

#include <new>

#include "engine/core/io/TScSettings.h"
#include "engine/core/math/TScMath.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Replaces whatever stands in the top byte: 0x336699 becomes 0xFF336699.
uint32_t opaque(uint32_t colour) {
    return kOpaque | (colour & 0xFFFFFFu);
}

// A colour key, or -1 for the average of the given image row.
uint32_t colourSetting(const TScSettings& settings, const char* key, TScSurface* surface, int32_t row) {
    // Only a full -1 asks for the average; 0xFFFFFF is a different value and stays plain white.
    const int32_t value = settings.getInt(key);
    return opaque(value == -1 ? TSeSkyBoxBackDrop::averageRowColour(surface, row) : uint32_t(value));
}

}  // namespace

TSeSkyBoxBackDrop* TSeSkyBoxBackDrop::create(const char* settingsName) {
    TScSettings* settings = TScSettings::createFromFile(settingsName);
    if (!settings)
        return nullptr;
    const char* texture = settings->getString("skyBox.backDrop.texture");
    TScSurface* surface = texture ? tscLoadImage(texture, 0) : nullptr;
    TSc2DImageManager* layer = tscGetImageManager();
    TSeSkyBoxBackDrop* backDrop = nullptr;
    // An image without columns would never fill a row of the viewport.
    if (surface && layer && surface->getWidth() > 0 && surface->getHeight() > 0)
        backDrop = new (std::nothrow) TSeSkyBoxBackDrop();
    // One test covers a missing texture name, an image that does not load, no 2D layer, an empty
    // image and a failed allocation. The surface may be null here, which delete allows.
    if (!backDrop) {
        delete surface;
        delete settings;
        return nullptr;
    }
    backDrop->m_imageWidth = surface->getWidth();
    backDrop->m_imageHeight = surface->getHeight();
    backDrop->m_loopCount = settings->getInt("skyBox.backDrop.loopCount");
    backDrop->m_horizontalOffset = settings->getInt("skyBox.backDrop.horizontalOffset");
    backDrop->m_verticalOffset = settings->getInt("skyBox.backDrop.verticalOffset");
    backDrop->m_doubleVertical = settings->getInt("skyBox.backDrop.scaleDoubleVertical") != 0;
    // A fixed loop count needs no camera, so its scale is settled once here. With 0, render works
    // the scale out again on each call; a negative count leaves it at zero, and the image then
    // never moves.
    if (backDrop->m_loopCount > 0)
        backDrop->m_horizontalScale = scaleForLoops(backDrop->m_loopCount, backDrop->m_imageWidth);
    // Both averages are read before createImage takes the surface over.
    backDrop->m_skyColour = colourSetting(*settings, "skyBox.backDrop.skyColor", surface, 0);
    backDrop->m_groundColour =
        colourSetting(*settings, "skyBox.backDrop.groundColor", surface, backDrop->m_imageHeight - 1);
    delete settings;

    // The destination rectangle keeps the image inside the camera's viewport.
    backDrop->m_image = layer->createImage(surface, TSC_2D_POSITION | TSC_2D_PIVOT | TSC_2D_DEST_RECT);
    // Until the image exists the surface still belongs to this method, so it is deleted by hand
    // here; from then on deleting the image is enough.
    if (!backDrop->m_image) {
        delete surface;
        delete backDrop;
        return nullptr;
    }
    // render works out top-left corners, so the pivot sits at the image's corner.
    backDrop->m_image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    return backDrop;
}

TSeSkyBoxBackDrop::~TSeSkyBoxBackDrop() {
    delete m_image;
}

uint32_t TSeSkyBoxBackDrop::averageRowColour(TScSurface* surface, int32_t row) {
    const int32_t width = surface->getWidth();
    const int32_t height = surface->getHeight();
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, PF_RGB555_16, TSC_LOCK_READ_ONLY);
    // Pitch 0 means that there is no lock to release; any other early exit must still unlock. The
    // 0 returned ends up as opaque black in the fill colours.
    if (pitch == 0 || !pixels || width <= 0 || height <= 0) {
        if (pitch != 0)
            surface->unlock();
        return 0;
    }
    row = row < 0 ? 0 : row >= height ? height - 1 : row;
    const uint16_t* p =
        reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(pixels) + int64_t(row) * pitch);
    uint32_t red = 0, green = 0, blue = 0;
    for (int32_t x = 0; x < width; ++x) {
        red += (p[x] >> 11) & 0x1F;
        green += (p[x] >> 6) & 0x1F;
        blue += p[x] & 0x1F;
    }
    surface->unlock();
    const uint32_t n = uint32_t(width);
    // The 5-bit averages are set a byte apart, then moved up 3 bits together: 31 becomes 248, so a
    // white row gives 0xF8F8F8.
    return ((red / n) << 16 | (green / n) << 8 | (blue / n)) << 3;
}

// Four loops of a 512 pixel image make 2048 pixels a turn, and 2048 / 6.283 is about 326 pixels
// per radian.
TScFixed TSeSkyBoxBackDrop::scaleForLoops(int32_t loops, int32_t width) {
    return TScFixed::fromInt(tscMulInt32(loops, width)) / TScFixed::fromRaw(TSC_FIXED_TWO_PI);
}

int32_t TSeSkyBoxBackDrop::loopsForCamera(const TSeGraphCamera* camera) const {
    // With a viewport 480 high and a field of view of 1 radian, a turn is about 3015 pixels; for
    // an image 512 wide, (3015 + 256) / 512 gives 6 loops.
    const TScFixed pixelsPerRadian = TScFixed::fromInt(camera->getViewport().height) / camera->getFov();
    const int32_t turn = (pixelsPerRadian * TScFixed::fromRaw(TSC_FIXED_TWO_PI)).toInt();
    return tscAdd32(turn, m_imageWidth / 2) / m_imageWidth;
}

void TSeSkyBoxBackDrop::viewAngles(const TSeGraphCamera* camera, TScFixed& heading, TScFixed& elevation) {
    TScVector3 direction;
    TScVector3 target;
    // The placement is re-aimed only when the graph renders, after the back-drop.
    if (camera->getLookAtMode() == TSeGraphCamera::LOOK_AT_TARGET &&
        TSeGraphCamera::getNodeWorldPosition(camera->getTarget(), target)) {
        direction = target - camera->getWorldPosition();
        direction.normalize();
    } else {
        const TScVector3 ahead(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(TSC_FIXED_ONE));
        direction = camera->getPlacementMatrix().transformPoint(ahead) - camera->getWorldPosition();
    }
    // Heading is 0 along +z and grows towards +x. Elevation is the arc sine of y, written through
    // acos: 0 for a level view, half pi straight up. This needs a direction of unit length.
    heading = TScMath::atan2(direction.x, direction.z);
    elevation = TScFixed::fromRaw(TSC_FIXED_HALF_PI) - TScMath::acos(direction.y);
}

void TSeSkyBoxBackDrop::fill(int32_t y, int32_t height, uint32_t colour) const {
    tscGetImageManager()->fillRect(m_viewportX, m_viewportY + y, m_viewportWidth, height, colour);
}

void TSeSkyBoxBackDrop::render(TSeRenderContext* renderContext) {
    TSeGraph* graph = renderContext ? renderContext->getGraph() : nullptr;
    const TSeGraphCamera* camera = graph ? graph->getActiveCamera() : nullptr;
    TSc2DImageManager* layer = tscGetImageManager();
    if (!camera || !layer)
        return;
    const TScRectangle& viewport = camera->getViewport();
    m_viewportX = viewport.x;
    m_viewportY = viewport.y;
    m_viewportWidth = viewport.width;
    m_viewportHeight = viewport.height;
    const int32_t w = m_viewportWidth;
    const int32_t h = m_viewportHeight;
    // The lens and the viewport may differ from the last render, so the derived scale is not kept.
    if (m_loopCount == 0)
        m_horizontalScale = scaleForLoops(loopsForCamera(camera), m_imageWidth);

    TScFixed heading, elevation;
    viewAngles(camera, heading, elevation);
    // Heading lies between -pi and pi, so the scroll covers one full turn. Turning towards +x
    // lowers it, which slides the image left.
    const int32_t scroll = (m_horizontalScale * (TScFixed::fromRaw(TSC_FIXED_PI) - heading)).toInt();
    // The remainder keeps the sign of the dividend, so the first column starts within one image
    // width left of the viewport.
    const int64_t x0 = int64_t(tscAdd32(m_horizontalOffset, scroll) % m_imageWidth) - m_imageWidth;
    const int64_t v = int64_t(m_imageHeight) * (m_doubleVertical ? 2 : 1);
    // A level view puts the image's bottom edge at mid-viewport: with h 480 and v 256, top is -16
    // and rows 0 to 239 show the image. Looking up raises top and so moves the image down.
    const int64_t top = h / 2 - v + m_verticalOffset + (m_horizontalScale * elevation).toInt();

    layer->begin2D();
    int64_t visible = v;
    if (top < 0)
        visible = v + top;
    const int64_t start = top < 0 ? 0 : top;
    // The image lies wholly above the viewport, so only ground is left; the next case is the
    // reverse, with its top edge at or below the last row.
    if (visible < 1) {
        fill(0, h, m_groundColour);
    } else if (start + visible > h && h - start < 1) {
        fill(0, h, m_skyColour);
    } else {
        if (start + visible > h)
            visible = h - start;
        if (top > 0)
            fill(0, int32_t(top), m_skyColour);
        TScRectangle clip;
        clip.set(m_viewportX, m_viewportY, w, h);
        m_image->setDestinationRect(clip);
        const TScFixed y = TScFixed::fromInt(int32_t(m_viewportY + top));
        // With an image 512 wide and a scroll of 700, x0 is 188 - 512 = -324, and a viewport 800
        // wide gets columns at -324, 188 and 700. The step must be positive, which create ensures
        // by refusing an image without width.
        for (int64_t x = x0; x < w; x += m_imageWidth)
            m_image->drawAt(TScFixed::fromInt(int32_t(m_viewportX + x)), y);
        if (start + visible < h)
            fill(int32_t(start + visible), int32_t(h - start - visible), m_groundColour);
    }
    layer->end2D();
}
