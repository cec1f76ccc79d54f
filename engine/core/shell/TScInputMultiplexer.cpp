/*
 * Passes input events on to a list of listeners and can turn stylus positions into key presses.
 * Every forward call commits the list and then walks the snapshot, so a listener added or removed
 * by a handler counts from the next commit. The multiplexer's own key handlers translate platform
 * codes first, while the touch mapper's leave them as they are. The mapper forwards the pointer
 * event before it sends any key event, and remembers the one zone whose key is down.
 */
#include "engine/core/shell/TScInputMultiplexer.h"

#include <new>

#include "engine/core/shell/TScKeys.h"

int32_t TScInputMultiplexer::forwardKey(TScKeyEvent* event, bool down) {
    // A listener removed while the loop runs is still in the snapshot and still gets the call, so
    // it must stay alive until the loop ends.
    int32_t n = m_listeners.commit();
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The list stores void pointers, so this cast is valid only because addListener takes a
        // TScInputListener pointer. An object with several bases may have a different address for
        // each.
        auto* l = static_cast<TScInputListener*>(m_listeners.get(i));
        result = down ? l->onKeyDown(event) : l->onKeyUp(event);
    }
    return result;
}

void TScInputMultiplexer::forwardPointer(TScPointerEvent* event, int32_t kind) {
    int32_t n = m_listeners.commit();
    for (int32_t i = 0; i < n; ++i) {
        auto* l = static_cast<TScInputListener*>(m_listeners.get(i));
        if (kind == 1)
            l->onPointerDown(event);
        else if (kind == 0)
            l->onPointerMove(event);
        else if (kind == -1)
            l->onPointerUp(event);
    }
}

int32_t TScInputMultiplexer::forwardChar(int32_t code) {
    int32_t n = m_listeners.commit();
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i) result = static_cast<TScInputListener*>(m_listeners.get(i))->onChar(code);
    return result;
}

int32_t TScInputMultiplexer::forwardPointerExtra(TScPointerEvent* event) {
    int32_t n = m_listeners.commit();
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i)
        result = static_cast<TScInputListener*>(m_listeners.get(i))->onPointerExtra(event);
    return result;
}

int32_t TScInputMultiplexer::onPointerDown(TScPointerEvent* event) {
    forwardPointer(event, 1);
    return 0;
}

int32_t TScInputMultiplexer::onPointerMove(TScPointerEvent* event) {
    forwardPointer(event, 0);
    return 0;
}

int32_t TScInputMultiplexer::onPointerUp(TScPointerEvent* event) {
    forwardPointer(event, -1);
    return 0;
}

int32_t TScInputMultiplexer::onKeyDown(TScKeyEvent* event) {
    // Overwrites key in the caller's record, so the listeners see the engine code, while rawKey
    // keeps the platform code.
    event->key = static_cast<int32_t>(tscTranslateKey(static_cast<uint32_t>(event->key)));
    return forwardKey(event, true);
}

int32_t TScInputMultiplexer::onKeyUp(TScKeyEvent* event) {
    event->key = static_cast<int32_t>(tscTranslateKey(static_cast<uint32_t>(event->key)));
    return forwardKey(event, false);
}

int32_t TScInputMultiplexer::onChar(int32_t code) {
    return forwardChar(code);
}

int32_t TScInputMultiplexer::onPointerExtra(TScPointerEvent* event) {
    return forwardPointerExtra(event);
}

TScTouchKeyMapper::~TScTouchKeyMapper() {
    clearZones();
}

bool TScTouchKeyMapper::addZone(const TScRectangle* rect, int32_t key) {
    // Copies the rectangle and links the zone in at the head, which is why the search in zoneLogic
    // meets the newest zone first.
    Zone* z = new (std::nothrow) Zone{m_zones, *rect, key};
    if (!z)
        return false;
    m_zones = z;
    return true;
}

void TScTouchKeyMapper::clearZones() {
    while (m_zones) {
        Zone* next = m_zones->next;
        delete m_zones;
        m_zones = next;
    }
    // The pressed zone was one of those just deleted. No key up is sent for it.
    m_pressedZone = nullptr;
}

void TScTouchKeyMapper::sendKey(int32_t key, bool down) {
    // Calls forwardKey directly, so the code is not translated. The record lives on the stack and
    // is valid only during the call.
    TScKeyEvent e{key, key};
    forwardKey(&e, down);
}

void TScTouchKeyMapper::zoneLogic(const TScPointerEvent* event, int32_t kind) {
    const int64_t x = event->x;
    const int64_t y = event->y;
    Zone* hit = nullptr;
    // A zone at x 10 with width 20 is hit from 10 to 30.
    for (Zone* z = m_zones; z; z = z->next) {
        // Both edges inclusive; 64-bit so that a zone at the edge of the range cannot overflow.
        if (z->rect.x <= x && x <= int64_t(z->rect.x) + z->rect.width && z->rect.y <= y &&
            y <= int64_t(z->rect.y) + z->rect.height) {
            hit = z;
            break;
        }
    }

    // Moving within the pressed zone sends nothing, so the key does not repeat; only lifting the
    // stylus releases it.
    if (hit && hit == m_pressedZone) {
        if (kind == -1) {
            m_pressedZone = nullptr;
            sendKey(hit->key, false);
        }
        return;
    }
    // The stylus has left the pressed zone. Its key goes up before another goes down, so sliding
    // from zone A to zone B gives A up, then B down.
    if (m_pressedZone) {
        Zone* released = m_pressedZone;
        m_pressedZone = nullptr;
        sendKey(released->key, false);
    }
    // A move into a zone presses its key just as a down does; an up never starts a press.
    if (hit && kind != -1) {
        m_pressedZone = hit;
        sendKey(hit->key, true);
    }
}

int32_t TScTouchKeyMapper::onPointerDown(TScPointerEvent* event) {
    forwardPointer(event, 1);
    zoneLogic(event, 1);
    return 0;
}

int32_t TScTouchKeyMapper::onPointerMove(TScPointerEvent* event) {
    forwardPointer(event, 0);
    zoneLogic(event, 0);
    return 0;
}

int32_t TScTouchKeyMapper::onPointerUp(TScPointerEvent* event) {
    forwardPointer(event, -1);
    zoneLogic(event, -1);
    return 0;
}

int32_t TScTouchKeyMapper::onKeyDown(TScKeyEvent* event) {
    return forwardKey(event, true);
}

int32_t TScTouchKeyMapper::onKeyUp(TScKeyEvent* event) {
    return forwardKey(event, false);
}
