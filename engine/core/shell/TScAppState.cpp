/*
 * Holds a current state and at most one pending change, which waits for its due tick until
 * update() applies it through setState(), where listeners hear of it. create() hands out an object
 * only once its listener array is allocated.
 */
#include "engine/core/shell/TScAppState.h"

#include <new>

#include "engine/core/shell/TScCore.h"

TScAppState::~TScAppState() {
    delete m_listeners;
}

TScAppState* TScAppState::create() {
    TScAppState* s = new (std::nothrow) TScAppState();
    if (!s)
        return nullptr;
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    return s;
}

bool TScAppState::init() {
    delete m_listeners;
    m_listeners = new (std::nothrow) TScDynamicArray(static_cast<int32_t>(sizeof(TScAppStateListener*)));
    if (!m_listeners || !m_listeners->allocate(5)) {
        delete m_listeners;
        m_listeners = nullptr;
        return false;
    }
    return true;
}

// The new state is stored before the listeners run, and they are called even when it equals the
// old one.
void TScAppState::setState(int32_t state) {
    const int32_t old = m_state;
    m_state = state;
    if (!m_listeners)
        return;
    for (int32_t i = 0; i < m_listeners->size(); ++i)
        (*static_cast<TScAppStateListener**>(m_listeners->get(i)))->onStateChange(old, state);
}

void TScAppState::requestState(int32_t state, int32_t delayMs) {
    m_requestedState = state;
    // The sum is unsigned so that overflow wraps instead of being undefined. At tick 1000 a delay
    // of 250 gives 1250: update() at 1249 still waits, at 1250 it switches.
    m_dueTime =
        static_cast<int32_t>(static_cast<uint32_t>(TScCore::getTick()) + static_cast<uint32_t>(delayMs));
}

void TScAppState::setRequest(int32_t state, int32_t dueTime) {
    m_requestedState = state;
    m_dueTime = dueTime;
}

int32_t TScAppState::update() {
    if (m_dueTime == -1)
        return -1;
    if (TScCore::getTick() < m_dueTime)
        return m_dueTime;
    // Cleared first so that a listener may request the next state from inside setState.
    m_dueTime = -1;
    setState(m_requestedState);
    return m_state;
}

void TScAppState::addListener(TScAppStateListener* listener) {
    if (m_listeners)
        m_listeners->add(&listener);
}

void TScAppState::removeListener(TScAppStateListener* listener) {
    if (m_listeners)
        m_listeners->removeValue(&listener);
}
