#pragma once
#include "engine/core/TScListener.h"

#include <cstdint>

// An integer state with listeners told of every change and one pending delayed request.
class TScAppState {
public:
    TScAppState() = default;
    virtual ~TScAppState();
    TScAppState(const TScAppState&) = delete;
    TScAppState& operator=(const TScAppState&) = delete;

    // Null when allocation fails.
    static TScAppState* create();
    bool init();

    int32_t getState() const { return m_state; }
    // Tells every listener, in registration order, even when the state does not change.
    virtual void setState(int32_t state);
    // Replaces any earlier request; due at the engine clock now + delayMs.
    void requestState(int32_t state, int32_t delayMs);
    void setRequest(int32_t state, int32_t dueTime);
    void cancelRequest() { m_dueTime = -1; }
    // -1 without request, the due time while waiting; performs the change once due and then
    // returns the new state.
    int32_t update();

    void addListener(TScAppStateListener* listener);
    void removeListener(TScAppStateListener* listener);

    int32_t getRequestedState() const { return m_requestedState; }
    int32_t getDueTime() const { return m_dueTime; }

private:
    int32_t m_state = -1;
    int32_t m_requestedState = -1;
    int32_t m_dueTime = -1;
    // Pointer array, capacity 5 at init, doubled when full.
    TScAppStateListener** m_listeners = nullptr;
    int32_t m_listenerCount = 0;
    int32_t m_listenerCapacity = 0;
};
