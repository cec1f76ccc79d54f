#pragma once
// The race between two devices on one LAN (RaceType 3): besides the rules of RaceRules it runs the
// game's protocol over the graph's MultiplayerSession: hosting, or finding and joining a host;
// the exchange of content pack lists; the lobby with the host's track and both car choices; a
// common start time; laps, checkpoints and leaving; and it keeps the client's simulation clock on
// the host's. Racer 0 is the local player, racer 1 the peer, whose car follows the states it
// sends on its own channel.
//
// Every race message reaches the race through the session's one data handler, as receiver
// kRaceChannel, and is checked before anything reads it: values that become indices (pack ids,
// car and track indices, checkpoints) are accepted only within what this device has. Clock values
// are engine-clock ms and wrap at 32 bits: every comparison is a signed 32-bit difference.
//
// Main thread; the session's browser may report servers from its own calls, so the found-server
// list is read and written only under the race's mutex. Owns the list, its records and the shared
// pack list; the session, graph and hub are not owned.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/math/TScVector.h"
#include "engine/net/sockets/TScCommListener.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/flow/RaceRules.h"

class RaceMessage;
class StartLightNode;
class TScInetAddress;
class TScMutex;

class TwoDeviceRace : public MultiplayerRace, public MultiplayerSessionListener, public TScPacketReceiver {
public:
    enum : int32_t {
        kRaceChannel = 31399,
        kCarChannelBase = 1000,
        kHostPort = 29767,
        kAdvertisingPort = 31399,
        kMaxServers = 5,
        kNameBytes = 64,
        kMaxSearchRetries = 20,
        kSyncPeriodMs = 2000,
        kKeepAlivePeriodMs = 2000,
        kDisconnectDelayMs = 3000,
        kStartDelayMs = 7000,
        // Peer status: the host accepted the peer, the peer's car arrived, the peer is ready.
        PEER_ACCEPTED = 1,
        PEER_CHOSE = 2,
        PEER_READY = 4,
        // What the race screen is told when the race ends because of the peer.
        NOTICE_NO_CONNECTION = 1,
        NOTICE_PEER_GONE = 2,
    };

    // 2 racers and the laps; null without the hub or its settings, or when out of memory. The
    // session is the graph's (none: the race cannot connect).
    static TwoDeviceRace* create(int32_t racers, int32_t laps, TSeGraph* graph, bool host);
    // The host stops advertising, a client its search; the session forgets the race.
    ~TwoDeviceRace() override;

    // --- MultiplayerRace ---------------------------------------------------------------------
    bool isHost() const override { return m_host; }
    ProtocolState getProtocolState() const override { return m_state; }
    void resetRace() override;
    void openSession(bool host) override;
    void advertiseServer() override;
    void stopAdvertising() override;
    void startHosting() override;
    void searchServers() override;
    void stopServerSearch() override;
    int32_t getServerCount() const override;
    void clearServerList() override;
    bool isSearchFinished() const override { return m_searchFinished; }
    bool isSearching() const override { return m_searching; }
    const char* getServerName(int32_t index) override;
    void joinServer(int32_t index) override;
    void leave() override;
    void disconnect() override;
    void sendCarChoice() override;
    void announceTrack(uint16_t packId, uint8_t trackIndex) override;
    int32_t getSharedPackCount() const override { return m_sharedPacks.size(); }
    uint16_t getSharedPackId(int32_t index) const override;
    uint16_t getAnnouncedTrackPackId() const override { return m_announcedPackId; }
    uint8_t getAnnouncedTrackIndex() const override { return m_announcedTrackIndex; }
    void quitRace() override;
    void sampleClockCorrection(int32_t stateTime) override;

    // --- RaceRules ------------------------------------------------------------------------------
    void lapCompleted(int32_t time, int32_t racer) override;
    // Over once any racer finished.
    bool isRaceOver() const override;
    bool canPause() const override { return false; }
    // The race screen starts the race: the start handshake, or, without a connection, the race
    // ends at once.
    void start() override;
    // Writes how far the peer's car moved since the start time was set (see armStartLightAt); the
    // player-won flag stays unset.
    bool end() override;
    // Per frame: search retries, a due disconnect, then the clock sync or the keep-alive.
    void update() override;
    void setCheckpoint(int32_t racer, int32_t checkpoint) override;
    // The host's car takes spawn point 1 and the client's spawn point 0 on both devices.
    int32_t getCarSpawnIndex(int32_t car) const override { return m_host ? 1 - car : car; }

    // --- MultiplayerSessionListener ---------------------------------------------------------------
    void onPeerAccepted(int32_t code) override;
    void onLinkLost(int32_t code) override;
    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override;
    void onSearchFinished() override;

