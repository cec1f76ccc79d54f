#pragma once
// A screen that is the root of a GUI component tree covering the whole display. It has two sides
// with operations of the same names: the screen side (TSeScreen: paint, pointer, key and
// control-key operations, called by whoever drives the screen) and the component side (the root
// component, reached through getRoot: the same operations as every widget, the parent of the
// screen's widgets). Kept apart, a derived screen overrides either side alone: the screen
// operations directly, the root's by handing its own component to the protected constructor.
//
// Key codes: the screen side sends engine key codes down the control-key path (onControlKeyDown
// on the root, its listeners, then the focused or key-taking widgets) and keeps the platform-key
// slots empty, so widgets see platform codes, and the focus key 9 among them, only through
// dispatchKeyDown / dispatchKeyUp. Through the input multiplexer on a PC, Tab and Enter arrive as
// TSC_KEY_A and TSC_KEY_C and travel the control-key path; a caller that wants them to move the
// focus or press a button passes the event's rawKey to dispatchKeyDown.
//
// The screen does not own its widgets or its graphics device; the derived screen owns the widgets.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"
#include "engine/gui/TSeScreen.h"

class TScGraphicsDevice;

class TSeGuiScreen : public TSeScreen {
public:
    using TSeScreen::onKeyDown;
    using TSeScreen::onKeyUp;
    using TSeScreen::onPointerDown;
    using TSeScreen::onPointerMove;
    using TSeScreen::onPointerUp;

    // Null for a null device or when memory runs out.
    static TSeGuiScreen* create(TScGraphicsDevice* device);
    ~TSeGuiScreen() override;

    // Places the root at (0, 0) with the device's screen size, taking keys without focus.
    bool init(TScGraphicsDevice* device);
    TScGraphicsDevice* getDevice() const { return m_device; }
    // The component side: parent of the screen's widgets. Owned by the screen.
    TSeGuiComponent* getRoot() const { return m_root; }

    // Input-listener character: to the root when it takes keys.
    int32_t onChar(int32_t code) override;
    // The root's paint: the visible widgets in layer order.
    void paint() override;
    // Only inside the root.
    bool onPointerDown(int32_t x, int32_t y) override;
    // Inside the root or while it is pressed.
    bool onPointerMove(int32_t x, int32_t y) override;
    bool onPointerUp(int32_t x, int32_t y) override;
    bool onControlKeyDown(int32_t code) override;
    bool onControlKeyUp(int32_t code) override;
    // Any key code to the root's key path; an engine code then also takes the control-key path,
    // whose result is returned.
    virtual bool dispatchKeyDown(int32_t key);
    virtual bool dispatchKeyUp(int32_t key);

protected:
    TSeGuiScreen();
    // A derived screen whose root is a component of its own (constructed later than this base;
    // only its address is kept here).
    explicit TSeGuiScreen(TSeGuiComponent& root);

private:
    TSeGuiScreen(const TSeGuiScreen&) = delete;
    TSeGuiScreen& operator=(const TSeGuiScreen&) = delete;
    bool rootTakesKeys() const;

    TScGraphicsDevice* m_device = nullptr;
    TSeGuiComponent m_ownRoot;
    TSeGuiComponent* m_root;
};
