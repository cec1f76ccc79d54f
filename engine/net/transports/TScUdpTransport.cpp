/*
 * Creates and binds non-blocking UDP sockets over IPv4 and sends datagrams through them. Both bind
 * forms fill an address structure and meet in bindRaw, which gives the new socket to the base
 * transport and registers this object for its reports. Sending needs a socket to be held already.
 */
#include "engine/net/transports/TScUdpTransport.h"

#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScAddress.h"
#include "engine/net/sockets/TScSocket.h"

int32_t TScUdpTransport::bind(const TScAddress* address) {
    // The zeroed structure already means any address and any port, so a null address needs no
    // further filling.
    TScSockAddrIn raw{};
    raw.family = TSC_AF_INET;
    if (address) {
        if (address->getKind() != TScAddress::KIND_INET)
            return -1;
        raw = *static_cast<const TScSockAddrIn*>(address->getRaw());
    }
    return bindRaw(&raw);
}

int32_t TScUdpTransport::bindAnyPort(int32_t port) {
    TScSockAddrIn raw{};
    raw.family = TSC_AF_INET;
    raw.port = tscHostToNet16(static_cast<uint16_t>(port));
    raw.address = TSC_INADDR_ANY;
    return bindRaw(&raw);
}

int32_t TScUdpTransport::sendTo(const uint8_t* data, int32_t length, const TScAddress* address) {
    TScSocket* socket = getSocket();
    if (!socket || !address || address->getKind() != TScAddress::KIND_INET)
        return -1;
    return socket->sendTo(data, length, address->getRaw());
}

int32_t TScUdpTransport::bindRaw(const void* raw) {
    TScSocket* socket = new (std::nothrow) TScSocket();
    // Ownership passes before create is tried, so setSocket(nullptr) can delete the socket on
    // failure. The earlier socket is gone even if allocation failed.
    setSocket(socket);
    if (!socket || socket->create(TSC_AF_INET, TSC_SOCK_DGRAM, TSC_IPPROTO_IP) != 0) {
        setSocket(nullptr);
        return -1;
    }
    uint32_t nonBlocking = 1;
    socket->ioctl(TSC_FIONBIO, &nonBlocking);
    socket->setListener(this);
    socket->setReceiver(this);
    return socket->bind(raw, sizeof(TScSockAddrIn));
}
