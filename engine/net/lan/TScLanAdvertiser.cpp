/*
 * Forwards calls to the implementation that init makes; before that, publish and getLocalPort
 * return -1 and withdraw does nothing.
 */
#include "engine/net/lan/TScLanAdvertiser.h"

#include <new>

#include "engine/net/lan/TScWinceLanAdvertiser.h"

TScLanAdvertiser::~TScLanAdvertiser() {
    delete m_impl;
}

bool TScLanAdvertiser::init(const TScInetAddress* address) {
    // A repeated init keeps the object and only passes it the new address.
    if (!m_impl)
        m_impl = new (std::nothrow) TScWinceLanAdvertiser();
    return m_impl && m_impl->init(address);
}

int32_t TScLanAdvertiser::publish(TScInetServiceRecord* record) {
    return m_impl ? m_impl->publish(record) : -1;
}

void TScLanAdvertiser::withdraw(const TScInetServiceRecord* record) {
    if (m_impl)
        m_impl->withdraw(record);
}

int32_t TScLanAdvertiser::getLocalPort() const {
    return m_impl ? m_impl->getLocalPort() : -1;
}
