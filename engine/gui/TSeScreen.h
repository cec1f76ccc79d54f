#pragma once
// One full screen of an application: what the application tells the current screen when it
// becomes current or stops being current, once per frame (update, then paint), and for every
// pointer and key event. Header-only, so that whoever drives screens (the scene graph's state
// manager, the game's data hub) needs no link to the GUI library. Screens are owned by whoever
// made them; a screen owns nothing of its driver.
//
// Two ways reach a screen. Registered as an engine input listener, it receives the raw event
// records through the TScInputListener operations (which do nothing here). Driven by a caller,
// it receives plain integers: pointer positions in screen pixels, and key codes split by kind
// with tseRouteKey, platform codes (below TSC_KEY_UP) to onKeyDown / onKeyUp and engine codes to
// onControlKeyDown / onControlKeyUp. The screen operations never read a TScKeyEvent: after the
// input multiplexer's translation a key event's `key` may already be an engine code (on a PC Tab
// becomes TSC_KEY_A and Enter TSC_KEY_C while rawKey stays 9 and 13), and that is the code the
// screen sees. Results are consumed flags that no driver needs to read.

#include <cstdint>

#include "engine/core/shell/TScKeys.h"
#include "engine/core/shell/TScListener.h"

class TSeScreen : public TScInputListener {
public:
    // The raw event operations keep their names next to the integer ones below.
    using TScInputListener::onKeyDown;
    using TScInputListener::onKeyUp;
    using TScInputListener::onPointerDown;
    using TScInputListener::onPointerMove;
    using TScInputListener::onPointerUp;

    // The screen becomes current / stops being current (before it is deleted).
    virtual void enter() {}
    virtual void leave() {}
    // Once per frame, update first.
    virtual void update() {}
    virtual void paint() {}

    // Screen pixels after the engine's rotation.
    virtual bool onPointerDown(int32_t /*x*/, int32_t /*y*/) { return false; }
    virtual bool onPointerMove(int32_t /*x*/, int32_t /*y*/) { return false; }
    virtual bool onPointerUp(int32_t /*x*/, int32_t /*y*/) { return false; }
    // Platform key codes.
    virtual bool onKeyDown(int32_t /*key*/) { return false; }
    virtual bool onKeyUp(int32_t /*key*/) { return false; }
    // Engine key codes (TSC_KEY_UP and above).
    virtual bool onControlKeyDown(int32_t /*code*/) { return false; }
    virtual bool onControlKeyUp(int32_t /*code*/) { return false; }
};

// True for an engine key code; every lower code (negative ones included) is a platform code.
inline bool tseIsEngineKey(int32_t key) {
    return key >= static_cast<int32_t>(TSC_KEY_UP);
}

// Hands a key press or release to the screen operation of its kind.
inline bool tseRouteKey(TSeScreen& screen, int32_t key, bool down) {
    if (tseIsEngineKey(key))
        return down ? screen.onControlKeyDown(key) : screen.onControlKeyUp(key);
    return down ? screen.onKeyDown(key) : screen.onKeyUp(key);
}
