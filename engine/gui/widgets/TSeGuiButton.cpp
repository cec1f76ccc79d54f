/*
 * Turns raw key and pointer events into one action per press through a single armed flag. Down
 * events set it, pointer moves recompute it, and up events fire while it holds and then clear it.
 */
#include "engine/gui/widgets/TSeGuiButton.h"

bool TSeGuiPressable::onKeyDown(int32_t key) {
    if (!isEnabled())
        return true;
    if (!isActionKey(key))
        return TSeGuiComponent::onKeyDown(key);
    notifyKeyDown(key);
    m_armed = true;
    return true;
}

bool TSeGuiPressable::onKeyUp(int32_t key) {
    if (!isEnabled())
        return true;
    if (!isActionKey(key))
        return TSeGuiComponent::onKeyUp(key);
    // The flag is cleared after both calls, so code told of the action or the key release still
    // sees the button armed.
    if (m_armed)
        fire();
    notifyKeyUp(key);
    m_armed = false;
    return true;
}

bool TSeGuiPressable::onPointerDown(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    m_armed = true;
    return TSeGuiComponent::onPointerDown(x, y);
}

bool TSeGuiPressable::onPointerUp(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    // Listeners hear the action before the release itself.
    if (m_armed && contains(x, y))
        fire();
    m_armed = false;
    return TSeGuiComponent::onPointerUp(x, y);
}

bool TSeGuiPressable::onPointerMove(int32_t x, int32_t y) {
    if (!isEnabled())
        return true;
    // Without isPressed, mere hovering would arm the button.
    m_armed = contains(x, y) && isPressed();
    return TSeGuiComponent::onPointerMove(x, y);
}

void TSeGuiButton::setFocused(bool focused) {
    if (!focused)
        setArmed(false);
    TSeGuiPressable::setFocused(focused);
}

void TSeGuiToggleButton::fire() {
    // Swaps 0 and 1 first, so whoever hears the action reads the new state.
    m_state = 1 - m_state;
    TSeGuiPressable::fire();
}
