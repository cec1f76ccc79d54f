/*
 * Wraps one descriptor of the sockets API in a small state machine whose state decides what the
 * poller watches it for. The methods that start polling set the state first and register second,
 * because the poller reads the state only at registration. Readiness comes back through
 * handleEvent, which moves the state on and calls the listener; received bytes do not pass through
 * here, as the poller hands them to the receiver itself. A pending accept ties a listening socket
 * and its target together with a pointer on either side, and the tie is undone when the connection
 * is taken or one of the two is deleted.
 */
#include "engine/net/sockets/TScSocket.h"

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/scheduler/TScNetReserve.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/sockets/TScSocketPoller.h"

TScSocket::~TScSocket() {
    close();
    delete m_address;
    // A link is cleared only when the other side still names this socket, so a pairing it has with
    // some other socket is left alone.
    if (m_acceptOwner && m_acceptOwner->m_pendingAccept == this)
        m_acceptOwner->m_pendingAccept = nullptr;
    if (m_pendingAccept && m_pendingAccept->m_acceptOwner == this)
        m_pendingAccept->m_acceptOwner = nullptr;
}

int32_t TScSocket::create(int32_t family, int32_t type, int32_t protocol) {
    m_family = family;
    m_type = type;
    m_protocol = protocol;
    // The old descriptor is closed before m_api is replaced, so it goes back to the layer that
    // made it.
    if (m_descriptor >= 0)
        close();
    m_api = tscSocketApi();
    m_descriptor = m_api ? m_api->socket(family, type, protocol) : -1;
    // The address object is made even when there is no descriptor. A result of -1 can therefore
    // leave one of the two in place, which a later create or the destructor releases.
    const bool hasAddress = makeAddress();
    if (type == TSC_SOCK_STREAM) {
        m_state = STATE_STREAM;
    } else if (type == TSC_SOCK_DGRAM) {
        m_state = STATE_DATAGRAM;
        // A datagram socket has no connection to wait for, so it is registered here. A stream
        // socket stays unpolled until connect or acceptInto.
        if (m_descriptor >= 0 && hasAddress) {
            TScSocketPoller* poller = tscNetPoller();
            if (!poller || !poller->add(this))
                return -1;
        }
    }
    return m_descriptor >= 0 && hasAddress ? 0 : -1;
}

int32_t TScSocket::close() {
    if (m_descriptor < 0)
        return -1;
    // Leaving the poller first also ends any dispatch under way: the entry's ready bits go with
    // it, and the poller's check after a receiver call then fails.
    if (TScSocketPoller* poller = tscNetPoller())
        poller->remove(this);
    m_api->close(m_descriptor);
    delete m_address;
    m_address = nullptr;
    m_descriptor = -1;
    return 0;
}

int32_t TScSocket::bind(const void* address, int32_t length) {
    if (m_descriptor < 0)
        return -1;
    return m_api->bind(m_descriptor, address, length == 0 ? 16 : length);
}

int32_t TScSocket::listen(int32_t backlog) {
    return m_descriptor < 0 ? -1 : m_api->listen(m_descriptor, backlog);
}

int32_t TScSocket::setOption(int32_t level, int32_t option, const void* value, int32_t length) {
    return m_descriptor < 0 ? -1 : m_api->setOption(m_descriptor, level, option, value, length);
}

int32_t TScSocket::ioctl(uint32_t command, uint32_t* argument) {
    return m_descriptor < 0 ? -1 : m_api->ioctl(m_descriptor, command, argument);
}

int32_t TScSocket::acceptInto(TScSocket* other) {
    if (m_pendingAccept || m_state != STATE_STREAM || !other || other == this)
        return -1;
    TScSocketPoller* poller = tscNetPoller();
    if (m_descriptor < 0 || !poller)
        return -1;
    // The state must be set before add, which derives the accept interest from it. After an
    // earlier accept the state is stream again while the entry still carries the accept interest,
    // so contains is true and nothing is added a second time.
    m_state = STATE_LISTENING;
    if (!poller->contains(this) && !poller->add(this)) {
        m_state = STATE_STREAM;
        return -1;
    }
    // The sockets are linked only once polling is certain, so a result of -1 leaves the target
    // untouched.
    m_pendingAccept = other;
    other->m_acceptOwner = this;
    return 0;
}

int32_t TScSocket::connect(const void* address, int32_t length) {
    if (m_descriptor < 0)
        return -1;
    TScSocketPoller* poller = nullptr;
    const bool stream = m_state == STATE_STREAM;
    if (stream) {
        poller = tscNetPoller();
        if (!poller)
            return -1;
        m_state = STATE_CONNECTING;
        // An entry's interest does not follow the state, and add does not look for duplicates. Any
        // existing entry is therefore dropped and a new one made with the connect interest.
        poller->remove(this);
        if (!poller->add(this)) {
            m_state = STATE_STREAM;
            return -1;
        }
    }
    // Would-block is the normal answer of a non-blocking connect. Even after an immediate success
    // a stream socket stays in STATE_CONNECTING until the poller reports it writable, so
    // onConnected comes by one path.
    if (m_api->connect(m_descriptor, address, length == 0 ? 16 : length) == 0 ||
        m_api->getLastError() == TSC_WSAEWOULDBLOCK)
        return 0;
    // Failed at once: there is no outcome to poll for.
    if (stream) {
        poller->remove(this);
        m_state = STATE_STREAM;
    }
    return -1;
}

int32_t TScSocket::send(const void* data, int32_t length) {
    // Set even if the call then fails: the poller watches for writability only after a send, so a
    // stream sender refused with would-block still gets its onWritable.
    m_sending = true;
    return m_descriptor < 0 ? -1 : m_api->send(m_descriptor, data, length);
}

