#pragma once
// The game's one network object for a two-device race. A host resolves its own address, listens
// on the host port and advertises a "BRD Server" record on the advertising port; a client searches
// the LAN, joins a found server, and then both exchange race messages addressed to receiver ids.
// The ports and the service id come from the race.
//
// The application makes it (kind 1, IP) when networking is switched on, keeps it in the game
// graph's session slot and deletes it before networking stops: its destructor still withdraws,
// cancels and closes through the network scheduler. It owns its communication handlers, browser,
// advertiser, record and resolver; listeners and receivers are not owned. Main thread only; a
// listener may reset, rejoin or delete the session from its calls.

#include <cstdint>

#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScHostResolver.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "engine/net/scheduler/TScLifeFlag.h"
#include "engine/net/sockets/TScCommListener.h"

class TScAddress;
class TScBtServiceAdvertiser;
class TScBtServiceRecord;
class TScCommHandler;
class TScDynamicArray;
class TScInetServiceRecord;
class TScLanAdvertiser;

enum NetworkState : int32_t {
    NET_IDLE = 0,
    NET_HOST_REQUESTED = 1,  // host port set, waiting for the own-address lookup
    NET_HOST_DUE = 2,        // lookup done, the host start is due
    NET_HOSTING = 3,         // listening and advertised
    NET_PEER_JOINED = 4,
    NET_HOST_CLOSED = 5,  // the host start failed or the peer left
    NET_CLIENT = 6,
    NET_JOINING = 7,
    NET_JOINED = 8,
    NET_LOST = 9,
};

// Told by the session, in registration order. The multiplayer race implements it.
class MultiplayerSessionListener {
public:
    virtual ~MultiplayerSessionListener() = default;
    // A peer joined the host; code 0.
    virtual void onPeerAccepted(int32_t code) = 0;
    // The link to the peer ended; code 0.
    virtual void onLinkLost(int32_t code) = 0;
    // A "BRD Server" answered the search. Both objects are valid only during the call.
    virtual void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) = 0;
    virtual void onSearchFinished() = 0;
};

// A message the session sends: it writes itself into the session's send buffer. The race
// messages implement it.
class SessionMessage {
public:
    virtual ~SessionMessage() = default;
    // Writes at most capacity bytes into buffer; the number written.
    virtual int32_t write(uint8_t* buffer, int32_t capacity) const = 0;
};

class MultiplayerSession : public TScLanBrowserListener, public TScLookupListener, public TScCommListener {
public:
    enum Kind : int32_t { KIND_IP = 1 };
    enum : int32_t {
        // Both handlers: payloads up to 125 bytes, 32 queued messages, 512-byte datagrams.
        HANDLER_MESSAGE_CAPACITY = 128,
        HANDLER_WINDOW = 32,
        HANDLER_DATAGRAM_SIZE = 512,
        LISTEN_BACKLOG = 2,
        SEND_BUFFER_SIZE = 128,
        SEARCH_TIMEOUT_MS = 15000,
        SERVICE_ID_SIZE = 16,
        // Interfaces looked at for the own address.
        MAX_INTERFACES = 32,
    };
    static constexpr const char* SERVER_NAME = "BRD Server";

    // A new session of the kind (the application's maker); null when memory runs out.
    static MultiplayerSession* create(int32_t kind);

    explicit MultiplayerSession(int32_t kind);
    // Resets, then closes the handlers; networking must still run.
    ~MultiplayerSession() override;
    MultiplayerSession(const MultiplayerSession&) = delete;
    MultiplayerSession& operator=(const MultiplayerSession&) = delete;

    // Makes the listener and receiver lists if they do not exist yet; false when one cannot be
    // made.
    virtual bool init();

    // --- The browser's reports ----------------------------------------------------------------
    // Only records named "BRD Server" with a port reach the listeners; others are counted.
    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override;
    void onSearchFinished(int32_t code) override;

