#pragma once
#include <cstdint>

#include "engine/net/transports/TScTransport.h"

// Plain UDP datagrams: bind a socket, send to any address. Received datagrams go to the
// receivers without their sender. The base of the UDP virtual connections.
class TScUdpTransport : public TScTransport {
public:
    ~TScUdpTransport() override = default;

    // A new non-blocking datagram socket (replacing one the transport holds) bound to the
    // address's IPv4 address and port, or to any address and port without one. -1 when the
    // socket cannot be made, else the result of the bind.
    int32_t bind(const TScAddress* address) override;
    // The same on any address and the given port (0 = any).
    virtual int32_t bindAnyPort(int32_t port);
    // The result of sendto, -1 without a socket or an IPv4 address.
    int32_t sendTo(const uint8_t* data, int32_t length, const TScAddress* address) override;

protected:
    // raw: the 16-byte IPv4 structure to bind.
    int32_t bindRaw(const void* raw);
};
