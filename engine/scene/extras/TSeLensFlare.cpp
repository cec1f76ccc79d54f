/*
 * Draws a chain of flare images for each light target in a scene, along the line from the target
 * through the centre of the viewport. A settings file supplies the images, their positions on that
 * line, the fades and the targets. Each frame, render projects every target through the active
 * camera, level turns its depth, screen position and brightness into a strength from 0 to 32, and
 * drawFlares draws the chain at that strength. The draw path chosen in create decides whether the
 * images are kept as sprites for the back buffer or as 2D layer images.
 */
#include "engine/scene/extras/TSeLensFlare.h"

#include <algorithm>
#include <new>

#include "engine/core/io/TScSettings.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScRleSprite.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/render/TSeRenderContext.h"

namespace {

constexpr TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
constexpr TScFixed kZero = TScFixed::fromRaw(0);

TScFixed clampUnit(TScFixed value) {
    return value < kZero ? kZero : value > kOne ? kOne : value;
}

// A float setting as 16.16, or the fallback when the key is absent.
TScFixed fixedSetting(const TScSettings& settings, const char* key, TScFixed fallback) {
    // Presence is tested through the string, so a key explicitly set to 0 keeps its 0 and does not
    // get the fallback.
    return settings.getString(key) ? TScFixed(settings.getFloat(key)) : fallback;
}

// The buffer must hold 32 bytes. The result is that same buffer, so it has to be used before the
// next call overwrites it. Stem "POS" with number 1 gives "POS1".
const char* numberedKey(char* buffer, const char* stem, int32_t number) {
    tscSnprintf(buffer, 32, "%s%d", stem, number);
    return buffer;
}

// 1.0 inside [0, size], falling to 0 over `band` beyond either side.
TScFixed edgeFactor(TScFixed s, int32_t size, TScFixed band) {
    // With a size of 640 and a band of 20, s = -5 gives 1 - 0.25 = 0.75 and s = 650 gives 1 - 10 /
    // 20 = 0.5. The caller has already rejected points beyond the band; with a band of 0 that
    // leaves only points inside, so no division takes place.
    const TScFixed end = TScFixed::fromInt(size);
    if (s < kZero)
        return kOne + s / band;
    if (s > end)
        return kOne - (s - end) / band;
    return kOne;
}

}  // namespace

// Returns null when the settings cannot be read, a count is out of range or memory runs out. At
// least one flare is required, while zero targets are allowed, since addTarget can supply them
// later.
TSeLensFlare* TSeLensFlare::create(TSeGraph* graph, const char* settingsName, DrawPath path) {
    TScSettings* settings = TScSettings::createFromFile(settingsName);
    if (!settings)
        return nullptr;
    const int32_t flareCount = settings->getInt("FLARECOUNT");
    const int32_t targetCount = settings->getInt("TARGETCOUNT");
    TSeLensFlare* flares = nullptr;
    if (flareCount >= 1 && flareCount <= kMaxFlares && targetCount >= 0 && targetCount <= kMaxTargets)
        flares = new (std::nothrow) TSeLensFlare();
    if (!flares || !flares->allocateFlares(flareCount) || !flares->growTargets(targetCount)) {
        delete flares;
        delete settings;
        return nullptr;
    }
    if (path == PATH_AUTO) {
        TScGraphicsDevice* device = tscGetGraphicsDevice();
        path = device && device->hasDirectFrameBuffer() ? PATH_FRAME_BUFFER : PATH_2D_LAYER;
    }
    // The path must be stored before the images are loaded, because loadFlare chooses between
    // sprite and image by it.
    flares->m_path = path;
    flares->m_graph = graph;
    flares->m_fadeWidth = settings->getInt("FADEWIDTH");
    flares->m_fadeDistance = fixedSetting(*settings, "FADEDISTANCE", TScFixed::fromInt(1000));
    flares->m_fadeDepth = fixedSetting(*settings, "FADEDEPTH", TScFixed::fromInt(1000));

    char key[32];
    for (int32_t i = 0; i < flareCount; ++i) {
        flares->m_positions[i] = fixedSetting(*settings, numberedKey(key, "POS", i + 1), kZero);
        // A flare without a file, or whose image fails to load, stays in the chain with neither
        // sprite nor image, and drawFlares passes over it.
        if (const char* file = settings->getString(numberedKey(key, "FILE", i + 1)))
            flares->loadFlare(i, file);
    }
    for (int32_t i = 0; i < targetCount; ++i) {
        const char* name = settings->getString(numberedKey(key, "TARGET", i + 1));
        // A name that is not found still takes its slot, with index -1, so target i stays matched
        // to the key numbered i + 1.
        const TSeGraphObject* node = name && graph ? graph->findByName(name) : nullptr;
        const TScFixed brightness = fixedSetting(*settings, numberedKey(key, "BRIGHTNESS", i + 1), kOne);
        // This cannot run out of room, as growTargets has already reserved targetCount entries.
        flares->addTarget(node ? node->getIndex() : -1, brightness, true);
    }
    delete settings;
    return flares;
}

