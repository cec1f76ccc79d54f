/*
 * Builds a slider shown as two images and paints it. create settles the sizes from the images
 * first, then sets up the component, and the slider geometry last, because each stage uses what
 * the one before produced. Afterwards the inherited slider code moves the thumb, and paint reads
 * its position, focus and drag state to choose and place the images.
 */
#include "engine/gui/widgets/TSeGuiImageSlider.h"

#include <new>

#include "engine/gui/widgets/TSeGuiDraw.h"

TSeGuiImageSlider* TSeGuiImageSlider::create(TSeGuiComponent* parent, TSc2DImage* track,
                                             TSc2DImage* focusedTrack, TSc2DImage* thumb,
                                             TSc2DImage* draggedThumb, TSeGuiFocusGroup* focusGroup,
                                             uint8_t orientation, int32_t x, int32_t y, int32_t valueMin,
                                             int32_t valueMax, int32_t value, int32_t thumbX, int32_t thumbY,
                                             int32_t trackMinX, int32_t trackMinY, int32_t trackMaxX,
                                             int32_t trackMaxY, int32_t thumbWidth, int32_t thumbHeight,
                                             int32_t width, int32_t height, int32_t layer, int32_t tabIndex) {
    TSeGuiImageSlider* slider = new (std::nothrow) TSeGuiImageSlider();
    if (!slider)
        return nullptr;
    slider->m_track = track;
    slider->m_focusedTrack = focusedTrack ? focusedTrack : track;
    slider->m_thumb = thumb;
    slider->m_draggedThumb = draggedThumb ? draggedThumb : thumb;
    tseSizeFromImage(track, width, height);
    tseSizeFromImage(thumb, thumbWidth, thumbHeight);

    if (!slider->init(parent, x, y, width, height, layer, true, focusGroup, tabIndex)) {
        delete slider;
        return nullptr;
    }
    // A given -1 means "use the default", so it cannot serve as a real coordinate here. A 200 x 30
    // slider with a 20 x 30 thumb lets the centre run from x 10 to 190 and holds y at 15.
    auto orDefault = [](int32_t given, int32_t fallback) { return given == -1 ? fallback : given; };
    slider->init(orientation, orDefault(thumbX, width / 2), orDefault(thumbY, height / 2), thumbWidth,
                 thumbHeight, orDefault(trackMinX, thumbWidth / 2), orDefault(trackMinY, thumbHeight / 2),
                 orDefault(trackMaxX, width - thumbWidth / 2), orDefault(trackMaxY, height - thumbHeight / 2),
                 valueMin, valueMax, value);
    return slider;
}

void TSeGuiImageSlider::paint() {
    stepAutoRepeat();
    const int32_t x = getAbsoluteX();
    const int32_t y = getAbsoluteY();
    tseDrawImage(hasFocus() ? m_focusedTrack : m_track, x, y);
    // The thumb position is a centre, so half the size comes off: centre 60 with width 20 draws
    // from 50.
    tseDrawImage(isDragging() ? m_draggedThumb : m_thumb, x + getThumbX() - getThumbWidth() / 2,
                 y + getThumbY() - getThumbHeight() / 2);
}
