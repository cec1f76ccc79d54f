/*
 * Forwards calls to the implementation that init makes. Before that, listeners are refused,
 * queries return -1 and no search is reported as under way.
 */
#include "engine/net/lan/TScLanBrowser.h"

#include <new>

#include "engine/net/lan/TScWinceLanBrowser.h"

TScLanBrowser::~TScLanBrowser() {
    delete m_impl;
}

bool TScLanBrowser::init() {
    if (!m_impl) {
        m_impl = new (std::nothrow) TScWinceLanBrowser();
        // A half-made implementation is deleted, so a set m_impl means a ready one and a later
        // init can try again.
        if (m_impl && !m_impl->init()) {
            delete m_impl;
            m_impl = nullptr;
        }
    }
    return m_impl != nullptr;
}

bool TScLanBrowser::addListener(TScLanBrowserListener* listener) {
    return m_impl && m_impl->addListener(listener);
}

void TScLanBrowser::removeListener(TScLanBrowserListener* listener) {
    if (m_impl)
        m_impl->removeListener(listener);
}

int32_t TScLanBrowser::queryAddress(const TScInetAddress* address, int32_t timeoutMs) {
    return m_impl ? m_impl->queryAddress(address, timeoutMs) : -1;
}

int32_t TScLanBrowser::broadcastQuery(uint16_t port, int32_t timeoutMs) {
    return m_impl ? m_impl->broadcastQuery(port, timeoutMs) : -1;
}

int32_t TScLanBrowser::stop() {
    // Without an implementation there is nothing to stop, which counts as success.
    return m_impl ? m_impl->stop() : 0;
}

bool TScLanBrowser::isSearching() const {
    return m_impl && m_impl->isSearching();
}
