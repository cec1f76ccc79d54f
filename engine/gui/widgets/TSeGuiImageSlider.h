#pragma once
// A slider drawn with a track image (another while focused) and a thumb image (another while
// dragged). The images are not owned.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiSlider.h"

class TSc2DImage;
class TSeGuiFocusGroup;

class TSeGuiImageSlider : public TSeGuiSlider {
public:
    // The focused track and the dragged thumb default to the track and the thumb. A width or
    // height of -1 comes from the track image, a thumb width or height of -1 from the thumb
    // image; -1 geometry then defaults to a thumb centred on the slider that stays wholly inside
    // it. Null when memory runs out.
    static TSeGuiImageSlider* create(TSeGuiComponent* parent, TSc2DImage* track, TSc2DImage* focusedTrack,
                                     TSc2DImage* thumb, TSc2DImage* draggedThumb,
                                     TSeGuiFocusGroup* focusGroup, uint8_t orientation, int32_t x, int32_t y,
                                     int32_t valueMin, int32_t valueMax, int32_t value, int32_t thumbX,
                                     int32_t thumbY, int32_t trackMinX, int32_t trackMinY, int32_t trackMaxX,
                                     int32_t trackMaxY, int32_t thumbWidth, int32_t thumbHeight,
                                     int32_t width, int32_t height, int32_t layer, int32_t tabIndex);

    // Steps the auto-repeat, then draws the track and the thumb; children are not painted.
    void paint() override;

private:
    TSeGuiImageSlider() = default;

    TSc2DImage* m_track = nullptr;
    TSc2DImage* m_focusedTrack = nullptr;
    TSc2DImage* m_thumb = nullptr;
    TSc2DImage* m_draggedThumb = nullptr;
};
