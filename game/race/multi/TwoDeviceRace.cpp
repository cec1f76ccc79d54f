/*
 * Runs a race between two devices from finding each other to the finish. m_state steers it: calls
 * from outside, the timers in update and the received messages test it and move it on, from
 * connecting through the exchange of pack lists to the lobby, then to racing and finished. Racer 0
 * is this device's and racer 1 the peer's, so local laps and checkpoints are sent while received
 * ones are entered for racer 1. The host's clock is the common one; the client shifts its
 * simulation clock to match. The list of found servers is guarded by m_serverLock, and the session
 * may be null, so its uses are tested.
 */
#include "game/race/multi/TwoDeviceRace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/threads/TScMutex.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/race/car/Car.h"
#include "game/race/multi/RaceMessage.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/screen/RaceResultLine.h"
#include "game/race/track/TrackData.h"

// Null without game data or game settings, or when init fails. The destructor copes with a race
// that init left half built, as it tests the session and the lock before using them.
TwoDeviceRace* TwoDeviceRace::create(int32_t racers, int32_t laps, TSeGraph* graph, bool host) {
    GameData* data = graph ? static_cast<GameData*>(graph->getStateManager()) : nullptr;
    if (!data || !data->getGameSettings())
        return nullptr;
    TwoDeviceRace* race = new (std::nothrow) TwoDeviceRace(graph, host);
    if (race && !race->init(racers, laps)) {
        delete race;
        return nullptr;
    }
    return race;
}

TwoDeviceRace::TwoDeviceRace(TSeGraph* graph, bool host)
    : MultiplayerRace(graph),
      TScPacketReceiver(kRaceChannel),
      m_host(host),
      m_servers(sizeof(ServerRecord*)),
      m_sharedPacks(sizeof(uint16_t)) {
    m_session = static_cast<MultiplayerSession*>(graph->getSession());
    if (m_session)
        m_session->reset();
}

bool TwoDeviceRace::init(int32_t racers, int32_t laps) {
    readTexts();
    m_serverLock = TScMutex::create();
    // Stops at the first failure, with the lock made first because the server list is used under
    // it.
    return m_serverLock && setupRacers(racers, laps) && m_servers.allocate(kMaxServers);
}

// The search is stopped and the race unregistered from the session before the server list is
// freed, because onServerFound adds to that list. The lock goes after clearServerList, which still
// takes it.
TwoDeviceRace::~TwoDeviceRace() {
    if (m_session) {
        if (m_host)
            m_session->stopAdvertising();
        else
            m_session->stopSearch();
        m_session->removeListener(this);
        m_session->detachReceiver(this);
    }
    if (m_serverLock)
        clearServerList();
    delete m_serverLock;
    delete m_serverAddress;
}

// Keeps the registry's pointers and copies nothing, so the texts must outlive the race. A missing
// text becomes an empty string, which spares the getters a null test.
void TwoDeviceRace::readTexts() {
    ContentRegistry* registry = getGameData() ? getGameData()->getContentRegistry() : nullptr;
    auto text = [registry](const char* key) {
        const char* t = registry ? registry->getText(key) : nullptr;
        return t ? t : "";
    };
    m_notSearchedText = text("m.mp.notsearched");
    m_searchingText = text("m.mp.searching");
    m_errorText = text("m.mp.error");
    m_connectingText = text("m.mp.connecting");
    m_connectedText = text("m.mp.connected");
    m_noServersText = text("m.mp.noservers");
}

// --- Session ---------------------------------------------------------------------------------

void TwoDeviceRace::openSession(bool host) {
    m_host = host;
    // Resets the session and registers the race before the role is chosen, so the race is already
    // listening when hosting or client mode begins.
    prepareSession();
    if (!m_session)
        return;
    if (host)
        m_session->host(m_hostPort);
    else
        m_session->setClientMode();
}

void TwoDeviceRace::prepareSession() {
    if (TSeGraphTicker* ticker = getGraph()->getTicker()) {
        ticker->resume();
        ticker->reset();
    }
    if (m_session) {
        m_session->reset();
        m_session->addListener(this);
        m_session->attachReceiver(this);
    }
    m_disconnectPending = false;
    m_nextClockSync = 0;
    m_clockCorrection = 0;
    // -1 marks that no join is running and, below, that no peer has been accepted; onPeerAccepted
    // takes a peer only while its field still holds -1.
    m_joinResult = -1;
    m_peerAccepted = -1;
    m_nextKeepAlive = TScCore::getTick();
}

