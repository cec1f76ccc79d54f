#pragma once
#include "engine/core/math/TScRectangle.h"
#include "engine/core/shell/TScListener.h"
#include "engine/core/shell/TScListenerList.h"

// An input listener that fans every event out to its own list, translating keys on the way.
class TScInputMultiplexer : public TScInputListener {
public:
    bool addListener(TScInputListener* listener, int32_t priority) {
        return m_listeners.add(listener, priority);
    }
    bool removeListener(TScInputListener* listener) { return m_listeners.remove(listener); }
    void clearListeners() { m_listeners.clear(); }

    // All listeners see the same record; results are the last listener's (0 with none).
    int32_t forwardKey(TScKeyEvent* event, bool down);
    void forwardPointer(TScPointerEvent* event, int32_t kind);
    int32_t forwardChar(int32_t code);
    int32_t forwardPointerExtra(TScPointerEvent* event);

    int32_t onPointerDown(TScPointerEvent* event) override;
    int32_t onPointerMove(TScPointerEvent* event) override;
    int32_t onPointerUp(TScPointerEvent* event) override;
    int32_t onKeyDown(TScKeyEvent* event) override;
    int32_t onKeyUp(TScKeyEvent* event) override;
    int32_t onChar(int32_t code) override;
    int32_t onPointerExtra(TScPointerEvent* event) override;

protected:
    TScListenerList m_listeners;
};

// Turns stylus presses inside registered rectangles into key presses for its own listeners.
class TScTouchKeyMapper : public TScInputMultiplexer {
public:
    ~TScTouchKeyMapper() override;

    // Newest zone wins where zones overlap. False when memory runs out.
    bool addZone(const TScRectangle* rect, int32_t key);
    void clearZones();

    int32_t onPointerDown(TScPointerEvent* event) override;
    int32_t onPointerMove(TScPointerEvent* event) override;
    int32_t onPointerUp(TScPointerEvent* event) override;
    // Keys pass unchanged: zone keys are already engine codes.
    int32_t onKeyDown(TScKeyEvent* event) override;
    int32_t onKeyUp(TScKeyEvent* event) override;

private:
    struct Zone {
        Zone* next;
        TScRectangle rect;
        int32_t key;
    };
    void zoneLogic(const TScPointerEvent* event, int32_t kind);
    void sendKey(int32_t key, bool down);

    Zone* m_zones = nullptr;
    Zone* m_pressedZone = nullptr;
};
