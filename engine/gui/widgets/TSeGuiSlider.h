#pragma once
// A value chooser: a thumb moving along a straight track (horizontal or vertical) and an integer
// value between a minimum and a maximum that follows it. The thumb can be dragged; tapping the
// track beside the thumb pages by one thumb length; two platform cursor keys per orientation step
// the value with auto-repeat while the slider is painted. The mapping between value and thumb is
// 64-bit integer arithmetic, so 16.16 ranges of any size work over tracks up to 16 bits long.
// TSeGuiImageSlider draws it.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

class TSeGuiSlider : public TSeGuiComponent {
public:
    enum : uint8_t { ORIENTATION_VERTICAL = 0, ORIENTATION_HORIZONTAL = 1 };

    // Geometry relative to the slider; the thumb position is its centre, the track ends are the
    // smallest and largest thumb centres. The value is clamped into the range.
    void init(uint8_t orientation, int32_t thumbX, int32_t thumbY, int32_t thumbWidth, int32_t thumbHeight,
              int32_t trackMinX, int32_t trackMinY, int32_t trackMaxX, int32_t trackMaxY, int32_t valueMin,
              int32_t valueMax, int32_t value);
    using TSeGuiComponent::init;

    void getValue(int32_t& value) const { value = m_value; }
    int32_t getValue() const { return m_value; }
    // Raised to the minimum, then cut to the maximum; moves the thumb; tells nobody.
    void setValue(int32_t value);
    int32_t getThumbX() const { return m_thumbX; }
    int32_t getThumbY() const { return m_thumbY; }
    int32_t getThumbWidth() const { return m_thumbWidth; }
    int32_t getThumbHeight() const { return m_thumbHeight; }
    bool isDragging() const { return m_dragging; }

    int32_t getDecrementKeyHorizontal() const { return m_decrementKeyHorizontal; }
    void setDecrementKeyHorizontal(int32_t key) { m_decrementKeyHorizontal = key; }
    int32_t getIncrementKeyHorizontal() const { return m_incrementKeyHorizontal; }
    void setIncrementKeyHorizontal(int32_t key) { m_incrementKeyHorizontal = key; }
    int32_t getDecrementKeyVertical() const { return m_decrementKeyVertical; }
    void setDecrementKeyVertical(int32_t key) { m_decrementKeyVertical = key; }
    int32_t getIncrementKeyVertical() const { return m_incrementKeyVertical; }
    void setIncrementKeyVertical(int32_t key) { m_incrementKeyVertical = key; }

    // Value units per track pixel: the range divided by the track length, truncated; 0 for an
    // empty track.
    int64_t getValuePerPixel() const;
    void updateThumbFromValue();
    // Follows the thumb in steps of the value per pixel; the thumb itself stays.
    void updateValueFromThumb();
    // Screen coordinates.
    bool isOnThumb(int32_t x, int32_t y) const;
    // Moves the thumb by the drag so far, clamped to the track, and takes the value from it.
    void updateDrag();
    // One auto-repeat step when one is due; called once per painted frame.
    void stepAutoRepeat();

    // A slider key starts the auto-repeat; the release of any key stops it.
    bool onKeyDown(int32_t key) override;
    bool onKeyUp(int32_t key) override;
    // On the thumb: starts a drag; beside it: pages one thumb length toward the pointer.
    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onPointerMove(int32_t x, int32_t y) override;
    // Losing the focus stops the auto-repeat.
    void setFocused(bool focused) override;

protected:
    TSeGuiSlider() = default;

private:
    bool isHorizontal() const { return m_orientation == ORIENTATION_HORIZONTAL; }
    // The track length in pixels along the slider's axis, as a 16-bit number.
    int16_t trackLength() const;
    // Thumb length on the axis times the value per pixel.
    int64_t stepSize() const;
    void setValueClamped(int64_t value);
    void pageOrRepeat(int32_t direction);
    void dragTo(int32_t x, int32_t y);

    uint8_t m_orientation = ORIENTATION_HORIZONTAL;
    int32_t m_thumbX = 0;
    int32_t m_thumbY = 0;
    int32_t m_thumbWidth = 0;
    int32_t m_thumbHeight = 0;
    int32_t m_trackMinX = 0;
    int32_t m_trackMinY = 0;
    int32_t m_trackMaxX = 0;
    int32_t m_trackMaxY = 0;
    int32_t m_valueMin = 0;
    int32_t m_valueMax = 0;
    int32_t m_value = 0;
    int32_t m_dragStartX = 0;
    int32_t m_dragStartY = 0;
    int32_t m_dragX = 0;
    int32_t m_dragY = 0;
    int32_t m_thumbStartX = 0;
    int32_t m_thumbStartY = 0;
    bool m_dragging = false;
    int32_t m_decrementKeyHorizontal = 37;
    int32_t m_incrementKeyHorizontal = 39;
    int32_t m_decrementKeyVertical = 38;
    int32_t m_incrementKeyVertical = 40;
    int32_t m_repeatDirection = 0;
    // Engine clock milliseconds.
    uint32_t m_nextRepeatTime = 0;
};
