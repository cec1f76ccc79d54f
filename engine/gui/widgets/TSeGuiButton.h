#pragma once
// Push buttons: a press (pointer down or an action key) arms the button, and the release fires
// its action when still armed. Dragging the pointer off disarms it and dragging back re-arms it.
// TSeGuiButton also disarms when it loses the focus; TSeGuiToggleButton stays armed and flips an
// on/off state once per completed press, before the action is told. A disabled button consumes
// every key and pointer event and does nothing, hiding the event from its children and later
// siblings; an enabled one passes pointer events on as the base rule does. Both paint nothing of
// their own: the image button and the check box draw them.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

// The press protocol shared by buttons and toggle buttons.
class TSeGuiPressable : public TSeGuiComponent {
public:
    bool isArmed() const { return m_armed; }
    void setArmed(bool armed) { m_armed = armed; }

    bool onKeyDown(int32_t key) override;
    bool onKeyUp(int32_t key) override;
    bool onPointerDown(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onPointerMove(int32_t x, int32_t y) override;

protected:
    TSeGuiPressable() = default;
    // A completed press: the action.
    virtual void fire() { notifyAction(); }

private:
    bool m_armed = false;
};

class TSeGuiButton : public TSeGuiPressable {
public:
    TSeGuiButton() = default;

    // Losing the focus disarms, so a key released elsewhere does not fire.
    void setFocused(bool focused) override;
};

class TSeGuiToggleButton : public TSeGuiPressable {
public:
    TSeGuiToggleButton() = default;

    // 0 or 1; setting it tells nobody.
    int32_t getState() const { return m_state; }
    void setState(int32_t state) { m_state = state; }

protected:
    void fire() override;

private:
    int32_t m_state = 0;
};
