/*
 * Forwards publish and withdraw to an implementation, or returns -1 while there is none. One whose
 * own init fails is deleted at once, so a non-null pointer means it is ready and init can be
 * retried.
 */
#include "engine/net/bluetooth/TScBtServiceAdvertiser.h"

#include <new>

#include "engine/net/bluetooth/TScWinceBtServiceAdvertiser.h"

TScBtServiceAdvertiser::~TScBtServiceAdvertiser() {
    delete m_impl;
}

bool TScBtServiceAdvertiser::init() {
    if (!m_impl) {
        m_impl = new (std::nothrow) TScWinceBtServiceAdvertiser();
        if (m_impl && !m_impl->init()) {
            delete m_impl;
            m_impl = nullptr;
        }
    }
    return m_impl != nullptr;
}

int32_t TScBtServiceAdvertiser::publish(const TScBtServiceRecord* record) {
    return m_impl ? m_impl->publish(record) : -1;
}

int32_t TScBtServiceAdvertiser::withdraw() {
    return m_impl ? m_impl->withdraw() : -1;
}