    virtual void setState(NetworkState state) { m_state = state; }
    // Closes and deletes the data handler, then the listening handler.
    virtual void releaseHandlers();
    // Stops advertising and searching, forgets listeners and receivers; state and handlers stay.
    virtual void reset();
    // False when memory runs out.
    virtual bool addListener(MultiplayerSessionListener* listener);
    // Removes the first equal entry.
    virtual void removeListener(MultiplayerSessionListener* listener);
    virtual void clearListeners();
    // Registers the receiver with the data handler, and with every data handler made later.
    virtual void attachReceiver(TScPacketReceiver* receiver);
    virtual void detachReceiver(TScPacketReceiver* receiver);
    // Broadcasts a search query to the advertising port, stopping a running search first; the
    // search ends after 15 s. The service id is not part of the query. Whether it searches.
    virtual bool searchServers(const uint8_t* serviceId, uint16_t advertisingPort);
    virtual void stopSearch();
    // Keeps the id and port and starts the lookup of the own address; false (nothing kept
    // running) when it cannot start.
    virtual bool prepareHost(const uint8_t* serviceId, uint16_t advertisingPort);
    // Withdraws and deletes the record and advertiser, cancels and deletes the lookup. The
    // listening handler stays.
    virtual void stopAdvertising();
    // Writes the message into the send buffer and queues it on the data handler: the handler's
    // result, 0 without a data handler or when the message does not fit.
    virtual int32_t send(uint16_t receiverId, int32_t deliveryType, const SessionMessage* message);
    // NET_CLIENT; 0.
    virtual int32_t setClientMode();
    // Keeps the port (0: one the system picks) and waits for the own address; 0.
    virtual int32_t host(uint16_t hostPort);
    // Replaces the handlers with a data handler connecting to the address: that handler, or null
    // when it cannot open. A connect that is not refused moves to NET_JOINING.
    virtual TScCommHandler* join(const TScAddress* address);
    // The session stops hearing its data handler; every receiver leaves the handler and the list.
    virtual void detachAll();

    // Starts the IP host when the state is NET_HOST_DUE; the race simulation calls it before
    // every fixed step and the host's lobby screens every frame.
    void startHostIfDue();
    // Hosts over Bluetooth: a listening handler on a channel the stack picks and a service
    // record under the stored service id. Nothing in the game calls it. Whether it hosts.
    bool startBluetoothHost();

    // --- The data handler's and the resolver's reports ----------------------------------------
    void onConnected() override;
    void onDisconnected(int32_t code) override;
    void onAccepted() override;
    void onWritable() override {}
    void onLookupDone() override;

    int32_t getKind() const { return m_kind; }
    NetworkState getState() const { return m_state; }
    bool isSearching() const { return m_searching; }
    TScCommHandler* getDataHandler() const { return m_dataHandler; }
    TScCommHandler* getListeningHandler() const { return m_listeningHandler; }
    // The own-address lookup's result; null outside prepareHost to stopAdvertising.
    const TScHostInfo* getHostInfo() const { return m_hostInfo; }
    // What the host publishes; null when it does not advertise.
    const TScInetServiceRecord* getServiceRecord() const { return m_inetRecord; }
    const TScLanAdvertiser* getLanAdvertiser() const { return m_lanAdvertiser; }
    const TScBtServiceRecord* getBtServiceRecord() const { return m_btRecord; }
    // Search replies that were not a "BRD Server" with a port.
    int32_t getIgnoredReplyCount() const { return m_ignoredReplies; }

private:
    // Calls call(listener) for every listener in order; false when the session was deleted
    // meanwhile, and the caller must then touch nothing.
    template <typename Call>
    bool tellListeners(Call call);
    // A data handler of the kind that reports to the session and holds the receivers; null when
    // it cannot open.
    TScCommHandler* makeDataHandler(int32_t kind);
    // The host start's last step: hosting, or everything it made gone and NET_HOST_CLOSED.
    bool finishHostStart(bool started);
    bool startIpHost();
    // Withdraws and deletes whichever record and advertiser exist.
    void withdrawRecord();
    void dropLookup();
    // A loopback or unspecified own address becomes the first LAN address of an interface.
    void chooseReachableAddress();

    int32_t m_kind;
    NetworkState m_state = NET_IDLE;
    TScDynamicArray* m_listeners = nullptr;  // of MultiplayerSessionListener*
    // Every attached receiver, added to each data handler the session makes.
    TScDynamicArray* m_receivers = nullptr;  // of TScPacketReceiver*
    TScCommHandler* m_dataHandler = nullptr;
    TScCommHandler* m_listeningHandler = nullptr;
    TScLanBrowser* m_browser = nullptr;
    bool m_searching = false;
    // Moves on whenever a search stops, so that a report of a stopped search goes no further.
    uint32_t m_searchGeneration = 0;
    int32_t m_ignoredReplies = 0;
    TScHostInfo* m_hostInfo = nullptr;
    TScHostResolver* m_resolver = nullptr;
    TScHostName m_localName{};
    uint8_t m_serviceId[SERVICE_ID_SIZE] = {};
    uint16_t m_advertisingPort = 0;
    uint16_t m_hostPort = 0;
    TScInetServiceRecord* m_inetRecord = nullptr;
    TScLanAdvertiser* m_lanAdvertiser = nullptr;
    TScBtServiceRecord* m_btRecord = nullptr;
    TScBtServiceAdvertiser* m_btAdvertiser = nullptr;
    uint8_t m_sendBuffer[SEND_BUFFER_SIZE] = {};
    TScLifeFlag m_life;
};
