/*
 * Shows one picture and works out its fade afresh from the engine clock at every paint, so no fade
 * state is stored between frames. The times and colours are set from outside, entering marks the
 * start of the fade-in, and the end time fixes the fade-out. The end time, a tap and an engine key
 * all lead to the same finish.
 */
#include "game/menus/splash/ImageScreenImpl.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

// Position, blend mode, opacity and pivot: the picture is placed and faded.
constexpr TSc2DImageFlags kPictureFlags = 7176;

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

// Milliseconds from `from` to `to` on the wrapping engine clock.
int32_t since(uint32_t from, uint32_t to) {
    // The unsigned difference survives the wrap: from 0xFFFFFFF0 to 0x10 gives 32. A later `from`
    // gives a negative result, which holds as long as the two times lie less than 2^31 ms apart.
    return static_cast<int32_t>(to - from);
}

// 0-255 for the part of `length` that has passed, clamped.
int32_t fadeLevel(int32_t elapsed, int32_t length) {
    // `length` must be above 0, which fadeAt checks first. 500 of 2000 ms gives 0.25, and 63.75 is
    // cut to 63.
    float t = static_cast<float>(elapsed) / static_cast<float>(length);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return static_cast<int32_t>(t * 255.0);
}

}  // namespace

ImageScreenImpl* ImageScreenImpl::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ImageScreenImpl* screen = new (std::nothrow) ImageScreenImpl(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

ImageScreenImpl::~ImageScreenImpl() {
    getRoot()->removeListener(this);
    delete m_image;
}

void ImageScreenImpl::setImage(const char* fileName) {
    delete m_image;
    m_image = nullptr;
    TScSurface* surface = fileName ? tscLoadImage(fileName, 0) : nullptr;
    TSc2DImageManager* images = tscGetImageManager();
    m_image = surface && images ? images->createImage(surface, kPictureFlags) : nullptr;
    // Either the load or the image creation failed; a surface that did load is still ours to free.
    // m_image stays null, which paint accepts.
    if (!m_image) {
        delete surface;
        char text[512];
        tscSnprintf(text, sizeof text, "ImageScreen: Unable to load image %s", fileName ? fileName : "");
        TScCore::fatalError(text);
        return;
    }
    m_image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
}

void ImageScreenImpl::setFadeIn(uint32_t colour, int32_t length) {
    m_fadeInColour = colour;
    m_fadeInLength = length;
}

void ImageScreenImpl::setFadeOut(uint32_t colour, int32_t length) {
    m_fadeOutColour = colour;
    m_fadeOutLength = length;
}

void ImageScreenImpl::enter() {
    m_startTime = now();
    // Engine keys reach a screen's listener through its widgets; this screen has only its root.
    getRoot()->removeListener(this);
    // The removal above keeps the listener registered once even when the screen is entered twice
    // without leaving.
    getRoot()->addListener(this);
}

void ImageScreenImpl::leave() {
    getRoot()->removeListener(this);
    // The picture does not survive a visit, so setImage is needed again before the screen can show
    // anything.
    delete m_image;
    m_image = nullptr;
}

void ImageScreenImpl::update() {
    // -1 means no end time. The comparison goes through the signed difference, so it also works
    // across a clock wrap.
    if (m_endTime != -1 && since(static_cast<uint32_t>(m_endTime), now()) >= 0)
        finish();
}

// The fade-in is tested first and wins where the two fades overlap. When the result is false, the
// outputs are left untouched.
bool ImageScreenImpl::fadeAt(uint32_t time, int32_t* opacity, uint32_t* colour) const {
    const int32_t elapsed = since(m_startTime, time);
    if (m_fadeInLength > 0 && elapsed < m_fadeInLength) {
        *opacity = fadeLevel(elapsed, m_fadeInLength);
        *colour = m_fadeInColour;
        return true;
    }
    // Without an end time there is nothing to fade out before.
    if (m_fadeOutLength < 1 || m_endTime == -1)
        return false;
    // With an end time of 10000 and a length of 1000 the fade starts at 9000; at 9250 the opacity
    // is 255 - 63 = 192, and from 10000 on it is 0.
    const uint32_t fadeOutStart = static_cast<uint32_t>(m_endTime) - static_cast<uint32_t>(m_fadeOutLength);
    if (since(fadeOutStart, time) <= 0)
        return false;
    *opacity = 255 - fadeLevel(since(fadeOutStart, time), m_fadeOutLength);
    *colour = m_fadeOutColour;
    return true;
}

void ImageScreenImpl::paint() {
    if (!m_image)
        return;
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    int32_t opacity = 255;
    uint32_t colour = 0;
    if (!fadeAt(now(), &opacity, &colour)) {
        m_image->setBlendMode(BLEND_COPY);
        m_image->setOpacity(255);
        m_image->drawAt(TScFixed::fromInt(0), TScFixed::fromInt(0));
    } else {
        // The picture is blended over this colour, so the screen is cleared first. The mask drops
        // the top byte: 0xFF000000 clears with 0.
        getDevice()->clear(colour & 0xFFFFFF, TScFixed::fromInt(1), CLEAR_COLOUR);
        // At opacity 0 the cleared colour alone is the whole frame.
        if (opacity != 0) {
            m_image->setBlendMode(BLEND_ALPHA);
            m_image->setOpacity(opacity);
            m_image->drawAt(TScFixed::fromInt(0), TScFixed::fromInt(0));
        }
    }
    if (images)
        images->end2D();
}

bool ImageScreenImpl::onPointerUp(int32_t, int32_t) {
    finish();
    return true;
}

void ImageScreenImpl::onControlKeyDown(TSeGuiComponent*, int32_t) {
    finish();
}

void ImageScreenImpl::finish() {
    setMenuStateNow(*this, getNextState());
}
