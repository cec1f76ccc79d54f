#pragma once
#include <cstdint>

#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScHostResolver.h"
#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/scheduler/TScNetTimerQueue.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/sockets/TScSocket.h"

class TScInetAddress;
class TScLanBrowserListener;

// TScLanBrowser's implementation: the event listener (events are ignored) and receiver of its
// socket, the listener of its resolver and of its time-out.
//
// A search lasts from the query to the time-out or stop, and its socket stays open all that
// time, so a server that answers late is still heard. Replies are outside data: each sender
// (address and port) is taken once per search, at most MAX_WAITING replies wait for their
// reverse lookup, and at most MAX_SENDERS servers are reported per search. Each lookup starts
// from the reply's own sender address and an empty name, so a lookup that fails reports that
// server's address, never the previous one's.
class TScWinceLanBrowser : public TScCommListener,
                           public TScPacketReceiver,
                           public TScLookupListener,
                           public TScTimerListener {
public:
    enum : int32_t {
        MAX_WAITING = 16,
        MAX_SENDERS = 64,
    };

    TScWinceLanBrowser() = default;
    ~TScWinceLanBrowser() override;

    bool init();
    bool addListener(TScLanBrowserListener* listener);
    void removeListener(TScLanBrowserListener* listener);
    int32_t queryAddress(const TScInetAddress* address, int32_t timeoutMs);
    int32_t broadcastQuery(uint16_t port, int32_t timeoutMs);
    int32_t stop();
    bool isSearching() const { return m_searching; }
    // Replies waiting for their report, the one being looked up included.
    int32_t getWaitingCount() const { return m_waiting.count(); }

    void onConnected() override {}
    void onDisconnected(int32_t) override {}
    void onAccepted() override {}
    void onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t flags) override;
    void onReceive(const uint8_t*, int32_t, const TScPacketSource*) override {}
    void onLookupDone() override;
    void onTimer(int32_t overdueMs) override;

private:
    struct Reply;
    struct Sender {
        uint32_t ip;
        uint16_t port;
    };

    int32_t query(const void* rawAddress, int32_t timeoutMs);
    bool seen(uint32_t ip, uint16_t port) const;
    // Starts the lookup of the first waiting reply; replies whose lookup cannot start are
    // reported with their address alone.
    void lookUpNext();
    // Reports the first waiting reply and drops it. False when a listener ended the search or
    // deleted the browser: the caller then touches nothing.
    bool reportFirst();
    void dropReplies();

    TScSocket m_socket;
    TScNetList m_listeners;
    TScNetList m_waiting;  // of Reply, owned
    TScHostInfo m_hostInfo;
    TScHostResolver m_resolver;
    Sender m_senders[MAX_SENDERS] = {};
    int32_t m_senderCount = 0;
    bool m_searching = false;
    bool m_lookupRunning = false;
    // Set while listeners are told, so that a listener may delete the browser.
    bool* m_destroyed = nullptr;
};