void TwoDeviceRace::setPorts(uint16_t hostPort, uint16_t advertisingPort) {
    m_hostPort = hostPort;
    m_advertisingPort = advertisingPort;
}

void TwoDeviceRace::advertiseServer() {
    // Built the same way in searchServers: host and searcher have to use the same id and
    // advertising port to meet.
    uint8_t id[MultiplayerSession::SERVICE_ID_SIZE];
    makeRaceServiceId(id);
    if (m_session)
        m_session->prepareHost(id, m_advertisingPort);
}

void TwoDeviceRace::stopAdvertising() {
    if (m_session)
        m_session->stopAdvertising();
}

// Only the idle state opens a new session. In any other state the present one is kept and just the
// state and the peer's status go back to the start of connecting.
void TwoDeviceRace::startHosting() {
    if (m_state == PROTOCOL_IDLE) {
        if (m_session)
            m_session->reset();
        openSession(true);
    }
    m_state = PROTOCOL_CONNECTING;
    m_peerStatus = 0;
}

// A failed start is retried by update, which calls this again while m_searchRetries is above 0.
// Success sets the count back to 0 and so ends the retries; going past kMaxSearchRetries ends them
// through stopServerSearch, which clears it too.
void TwoDeviceRace::searchServers() {
    uint8_t id[MultiplayerSession::SERVICE_ID_SIZE];
    makeRaceServiceId(id);
    if (m_session && m_session->searchServers(id, m_advertisingPort)) {
        m_searching = true;
        m_searchFinished = false;
        m_searchStarted = true;
        m_searchStart = TScCore::getTick();
        m_searchRetries = 0;
        return;
    }
    if (++m_searchRetries > kMaxSearchRetries)
        stopServerSearch();
}

void TwoDeviceRace::stopServerSearch() {
    if (m_session)
        m_session->stopSearch();
    m_searching = false;
    m_searchRetries = 0;
}

// The lock is released on return, so the count is a snapshot.
int32_t TwoDeviceRace::getServerCount() const {
    TScMutexGuard hold(m_serverLock);
    return m_servers.size();
}

// The list stores pointers, and get returns the address of a slot, hence the double indirection.
// Each record owns its address, so both are deleted before the slots are dropped.
void TwoDeviceRace::clearServerList() {
    TScMutexGuard hold(m_serverLock);
    for (int32_t i = 0; i < m_servers.size(); ++i) {
        ServerRecord* record = *static_cast<ServerRecord**>(m_servers.get(i));
        delete record->address;
        delete record;
    }
    m_servers.clear();
}

// Gives a line to show for any index: a status text while the list is empty and the search
// unfinished, the no-servers text for an index out of range, else the server's name. A name is
// built in m_name, so the next call overwrites it.
const char* TwoDeviceRace::getServerName(int32_t index) {
    const int32_t count = getServerCount();
    if (count == 0 && !m_searchFinished)
        return m_searching ? m_searchingText : m_notSearchedText;
    if (index < 0 || index >= count)
        return m_noServersText;
    TScMutexGuard hold(m_serverLock);
    const ServerRecord* record = *static_cast<ServerRecord* const*>(m_servers.get(index));
    // The stored name has no terminator, so its length decides how much is copied; m_name needs
    // one byte more than the longest name.
    if (record->nameLength > 0) {
        std::memcpy(m_name, record->name, static_cast<size_t>(record->nameLength));
        m_name[record->nameLength] = '\0';
        return m_name;
    }
    // The text is outside data used as a format: only one that reads exactly one integer is used.
    ContentRegistry* registry = getGameData()->getContentRegistry();
    const char* format = registry ? registry->getText("m.mp.nonameserv") : nullptr;
    if (format && tscCheckFormat(format, "d"))
        tscSnprintf(m_name, sizeof m_name, format, index + 1);
    else
        tscSnprintf(m_name, sizeof m_name, "%d", index + 1);
    return m_name;
}

