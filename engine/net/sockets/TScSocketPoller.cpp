/*
 * Polls the registered sockets without waiting and dispatches what it finds. The interest in each
 * entry becomes a poll list, the answers are copied back into the entries, and three scans then
 * work through them. Received bytes go straight to a socket's receiver, while connects, accepts,
 * writability and failures go through TScSocket::handleEvent. Callbacks can free or refill entries
 * in the middle of a scan, so ready bits are cleared before each dispatch and a serial number
 * exposes an entry that has changed hands.
 */
#include "engine/net/sockets/TScSocketPoller.h"

#include <new>

#include "engine/net/addresses/TScAddress.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/sockets/TScSocket.h"

namespace {
// A waiting connection shows as readable, hence the accept bit here. The connect bit is in neither
// mask because gather handles it separately.
constexpr uint8_t kReadInterest = TSC_INTEREST_ACCEPT | TSC_INTEREST_STREAM_READ | TSC_INTEREST_DATAGRAM_READ;
constexpr uint8_t kWriteInterest = TSC_INTEREST_STREAM_WRITE | TSC_INTEREST_DATAGRAM_WRITE;
}  // namespace

TScSocketPoller* TScSocketPoller::create(TScSocketApi* api) {
    if (!api)
        return nullptr;
    // The buffer is allocated first so that the constructor cannot fail; from then on the poller
    // owns it.
    uint8_t* buffer = new (std::nothrow) uint8_t[BUFFER_SIZE];
    if (!buffer)
        return nullptr;
    TScSocketPoller* poller = new (std::nothrow) TScSocketPoller(api, buffer);
    if (!poller)
        delete[] buffer;
    return poller;
}

TScSocketPoller::TScSocketPoller(TScSocketApi* api, uint8_t* buffer) : m_api(api), m_buffer(buffer) {
    for (Entry& e : m_entries) e = Entry{nullptr, 0, 0, true, 0};
}

TScSocketPoller::~TScSocketPoller() {
    delete[] m_buffer;
}

uint8_t TScSocketPoller::interestOf(int32_t state) {
    switch (state) {
        case TScSocket::STATE_CONNECTING:
            return TSC_INTEREST_CONNECT | TSC_INTEREST_STREAM_WRITE;
        case TScSocket::STATE_LISTENING:
            return TSC_INTEREST_ACCEPT | TSC_INTEREST_STREAM_READ;
        case TScSocket::STATE_STREAM:
            return TSC_INTEREST_STREAM_WRITE | TSC_INTEREST_STREAM_READ;
        case TScSocket::STATE_DATAGRAM:
            return TSC_INTEREST_DATAGRAM_WRITE | TSC_INTEREST_DATAGRAM_READ;
        default:
            return 0;
    }
}

bool TScSocketPoller::add(TScSocket* socket) {
    if (!socket)
        return false;
    for (Entry& e : m_entries) {
        if (!e.socket) {
            // writeIdle starts true because an idle stream is nearly always writable and would
            // otherwise be reported in every poll. With ready at 0, a socket registered by a
            // callback gets no calls until the next poll. Live serials start at 1, and 0 is what a
            // free entry holds.
            e = Entry{socket, ++m_serial, interestOf(socket->getState()), true, 0};
            ++m_count;
            return true;
        }
    }
    return false;
}

void TScSocketPoller::remove(const TScSocket* socket) {
    const int32_t i = indexOf(socket);
    if (i >= 0)
        freeEntry(m_entries[i]);
}

int32_t TScSocketPoller::getInterest(const TScSocket* socket) const {
    const int32_t i = indexOf(socket);
    return i >= 0 ? m_entries[i].interest : 0;
}

int32_t TScSocketPoller::indexOf(const TScSocket* socket) const {
    // A null pointer would otherwise match the first free entry.
    if (!socket)
        return -1;
    for (int32_t i = 0; i < CAPACITY; ++i) {
        if (m_entries[i].socket == socket)
            return i;
    }
    return -1;
}

void TScSocketPoller::freeEntry(Entry& entry) {
    // Clearing the ready bits along with the pointer makes the remaining scans of this poll pass
    // over the entry. The entry must be in use, or m_count would drift.
    entry = Entry{nullptr, 0, 0, true, 0};
    --m_count;
}

