#pragma once
#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/shell/TScListener.h"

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

protected:
    // Changes the state without telling the listeners, so that a derived machine chooses which
    // old state they are told of next.
    void storeState(int32_t state) { m_state = state; }

private:
    int32_t m_state = -1;
    int32_t m_requestedState = -1;
    int32_t m_dueTime = -1;
    // Listener pointers (not owned); created by init with capacity 5.
    TScDynamicArray* m_listeners = nullptr;
};