void TwoDeviceRace::joinServer(int32_t index) {
    if (index < 0 || index >= getServerCount())
        return;
    if (m_state == PROTOCOL_IDLE) {
        if (m_session)
            m_session->reset();
        openSession(false);
    }
    m_state = PROTOCOL_CONNECTING;
    m_peerStatus = 0;
    {
        // The address is copied under the lock, so the join below works on the race's own copy and
        // not on a record in the shared list. The address object is made once and reused by later
        // joins.
        TScMutexGuard hold(m_serverLock);
        const ServerRecord* record = *static_cast<ServerRecord* const*>(m_servers.get(index));
        if (!m_serverAddress)
            m_serverAddress = new (std::nothrow) TScInetAddress();
        if (m_serverAddress && record->address) {
            m_serverAddress->setIp(record->address->getIp());
            m_serverAddress->setPort(record->address->getPort());
        }
    }
    // 0 means the join was started. A missing session, a missing address or a refused join all
    // give -1 and return the race to idle, from where the next attempt opens a new session.
    m_joinResult = m_session && m_serverAddress && m_session->join(m_serverAddress) ? 0 : -1;
    if (m_joinResult == -1)
        m_state = PROTOCOL_IDLE;
}

void TwoDeviceRace::disconnect() {
    if (m_session)
        m_session->reset();
    // Idle stays idle: after onPeerLeft has ended a connection, the disconnect that update runs
    // must not turn it into a disconnected state.
    if (m_state != PROTOCOL_IDLE)
        m_state = PROTOCOL_DISCONNECTED;
}

// The session is not reset at once but by update after kDisconnectDelayMs, so the leave message
// has time to go out. The state changes immediately, which makes onPacket ignore whatever arrives
// meanwhile.
void TwoDeviceRace::leave() {
    send(LeaveMessage());
    m_disconnectPending = true;
    m_disconnectTime = tscAdd32(TScCore::getTick(), kDisconnectDelayMs);
    m_state = PROTOCOL_DISCONNECTED;
}

// Clears the search flags and both choices for another round, but leaves the connection and
// m_state alone. The racers are set up anew, so their drivers are bound again: roster slot 0 for
// this player, slot 1 for the peer.
void TwoDeviceRace::resetRace() {
    m_searchStarted = false;
    m_searchFinished = false;
    m_searching = false;
    m_myChoiceSent = false;
    m_peerChose = false;
    setupRacers(static_cast<int32_t>(getRacerCount()), getLapCount());
    if (GameData* data = getGameData()) {
        if (OpponentRoster* roster = data->getOpponentRoster()) {
            setRacerDriver(0, roster->getSlot(0));
            setRacerDriver(1, roster->getSlot(1));
        }
    }
}

// --- Lobby -----------------------------------------------------------------------------------

void TwoDeviceRace::sendCarChoice() {
    // Racer 0 drives the roster's player slot 0.
    const DriverSettings* player = getRacerDriver(0);
    if (!player)
        return;
    if (m_host) {
        HostSetupMessage setup;
        // Taken right before sending, because the client sets its clock from it in
        // receiveHostSetup.
        setup.hostClock = TScCore::getTick();
        setup.trackPackId = getTrackPackId();
        setup.trackIndex = getTrackIndex();
        setup.carPackId = player->packId;
        setup.carIndex = player->car;
        setup.carFlags = player->carFlagBit;
        send(setup);
    } else {
        ClientCarMessage car;
        car.carPackId = player->packId;
        car.carIndex = player->car;
        car.carFlags = player->carFlagBit;
        send(car);
    }
    m_myChoiceSent = true;
    checkBothChosen();
}

void TwoDeviceRace::announceTrack(uint16_t packId, uint8_t trackIndex) {
    setTrack(packId, trackIndex);
    TrackSelectMessage message;
    message.trackPackId = packId;
    message.trackIndex = trackIndex;
    send(message);
}

uint16_t TwoDeviceRace::getSharedPackId(int32_t index) const {
    if (index < 0 || index >= m_sharedPacks.size())
        return 0;
    return *static_cast<const uint16_t*>(m_sharedPacks.get(index));
}

// Called after the local choice and after the peer's, so whichever comes second starts the
// loading. The flags stay set until resetRace.
void TwoDeviceRace::checkBothChosen() {
    if (m_myChoiceSent && m_peerChose)
        requestState(STATE_MP_LOADING);
}

