/*
 * Keeps an integer state, tells the registered listeners about each setState, and can hold one
 * change back until a given tick. A request only stores the state and its due time, with -1
 * meaning none; the change happens when update is polled at or after that tick and goes through
 * setState.
 */
#include "engine/core/TScAppState.h"
#include "engine/core/TScCore.h"

#include <new>

TScAppState::~TScAppState()
{
    delete[] m_listeners;
}

TScAppState* TScAppState::create()
{
    TScAppState* s = new (std::nothrow) TScAppState();
    if (!s)
        return nullptr;
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    return s;
}

bool TScAppState::init()
{
    delete[] m_listeners;
    // Zeroed before allocating, so that after a failure addListener can still start a new array.
    m_listenerCount = 0;
    m_listenerCapacity = 0;
    m_listeners = new (std::nothrow) TScAppStateListener*[5];
    if (!m_listeners)
        return false;
    m_listenerCapacity = 5;
    return true;
}

void TScAppState::setState(int32_t state)
{
    const int32_t old = m_state;
    // Stored before the calls, so a listener that reads getState sees the new value.
    m_state = state;
    for (int32_t i = 0; i < m_listenerCount; ++i)
        m_listeners[i]->onStateChange(old, state);
}

void TScAppState::requestState(int32_t state, int32_t delayMs)
{
    m_requestedState = state;
    // Added as unsigned, because signed overflow would be undefined.
    m_dueTime = static_cast<int32_t>(static_cast<uint32_t>(TScCore::getTick()) + static_cast<uint32_t>(delayMs));
}

void TScAppState::setRequest(int32_t state, int32_t dueTime)
{
    m_requestedState = state;
    m_dueTime = dueTime;
}

int32_t TScAppState::update()
{
    if (m_dueTime == -1)
        return -1;
    if (TScCore::getTick() < m_dueTime)
        return m_dueTime;
    // Cleared first so that a listener may request the next state from inside setState.
    m_dueTime = -1;
    setState(m_requestedState);
    return m_state;
}

void TScAppState::addListener(TScAppStateListener* listener)
{
    if (m_listenerCount == m_listenerCapacity) {
        int32_t cap = m_listenerCapacity ? m_listenerCapacity * 2 : 5;
        auto* grown = new (std::nothrow) TScAppStateListener*[cap];
        if (!grown)
            return;
        // The old array stays in use until its replacement exists; if that allocation fails, the
        // new listener is dropped and the others remain.
        for (int32_t i = 0; i < m_listenerCount; ++i)
            grown[i] = m_listeners[i];
        delete[] m_listeners;
        m_listeners = grown;
        m_listenerCapacity = cap;
    }
    m_listeners[m_listenerCount++] = listener;
}

void TScAppState::removeListener(TScAppStateListener* listener)
{
    for (int32_t i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] == listener) {
            // Closing the gap keeps the registration order; only the first match is removed.
            for (int32_t k = i + 1; k < m_listenerCount; ++k)
                m_listeners[k - 1] = m_listeners[k];
            --m_listenerCount;
            return;
        }
    }
}