TSeLensFlare::~TSeLensFlare() {
    for (int32_t i = 0; i < m_flareCount; ++i) {
        delete m_sprites[i];
        delete m_images[i];
    }
    delete[] m_sprites;
    delete[] m_images;
    delete[] m_positions;
    delete[] m_halfWidths;
    delete[] m_halfHeights;
    delete[] m_targetIndices;
    delete[] m_targetBrightness;
    delete[] m_targetEnabled;
}

bool TSeLensFlare::allocateFlares(int32_t count) {
    // The trailing parentheses zero the arrays. Flares that are never loaded therefore hold null
    // pointers, which both drawing and the destructor rely on.
    m_sprites = new (std::nothrow) TScRleSprite*[count]();
    m_images = new (std::nothrow) TSc2DImage*[count]();
    m_positions = new (std::nothrow) TScFixed[count]();
    m_halfWidths = new (std::nothrow) TScFixed[count]();
    m_halfHeights = new (std::nothrow) TScFixed[count]();
    if (!m_sprites || !m_images || !m_positions || !m_halfWidths || !m_halfHeights)
        return false;
    // Set only once all arrays exist, because the destructor indexes the sprite and image arrays
    // up to this count.
    m_flareCount = count;
    return true;
}

bool TSeLensFlare::loadFlare(int32_t flare, const char* file) {
    TScSurface* surface = tscLoadImage(file, 0);
    if (!surface)
        return false;
    // Half the image size is kept so that drawFlares can centre each flare on its point.
    m_halfWidths[flare] = TScFixed::fromInt(surface->getWidth()) / 2;
    m_halfHeights[flare] = TScFixed::fromInt(surface->getHeight()) / 2;
    if (m_path == PATH_FRAME_BUFFER) {
        m_sprites[flare] = TScRleSprite::create(surface, 0xFFFFFFu, 0x000000u);
        delete surface;
        return m_sprites[flare] != nullptr;
    }
    TSc2DImageManager* layer = tscGetImageManager();
    // Black stays out of the image as it stays out of the sprite.
    surface->setColourKey(0x000000u);
    surface->enableColourKey(true);
    TSc2DImage* image = layer
                            ? layer->createImage(surface, TSC_2D_POSITION | TSC_2D_PIVOT | TSC_2D_DEST_RECT |
                                                              TSC_2D_BLEND_MODE | TSC_2D_OPACITY)
                            : nullptr;
    // The surface is deleted here only when no image was made; after a successful createImage this
    // method leaves it alone.
    if (!image) {
        delete surface;
        return false;
    }
    // The pivot stays at the origin because drawFlares already subtracts the half sizes itself.
    image->setPivot(TScVector2(kZero, kZero));
    image->setBlendMode(BLEND_ADD_ALPHA);
    m_images[flare] = image;
    return true;
}

bool TSeLensFlare::growTargets(int32_t capacity) {
    // The arrays never shrink; a smaller or equal capacity counts as success.
    if (capacity <= m_targetCapacity)
        return true;
    // All three new arrays are obtained before the old ones are touched, so a failure leaves the
    // existing targets as they were.
    int32_t* indices = new (std::nothrow) int32_t[capacity];
    TScFixed* brightness = new (std::nothrow) TScFixed[capacity];
    bool* enabled = new (std::nothrow) bool[capacity];
    if (!indices || !brightness || !enabled) {
        delete[] indices;
        delete[] brightness;
        delete[] enabled;
        return false;
    }
    for (int32_t i = 0; i < m_targetCount; ++i) {
        indices[i] = m_targetIndices[i];
        brightness[i] = m_targetBrightness[i];
        enabled[i] = m_targetEnabled[i];
    }
    delete[] m_targetIndices;
    delete[] m_targetBrightness;
    delete[] m_targetEnabled;
    m_targetIndices = indices;
    m_targetBrightness = brightness;
    m_targetEnabled = enabled;
    m_targetCapacity = capacity;
    return true;
}