void TwoDeviceRace::sendPackList() {
    PackListMessage message;
    ContentRegistry* registry = getGameData()->getContentRegistry();
    if (registry) {
        // In id order, so that both devices list their packs alike.
        uint16_t ids[RACE_MSG_MAX_PACK_IDS];
        // The limit keeps both the local array and the message within their fixed size.
        int32_t count = 0;
        for (auto it = registry->getPacks().begin(); !it.isEnd() && count < RACE_MSG_MAX_PACK_IDS; it.next())
            ids[count++] = it.key();
        std::sort(ids, ids + count);
        for (int32_t i = 0; i < count; ++i) message.add(ids[i]);
    }
    send(message);
}

// The gate for pack ids named by the peer: a track or car is accepted only from a pack both
// devices have.
bool TwoDeviceRace::isSharedPack(uint16_t packId) const {
    for (int32_t i = 0; i < m_sharedPacks.size(); ++i) {
        if (*static_cast<const uint16_t*>(m_sharedPacks.get(i)) == packId)
            return true;
    }
    return false;
}

// 0 when the registry or the pack is missing, which makes the callers' index tests refuse every
// index.
int32_t TwoDeviceRace::getPackCount(uint16_t packId, const char* key) const {
    ContentRegistry* registry = getGameData()->getContentRegistry();
    ContentPack* pack = registry ? registry->getPack(packId) : nullptr;
    return pack ? pack->getInt(key) : 0;
}

// --- Race ------------------------------------------------------------------------------------

void TwoDeviceRace::start() {
    if (m_state == PROTOCOL_IDLE || m_state == PROTOCOL_DISCONNECTED) {
        notifyRaceScreen(NOTICE_NO_CONNECTION);
        return;
    }
    m_state = PROTOCOL_RACING;
    // Makes the first clock sync due at once.
    m_nextClockSync = TScCore::getTick();
    if (!m_host) {
        send(ClientReadyMessage());
        m_peerStatus = PEER_READY;
    } else if (m_peerStatus == PEER_READY) {
        sendStartTime();
    }
}

// The start lies kStartDelayMs ahead so that the message can arrive before it. Both devices arm
// their light with the same number, which works because the client's clock was set to the host's
// in receiveHostSetup.
void TwoDeviceRace::sendStartTime() {
    StartTimeMessage message;
    message.startTime = tscAdd32(getGraph()->getTime(), kStartDelayMs);
    send(message);
    if (StartLightNode* light = getTrackData() ? getTrackData()->getStartLight() : nullptr)
        armStartLightAt(light, message.startTime);
}

// Callers obtain the light from the track data, so that is known to exist here. The peer car's
// position is kept for end, which measures how far it got.
void TwoDeviceRace::armStartLightAt(StartLightNode* light, int32_t startTime) {
    light->arm(startTime);
    char line[160];
    formatRaceStartLine(*this, startTime, line, sizeof line);
    std::fputs(line, stdout);
    std::fflush(stdout);
    const Car* peer = getTrackData()->getCar(1);
    m_peerStartKnown = peer != nullptr;
    if (peer)
        m_peerStart = peer->getPosition();
}

bool TwoDeviceRace::end() {
    const Car* peer = getTrackData() ? getTrackData()->getCar(1) : nullptr;
    if (m_peerStartKnown && peer) {
        // Cleared so that the distance is printed once for each armed start.
        m_peerStartKnown = false;
        const TScVector3 moved = peer->getPosition() - m_peerStart;
        const double x = moved.x.toFloat(), y = moved.y.toFloat(), z = moved.z.toFloat();
        // The straight distance between the two points, not the way driven, cut to a whole number:
        // an offset of 3, 0, 4 prints 5.
        std::printf("race peer moved=%d\n", static_cast<int32_t>(std::sqrt(x * x + y * y + z * z)));
        std::fflush(stdout);
    }
    return false;
}

// One finished racer is enough; the race does not wait for the other.
bool TwoDeviceRace::isRaceOver() const {
    for (uint32_t i = 0; i < getRacerCount(); ++i) {
        if (isRacerFinished(static_cast<int32_t>(i)))
            return true;
    }
    return false;
}