    // --- TScPacketReceiver --------------------------------------------------------------------
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;
    // A received race message; anything that is not a whole message this state takes is dropped.
    void onPacket(const uint8_t* data, int32_t length);

    // The receiver id a car's states travel on: the host's car talks on 1000 and the client's car
    // on 1001 on both devices (racer 0 is the local car).
    static uint16_t getCarChannel(bool host, int32_t racer) {
        return static_cast<uint16_t>(host ? kCarChannelBase + racer : kCarChannelBase + 1 - racer);
    }

    // The ports the host listens and advertises on (kHostPort and kAdvertisingPort unless set; 0
    // lets the system pick); the search goes to the advertising port.
    void setPorts(uint16_t hostPort, uint16_t advertisingPort);

    // The localised text of the state: the error, connecting or connected text, else "".
    const char* getStatusText() const;
    int32_t getPeerStatus() const { return m_peerStatus; }
    int32_t getClockCorrection() const { return m_clockCorrection; }
    int32_t getSearchRetries() const { return m_searchRetries; }
    MultiplayerSession* getSession() const { return m_session; }

private:
    struct ServerRecord {
        char name[kNameBytes];
        int32_t nameLength;
        TScInetAddress* address;  // owned
    };

    TwoDeviceRace(TSeGraph* graph, bool host);
    bool init(int32_t racers, int32_t laps);
    void readTexts();
    // Resumes and resets the ticker, resets the session, joins it as listener and receiver.
    void prepareSession();
    void onPeerLeft();
    // Tells the race screen, when it shows the race, that the race ends (NOTICE_*).
    void notifyRaceScreen(int32_t notice);
    void sendPackList();
    void sendStartTime();
    // Arms the start light and writes the start line on stdout; the peer's car is where it spawned.
    void armStartLightAt(StartLightNode* light, int32_t startTime);
    void checkBothChosen();
    void requestState(int32_t state);
    // Delivery type 1 for the clock sync and keep-alive, 0 otherwise.
    void send(const RaceMessage& message);
    bool isSharedPack(uint16_t packId) const;
    // The pack's count under the key ("cars", "tracks"); 0 for a pack this device lacks.
    int32_t getPackCount(uint16_t packId, const char* key) const;
    bool isRacing() const { return m_state == PROTOCOL_RACING || m_state == PROTOCOL_FINISHED; }
    static bool isDue(int32_t now, int32_t due);

    void receivePackList(const uint8_t* data, int32_t length);
    void receiveHostSetup(const uint8_t* data, int32_t length);
    void receiveClientCar(const uint8_t* data, int32_t length);
    void receiveTrackSelect(const uint8_t* data, int32_t length);
    void receiveClockSync(const uint8_t* data, int32_t length);
    void receiveLap(const uint8_t* data, int32_t length);
    void receiveCheckpoint(const uint8_t* data, int32_t length);
    void receiveQuit();

    bool m_host;
    uint16_t m_hostPort = kHostPort;
    uint16_t m_advertisingPort = kAdvertisingPort;
    ProtocolState m_state = PROTOCOL_DISCONNECTED;
    int32_t m_nextClockSync = 0;
    // Host: the lowest difference seen between its clock and the peer's state times; 0 = none.
    int32_t m_clockCorrection = 0;
    int32_t m_joinResult = -1;
    int32_t m_peerAccepted = -1;
    int32_t m_peerStatus = 0;
    bool m_disconnectPending = false;
    int32_t m_disconnectTime = 0;
    int32_t m_nextKeepAlive = 0;
    int32_t m_searchRetries = 0;
    TScInetAddress* m_serverAddress = nullptr;  // owned copy
    MultiplayerSession* m_session = nullptr;
    TScMutex* m_serverLock = nullptr;
    TScDynamicArray m_servers;      // ServerRecord*, owned
    TScDynamicArray m_sharedPacks;  // uint16_t
    uint16_t m_announcedPackId = 0;
    uint8_t m_announcedTrackIndex = 0;
    const char* m_notSearchedText = "";
    const char* m_searchingText = "";
    const char* m_errorText = "";
    const char* m_connectingText = "";
    const char* m_connectedText = "";
    const char* m_noServersText = "";
    char m_name[kNameBytes + 1] = {};
    bool m_myChoiceSent = false;
    bool m_peerChose = false;
    bool m_searchFinished = false;
    bool m_searching = false;
    bool m_searchStarted = false;
    int32_t m_searchStart = 0;
    // The peer's car when the start time was set, for the line end() writes.
    bool m_peerStartKnown = false;
    TScVector3 m_peerStart;
};
