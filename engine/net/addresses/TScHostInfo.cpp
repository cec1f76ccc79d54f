/*
 * Pairs a host's address with its name. Storing a name discards the old address object and makes a
 * fresh one, so when both are stored the name goes first and the address last; the other order
 * would lose the address.
 */
#include "engine/net/addresses/TScHostInfo.h"

#include <cstring>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/scheduler/TScNetReserve.h"

TScHostInfo::~TScHostInfo() {
    delete m_address;
}

bool TScHostInfo::setAddress(const TScInetAddress* address) {
    if (!address || !createAddress())
        return false;
    return m_address->setFromRaw(address->getRaw(), address->getLength());
}

bool TScHostInfo::createAddress() {
    if (!m_address)
        m_address = tscNetNewReserved<TScInetAddress>();
    return m_address != nullptr;
}

bool TScHostInfo::setName(const TScHostName* name) {
    if (!replaceAddress())
        return false;
    copyName(name);
    return true;
}

bool TScHostInfo::setAll(const TScInetAddress* address, const TScHostName* name) {
    return setName(name) && setAddress(address);
}

bool TScHostInfo::createAndSetAddress(const TScInetAddress* address) {
    return replaceAddress() && setAddress(address);
}

bool TScHostInfo::replaceAddress() {
    delete m_address;
    // createAddress allocates only when the pointer is null, so without this line it would keep
    // the deleted object and report success.
    m_address = nullptr;
    return createAddress();
}

void TScHostInfo::copyName(const TScHostName* name) {
    if (!name)
        return;
    // A record from elsewhere may lack its zero or misstate its length.
    std::memcpy(m_name.text, name->text, sizeof m_name.text);
    m_name.text[sizeof m_name.text - 1] = 0;
    m_name.length = static_cast<int32_t>(std::strlen(m_name.text));
}
