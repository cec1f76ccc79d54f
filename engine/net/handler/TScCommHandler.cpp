/*
 * Builds and tears down the stack of transport, dispatcher and channel, and carries data through
 * it. Outgoing payloads go into the one reused m_message and are queued on the channel; incoming
 * datagrams go into m_receivePacket and on to the same channel. open comes first, then listen,
 * connect or accept, and m_closed holds sends back until a connection is reported. close only
 * unhooks and closes the transport, so the built parts stay for another connection.
 */
#include "engine/net/handler/TScCommHandler.h"

#include <new>

#include "engine/net/addresses/TScAddress.h"
#include "engine/net/channels/TScCommChannel.h"
#include "engine/net/handler/TScPacketDispatcher.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/transports/TScBtTransport.h"
#include "engine/net/transports/TScUdpConnectionTransport.h"

namespace {
int32_t capped(int32_t size) {
    return size > TScCommHandler::MAX_SIZE ? TScCommHandler::MAX_SIZE : size;
}
}  // namespace

TScCommHandler::TScCommHandler(int32_t messageCapacity, int32_t window, int32_t datagramSize)
    : m_messageCapacity(capped(messageCapacity)), m_window(window), m_datagramSize(capped(datagramSize)) {}

TScCommHandler::~TScCommHandler() {
    destroyParts();
}

bool TScCommHandler::addReceiver(TScPacketReceiver* receiver) {
    return m_dispatcher && receiver && m_dispatcher->addReceiver(receiver, receiver->getReceiverId());
}

void TScCommHandler::removeReceiver(TScPacketReceiver* receiver) {
    if (m_dispatcher && receiver)
        m_dispatcher->removeReceiver(receiver, receiver->getReceiverId());
}

bool TScCommHandler::open(int32_t kind) {
    // m_message is made last, so when it is set everything else was built too.
    if (m_message)
        return true;
    if (kind == TSC_COMM_UDP)
        m_transport = new (std::nothrow) TScUdpConnectionTransport();
    else if (kind == TSC_COMM_BLUETOOTH)
        m_transport = new (std::nothrow) TScBtTransport();
    else
        return false;
    m_kind = kind;
    if (m_transport)
        m_dispatcher = new (std::nothrow) TScPacketDispatcher(m_transport);
    if (m_dispatcher) {
        m_dispatcher->init();
        m_channel = new (std::nothrow)
            TScCommChannel(m_dispatcher, m_datagramSize, m_messageCapacity, m_window, kind);
        // A constructed channel owns the dispatcher; without one, the dispatcher has to be deleted
        // here.
        if (!m_channel)
            delete m_dispatcher;
    }
    if (!m_channel) {
        m_dispatcher = nullptr;
        destroyParts();
        return false;
    }
    if (m_channel->init() && hookTransport() && attachChannels(m_channel, m_channel)) {
        m_message = new (std::nothrow) TScMessagePacket();
        if (m_message && m_message->allocate(m_messageCapacity))
            return true;
    }
    destroyParts();
    return false;
}

int32_t TScCommHandler::listen(const TScAddress* address, int32_t backlog) {
    // Hooks again because an earlier close took this handler off the transport.
    if (!m_transport || !hookTransport())
        return -1;
    if (address)
        m_localPort = static_cast<uint16_t>(address->getPort());
    m_bound = true;
    if (m_transport->bind(address) != 0 || m_transport->listen(backlog) != 0)
        return -1;
    // Bluetooth takes one more step, whose result becomes the result of listen; UDP is done at
    // this point.
    if (m_kind == TSC_COMM_BLUETOOTH)
        return m_transport->setOption(TScBtTransport::OPTION_LISTEN_MODE, TScBtTransport::LISTEN_MODE_VALUE,
                                      0, 0);
    return m_kind == TSC_COMM_UDP ? 0 : -1;
}

int32_t TScCommHandler::connect(const TScAddress* address) {
    if (!m_transport || !hookTransport())
        return -1;
    // Binds here only for an inet target, and only when listen has not been called since the last
    // close, so the address given to listen stands.
    if (address && address->getKind() == TScAddress::KIND_INET && !m_bound) {
        if (TScUdpTransport* udp = dynamic_cast<TScUdpTransport*>(m_transport))
            udp->bindAnyPort(m_localPort);
    }
    return m_transport->connect(address);
}

int32_t TScCommHandler::accept(TScCommHandler* other) {
    // The other handler is hooked before the accept, so that its own listeners hear about the
    // connection.
    if (!m_transport || !other || !other->m_transport || !other->hookTransport())
        return -1;
    return m_transport->accept(other->m_transport);
}