bool TSeLensFlare::addTarget(int32_t graphIndex, TScFixed brightness, bool enabled) {
    // Room grows four entries at a time: a fifth target on a capacity of 4 raises it to 8.
    if (m_targetCount == m_targetCapacity && !growTargets(m_targetCapacity + 4))
        return false;
    m_targetIndices[m_targetCount] = graphIndex;
    m_targetBrightness[m_targetCount] = clampUnit(brightness);
    m_targetEnabled[m_targetCount] = enabled;
    ++m_targetCount;
    return true;
}

void TSeLensFlare::removeTarget(int32_t target) {
    if (target < 0 || target >= m_targetCount)
        return;
    // Closing the gap keeps the order, but each later target moves down by one, so numbers held by
    // callers for those targets change.
    for (int32_t i = target + 1; i < m_targetCount; ++i) {
        m_targetIndices[i - 1] = m_targetIndices[i];
        m_targetBrightness[i - 1] = m_targetBrightness[i];
        m_targetEnabled[i - 1] = m_targetEnabled[i];
    }
    --m_targetCount;
}

void TSeLensFlare::setTargetBrightness(int32_t target, TScFixed brightness) {
    if (target >= 0 && target < m_targetCount)
        m_targetBrightness[target] = clampUnit(brightness);
}

void TSeLensFlare::setTargetEnabled(int32_t target, bool enabled) {
    if (target >= 0 && target < m_targetCount)
        m_targetEnabled[target] = enabled;
}

int32_t TSeLensFlare::level(TScFixed z, TScFixed sx, TScFixed sy, int32_t width, int32_t height,
                            TScFixed brightness) const {
    const TScFixed band = TScFixed::fromInt(m_fadeWidth);
    // Outside the fade band nothing is visible. This test also keeps both edge factors from going
    // below 0.
    if (sx < -band || sx > TScFixed::fromInt(width) + band || sy < -band ||
        sy > TScFixed::fromInt(height) + band)
        return 0;
    const TScFixed edgeX = edgeFactor(sx, width, band);
    const TScFixed edgeY = edgeFactor(sy, height, band);
    // The weaker of the two edges counts, not their product: factors of 0.5 and 0.75 give 0.5.
    const TScFixed edge = edgeX < edgeY ? edgeX : edgeY;
    TScFixed depth = kOne;
    if (z > m_fadeDistance) {
        // A depth of 0 or less leaves no room to fade: the flares end at the fade distance.
        depth = m_fadeDepth > kZero ? kOne - (z - m_fadeDistance) / m_fadeDepth : kZero;
        if (depth < kZero)
            depth = kZero;
    }
    // With both fade settings at 1000, a depth of 1500 gives 0.5; at full edge factor and
    // brightness 0.5 the result is 0.5 * 32 * 0.5 = 8.
    const int32_t result = (depth * edge * 32 * brightness).toInt();
    return result < 0 ? 0 : result > 32 ? 32 : result;
}

void TSeLensFlare::render(TSeRenderContext* renderContext) {
    const TSeGraphCamera* camera = m_graph ? m_graph->getActiveCamera() : nullptr;
    if (!renderContext || !camera)
        return;
    TSc2DImageManager* layer = m_path == PATH_2D_LAYER ? tscGetImageManager() : nullptr;
    // One begin2D and end2D pair encloses all targets. On the frame buffer path layer is null and
    // both calls are skipped.
    if (layer)
        layer->begin2D();
    for (int32_t t = 0; t < m_targetCount; ++t) renderTarget(renderContext, camera, t);
    if (layer)
        layer->end2D();
}