// Serves both racers: the local one from the race itself and the peer's from receiveLap. Laps
// before the start or after a racer's finish are ignored.
void TwoDeviceRace::lapCompleted(int32_t time, int32_t racer) {
    if (getStartTime() == 0 || isRacerFinished(racer))
        return;
    // Must run first, as the lap sent below and the test for the end read what it records.
    RaceRules::lapCompleted(time, racer);
    if (racer == 0) {
        LapMessage lap;
        lap.lap = static_cast<uint8_t>(getCurrentLap(0));
        lap.stamp = time;
        send(lap);
    } else {
        updatePosition(racer);
    }
    if (!isRaceOver())
        return;
    // Laps of the peer arrive late, so the order of arrival can differ from the order of the
    // times. Once both are in, the times decide: with stamps from 1000 to 61000 for racer 0 and
    // 1000 to 60900 for racer 1, the peer's 59900 beats 60000 and it moves ahead if it was placed
    // behind.
    if (getRacerCount() >= 2 && isRacerFinished(0) && isRacerFinished(1)) {
        auto raceTime = [this](int32_t r) {
            const RacerRecord& record = getRacer(r);
            return tscSub32(record.lapStamps[record.lapStampCount - 1], record.lapStamps[0]);
        };
        if (raceTime(1) < raceTime(0) && getRacerPosition(1) > getRacerPosition(0))
            swapPositions(0, 1);
    }
    if (TrackData* track = getTrackData()) {
        for (int32_t i = 0; i < track->getCarCount(); ++i) {
            if (Car* car = track->getCar(i))
                car->switchToAutopilot();
        }
    }
    m_state = PROTOCOL_FINISHED;
}

void TwoDeviceRace::setCheckpoint(int32_t racer, int32_t checkpoint) {
    RaceRules::setCheckpoint(racer, checkpoint);
    // Only the local racer's progress is sent; the peer's is entered by receiveCheckpoint and not
    // echoed.
    if (racer == 0) {
        CheckpointMessage message;
        message.progress = static_cast<int8_t>(checkpoint);
        send(message);
    }
}

// Goes back to the lobby and keeps the connection, unlike leave.
void TwoDeviceRace::quitRace() {
    m_state = PROTOCOL_LOBBY;
    send(QuitRaceMessage());
}

// A negative difference means the client's state is stamped later than the host's present time, so
// the client's clock runs ahead. The largest lead since the last sync is kept: at tick 5000 a
// state of 5030 gives -30, and a later -10 does not change it.
void TwoDeviceRace::sampleClockCorrection(int32_t stateTime) {
    const int32_t difference = tscSub32(TScCore::getTick(), stateTime);
    if (m_host && difference < 0)
        m_clockCorrection = std::min(m_clockCorrection, difference);
}

// Compares by the difference of the two ticks, and 0 counts as due: a timer set for 1000 fires at
// 1000.
bool TwoDeviceRace::isDue(int32_t now, int32_t due) {
    return tscSub32(now, due) >= 0;
}

void TwoDeviceRace::update() {
    if (m_searchRetries > 0)
        searchServers();
    const int32_t now = TScCore::getTick();
    // Done before the periodic messages, so none of them is sent once the connection has been
    // dropped.
    if (m_disconnectPending && isDue(now, m_disconnectTime)) {
        m_disconnectPending = false;
        disconnect();
    }
    if (m_host && m_state >= 5 && m_state <= PROTOCOL_FINISHED) {
        if (isDue(now, m_nextClockSync)) {
            ClockSyncMessage sync;
            sync.hostClock = now;
            sync.correction = m_clockCorrection;
            send(sync);
            // Each sync carries only the lead measured since the one before; keeping the value
            // would make the client apply the same correction again.
            m_clockCorrection = 0;
            m_nextClockSync = tscAdd32(now, kSyncPeriodMs);
        }
    } else if (m_state == PROTOCOL_CONNECTED || m_state == PROTOCOL_LOBBY) {
        // The first one is due at once, as the timer is set to the current tick on connecting.
        if (isDue(now, m_nextKeepAlive)) {
            send(KeepAliveMessage());
            m_nextKeepAlive = tscAdd32(now, kKeepAlivePeriodMs);
        }
    }
}

// --- Session reports ---------------------------------------------------------------------------