int32_t TScCommHandler::send(const void* data, int32_t length, const TScSendInfo* info) {
    if (m_closed || !data || !info || !m_message || !m_sendChannel)
        return 0;
    if (!m_message->setPayload(data, length))
        return 0;
    m_message->setReceiverId(info->receiverId);
    // The packet is reused: an urgent message must not leave its priority to the next one.
    m_message->setPriority(TScMessagePacket::DEFAULT_PRIORITY);
    m_message->setDeliveryType(info->deliveryType);
    return m_sendChannel->queueMessage(m_message);
}

int32_t TScCommHandler::close() {
    if (m_transport) {
        // Unhooked first, so that whatever the transport reports while closing no longer reaches
        // this handler or its listeners.
        unhookTransport();
        m_transport->close();
    }
    m_bound = false;
    m_closed = true;
    return 0;
}

int32_t TScCommHandler::getLocalPort() {
    if (!m_transport)
        return -1;
    // Asks the transport until a port is known and then keeps it. The answer has the low byte
    // first: bytes 0x39, 0x30 give 0x3039, port 12345. A failed query returns 0, and the next call
    // asks again.
    if (m_localPort == 0) {
        uint8_t out[TScTransport::QUERY_LENGTH] = {};
        if (m_transport->query(TScTransport::OPTION_LOCAL_PORT, 0, out, TScTransport::QUERY_LENGTH) == 0)
            m_localPort = static_cast<uint16_t>(out[0] | out[1] << 8);
    }
    return m_localPort;
}

void TScCommHandler::onConnected() {
    // Cleared before the listeners run, so that a listener can already send from its callback.
    m_closed = false;
    tscCallEach<TScCommListener>(m_listeners, m_life, [](TScCommListener* l) { l->onConnected(); });
}

void TScCommHandler::onDisconnected(int32_t code) {
    tscCallEach<TScCommListener>(m_listeners, m_life,
                                 [code](TScCommListener* l) { l->onDisconnected(code); });
}

void TScCommHandler::onAccepted() {
    m_closed = false;
    tscCallEach<TScCommListener>(m_listeners, m_life, [](TScCommListener* l) { l->onAccepted(); });
}

void TScCommHandler::onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) {
    if (!m_receivePacket || !m_receiveChannel || length > MAX_SIZE || !m_receivePacket->set(data, length))
        return;
    m_receiveChannel->receive(m_receivePacket, 0);
}

bool TScCommHandler::attachChannels(TScCommChannel* receiveChannel, TScCommChannel* sendChannel) {
    if (!m_receivePacket) {
        // Sized for the largest datagram rather than for m_datagramSize, so a peer's 1450 bytes
        // are taken even when this side sends 512 at most.
        m_receivePacket = new (std::nothrow) TScTaggedPacket();
        if (!m_receivePacket || !m_receivePacket->allocate(MAX_SIZE)) {
            delete m_receivePacket;
            m_receivePacket = nullptr;
            return false;
        }
    }
    m_receiveChannel = receiveChannel;
    m_sendChannel = sendChannel;
    return true;
}

bool TScCommHandler::hookTransport() {
    if (!m_transport)
        return false;
    TScCommListener* listener = this;
    TScPacketReceiver* receiver = this;
    // open, listen, connect and accept all come through here, so a registration is made only when
    // it is missing.
    if (!m_transport->hasListener(listener) && !m_transport->addListener(listener))
        return false;
    if (!m_transport->hasReceiver(receiver) && !m_transport->addReceiver(receiver)) {
        // Takes back the listener registration, so that a failure does not leave the handler half
        // hooked.
        m_transport->removeListener(listener);
        return false;
    }
    return true;
}

void TScCommHandler::unhookTransport() {
    m_transport->removeListener(this);
    m_transport->removeReceiver(this);
}

void TScCommHandler::destroyParts() {
    // Runs for a half-built stack as well as a full one, hence the null check. Unhooking comes
    // first so that deleting the transport reports nothing to this handler.
    if (m_transport) {
        unhookTransport();
        delete m_transport;
        m_transport = nullptr;
    }
    delete m_message;
    m_message = nullptr;
    delete m_channel;
    m_channel = nullptr;
    // Already deleted by the channel that owned it.
    m_dispatcher = nullptr;
    m_receiveChannel = m_sendChannel = nullptr;
    delete m_receivePacket;
    m_receivePacket = nullptr;
}