// The pointer alone is not enough: a callback may delete a socket and register a new one that
// lands at the same address and in the same entry. This reads only the entry, so it is valid even
// when the socket is gone.
bool TScSocketPoller::stillHolds(int32_t index, const TScSocket* socket, uint32_t serial) const {
    return m_entries[index].socket == socket && m_entries[index].serial == serial;
}

int32_t TScSocketPoller::poll() {
    const int32_t polled = gather();
    // Zeroed so that the value returned at the end belongs to this poll and not to an earlier
    // call.
    m_api->setLastError(0);
    if (m_api->poll(m_polled, polled, 0) >= 1) {
        collect(polled);
        for (int32_t i = 0; i < CAPACITY; ++i) {
            Entry& e = m_entries[i];
            if (e.socket && (e.ready & TSC_POLL_READ)) {
                // Cleared before the dispatch, because afterwards the entry may be free or belong
                // to another socket.
                e.ready &= ~TSC_POLL_READ;
                // A stop ends only the read scan; the write and exceptional scans still run.
                // Unread data stays with the system and shows as readable again next time.
                if (!readEntry(i))
                    break;
            }
        }
        for (int32_t i = 0; i < CAPACITY; ++i) {
            Entry& e = m_entries[i];
            if (e.socket && (e.ready & TSC_POLL_WRITE)) {
                e.ready &= ~TSC_POLL_WRITE;
                writeEntry(i);
            }
        }
        for (int32_t i = 0; i < CAPACITY; ++i) {
            Entry& e = m_entries[i];
            if (e.socket && (e.ready & TSC_POLL_EXCEPT)) {
                e.ready = 0;
                exceptEntry(i);
            }
        }
    }
    return m_api->getLastError();
}

int32_t TScSocketPoller::gather() {
    int32_t n = 0;
    for (int32_t i = 0; i < CAPACITY; ++i) {
        Entry& e = m_entries[i];
        if (!e.socket || e.socket->getDescriptor() < 0)
            continue;
        // A send since the last report ends the idle state, so writability is watched until
        // writeEntry reports it.
        if (e.socket->isSending())
            e.writeIdle = false;
        // An idle stream (interest 0x14) asks for read only, and for read and write once it has
        // sent. A connecting socket (0x05) asks for write and exceptional regardless of writeIdle,
        // since writability is how its outcome shows.
        uint16_t wanted = 0;
        if (e.interest & kReadInterest)
            wanted |= TSC_POLL_READ;
        if ((e.interest & TSC_INTEREST_CONNECT) || ((e.interest & kWriteInterest) && !e.writeIdle))
            wanted |= TSC_POLL_WRITE;
        if (e.interest & TSC_INTEREST_CONNECT)
            wanted |= TSC_POLL_EXCEPT;
        if (!wanted)
            continue;
        // Skipped entries make the two indexes differ: with only entries 1 and 3 in use,
        // m_polledEntry holds 1 and 3 for list positions 0 and 1.
        m_polled[n] = TScPollEntry{e.socket->getDescriptor(), wanted, 0};
        m_polledEntry[n] = static_cast<uint8_t>(i);
        ++n;
    }
    return n;
}

void TScSocketPoller::collect(int32_t polled) {
    // Entries left out of the list are cleared too, so bits a stopped read scan left behind cannot
    // be dispatched later. No callback runs between gather and this point, so the stored indexes
    // are still right.
    for (Entry& e : m_entries) e.ready = 0;
    for (int32_t k = 0; k < polled; ++k) {
        Entry& e = m_entries[m_polledEntry[k]];
        uint8_t ready = static_cast<uint8_t>(m_polled[k].ready);
        // Here a failed connect shows as writable, where the handheld reports it as exceptional;
        // the pending error tells which it is.
        if ((e.interest & TSC_INTEREST_CONNECT) && (ready & TSC_POLL_WRITE)) {
            int32_t error = 0;
            int32_t length = sizeof error;
            const int32_t s = m_polled[k].descriptor;
            // An unreadable error option counts as a failure. The assignment replaces all the
            // bits, so a failed connect is not also dispatched as writable.
            if (m_api->getOption(s, TSC_SOL_SOCKET, TSC_SO_ERROR, &error, &length) != 0 || error != 0)
                ready = TSC_POLL_EXCEPT;
        }
        e.ready = ready;
    }
}