void TSeLensFlare::renderTarget(TSeRenderContext* renderContext, const TSeGraphCamera* camera,
                                int32_t target) {
    // The node is looked up by index every frame, so no pointer is held between frames. m_graph is
    // not null here, because render found a camera through it.
    const TSeGraphNode* node = m_targetEnabled[target] ? m_graph->getNode(m_targetIndices[target]) : nullptr;
    TScVector3 position;
    if (!node || !node->isEnabled() || !TSeGraphCamera::getNodeWorldPosition(node, position))
        return;
    const TScVector3 view = camera->getViewRotation().transformPoint(position - camera->getWorldPosition());
    // Targets in front of the near plane or beyond the far plane draw nothing, which also drops
    // those behind the camera before the division by w.
    if (view.z < camera->getEffectiveNear() || view.z > camera->getEffectiveFar())
        return;
    TScVector4 clip;
    camera->getProjectionMatrix().transformVector4(TScVector4(view.x, view.y, view.z, kOne), clip);
    if (clip.w == kZero)
        return;
    const TScViewport& viewport = camera->getDeviceViewport();
    const TScFixed halfWidth = TScFixed::fromInt(viewport.width) / 2;
    const TScFixed halfHeight = TScFixed::fromInt(viewport.height) / 2;
    // These are relative to the viewport's corner, not the screen's, so level can compare them
    // with 0 and the viewport size. At 640 wide a ratio of 0.25 gives 320 + 80 = 400.
    const TScFixed sx = halfWidth + halfWidth * (clip.x / clip.w);
    const TScFixed sy = halfHeight - halfHeight * (clip.y / clip.w);
    const int32_t lightLevel =
        level(view.z, sx, sy, viewport.width, viewport.height, m_targetBrightness[target]);
    if (lightLevel > 0)
        drawFlares(renderContext, camera, sx, sy, lightLevel);
}

void TSeLensFlare::drawFlares(TSeRenderContext* renderContext, const TSeGraphCamera* camera, TScFixed sx,
                              TScFixed sy, int32_t lightLevel) {
    const TScViewport& viewport = camera->getDeviceViewport();
    TScRectangle clip;
    clip.set(viewport.x, viewport.y, viewport.width, viewport.height);
    TScSurface* backBuffer = nullptr;
    if (m_path == PATH_FRAME_BUFFER) {
        backBuffer = renderContext->getDevice() ? renderContext->getDevice()->getBackBuffer() : nullptr;
        if (!backBuffer)
            return;
        // A sprite draw trusts its clip to lie inside the destination.
        const int32_t right = std::min(clip.x + clip.width, backBuffer->getWidth());
        const int32_t bottom = std::min(clip.y + clip.height, backBuffer->getHeight());
        // The right and bottom edges were computed before the origin is moved. A viewport at x =
        // -10 and 100 wide thus keeps its right edge at 90 and becomes 90 wide from 0.
        clip.x = std::max(clip.x, 0);
        clip.y = std::max(clip.y, 0);
        clip.width = right - clip.x;
        clip.height = bottom - clip.y;
        if (clip.width <= 0 || clip.height <= 0)
            return;
    }
    const TScFixed halfWidth = TScFixed::fromInt(viewport.width) / 2;
    const TScFixed halfHeight = TScFixed::fromInt(viewport.height) / 2;
    const TScFixed centreX = TScFixed::fromInt(viewport.x) + halfWidth;
    const TScFixed centreY = TScFixed::fromInt(viewport.y) + halfHeight;
    for (int32_t j = 0; j < m_flareCount; ++j) {
        // Position 1 lies on the target, 0 on the viewport's centre, and negative values on the
        // far side. With the centre at 320, sx = 400 and position -0.5, the flare's centre is 320
        // - 40 = 280; a half width of 16 puts its left edge at 264.
        const int32_t left = (centreX + m_positions[j] * (sx - halfWidth) - m_halfWidths[j]).toInt();
        const int32_t top = (centreY + m_positions[j] * (sy - halfHeight) - m_halfHeights[j]).toInt();
        if (m_sprites[j]) {
            m_sprites[j]->drawAdditive(backBuffer, clip, left, top, lightLevel);
        } else if (m_images[j]) {
            m_images[j]->setDestinationRect(clip);
            // Scales 0 to 32 onto 0 to 255: 32 * 255 >> 5 is 255, and 16 gives 127.
            m_images[j]->setOpacity(lightLevel * 255 >> 5);
            m_images[j]->drawAt(TScFixed::fromInt(left), TScFixed::fromInt(top));
        }
    }
}