void TwoDeviceRace::onPeerAccepted(int32_t code) {
    if (m_state == PROTOCOL_CONNECTING && m_peerAccepted == -1) {
        stopAdvertising();
        m_peerAccepted = code;
        m_peerStatus = PEER_ACCEPTED;
        m_state = PROTOCOL_CONNECTED;
        m_nextKeepAlive = TScCore::getTick();
        sendPackList();
        return;
    }
    if (m_session)
        m_session->detachAll();
}

void TwoDeviceRace::onLinkLost(int32_t) {
    onPeerLeft();
}

// Also reached from a received leave message, that is, while the session is delivering. The
// session is therefore not reset here; the disconnect is marked as due now and left to the next
// update.
void TwoDeviceRace::onPeerLeft() {
    m_disconnectPending = true;
    m_disconnectTime = TScCore::getTick();
    if (m_state >= PROTOCOL_CONNECTING && m_state <= 5) {
        m_state = PROTOCOL_IDLE;
        // Before the race the whole game changes state; during it the race screen is told instead,
        // so it can end the race itself.
        requestState(STATE_MP_CONNECTION_LOST);
    } else if (isRacing()) {
        notifyRaceScreen(NOTICE_PEER_GONE);
        m_state = PROTOCOL_IDLE;
    }
}

void TwoDeviceRace::onServerFound(const TScHostInfo* host, const TScInetServiceRecord*) {
    if (!host || !host->getAddress())
        return;
    // Record and address are built before the lock is taken, which keeps it short. The host's data
    // is copied, since the list outlives this call.
    ServerRecord* record = new (std::nothrow) ServerRecord();
    TScInetAddress* address = new (std::nothrow) TScInetAddress();
    if (!record || !address) {
        delete record;
        delete address;
        return;
    }
    address->setIp(host->getAddress()->getIp());
    address->setPort(host->getAddress()->getPort());
    record->address = address;
    // The stated length is first held to the buffer's size and then to the text really there: a
    // length of 10 with the name Ann is stored as 3. Length 0 makes getServerName show a number.
    record->nameLength = std::clamp<int32_t>(host->getNameLength(), 0, kNameBytes);
    const char* name = host->getName();
    const size_t available = name ? strnlen(name, kNameBytes) : 0;
    record->nameLength = std::min<int32_t>(record->nameLength, static_cast<int32_t>(available));
    if (record->nameLength > 0)
        std::memcpy(record->name, name, static_cast<size_t>(record->nameLength));
    TScMutexGuard hold(m_serverLock);
    // The list copies the pointer and owns the record from then on; if it cannot take it, both
    // objects are still ours to delete.
    if (m_servers.add(&record) < 0) {
        delete address;
        delete record;
    }
}

void TwoDeviceRace::onSearchFinished() {
    m_searchFinished = true;
    m_searching = false;
}

// --- Receiving ---------------------------------------------------------------------------------

void TwoDeviceRace::onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) {
    onPacket(data, length);
}

void TwoDeviceRace::onPacket(const uint8_t* data, int32_t length) {
    // Keeps packets that arrive after leave or a lost connection from moving the state on again.
    if (m_state == PROTOCOL_IDLE || m_state == PROTOCOL_DISCONNECTED)
        return;
    switch (checkRaceMessage(data, length)) {
        case RACE_MSG_LEAVE:
            return onPeerLeft();
        case RACE_MSG_CLOCK_SYNC:
            return receiveClockSync(data, length);
        case RACE_MSG_HOST_SETUP:
            return receiveHostSetup(data, length);
        case RACE_MSG_CLIENT_CAR:
            return receiveClientCar(data, length);
        case RACE_MSG_CLIENT_READY:
            if (!m_host)
                return;
            // Remembered even when the host is not racing yet, because start looks for it.
            m_peerStatus = PEER_READY;
            if (m_state == PROTOCOL_RACING)
                sendStartTime();
            return;
        case RACE_MSG_START_TIME: {
            StartTimeMessage start;
            StartLightNode* light = getTrackData() ? getTrackData()->getStartLight() : nullptr;
            if (isRacing() && light && start.read(data, length))
                armStartLightAt(light, start.startTime);
            return;
        }
        case RACE_MSG_LAP:
            return receiveLap(data, length);
        case RACE_MSG_PACK_LIST:
            return receivePackList(data, length);
        case RACE_MSG_TRACK_SELECT:
            return receiveTrackSelect(data, length);
        case RACE_MSG_CHECKPOINT:
            return receiveCheckpoint(data, length);
        case RACE_MSG_QUIT_RACE:
            return receiveQuit();
        default:  // car states come on the cars' channels; keep-alives only keep the link busy
            return;
    }
}

