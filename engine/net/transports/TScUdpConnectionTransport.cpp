/*
 * Runs a small connection protocol over UDP datagrams: m_role selects how a datagram is read and
 * m_state how far the connection has come. A listener matches the sender to an accepted connection
 * and calls its handle, so accepted connections and clients both end in receiveFromPeer. The same
 * timer callback serves connect repeats, the handshake limit and keep-alives, depending on the
 * state. A report may delete the object, so state changes and replies come before it, and members
 * are used afterwards only if it returned true.
 */
#include "engine/net/transports/TScUdpConnectionTransport.h"

#include <cstring>
#include <new>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/net/sockets/TScSocket.h"

TScUdpConnectionTransport::~TScUdpConnectionTransport() {
    // Closing here, while this class's members still exist, unhooks the listener and accepted
    // connections so that none keeps a pointer to a destroyed object.
    close();
}

int32_t TScUdpConnectionTransport::connect(const TScAddress* address) {
    // A set m_listener means the object is still hooked to a listener; once unhooked, a former
    // accepted connection may become a client.
    if (m_role == ROLE_LISTENER || m_listener)
        return -1;
    m_role = ROLE_CLIENT;
    if (!getSocket() || m_state != STATE_IDLE || !address || address->getKind() != TScAddress::KIND_INET)
        return -1;
    if (!makeConnection())
        return -1;
    m_peer->setFromRaw(address->getRaw(), address->getLength());
    m_connectRepeats = 0;
    m_silent = 0;
    // The peer and buffer must exist before this send. Its result is ignored because the timer
    // repeats the connect anyway.
    sendKind(KIND_CONNECT);
    m_state = STATE_CONNECTING;
    armTimer(CONNECT_FIRST_MS);
    return 0;
}

int32_t TScUdpConnectionTransport::accept(TScTransport* target) {
    if (!getSocket() || m_pending || m_role == ROLE_ACCEPTED)
        return -1;
    // The role is taken before the target is checked, so a refused target still leaves this object
    // a listener.
    m_role = ROLE_LISTENER;
    TScUdpConnectionTransport* connection = dynamic_cast<TScUdpConnectionTransport*>(target);
    if (!connection || connection == this || connection->m_state != STATE_IDLE || connection->m_listener ||
        connection->m_role == ROLE_LISTENER)
        return -1;
    connection->m_role = ROLE_ACCEPTED;
    if (!connection->makeConnection())
        return -1;
    connection->m_silent = 0;
    // The two links serve different directions: m_listener gives the connection a socket to send
    // through, m_pending lets the listener find it when a new client's connect arrives.
    connection->m_listener = this;
    m_pending = connection;
    return 0;
}

int32_t TScUdpConnectionTransport::send(const uint8_t* data, int32_t length) {
    // Tested before the null check, so null data with length 0 gives 0, not -1.
    if (length <= 0)
        return 0;
    if (length > MAX_PAYLOAD || !data)
        return -1;
    if (m_role == ROLE_LISTENER)
        return 0;
    if (m_state != STATE_CONNECTED)
        return -1;
    m_sendBuffer[0] = KIND_DATA;
    // The payload starts after the kind byte: 4094 bytes of data make a 4095-byte datagram, which
    // fits the 4096-byte buffer.
    std::memcpy(m_sendBuffer + 1, data, static_cast<size_t>(length));
    return sendToPeer(length + 1);
}

int32_t TScUdpConnectionTransport::close() {
    // The order matters: a disconnect needs the socket, peer address and send buffer, so it goes
    // out before they are freed, and before the state becomes idle. An accepted connection only
    // leaves its listener, since the socket it uses is not its own. The role survives the close.
    disarmTimer();
    if (m_role == ROLE_LISTENER) {
        dropAccepted();
        setSocket(nullptr);
    } else if (m_role == ROLE_ACCEPTED) {
        leaveListener();
    } else {
        if (m_state != STATE_IDLE)
            sendKind(KIND_DISCONNECT);
        setSocket(nullptr);
    }
    releaseConnection();
    m_state = STATE_IDLE;
    m_silent = 0;
    m_connectRepeats = 0;
    return 0;
}

void TScUdpConnectionTransport::onReceive(const uint8_t* data, int32_t length,
                                          const TScPacketSource* source) {
    const TScAddress* sender = source ? source->address : nullptr;
    // The length test lets the handlers read data[0], and the kind test makes the cast below
    // valid.
    if (!data || length <= 0 || !sender || sender->getKind() != TScAddress::KIND_INET)
        return;
    handle(data, length, static_cast<const TScInetAddress*>(sender));
}

TScSocket* TScUdpConnectionTransport::getPortSocket() const {
    return sendingSocket();
}