int32_t TScSocket::sendTo(const void* data, int32_t length, const void* address) {
    m_sending = true;
    return m_descriptor < 0 ? -1 : m_api->sendTo(m_descriptor, data, length, address, sizeof(TScSockAddrIn));
}

int32_t TScSocket::queryLocalPort(int32_t flags, int32_t option, uint8_t* out) {
    if (flags != 0 || option != OPTION_LOCAL_PORT || !out || m_descriptor < 0)
        return -1;
    uint32_t port = 0;
    if (m_family == TSC_AF_INET) {
        TScSockAddrIn own{};
        int32_t length = sizeof own;
        if (m_api->getSockName(m_descriptor, &own, &length) != 0)
            return -1;
        port = tscNetToHost16(own.port);
    } else if (m_family == TSC_AF_BTH) {
        TScSockAddrBth own{};
        int32_t length = sizeof own;
        if (m_api->getSockName(m_descriptor, &own, &length) != 0)
            return -1;
        port = own.channel;
    } else {
        return -1;
    }
    // Nothing is written to out before this point, after the last failure return. Port 5000 is
    // 0x1388, so out receives 0x88 and then 0x13.
    out[0] = static_cast<uint8_t>(port);
    out[1] = static_cast<uint8_t>(port >> 8);
    return 0;
}

// The masks are matched as whole values, not bit by bit, so a combination without its own case is
// ignored. In each branch the listener call comes last, because the socket may no longer exist
// afterwards.
void TScSocket::handleEvent(int32_t event, int32_t code) {
    switch (event) {
        case TSC_INTEREST_CONNECT:
        case TSC_INTEREST_CONNECT | TSC_INTEREST_STREAM_WRITE:
            if (code == 0) {
                m_state = STATE_STREAM;
                if (m_listener)
                    m_listener->onConnected();
            } else if (code == 1 && m_listener) {
                m_listener->onDisconnected(0);
            }
            break;
        case TSC_INTEREST_ACCEPT:
        case TSC_INTEREST_ACCEPT | TSC_INTEREST_STREAM_READ:
            // A failure is told to the listener of the waiting target, not to that of the
            // listening socket.
            if (code == 0)
                accept();
            else if (m_pendingAccept && m_pendingAccept->m_listener)
                m_pendingAccept->m_listener->onDisconnected(code);
            break;
        case TSC_INTEREST_STREAM_WRITE:
        case TSC_INTEREST_DATAGRAM_WRITE:
        case TSC_INTEREST_STREAM_WRITE | TSC_INTEREST_DATAGRAM_READ:
            // Cleared before the call, because onWritable may send again and set the flag;
            // clearing it afterwards would lose that request.
            m_sending = false;
            if (m_listener)
                m_listener->onWritable();
            break;
        case TSC_INTEREST_STREAM_READ:
        case TSC_INTEREST_DATAGRAM_READ:
        case TSC_INTEREST_STREAM_READ | TSC_INTEREST_DATAGRAM_READ:
            // A read event here means the stream or datagram socket has ended, not that data
            // waits: the poller has already removed the entry. Code 0 is an orderly close by the
            // peer, other values are the receive error.
            if (m_listener)
                m_listener->onDisconnected(code);
            break;
        default:
            break;
    }
}

void TScSocket::accept() {
    TScSocket* target = m_pendingAccept;
    // Without a target the connection waits in the backlog for the next acceptInto.
    if (!target)
        return;
    const int32_t descriptor = m_api->accept(m_descriptor, nullptr, nullptr);
    if (descriptor < 0) {
        // The connection went away before it was taken: nothing to report.
        if (m_api->getLastError() == TSC_WSAEWOULDBLOCK)
            return;
        if (target->m_listener)
            target->m_listener->onDisconnected(-1);
        return;
    }
    // The poller calls recv on this descriptor later, and a blocking one could stall the whole
    // poll.
    uint32_t nonBlocking = 1;
    m_api->ioctl(descriptor, TSC_FIONBIO, &nonBlocking);
    // A descriptor the target still holds is closed through its own m_api, and its poller entry
    // freed, before both are overwritten.
    if (target->m_descriptor >= 0)
        target->close();
    target->m_api = m_api;
    target->m_descriptor = descriptor;
    target->m_family = m_family;
    target->m_type = m_type;
    target->m_protocol = m_protocol;
    // Set before add, so the new connection is watched as a stream.
    target->m_state = STATE_STREAM;
    TScSocketPoller* poller = tscNetPoller();
    // On failure the target gives up the descriptor before it is closed, so it never keeps a stale
    // number. The link and the listening state stay, and a later connection is tried with the same
    // target.
    if (!poller || !poller->add(target)) {
        // A connection nobody polls would never be heard from: refuse it.
        target->m_descriptor = -1;
        m_api->close(descriptor);
        if (target->m_listener)
            target->m_listener->onDisconnected(-1);
        return;
    }
    // The state and both links are reset before onAccepted, so the listener can call acceptInto
    // for the next connection from inside the callback.
    m_state = STATE_STREAM;
    m_pendingAccept = nullptr;
    target->m_acceptOwner = nullptr;
    if (target->m_listener)
        target->m_listener->onAccepted();
}

// Deletes the previous object first, so repeated calls do not leak. A family other than the two
// handled here also yields false.
bool TScSocket::makeAddress() {
    delete m_address;
    m_address = nullptr;
    if (m_family == TSC_AF_INET)
        m_address = tscNetNewReserved<TScInetAddress>();
    else if (m_family == TSC_AF_BTH)
        m_address = tscNetNewReserved<TScBluetoothAddress>();
    return m_address != nullptr;
}