// Keeps the ids that are installed here too, each once: a peer list of 3, 5, 5, 9 on a device with
// 3 and 5 leaves 3 and 5. An earlier result is replaced.
void TwoDeviceRace::receivePackList(const uint8_t* data, int32_t length) {
    PackListMessage list;
    if (!list.read(data, length))
        return;
    ContentRegistry* registry = getGameData()->getContentRegistry();
    m_sharedPacks.clear();
    for (int32_t i = 0; i < list.getCount(); ++i) {
        const uint16_t id = list.getPackId(i);
        if (registry && registry->getPack(id) && !isSharedPack(id))
            m_sharedPacks.add(&id);
    }
    // The host has what it needs and opens the lobby. The client answers with its own list and
    // stays connected until the host announces a track.
    if (m_host) {
        m_state = PROTOCOL_LOBBY;
        requestState(STATE_MP_HOST_LOBBY);
    } else {
        m_state = PROTOCOL_CONNECTED;
        m_nextKeepAlive = TScCore::getTick();
        sendPackList();
    }
}

// Client only. The track is just remembered as announced; the one raced is set by the host's
// setup. The first announcement opens the client's lobby, later ones update the fields.
void TwoDeviceRace::receiveTrackSelect(const uint8_t* data, int32_t length) {
    TrackSelectMessage track;
    if (m_host || !track.read(data, length) || !isSharedPack(track.trackPackId) ||
        track.trackIndex >= getPackCount(track.trackPackId, "tracks"))
        return;
    m_announcedPackId = track.trackPackId;
    m_announcedTrackIndex = track.trackIndex;
    if (m_state == PROTOCOL_CONNECTED) {
        m_state = PROTOCOL_LOBBY;
        requestState(STATE_MP_CLIENT_LOBBY);
    }
}

void TwoDeviceRace::receiveHostSetup(const uint8_t* data, int32_t length) {
    HostSetupMessage setup;
    if (m_host || m_state == PROTOCOL_FINISHED || !setup.read(data, length))
        return;
    // Everything is checked before anything is changed, so a refused setup leaves clock, track and
    // driver as they were.
    if (!isSharedPack(setup.trackPackId) || !isSharedPack(setup.carPackId) ||
        setup.trackIndex >= getPackCount(setup.trackPackId, "tracks") ||
        setup.carIndex >= getPackCount(setup.carPackId, "cars"))
        return;
    // The client's simulation clock becomes the host's clock at sending.
    if (TSeGraphTicker* ticker = getGraph()->getTicker()) {
        ticker->reset();
        // With a host clock of 50000 and a local tick of 20000 the offset is 30000. The time the
        // message travelled is not included, so the client starts slightly behind;
        // receiveClockSync narrows that.
        ticker->setTimeOffset(tscSub32(setup.hostClock, TScCore::getTick()), true);
    }
    setTrack(setup.trackPackId, setup.trackIndex);
    if (DriverSettings* peer = getRacerDriver(1)) {
        peer->packId = setup.carPackId;
        peer->car = setup.carIndex;
        peer->carFlagBit = setup.carFlags;
    }
    m_peerChose = true;
    checkBothChosen();
    m_peerStatus = PEER_CHOSE;
}

// The host's counterpart of receiveHostSetup, with no track or clock, since both are the host's to
// decide.
void TwoDeviceRace::receiveClientCar(const uint8_t* data, int32_t length) {
    ClientCarMessage car;
    if (!m_host || m_state == PROTOCOL_FINISHED || !car.read(data, length) || !isSharedPack(car.carPackId) ||
        car.carIndex >= getPackCount(car.carPackId, "cars"))
        return;
    if (DriverSettings* peer = getRacerDriver(1)) {
        peer->packId = car.carPackId;
        peer->car = car.carIndex;
        peer->carFlagBit = car.carFlags;
    }
    m_peerChose = true;
    checkBothChosen();
    m_peerStatus = PEER_CHOSE;
}