void TScUdpConnectionTransport::onTimer(int32_t) {
    if (m_state == STATE_CONNECTING)
        onConnectTimer();
    else if (m_state == STATE_CONNECTED)
        onKeepAliveTimer();
}

void TScUdpConnectionTransport::onConnectTimer() {
    if (m_role == ROLE_ACCEPTED) {
        // The client never answered: the owner may close this connection and accept anew.
        reportDisconnected(DISCONNECT_LISTENER_CLOSED);
        return;
    }
    // The first connect waits 8000 ms and each of the five repeats 16000 ms, so a silent peer is
    // given up after 8 + 5 * 16 = 88 seconds and six datagrams.
    if (m_connectRepeats < CONNECT_REPEATS) {
        sendKind(KIND_CONNECT);
        ++m_connectRepeats;
        armTimer(CONNECT_REPEAT_MS);
        return;
    }
    // Closing comes first because the listener may delete this object during the report.
    close();
    reportDisconnected(DISCONNECT_TIMED_OUT);
}

void TScUdpConnectionTransport::onKeepAliveTimer() {
    // Starting at 0, four expiries each send a keep-alive and raise the count to 4; the fifth, 5 *
    // 2666 = 13330 ms after the first arming, closes the connection. Anything valid heard from the
    // peer sets the count back to 0.
    if (m_silent < SILENT_PERIODS) {
        ++m_silent;
        sendKind(KIND_KEEP_ALIVE);
        armTimer(KEEP_ALIVE_MS);
        return;
    }
    close();
    reportDisconnected(DISCONNECT_TIMED_OUT);
}

void TScUdpConnectionTransport::handle(const uint8_t* data, int32_t length, const TScInetAddress* sender) {
    switch (m_role) {
        case ROLE_LISTENER:
            receiveAsListener(data, length, sender);
            break;
        case ROLE_ACCEPTED:
            receiveAsAccepted(data, length, sender);
            break;
        default:
            receiveAsClient(data, length, sender);
            break;
    }
}

void TScUdpConnectionTransport::receiveAsListener(const uint8_t* data, int32_t length,
                                                  const TScInetAddress* sender) {
    TScUdpConnectionTransport* connection = findAccepted(sender);
    switch (data[0]) {
        case KIND_CONNECT:
            // A repeated connect belongs to its connection, which answers again; only a new
            // sender takes the waiting target.
            if (!connection && m_pending && m_accepted.prepend(m_pending)) {
                // The target joins the list before handle gives it the sender's address, and later
                // datagrams then find it through findAccepted. If prepend fails, the target keeps
                // waiting and a repeated connect can try again.
                connection = m_pending;
                m_pending = nullptr;
            }
            break;
        case KIND_DATA:
        case KIND_DISCONNECT:
        case KIND_KEEP_ALIVE:
            m_silent = 0;
            break;
        default:
            return;
    }
    if (connection)
        connection->handle(data, length, sender);
}

void TScUdpConnectionTransport::receiveAsAccepted(const uint8_t* data, int32_t length,
                                                  const TScInetAddress* sender) {
    if (data[0] != KIND_CONNECT) {
        receiveFromPeer(data, length);
        return;
    }
    // Only the first connect stores the peer and starts the 10-second limit. A repeated one just
    // gets another acknowledgement, so it cannot prolong an unfinished handshake.
    if (m_state == STATE_IDLE) {
        m_peer->setFromRaw(sender->getRaw(), sender->getLength());
        m_state = STATE_CONNECTING;
        armTimer(HANDSHAKE_TIMEOUT_MS);
    }
    sendKind(KIND_DATA);
}

void TScUdpConnectionTransport::receiveAsClient(const uint8_t* data, int32_t length,
                                                const TScInetAddress* sender) {
    // Only the peer may speak to a client, and only while it has a connection.
    if (m_state != STATE_IDLE && isPeer(sender))
        receiveFromPeer(data, length);
}

void TScUdpConnectionTransport::receiveFromPeer(const uint8_t* data, int32_t length) {
    switch (data[0]) {
        case KIND_DATA:
            receiveData(data, length);
            break;
        case KIND_DISCONNECT:
            // An accepted connection leaves its listener; a client keeps its socket until closed.
            if (m_role == ROLE_ACCEPTED) {
                // The state is not yet idle here, so leaveListener also sends a disconnect back to
                // the peer.
                close();
            } else {
                disarmTimer();
                m_state = STATE_IDLE;
            }
            reportDisconnected(DISCONNECT_BY_PEER);
            break;
        case KIND_KEEP_ALIVE:
            m_silent = 0;
            break;
        default:
            break;
    }
}

