#pragma once
#include <cstdint>

// The interfaces through which the shell reaches the game. One object often implements several.

// Both coordinate pairs carry the same window position; listeners read x and y.
struct TScPointerEvent {
    int32_t rawX;
    int32_t rawY;
    int32_t x;
    int32_t y;
};

// key starts as the platform virtual key; a translating listener replaces it in place.
struct TScKeyEvent {
    int32_t rawKey;
    int32_t key;
};

enum : int32_t {
    TSC_EVENT_FOCUS_LOST = 1,
    TSC_EVENT_FOCUS_GAINED = 2,
    TSC_EVENT_AUDIO_INTERRUPTED = 3,
    TSC_EVENT_CLOSE = 4,
    TSC_EVENT_DEVICE_RESET = 9,
};

class TScListener {
public:
    virtual ~TScListener() = default;
};

class TScFrameController : public TScListener {
public:
    virtual void onTick() {}
    // True suppresses the present of this tick and the later controllers' render.
    virtual bool onRender(void* /*target*/) { return false; }
};

class TScInputListener : public TScListener {
public:
    virtual int32_t onPointerDown(TScPointerEvent* /*event*/) { return 0; }
    virtual int32_t onPointerMove(TScPointerEvent* /*event*/) { return 0; }
    virtual int32_t onPointerUp(TScPointerEvent* /*event*/) { return 0; }
    virtual int32_t onKeyDown(TScKeyEvent* /*event*/) { return 0; }
    virtual int32_t onKeyUp(TScKeyEvent* /*event*/) { return 0; }
    virtual int32_t onChar(int32_t /*code*/) { return 0; }
    virtual int32_t onPointerExtra(TScPointerEvent* /*event*/) { return 0; }
};

class TScSystemListener : public TScListener {
public:
    // True = consumed: later listeners do not see the event.
    virtual bool onSystemEvent(int32_t /*type*/, int32_t /*param1*/, int32_t /*param2*/) { return false; }
};

class TScAppStateListener : public TScListener {
public:
    virtual void onStateChange(int32_t /*oldState*/, int32_t /*newState*/) {}
};
