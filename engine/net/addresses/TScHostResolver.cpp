/*
 * Forwards lookups to an implementation that exists only once init has succeeded. Until then
 * lookups return -1, listeners are refused, cancel does nothing and isBusy is false. The local
 * host name takes another path: it is asked of the sockets layer directly, on the calling thread,
 * and needs no init.
 */
#include "engine/net/addresses/TScHostResolver.h"

#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScWinceHostResolver.h"

TScHostResolver::~TScHostResolver() {
    delete m_impl;
}

bool TScHostResolver::init() {
    if (!m_impl)
        m_impl = new (std::nothrow) TScWinceHostResolver();
    return m_impl != nullptr;
}

bool TScHostResolver::addListener(TScLookupListener* listener) {
    return m_impl && m_impl->addListener(listener);
}

void TScHostResolver::removeListener(TScLookupListener* listener) {
    if (m_impl)
        m_impl->removeListener(listener);
}

int32_t TScHostResolver::lookupName(const char* name, TScHostInfo* result) {
    return m_impl ? m_impl->lookupName(name, result) : -1;
}

int32_t TScHostResolver::lookupAddress(uint32_t address, TScHostInfo* result) {
    return m_impl ? m_impl->lookupAddress(address, result) : -1;
}

void TScHostResolver::cancel() {
    if (m_impl)
        m_impl->cancel();
}

bool TScHostResolver::isBusy() const {
    return m_impl && m_impl->isBusy();
}

int32_t TScHostResolver::getLocalHostName(TScHostName* name) {
    TScSocketApi* api = tscSocketApi();
    if (!name || !api)
        return -1;
    // A local buffer takes the name first, so a failing call cannot leave part of a name in the
    // record.
    char text[sizeof name->text];
    if (api->getHostName(text, sizeof text) != 0)
        return -1;
    text[sizeof text - 1] = 0;
    std::memcpy(name->text, text, sizeof text);
    name->length = static_cast<int32_t>(std::strlen(text));
    return 0;
}
