/*
 * Carries whole datagrams over a non-blocking RFCOMM stream. Outgoing data goes straight to the
 * socket, and whatever a partial write leaves behind is kept in m_unsent and pushed out by the
 * next send or the next writable event. Incoming bytes pass through the framer, which yields
 * complete packets for delivery. Both buffers belong to one connection, so they are reset whenever
 * the socket is replaced or closed.
 */
#include "engine/net/transports/TScBtTransport.h"

#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScAddress.h"
#include "engine/net/sockets/TScSocket.h"

TScBtTransport::~TScBtTransport() {
    close();
}

TScSocket* TScBtTransport::makeSocket() {
    TScSocket* socket = new (std::nothrow) TScSocket();
    setSocket(socket);
    resetStream();
    if (!socket || socket->create(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM) != 0) {
        setSocket(nullptr);
        return nullptr;
    }
    // connect and send count on would-block answers instead of waiting. The listener and receiver
    // are attached before any bind or connect, so no event is missed.
    uint32_t nonBlocking = 1;
    socket->ioctl(TSC_FIONBIO, &nonBlocking);
    socket->setListener(this);
    socket->setReceiver(this);
    return socket;
}

void TScBtTransport::resetStream() {
    m_framer.reset();
    m_unsentSize = m_unsentAt = 0;
}

int32_t TScBtTransport::bind(const TScAddress*) {
    TScSocket* socket = makeSocket();
    if (!socket)
        return -1;
    TScSockAddrBth any{};
    any.family = TSC_AF_BTH;
    return socket->bind(&any, sizeof any);
}

int32_t TScBtTransport::connect(const TScAddress* address) {
    if (!address || address->getKind() != TScAddress::KIND_BLUETOOTH)
        return -1;
    TScSocket* socket = makeSocket();
    return socket ? socket->connect(address->getRaw(), address->getLength()) : -1;
}

int32_t TScBtTransport::accept(TScTransport* target) {
    TScBtTransport* other = dynamic_cast<TScBtTransport*>(target);
    // The transport cannot be its own target, because the new socket would take the place of the
    // listening one.
    if (!getSocket() || !other || other == this)
        return -1;
    TScSocket* socket = new (std::nothrow) TScSocket();
    if (!socket)
        return -1;
    // This socket has no descriptor yet; the listening socket fills it in when a connection
    // arrives. Attaching the other transport now lets both success and failure reach it.
    socket->setListener(other);
    socket->setReceiver(other);
    other->setSocket(socket);
    other->resetStream();
    return getSocket()->acceptInto(socket);
}

int32_t TScBtTransport::send(const uint8_t* data, int32_t length) {
    TScSocket* socket = getSocket();
    // The upper limit also guarantees that any remainder fits in m_unsent.
    if (!socket || socket->getDescriptor() < 0 || !data || length > MAX_DATAGRAM)
        return -1;
    if (length <= 0)
        return 0;
    // Older bytes must leave first, or the new datagram would land in the middle of the previous
    // one. The caller keeps its data and offers it again.
    if (!flushUnsent())
        return 0;
    const int32_t sent = socket->send(data, length);
    if (sent < 0) {
        TScSocketApi* api = tscSocketApi();
        return api && api->getLastError() == TSC_WSAEWOULDBLOCK ? 0 : -1;
    }
    // The stream holds part of the datagram now: the rest must follow before anything else.
    if (sent < length) {
        // If the socket takes 60 of 100 bytes, the last 40 are kept and 100 is returned: the
        // datagram counts as sent, and the caller must not repeat it.
        std::memcpy(m_unsent, data + sent, static_cast<size_t>(length - sent));
        m_unsentSize = length - sent;
        m_unsentAt = 0;
    }
    return length;
}

bool TScBtTransport::flushUnsent() {
    TScSocket* socket = getSocket();
    // Each pass moves on by what was taken: with 40 bytes left and 25 accepted, the next attempt
    // sends 15. A refused attempt still marks the socket as sending, so a writable event brings
    // control back here.
    while (m_unsentAt < m_unsentSize && socket) {
        const int32_t sent = socket->send(m_unsent + m_unsentAt, m_unsentSize - m_unsentAt);
        if (sent <= 0)
            return false;
        m_unsentAt += sent;
    }
    // Reached with bytes left only when there is no socket to write to.
    if (m_unsentAt < m_unsentSize)
        return false;
    m_unsentSize = m_unsentAt = 0;
    return true;
}

int32_t TScBtTransport::close() {
    resetStream();
    return TScTransport::close();
}

int32_t TScBtTransport::listen(int32_t) {
    TScSocket* socket = getSocket();
    return socket ? socket->listen(2147483647) : -1;
}

int32_t TScBtTransport::setOption(int32_t option, int32_t value, int32_t, int32_t) {
    return option == OPTION_LISTEN_MODE && value == LISTEN_MODE_VALUE ? 0 : -1;
}

int32_t TScBtTransport::sendTo(const uint8_t* data, int32_t length, const TScAddress* address) {
    TScSocket* socket = getSocket();
    if (!socket || !address)
        return -1;
    return socket->sendTo(data, length, address->getRaw());
}

void TScBtTransport::onConnected() {
    // Cleared before anyone is told, so the first bytes of the new link are read as the start of a
    // packet.
    m_framer.reset();
    reportConnected();
}

void TScBtTransport::onAccepted() {
    m_framer.reset();
    reportAccepted();
}

void TScBtTransport::onWritable() {
    // The remainder goes out before the base class is told, so a datagram sent in response finds
    // as clear a stream as possible.
    flushUnsent();
    TScTransport::onWritable();
}

void TScBtTransport::onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) {
    // One receive can hold several packets or only part of one. The loop delivers the complete
    // ones, and an unfinished tail waits in the framer for the next call.
    m_framer.push(data, length);
    for (;;) {
        const uint8_t* packet = nullptr;
        int32_t size = 0;
        const TScTaggedStreamFramer::Result r = m_framer.next(&packet, &size);
        if (r == TScTaggedStreamFramer::NEED_MORE)
            return;
        if (r == TScTaggedStreamFramer::BROKEN) {
            // The socket stays (closed) until the owner closes the transport.
            if (TScSocket* socket = getSocket())
                socket->close();
            reportDisconnected(TSC_WSAECONNABORTED);
            return;
        }
        // A receiver may close or delete the transport.
        if (!deliver(packet, size))
            return;
    }
}