void TScUdpConnectionTransport::receiveData(const uint8_t* data, int32_t length) {
    // The first data datagram completes the handshake on either side. A client in STATE_CONNECTING
    // becomes connected and replies; that reply connects the accepted side, which replies once
    // more; the client is then already connected and sends nothing, which ends the exchange.
    if (m_state != STATE_CONNECTED) {
        m_state = STATE_CONNECTED;
        m_silent = 0;
        armTimer(KEEP_ALIVE_MS);
        sendKind(KIND_DATA);
        const bool alive = m_role == ROLE_ACCEPTED ? reportAccepted() : reportConnected();
        // The callback may have deleted or closed this connection, so the payload is passed on
        // only if it is alive and still connected.
        if (!alive || m_state != STATE_CONNECTED)
            return;
    }
    m_silent = 0;
    armTimer(KEEP_ALIVE_MS);
    // A lone kind byte is an acknowledgement and reaches no receiver; a 10-byte datagram delivers
    // 9 bytes.
    if (length > 1)
        deliver(data + 1, length - 1);
}

bool TScUdpConnectionTransport::isPeer(const TScInetAddress* sender) const {
    // The port counts as well, so two clients sharing one IP address remain separate connections.
    return m_peer && sender->getIp() == m_peer->getIp() && sender->getPort() == m_peer->getPort();
}

TScUdpConnectionTransport* TScUdpConnectionTransport::findAccepted(const TScInetAddress* sender) const {
    for (int32_t i = 0; i < m_accepted.count(); ++i) {
        auto* connection = static_cast<TScUdpConnectionTransport*>(m_accepted.get(i));
        if (connection->isPeer(sender))
            return connection;
    }
    return nullptr;
}

TScSocket* TScUdpConnectionTransport::sendingSocket() const {
    if (m_role == ROLE_ACCEPTED)
        return m_listener ? m_listener->getSocket() : nullptr;
    return getSocket();
}

int32_t TScUdpConnectionTransport::sendKind(uint8_t kind) {
    if (!m_sendBuffer)
        return -1;
    m_sendBuffer[0] = kind;
    return sendToPeer(1);
}

int32_t TScUdpConnectionTransport::sendToPeer(int32_t length) {
    TScSocket* socket = sendingSocket();
    if (!socket || !m_peer)
        return -1;
    return socket->sendTo(m_sendBuffer, length, m_peer->getRaw());
}

bool TScUdpConnectionTransport::makeConnection() {
    // Freeing the earlier pair first lets an object be reused without a leak. Afterwards either
    // both allocations exist or neither does.
    releaseConnection();
    m_peer = new (std::nothrow) TScInetAddress();
    m_sendBuffer = new (std::nothrow) uint8_t[SEND_BUFFER_SIZE];
    if (m_peer && m_sendBuffer)
        return true;
    releaseConnection();
    return false;
}

void TScUdpConnectionTransport::releaseConnection() {
    delete m_peer;
    m_peer = nullptr;
    delete[] m_sendBuffer;
    m_sendBuffer = nullptr;
}

void TScUdpConnectionTransport::leaveListener() {
    TScUdpConnectionTransport* listener = m_listener;
    if (!listener)
        return;
    // A target still waiting has no client yet, so there is nobody to tell.
    if (listener->m_pending == this) {
        listener->m_pending = nullptr;
    } else if (listener->m_accepted.remove(this) && m_state != STATE_IDLE) {
        sendKind(KIND_DISCONNECT);
    }
    // Cleared only after the send above, because sendingSocket reaches the socket through this
    // link.
    m_listener = nullptr;
}

void TScUdpConnectionTransport::dropAccepted() {
    // Each connection leaves before it is told, so that its owner may delete it in the call.
    for (;;) {
        TScUdpConnectionTransport* connection = m_pending;
        if (connection)
            m_pending = nullptr;
        else
            connection = static_cast<TScUdpConnectionTransport*>(m_accepted.removeAt(0));
        if (!connection)
            return;
        // With the link cut, a close made from the callback finds no listener to leave. The lists
        // are read afresh on each turn, and a null from removeAt ends the loop.
        connection->m_listener = nullptr;
        connection->disarmTimer();
        connection->releaseConnection();
        connection->m_state = STATE_IDLE;
        connection->reportDisconnected(DISCONNECT_LISTENER_CLOSED);
    }
}

void TScUdpConnectionTransport::armTimer(int32_t delayMs) {
    // Without a timer queue nothing is scheduled, so repeats, keep-alives and time-outs do not
    // happen.
    if (TScNetTimerQueue* timers = tscNetTimerQueue())
        timers->add(delayMs, this);
}

void TScUdpConnectionTransport::disarmTimer() {
    if (TScNetTimerQueue* timers = tscNetTimerQueue())
        timers->remove(this);
}
