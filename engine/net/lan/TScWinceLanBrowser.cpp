/*
 * Searches the LAN for servers: sends the query by UDP, collects the replies, looks up the
 * senders' host names and tells the listeners. onDatagram queues a reply, lookUpNext starts the
 * lookup for the head of the queue, and onLookupDone reports that head through reportFirst and
 * moves on to the next. Lookups run one at a time because they share m_hostInfo. init must succeed
 * before a search; the time-out ends it through onTimer, which is also where listeners hear that
 * it finished.
 */
#include "engine/net/lan/TScWinceLanBrowser.h"

#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "engine/net/scheduler/TScNetScheduler.h"

struct TScWinceLanBrowser::Reply {
    TScInetServiceRecord record;
    uint32_t ip;
    uint16_t port;
};

TScWinceLanBrowser::~TScWinceLanBrowser() {
    stop();
    // Tells a listener loop further up the stack, in reportFirst or onTimer, that its object is
    // gone.
    if (m_destroyed)
        *m_destroyed = true;
}

bool TScWinceLanBrowser::init() {
    return m_hostInfo.createAddress() && m_resolver.init() && m_resolver.addListener(this);
}

bool TScWinceLanBrowser::addListener(TScLanBrowserListener* listener) {
    return m_listeners.append(listener);
}

void TScWinceLanBrowser::removeListener(TScLanBrowserListener* listener) {
    m_listeners.remove(listener);
}

int32_t TScWinceLanBrowser::queryAddress(const TScInetAddress* address, int32_t timeoutMs) {
    return address ? query(address->getRaw(), timeoutMs) : -1;
}

int32_t TScWinceLanBrowser::broadcastQuery(uint16_t port, int32_t timeoutMs) {
    TScInetAddress everyone;
    everyone.setIp(TSC_INADDR_NONE);  // 255.255.255.255
    everyone.setPort(port);
    return query(everyone.getRaw(), timeoutMs);
}

int32_t TScWinceLanBrowser::query(const void* rawAddress, int32_t timeoutMs) {
    if (m_searching)
        return -1;
    // Whatever an earlier search left goes first, so no second time-out is ever armed.
    stop();
    TScNetTimerQueue* timers = tscNetTimerQueue();
    const int32_t on = 1;
    uint32_t nonBlocking = 1;
    if (!timers || m_socket.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0) != 0 ||
        m_socket.ioctl(TSC_FIONBIO, &nonBlocking) != 0 ||
        m_socket.setOption(TSC_SOL_SOCKET, TSC_SO_BROADCAST, &on, sizeof on) != 0) {
        m_socket.close();
        return -1;
    }
    m_socket.setListener(this);
    m_socket.setReceiver(this);
    // Without a time-out the search would not end by itself, so a timer that cannot be added fails
    // the query.
    if (!timers->add(timeoutMs, this)) {
        m_socket.close();
        return -1;
    }
    m_searching = true;
    return m_socket.sendTo(TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH, rawAddress);
}

// Ends the search without telling the listeners; onSearchFinished comes from onTimer. The result
// is that of closing the socket, or 0 when none is open.
int32_t TScWinceLanBrowser::stop() {
    if (TScNetTimerQueue* timers = tscNetTimerQueue())
        timers->remove(this);
    // Cancelled before the queue is emptied, because onLookupDone takes the queue's head for the
    // reply it looked up.
    m_resolver.cancel();
    const int32_t result = m_socket.getDescriptor() >= 0 ? m_socket.close() : 0;
    dropReplies();
    m_senderCount = 0;
    m_searching = false;
    m_lookupRunning = false;
    return result;
}

void TScWinceLanBrowser::dropReplies() {
    while (m_waiting.count() > 0) delete static_cast<Reply*>(m_waiting.removeAt(0));
}

bool TScWinceLanBrowser::seen(uint32_t ip, uint16_t port) const {
    for (int32_t i = 0; i < m_senderCount; ++i) {
        if (m_senders[i].ip == ip && m_senders[i].port == port)
            return true;
    }
    return false;
}

void TScWinceLanBrowser::onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t) {
    if (!m_searching || !sender || sender->getKind() != TScAddress::KIND_INET)
        return;
    const TScInetAddress* from = static_cast<const TScInetAddress*>(sender);
    const uint32_t ip = from->getIp();
    const uint16_t port = static_cast<uint16_t>(from->getPort());
    // A sender refused because the queue is full is not noted in m_senders, so a later datagram
    // from it can still be taken.
    if (seen(ip, port) || m_waiting.count() >= MAX_WAITING || m_senderCount >= MAX_SENDERS)
        return;
    Reply* reply = new (std::nothrow) Reply{};
    if (!reply || !reply->record.init() || !m_waiting.append(reply)) {
        delete reply;
        return;
    }
    reply->record.parse(data, length);
    reply->ip = ip;
    reply->port = port;
    m_senders[m_senderCount++] = Sender{ip, port};
    // With a lookup under way the reply just waits; onLookupDone gets to it.
    if (!m_lookupRunning)
        lookUpNext();
}

void TScWinceLanBrowser::lookUpNext() {
    while (const Reply* next = static_cast<const Reply*>(m_waiting.first())) {
        TScInetAddress from;
        from.setIp(next->ip);
        const TScHostName noName{};
        m_hostInfo.setAll(&from, &noName);
        if (m_resolver.lookupAddress(next->ip, &m_hostInfo) == 0) {
            m_lookupRunning = true;
            return;
        }
        if (!reportFirst())
            return;
    }
    m_lookupRunning = false;
}

void TScWinceLanBrowser::onLookupDone() {
    // Cleared first, because the browser may no longer exist once reportFirst returns.
    m_lookupRunning = false;
    if (reportFirst())
        lookUpNext();
}

bool TScWinceLanBrowser::reportFirst() {
    // Taken off the queue before the listeners run: if one calls stop, dropReplies cannot delete
    // the reply they are still reading.
    Reply* reply = static_cast<Reply*>(m_waiting.removeAt(0));
    if (!reply)
        return m_searching;
    // Listeners get the port the record names, not the port the datagram came from.
    if (TScInetAddress* address = m_hostInfo.getAddress())
        address->setPort(reply->record.getPort());
    bool destroyed = false;
    m_destroyed = &destroyed;
    for (int32_t i = 0; i < m_listeners.count() && m_searching;) {
        TScLanBrowserListener* listener = static_cast<TScLanBrowserListener*>(m_listeners.get(i));
        listener->onServerFound(&m_hostInfo, &reply->record);
        if (destroyed)
            break;
        // A listener that removed itself is not skipped past its successor.
        if (m_listeners.get(i) == listener)
            ++i;
    }
    delete reply;
    if (destroyed)
        return false;
    m_destroyed = nullptr;
    return m_searching;
}

void TScWinceLanBrowser::onTimer(int32_t) {
    // Stopping first lets a listener start a new search from onSearchFinished; query refuses while
    // m_searching is set.
    stop();
    bool destroyed = false;
    m_destroyed = &destroyed;
    for (int32_t i = 0; i < m_listeners.count();) {
        TScLanBrowserListener* listener = static_cast<TScLanBrowserListener*>(m_listeners.get(i));
        listener->onSearchFinished(0);
        if (destroyed)
            return;
        // With listeners A and B, A removing itself moves B to index 0, and i stays 0 to reach it.
        if (m_listeners.get(i) == listener)
            ++i;
    }
    m_destroyed = nullptr;
}
