/*
 * Supplies the behaviour a transport has before a concrete one overrides it: most network
 * operations refuse with -1, while socket ownership, the port query and the passing on of events
 * already work. Socket reports enter through the protected callbacks and go out through
 * tscCallEach, which is given m_life because a callback may destroy the transport during the walk.
 * Derived classes call the bool-returning reports directly and must touch no member after a false.
 */
#include "engine/net/transports/TScTransport.h"

#include "engine/net/sockets/TScSocket.h"

TScTransport::~TScTransport() {
    delete m_socket;
}

int32_t TScTransport::connect(const TScAddress*) {
    return -1;
}

int32_t TScTransport::accept(TScTransport*) {
    return -1;
}

int32_t TScTransport::send(const uint8_t*, int32_t) {
    return -1;
}

int32_t TScTransport::close() {
    setSocket(nullptr);
    return 0;
}

void TScTransport::setSocket(TScSocket* socket) {
    // Setting the socket already held must change nothing: deleting it would leave m_socket
    // pointing at freed memory.
    if (socket == m_socket)
        return;
    delete m_socket;
    m_socket = socket;
}

int32_t TScTransport::query(int32_t option, int32_t flags, uint8_t* out, int32_t outLength) {
    // Asking the virtual getPortSocket rather than reading m_socket lets a transport that borrows
    // another's socket still report a port.
    TScSocket* socket = getPortSocket();
    if (outLength != QUERY_LENGTH || !socket)
        return -1;
    return socket->queryLocalPort(flags, option, out);
}

int32_t TScTransport::setOption(int32_t, int32_t, int32_t, int32_t) {
    return -1;
}

int32_t TScTransport::bind(const TScAddress*) {
    return -1;
}

int32_t TScTransport::listen(int32_t) {
    return -1;
}

int32_t TScTransport::sendTo(const uint8_t*, int32_t, const TScAddress*) {
    return -1;
}

void TScTransport::onConnected() {
    reportConnected();
}

void TScTransport::onDisconnected(int32_t code) {
    reportDisconnected(code);
}

void TScTransport::onAccepted() {
    reportAccepted();
}

void TScTransport::onWritable() {
    tscCallEach<TScCommListener>(m_listeners, m_life, [](TScCommListener* l) { l->onWritable(); });
}

void TScTransport::onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) {}

void TScTransport::onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) {
    deliver(data, length);
}

bool TScTransport::reportConnected() {
    return tscCallEach<TScCommListener>(m_listeners, m_life, [](TScCommListener* l) { l->onConnected(); });
}

bool TScTransport::reportDisconnected(int32_t code) {
    return tscCallEach<TScCommListener>(m_listeners, m_life,
                                        [code](TScCommListener* l) { l->onDisconnected(code); });
}

bool TScTransport::reportAccepted() {
    return tscCallEach<TScCommListener>(m_listeners, m_life, [](TScCommListener* l) { l->onAccepted(); });
}

bool TScTransport::deliver(const uint8_t* data, int32_t length) {
    return tscCallEach<TScPacketReceiver>(
        m_receivers, m_life, [data, length](TScPacketReceiver* r) { r->onReceive(data, length, nullptr); });
}