bool TScSocketPoller::readEntry(int32_t index) {
    const Entry& e = m_entries[index];
    if (e.interest & TSC_INTEREST_DATAGRAM_READ)
        return readDatagram(index);
    if (e.interest & TSC_INTEREST_ACCEPT)
        e.socket->handleEvent(TSC_INTEREST_ACCEPT, 0);
    else if (e.interest & TSC_INTEREST_STREAM_READ)
        readStream(index);
    return true;
}

bool TScSocketPoller::readDatagram(int32_t index) {
    TScSocket* socket = m_entries[index].socket;
    const uint32_t serial = m_entries[index].serial;
    // Would-block is no error for the poll's result, so the code from before the receive is put
    // back; an earlier socket's real error then survives.
    const int32_t errorBefore = m_api->getLastError();
    uint8_t from[sizeof(TScSockAddrBth)];
    int32_t fromLength = sizeof from;
    bool truncated = false;
    const int32_t n =
        m_api->recvFrom(socket->getDescriptor(), m_buffer, BUFFER_SIZE, from, &fromLength, &truncated);
    if (n < 0) {
        const int32_t error = m_api->getLastError();
        if (error == TSC_WSAEWOULDBLOCK) {
            m_api->setLastError(errorBefore);
            return true;
        }
        // A datagram sent earlier reached a closed port: the rest of the sockets wait for the
        // next poll.
        if (error == TSC_WSAECONNRESET)
            return false;
        dropAndReport(index, TSC_INTEREST_DATAGRAM_READ, error);
        return true;
    }
    // Its end is lost, so none of it is delivered.
    if (truncated)
        return true;
    // The same address object is overwritten by each datagram, so a receiver must copy a sender it
    // wants to keep.
    TScAddress* address = socket->getAddress();
    if (address)
        address->setFromRaw(from, fromLength);
    TScPacketReceiver* receiver = socket->getReceiver();
    if (!socket->getListener() || !receiver || !address)
        return true;
    const TScPacketSource source{address};
    receiver->onReceive(m_buffer, n, &source);
    // onReceive may have closed or deleted the socket, so the entry is checked before the socket
    // is touched. Receiver and address are read anew because the callback may have replaced them.
    if (!stillHolds(index, socket, serial) || !(receiver = socket->getReceiver()) || !socket->getAddress())
        return true;
    receiver->onDatagram(m_buffer, n, socket->getAddress(), 0);
    return true;
}

void TScSocketPoller::readStream(int32_t index) {
    TScSocket* socket = m_entries[index].socket;
    const int32_t errorBefore = m_api->getLastError();
    // One receive per poll keeps a busy stream from holding up the others: 10000 waiting bytes
    // take at least three polls, the first two bringing at most 4096 each.
    const int32_t n = m_api->recv(socket->getDescriptor(), m_buffer, BUFFER_SIZE);
    if (n > 0) {
        if (TScPacketReceiver* receiver = socket->getReceiver())
            receiver->onReceive(m_buffer, n, nullptr);
        return;
    }
    if (n == 0) {
        dropAndReport(index, TSC_INTEREST_STREAM_READ, 0);
        return;
    }
    const int32_t error = m_api->getLastError();
    if (error == TSC_WSAEWOULDBLOCK)
        m_api->setLastError(errorBefore);
    else
        dropAndReport(index, TSC_INTEREST_STREAM_READ, error);
}

void TScSocketPoller::writeEntry(int32_t index) {
    Entry& e = m_entries[index];
    // The entry is fully updated before the call, since the callback may free it. The event is
    // taken before the interest changes: a connecting socket reports 0x05, which handleEvent reads
    // as connected, and from then on counts as a stream and reports 0x04.
    e.writeIdle = true;
    const int32_t event = e.interest & (TSC_INTEREST_CONNECT | TSC_INTEREST_STREAM_WRITE);
    if (e.interest & TSC_INTEREST_CONNECT)
        e.interest = TSC_INTEREST_STREAM_WRITE | TSC_INTEREST_STREAM_READ;
    e.socket->handleEvent(event, 0);
}

void TScSocketPoller::exceptEntry(int32_t index) {
    // Code 1 together with the full connect interest is the pair handleEvent takes for a failed
    // connect.
    dropAndReport(index, m_entries[index].interest, 1);
}

void TScSocketPoller::dropAndReport(int32_t index, int32_t event, int32_t code) {
    // Removed before the call, so that a listener may register the socket again.
    TScSocket* socket = m_entries[index].socket;
    freeEntry(m_entries[index]);
    socket->handleEvent(event, code);
}