// A negative correction means the host saw the client ahead, and it is used as it stands. Without
// one, the client compares the host's clock with its own.
void TwoDeviceRace::receiveClockSync(const uint8_t* data, int32_t length) {
    ClockSyncMessage sync;
    TSeGraphTicker* ticker = getGraph()->getTicker();
    if (m_host || m_state != PROTOCOL_RACING || !ticker || !sync.read(data, length))
        return;
    // The simulation runs or withholds an adjustment in whole steps: a correction the host cannot
    // have measured (positive) or anything beyond one sync period is not applied.
    int32_t adjustment = sync.correction;
    if (adjustment == 0) {
        adjustment = tscSub32(sync.hostClock, ticker->now());
        // The message took time to arrive, so a client clock behind the stated one is certainly
        // late and moves forward: 10040 against 10000 adds 40. An equal or later client clock may
        // only reflect the travel time and is left alone.
        if (adjustment <= 0)
            return;
    } else if (adjustment > 0) {
        return;
    }
    if (adjustment < -kSyncPeriodMs || adjustment > kSyncPeriodMs)
        return;
    // Added to the present offset, whereas receiveHostSetup replaces it.
    ticker->setTimeOffset(tscAdd32(ticker->getTimeOffset(), adjustment), false);
}

void TwoDeviceRace::receiveLap(const uint8_t* data, int32_t length) {
    LapMessage lap;
    if (!isRacing() || !lap.read(data, length))
        return;
    // Uses the peer's own time stamp, not the time of arrival. The lap number in the message is
    // not used; the race counts the laps itself.
    lapCompleted(lap.stamp, 1);
    if (isRaceOver())
        m_state = PROTOCOL_FINISHED;
}

void TwoDeviceRace::receiveCheckpoint(const uint8_t* data, int32_t length) {
    CheckpointMessage checkpoint;
    // Without track data there are 0 groups, so every checkpoint is refused.
    const int32_t groups = getTrackData() ? getTrackData()->getCheckpointGroupCount() : 0;
    if (!isRacing() || !checkpoint.read(data, length) || checkpoint.progress < 0 ||
        checkpoint.progress >= groups)
        return;
    RaceRules::setCheckpoint(1, checkpoint.progress);
}

// When both players quit at about the same time, this screen is already leaving and the peer's
// message changes nothing.
void TwoDeviceRace::receiveQuit() {
    GameData* data = getGameData();
    const bool running = data && data->getState() == STATE_MP_RUNNING;
    // The input controller is taken to be the race screen only in the running state, which is why
    // the state is tested before the cast.
    RaceScreen* screen = running ? static_cast<RaceScreen*>(data->getInputController()) : nullptr;
    if (screen && screen->isLeaving())
        return;
    m_state = PROTOCOL_LOBBY;
    if (screen)
        screen->leaveWithPeer();
}

void TwoDeviceRace::notifyRaceScreen(int32_t notice) {
    GameData* data = getGameData();
    if (data && data->getState() == STATE_MP_RUNNING && data->getInputController())
        static_cast<RaceScreen*>(data->getInputController())->onPeerLeft(notice);
}

void TwoDeviceRace::requestState(int32_t state) {
    if (GameData* data = getGameData())
        data->TScAppState::requestState(state, 0);
}

void TwoDeviceRace::send(const RaceMessage& message) {
    if (!m_session)
        return;
    const RaceMessageKind kind = message.getKind();
    // These two are repeated on a timer, so the next one makes up for a loss, and a clock value
    // delivered late would be of little use. The other messages report single events and need
    // reliable delivery.
    const bool unreliable = kind == RACE_MSG_CLOCK_SYNC || kind == RACE_MSG_KEEP_ALIVE;
    m_session->send(kRaceChannel, unreliable ? TSC_DELIVERY_UNRELIABLE : TSC_DELIVERY_RELIABLE, &message);
}

const char* TwoDeviceRace::getStatusText() const {
    switch (m_state) {
        case PROTOCOL_IDLE:
            // A failed join or a lost connection returns to idle, hence the error text here.
            return m_errorText;
        case PROTOCOL_CONNECTING:
            return m_connectingText;
        case PROTOCOL_LOBBY:
            return m_connectedText;
        default:
            return "";
    }
}
