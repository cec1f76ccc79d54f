/*
 * Keeps a value and a thumb position in step, whichever of the two is changed. Keys and taps
 * beside the thumb change the value through pageOrRepeat, and the thumb is derived from it; a drag
 * moves the thumb through dragTo, and the value is derived from that. Both paths notify the
 * listeners after the update, while setValue stays silent. Key presses only arm the repeat: the
 * steps themselves happen in stepAutoRepeat, which has to be called regularly.
 */
#include "engine/gui/widgets/TSeGuiSlider.h"

#include "engine/core/shell/TScCore.h"

namespace {

constexpr int32_t kRepeatIntervalMs = 100;

// Raised to lo first, then cut to hi, so an inverted range settles on hi.
int64_t clampRange(int64_t v, int64_t lo, int64_t hi) {
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

int32_t clampCoordinate(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(clampRange(v, lo, hi));
}

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

}  // namespace

void TSeGuiSlider::init(uint8_t orientation, int32_t thumbX, int32_t thumbY, int32_t thumbWidth,
                        int32_t thumbHeight, int32_t trackMinX, int32_t trackMinY, int32_t trackMaxX,
                        int32_t trackMaxY, int32_t valueMin, int32_t valueMax, int32_t value) {
    m_orientation = orientation;
    m_thumbX = thumbX;
    m_thumbY = thumbY;
    m_thumbWidth = thumbWidth;
    m_thumbHeight = thumbHeight;
    m_trackMinX = trackMinX;
    m_trackMinY = trackMinY;
    m_trackMaxX = trackMaxX;
    m_trackMaxY = trackMaxY;
    m_valueMin = valueMin;
    m_valueMax = valueMax;
    // Needs the range, orientation and track set above. It also recomputes the thumb along the
    // slider's axis, so the thumb coordinate passed in matters only across it.
    setValue(value);
    // Every init resets the key codes, so other keys must be set after it.
    m_decrementKeyHorizontal = 37;
    m_incrementKeyHorizontal = 39;
    m_decrementKeyVertical = 38;
    m_incrementKeyVertical = 40;
    m_repeatDirection = 0;
    m_dragging = false;
}

void TSeGuiSlider::setValue(int32_t value) {
    setValueClamped(value);
}

void TSeGuiSlider::setValueClamped(int64_t value) {
    // The argument is 64 bits wide so that value plus step can pass the 32-bit limits and still be
    // clamped correctly.
    m_value = static_cast<int32_t>(clampRange(value, m_valueMin, m_valueMax));
    updateThumbFromValue();
}

int16_t TSeGuiSlider::trackLength() const {
    // The subtraction is done in 64 bits, but the result is narrowed to 16, so the mapping needs
    // tracks of at most 32767 pixels.
    const int64_t length =
        isHorizontal() ? int64_t(m_trackMaxX) - m_trackMinX : int64_t(m_trackMaxY) - m_trackMinY;
    return static_cast<int16_t>(length);
}

int64_t TSeGuiSlider::getValuePerPixel() const {
    const int64_t length = trackLength();
    if (length == 0)
        return 0;
    return (int64_t(m_valueMax) - m_valueMin) / length;
}

void TSeGuiSlider::updateThumbFromValue() {
    const int64_t range = int64_t(m_valueMax) - m_valueMin;
    int16_t offset = 0;
    // An empty range would divide by zero; the thumb then rests at the track's start. For a range
    // of 0 to 65536 on a track from 10 to 210, value 32768 gives offset 100 and thumb centre 110.
    if (range != 0) {
        // The track length in 32.32 per value unit; |value - min| never exceeds |range|, so the
        // product stays within the track length in 32.32.
        const int64_t perValue = int64_t(trackLength()) * (int64_t(1) << 32) / range;
        offset = static_cast<int16_t>((perValue * (int64_t(m_value) - m_valueMin)) >> 32);
    }
    if (isHorizontal())
        m_thumbX = static_cast<int32_t>(int64_t(m_trackMinX) + offset);
    else
        m_thumbY = static_cast<int32_t>(int64_t(m_trackMinY) + offset);
    m_thumbX = clampCoordinate(m_thumbX, m_trackMinX, m_trackMaxX);
    m_thumbY = clampCoordinate(m_thumbY, m_trackMinY, m_trackMaxY);
}

void TSeGuiSlider::updateValueFromThumb() {
    const int64_t pixels = isHorizontal() ? int64_t(m_thumbX) - m_trackMinX : int64_t(m_thumbY) - m_trackMinY;
    // A range of 0 to 65536 over 200 pixels has 327 units per pixel, so a thumb 50 pixels along
    // gives 16350.
    const int64_t value = getValuePerPixel() * static_cast<int16_t>(pixels) + m_valueMin;
    m_value = static_cast<int32_t>(clampRange(value, m_valueMin, m_valueMax));
}

bool TSeGuiSlider::isOnThumb(int32_t x, int32_t y) const {
    // The thumb covers its left and top edges but not the right and bottom ones: centre 60 with
    // width 20 takes x from 50 to 69.
    const int64_t left = int64_t(getAbsoluteX()) + m_thumbX - m_thumbWidth / 2;
    const int64_t top = int64_t(getAbsoluteY()) + m_thumbY - m_thumbHeight / 2;
    return x >= left && y >= top && x < left + m_thumbWidth && y < top + m_thumbHeight;
}

void TSeGuiSlider::updateDrag() {
    if (isHorizontal()) {
        // Measured from where the drag began, not from the last move. A pointer that overshoots
        // the track's end must therefore come back by the same distance before the thumb leaves
        // the end.
        m_thumbX = clampCoordinate(int64_t(m_thumbStartX) + m_dragX - m_dragStartX, m_trackMinX, m_trackMaxX);
    } else {
        m_thumbY = clampCoordinate(int64_t(m_thumbStartY) + m_dragY - m_dragStartY, m_trackMinY, m_trackMaxY);
    }
    updateValueFromThumb();
}

void TSeGuiSlider::dragTo(int32_t x, int32_t y) {
    m_dragX = x;
    m_dragY = y;
    updateDrag();
    notifyAction();
}

int64_t TSeGuiSlider::stepSize() const {
    // Any step beyond 2^40 moves a 32-bit value from end to end, so a product that large is cut.
    constexpr int64_t kLimit = int64_t(1) << 40;
    const int64_t thumb = isHorizontal() ? m_thumbWidth : m_thumbHeight;
    const int64_t perPixel = getValuePerPixel();
    int64_t step = 0;
    // On overflow the sign comes from the factors, since the product is unusable. Normally a thumb
    // of 20 pixels at 327 units per pixel steps by 6540.
    if (__builtin_mul_overflow(thumb, perPixel, &step))
        return (thumb < 0) != (perPixel < 0) ? -kLimit : kLimit;
    return clampRange(step, -kLimit, kLimit);
}

void TSeGuiSlider::pageOrRepeat(int32_t direction) {
    setValueClamped(int64_t(m_value) + direction * stepSize());
    notifyAction();
}

void TSeGuiSlider::stepAutoRepeat() {
    if (m_repeatDirection == 0)
        return;
    const uint32_t t = now();
    // Strictly later than the due time, wrap-safe.
    if (static_cast<int32_t>(t - m_nextRepeatTime) <= 0)
        return;
    // Counted from the current time, not the missed due time, so a frame that comes 350 ms late
    // makes one step and no burst of catching up.
    m_nextRepeatTime = t + kRepeatIntervalMs;
    pageOrRepeat(m_repeatDirection);
}

bool TSeGuiSlider::onKeyDown(int32_t key) {
    if (!isEnabled())
        return true;
    int32_t direction = 0;
    if (m_orientation == ORIENTATION_HORIZONTAL) {
        direction = key == m_decrementKeyHorizontal ? -1 : key == m_incrementKeyHorizontal ? 1 : 0;
    } else if (m_orientation == ORIENTATION_VERTICAL) {
        direction = key == m_decrementKeyVertical ? -1 : key == m_incrementKeyVertical ? 1 : 0;
    }
    if (direction == 0)
        return TSeGuiComponent::onKeyDown(key);
    // A second slider key while one repeats changes nothing.
    if (m_repeatDirection == 0) {
        // Due at once, so the first step comes with the first stepAutoRepeat call at a later tick,
        // not after a full interval.
        m_nextRepeatTime = now();
        m_repeatDirection = direction;
    }
    notifyKeyDown(key);
    return true;
}

bool TSeGuiSlider::onKeyUp(int32_t key) {
    if (!isEnabled())
        return true;
    m_repeatDirection = 0;
    return TSeGuiComponent::onKeyUp(key);
}

bool TSeGuiSlider::onPointerDown(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    if (isOnThumb(x, y)) {
        m_thumbStartX = m_thumbX;
        m_thumbStartY = m_thumbY;
        // Start and current position begin equal, so the drag distance is zero until the pointer
        // moves.
        m_dragStartX = m_dragX = x;
        m_dragStartY = m_dragY = y;
        m_dragging = true;
    } else {
        const bool before = isHorizontal() ? int64_t(x) < int64_t(getAbsoluteX()) + m_thumbX
                                           : int64_t(y) < int64_t(getAbsoluteY()) + m_thumbY;
        pageOrRepeat(before ? -1 : 1);
    }
    return TSeGuiComponent::onPointerDown(x, y);
}

bool TSeGuiSlider::onPointerUp(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    if (m_dragging) {
        // Cleared before the final dragTo, so isDragging() is already false when that notification
        // goes out.
        m_dragging = false;
        dragTo(x, y);
    }
    return TSeGuiComponent::onPointerUp(x, y);
}

bool TSeGuiSlider::onPointerMove(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    if (m_dragging)
        dragTo(x, y);
    return TSeGuiComponent::onPointerMove(x, y);
}

void TSeGuiSlider::setFocused(bool focused) {
    // Otherwise stepAutoRepeat would keep changing the value until a key release reached this
    // slider.
    if (!focused)
        m_repeatDirection = 0;
    TSeGuiComponent::setFocused(focused);
}
