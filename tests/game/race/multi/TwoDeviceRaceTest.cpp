// The two-device race's protocol: two races joined by a session stand-in that hands what one side
// sends to the other side's receiver when the test pumps, with the game-state requests of each
// side recorded; and one race fed hand-made messages that it must drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/race/multi/RaceMessage.h"
#include "game/race/multi/TwoDeviceRace.h"
#include "game/race/track/TrackData.h"
#include "tests/game/race/RaceTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using race_test::TrackBuilder;

// One message as send() recorded it. The bytes are a copy made at the time of the call, so a test
// may change or drop the message object afterwards. The receiver and delivery are kept for tests
// to inspect; deliver() passes on just the bytes.
struct Sent {
    uint16_t receiver;
    int32_t delivery;
    Bytes bytes;
};

// The session as the race sees it: what the race sends is kept, searches and joins answer as the
// test says, and nothing touches the network.
class LinkSession : public MultiplayerSession {
public:
    // The handler is never opened here. join() hands out its address merely as the non-null answer
    // that means the join went ahead.
    LinkSession() : MultiplayerSession(KIND_IP), m_handler(128, 32, 512) {}

    // Counts the call and changes nothing else, so receivers and queued messages outlive a reset
    // and can still be pumped to the other side afterwards.
    void reset() override { ++resets; }
    // The listeners are kept but never called by this class. Tests play the session's part by
    // calling onPeerAccepted(), onLinkLost() and the like on the race directly.
    bool addListener(MultiplayerSessionListener* l) override {
        listeners.push_back(l);
        return true;
    }
    void removeListener(MultiplayerSessionListener* l) override {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    void attachReceiver(TScPacketReceiver* r) override { receivers.push_back(r); }
    void detachReceiver(TScPacketReceiver* r) override {
        // Detaching a receiver that is not attached leaves the list as it is. The list has to be
        // exact, since receive() insists on exactly one entry.
        receivers.erase(std::remove(receivers.begin(), receivers.end(), r), receivers.end());
    }
    // The count goes up for failing calls too, which lets the retry test tell how many times the
    // race tried while searchWorks is false.
    bool searchServers(const uint8_t* id, uint16_t port) override {
        ++searches;
        searchPort = port;
        std::copy(id, id + SERVICE_ID_SIZE, serviceId);
        return searchWorks;
    }
    void stopSearch() override { ++searchStops; }
    bool prepareHost(const uint8_t* id, uint16_t port) override {
        std::copy(id, id + SERVICE_ID_SIZE, serviceId);
        advertisingPort = port;
        return true;
    }
    void stopAdvertising() override { ++advertisingStops; }
    // Serialises at once and queues the result instead of delivering it, so a test decides with
    // pump() when the peer hears it and can look at what is still waiting. The answer 1 means
    // sent: no test here sees a failing send.
    int32_t send(uint16_t receiver, int32_t delivery, const SessionMessage* message) override {
        uint8_t buffer[SEND_BUFFER_SIZE];
        const int32_t n = message->write(buffer, sizeof buffer);
        outbox.push_back({receiver, delivery, Bytes(buffer, buffer + n)});
        return 1;
    }
    int32_t setClientMode() override { return 0; }
    int32_t host(uint16_t port) override {
        hostPort = port;
        return 0;
    }
    // The port is noted before the outcome is decided, so a refused join leaves its mark as well.
    // A null answer stands for a connection that could not be opened.
    TScCommHandler* join(const TScAddress* address) override {
        joinedPort = address->getPort();
        return joinWorks ? &m_handler : nullptr;
    }
    void detachAll() override { ++detaches; }

    std::vector<MultiplayerSessionListener*> listeners;
    std::vector<TScPacketReceiver*> receivers;
    std::vector<Sent> outbox;
    uint8_t serviceId[SERVICE_ID_SIZE] = {};
    uint16_t advertisingPort = 0;
    uint16_t searchPort = 0;
    uint16_t hostPort = 0;
    // Wider than a port and signed, so that -1 can mean that no join was tried.
    int32_t joinedPort = -1;
    int32_t resets = 0;
    int32_t searches = 0;
    int32_t searchStops = 0;
    int32_t advertisingStops = 0;
    int32_t detaches = 0;
    bool searchWorks = true;
    bool joinWorks = true;

private:
    TScCommHandler m_handler;
};

// One device: its graph with a small level, the session stand-in and the race.
struct Side {
    // Declared first and so destroyed last: the graph and the race are given its address. The same
    // address is why a Side is made on the heap and never moved.
    LinkSession session;
    std::unique_ptr<TSeGraph> graph;
    std::unique_ptr<TSeGraphTicker> ticker;
    std::unique_ptr<TrackData> track;
    std::unique_ptr<TwoDeviceRace> race;
    std::vector<int32_t> requested;  // game states this side asked for

    // Members go in reverse order of declaration, so the ticker would be gone before the graph
    // that points to it; the graph is therefore told to let go of it first. The race is dropped
    // before that, while the graph, track and session it was built on still stand.
    ~Side() {
        race.reset();
        if (graph)
            graph->setTicker(nullptr);
    }
    // Reads the kind from the first byte of each message still in the outbox. Messages already
    // pumped are not listed, as pump() empties the outbox. An empty message shows as 0, which is
    // not a valid kind either.
    std::vector<uint8_t> sentKinds() const {
        std::vector<uint8_t> kinds;
        for (const Sent& s : session.outbox) kinds.push_back(s.bytes.empty() ? 0 : s.bytes[0]);
        return kinds;
    }
};

// Runs both devices in one process. Each side has its own graph, ticker, session and race, but
// both graphs share the base fixture's gameData, so a pending state request does not say which
// side made it. That is why noteRequest() runs after each delivery: it books the request to one
// side and clears it before the other side acts.
class TwoDeviceRaceTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        startGame(false, "", "");
    }
    void TearDown() override {
        // Both sides' graphs point to the base fixture's gameData, so they have to go before the
        // base fixture takes its own things down.
        host.reset();
        client.reset();
        RaceTest::TearDown();
    }

    // Builds a side from the bottom up: the graph gets its ticker, state manager and session, then
    // a small level, from which the track data is made, and last the race with its two drivers and
    // the track. No session is open yet, so a test can still choose how far the connection goes.
    std::unique_ptr<Side> makeSide(bool isHost) {
        auto side = std::make_unique<Side>();
        side->graph.reset(TSeGraph::create());
        side->ticker.reset(TSeGraphTicker::create());
        side->graph->setTicker(side->ticker.get());
        side->graph->setStateManager(gameData);
        side->graph->setSession(&side->session);
        TrackBuilder level(side->graph.get());
        level.minimalLevel();
        level.settle();
        side->track.reset(TrackData::create(side->graph.get(), "levels/harbour.lvl"));
        side->race.reset(TwoDeviceRace::create(2, 1, side->graph.get(), isHost));
        side->race->setRacerDriver(0, &drivers[isHost ? 0 : 2]);
        side->race->setRacerDriver(1, &drivers[isHost ? 1 : 3]);
        side->race->setTrackData(side->track.get());
        return side;
    }

    // Host and client opened as the lobby screens open them; the client has found the host.
    void openBoth() {
        // On return the host is in PROTOCOL_CONNECTING and the client, which has a server in its
        // list but has not joined, in PROTOCOL_DISCONNECTED. Sides left from an earlier call are
        // replaced.
        host = makeSide(true);
        client = makeSide(false);
        host->race->openSession(true);
        host->race->advertiseServer();
        host->race->startHosting();
        client->race->openSession(false);
        client->race->searchServers();
        foundServer(*client, "hostbox", 7);
        client->race->onSearchFinished();
    }
    // Feeds the race a search result without a network. The length is given apart from the text so
    // that tests can try an empty name and one longer than a record holds; the copy is capped at
    // the text array's size in either case.
    static void foundServer(Side& side, const char* name, int32_t nameLength) {
        TScInetAddress address;
        address.setIp(tscNetAddress(10, 0, 0, 1));
        // joinServer() passes this address to the session's join(), so the same port is expected
        // in joinedPort.
        address.setPort(29767);
        TScHostName hostName{};
        std::memcpy(hostName.text, name, std::min<size_t>(std::strlen(name), sizeof hostName.text));
        hostName.length = nameLength;
        TScHostInfo info;
        ASSERT_TRUE(info.setAll(&address, &hostName));
        TScInetServiceRecord record;
        side.race->onServerFound(&info, &record);
    }
    // Through the lobby: connected, packs exchanged, the host's track announced.
    void joinLobby() {
        // The order matters. Accepting the peer makes the host queue its pack list; the first pump
        // takes the host to the lobby but the client just to PROTOCOL_CONNECTED. The client
        // follows when it hears of a track, so the announcement needs a pump of its own. Pack 2
        // and track 1 are then the announced choice that later tests start from.
        openBoth();
        client->race->joinServer(0);
        host->race->onPeerAccepted(0);
        pump();
        host->race->announceTrack(2, 1);
        pump();
        ASSERT_EQ(host->race->getProtocolState(), MultiplayerRace::PROTOCOL_LOBBY);
        ASSERT_EQ(client->race->getProtocolState(), MultiplayerRace::PROTOCOL_LOBBY);
    }
    // Both in the race with the start light run at simulation time 1000.
    void startRacing() {
        // The host's start() sends nothing until it knows the client is ready. So the pump needs
        // two rounds: the client's readiness goes to the host, and the start time comes back.
        // Clearing at the end means later checks see nothing but messages sent during the race.
        joinLobby();
        host->race->start();
        client->race->start();
        pump();
        host->race->startClock(1000);
        client->race->startClock(1000);
        clearSent();
    }
    void clearSent() {
        host->session.outbox.clear();
        client->session.outbox.clear();
        host->requested.clear();
        client->requested.clear();
    }

    // Hands every message sent so far to the other side, in order, until none is left.
    void pump() {
        // An answer given during one round lands in the emptied outbox and is handed over in the
        // next, so a whole exchange finishes in one call. The limit of ten rounds keeps two sides
        // that answer each other endlessly from hanging the test; whatever is left then stays
        // queued.
        for (int32_t round = 0; round < 10; ++round) {
            std::vector<Sent> fromHost, fromClient;
            // Both outboxes are taken before anything is delivered. A receiver may send while it
            // handles a message, and appending to the vector being walked would invalidate the
            // loop's iterators.
            std::swap(fromHost, host->session.outbox);
            std::swap(fromClient, client->session.outbox);
            if (fromHost.empty() && fromClient.empty())
                return;
            for (const Sent& s : fromHost) deliver(*client, s);
            for (const Sent& s : fromClient) deliver(*host, s);
            sentLog.insert(sentLog.end(), fromHost.begin(), fromHost.end());
        }
    }
    void deliver(Side& to, const Sent& s) { receive(to, s.bytes); }
    // A message as the session's data handler hands it to the race's receiver; the state this
    // side then requested is noted.
    void receive(Side& to, const Bytes& bytes) {
        // One receiver means the race has attached itself once and not left a second attachment
        // behind. When this fails, the helper returns before the indexing below.
        ASSERT_EQ(to.session.receivers.size(), 1u);
        to.session.receivers[0]->onReceive(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
        noteRequest(to);
    }
    void noteRequest(Side& side) {
        // A due time of -1 means that no request is pending. Cancelling after noting keeps the
        // same request from being noted twice, or from being booked to the other side.
        if (gameData->getDueTime() != -1) {
            side.requested.push_back(gameData->getRequestedState());
            gameData->cancelRequest();
        }
    }

    // The first two belong to the host and the last two to the client. In each pair the first is
    // the local player and the second the copy filled from the peer's messages. So a car chosen in
    // drivers[0] should turn up in drivers[3], and one chosen in drivers[2] in drivers[1].
    DriverSettings drivers[4] = {};
    std::unique_ptr<Side> host;
    std::unique_ptr<Side> client;
    std::vector<Sent> sentLog;
};

using State = MultiplayerRace::ProtocolState;

}  // namespace

// Walks the whole path once, message by message. Nothing reaches the other side except in a step
// that pumps, so each row can tell what a call does by itself from what the peer's answer causes.
TEST_F(TwoDeviceRaceTest, ConnectsAndGoesThroughTheLobbyToLoading) {
    openBoth();
    const uint8_t raceId[16] = {0x08, 0x6A, 0x12, 0x8E, 0x9D, 0x22, 0x08, 0x81,
                                0x0A, 0x4C, 0xE7, 0x00, 0x36, 0x6D, 0xA7, 0x7A};
    EXPECT_TRUE(std::equal(raceId, raceId + 16, host->session.serviceId));
    EXPECT_TRUE(std::equal(raceId, raceId + 16, client->session.serviceId));
    // The host must advertise on the port the client searches, while the race itself is hosted on
    // another one, 29767.
    EXPECT_EQ(host->session.advertisingPort, 31399);
    EXPECT_EQ(client->session.searchPort, 31399);
    EXPECT_EQ(host->session.hostPort, 29767);
    EXPECT_EQ(host->session.receivers[0]->getReceiverId(), 31399);

    // Each step: what happens, then both protocol states, the states each side asked for and the
    // message kinds each side has sent that the peer has not been handed yet.
    struct Step {
        const char* name;
        std::function<void()> act;
        State hostState, clientState;
        std::vector<int32_t> hostAsked, clientAsked;
        std::vector<uint8_t> hostSent, clientSent;
    };
    // The steps build on each other and cannot be reordered or run alone. The sent columns list
    // what is still waiting: the client's car message appears in the host's row too, because
    // nothing was pumped in between. Neither side asks for the loading state on sending its own
    // choice; both do once the choices have crossed.
    const std::vector<Step> steps = {
        {"started", [] {}, State::PROTOCOL_CONNECTING, State::PROTOCOL_DISCONNECTED, {}, {}, {}, {}},
        {"client joins",
         [&] { client->race->joinServer(0); },
         State::PROTOCOL_CONNECTING,
         State::PROTOCOL_CONNECTING,
         {},
         {},
         {},
         {}},
        {"host accepts",
         [&] { host->race->onPeerAccepted(0); },
         State::PROTOCOL_CONNECTED,
         State::PROTOCOL_CONNECTING,
         {},
         {},
         {RACE_MSG_PACK_LIST},
         {}},
        {"packs exchanged",
         [&] { pump(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_CONNECTED,
         {STATE_MP_HOST_LOBBY},
         {},
         {},
         {}},
        {"host picks a track",
         [&] { host->race->announceTrack(2, 1); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_CONNECTED,
         {},
         {},
         {RACE_MSG_TRACK_SELECT},
         {}},
        {"client hears it",
         [&] { pump(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_LOBBY,
         {},
         {STATE_MP_CLIENT_LOBBY},
         {},
         {}},
        {"another track",
         [&] { host->race->announceTrack(1, 0), pump(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_LOBBY,
         {},
         {},
         {},
         {}},
        {"client chooses",
         [&] { client->race->sendCarChoice(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_LOBBY,
         {},
         {},
         {},
         {RACE_MSG_CLIENT_CAR}},
        {"host chooses",
         [&] { host->race->sendCarChoice(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_LOBBY,
         {},
         {},
         {RACE_MSG_HOST_SETUP},
         {RACE_MSG_CLIENT_CAR}},
        {"choices cross",
         [&] { pump(); },
         State::PROTOCOL_LOBBY,
         State::PROTOCOL_LOBBY,
         {STATE_MP_LOADING},
         {STATE_MP_LOADING},
         {},
         {}},
    };
    // The races hold pointers to these settings since makeSide(), so values set now are the ones
    // the car choices send later. The two sides differ in pack, car and flag, so a mix-up of sides
    // would show in the checks at the end.
    drivers[0].packId = 2, drivers[0].car = 3, drivers[0].carFlagBit = 1;
    drivers[2].packId = 1, drivers[2].car = 2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The requests start afresh for each step, but the outboxes do not: messages wait there
        // until a step pumps them.
        host->requested.clear();
        client->requested.clear();
        step.act();
        // Catches a request made directly by the step's own call. Those caused by a delivered
        // message have been noted and cancelled by receive() already. Anything found here is
        // booked to the host, so a client that asked on its own would fail the host's column.
        noteRequest(*host);
        EXPECT_EQ(host->race->getProtocolState(), step.hostState);
        EXPECT_EQ(client->race->getProtocolState(), step.clientState);
        EXPECT_EQ(host->requested, step.hostAsked);
        EXPECT_EQ(client->requested, step.clientAsked);
        EXPECT_EQ(host->sentKinds(), step.hostSent);
        EXPECT_EQ(client->sentKinds(), step.clientSent);
    }
    EXPECT_EQ(client->session.joinedPort, 29767);
    EXPECT_EQ(host->session.advertisingStops, 1);
    // Both listed packs 1 and 2, and the client follows every track change of the host.
    ASSERT_EQ(client->race->getSharedPackCount(), 2);
    EXPECT_EQ(client->race->getSharedPackId(0), 1);
    EXPECT_EQ(client->race->getSharedPackId(1), 2);
    EXPECT_EQ(host->race->getSharedPackCount(), 2);
    // The later announcement, pack 1 and track 0, has replaced the first one of pack 2 and track
    // 1, although the client was in its lobby already.
    EXPECT_EQ(client->race->getAnnouncedTrackPackId(), 1);
    EXPECT_EQ(client->race->getAnnouncedTrackIndex(), 0);
    // Each side's racer 1 drives the peer's car; the client races on the host's track.
    EXPECT_EQ(drivers[1].packId, 1);
    EXPECT_EQ(drivers[1].car, 2);
    EXPECT_EQ(drivers[3].packId, 2);
    EXPECT_EQ(drivers[3].car, 3);
    EXPECT_EQ(drivers[3].carFlagBit, 1);
    EXPECT_EQ(client->race->getTrackPackId(), host->race->getTrackPackId());
    EXPECT_EQ(client->race->getTrackIndex(), host->race->getTrackIndex());
}

// Covers both ends of a refused connection: a client whose join gives no handler, or whose server
// index is past the list, ends in PROTOCOL_IDLE, and a host that has its peer does not take
// another.
TEST_F(TwoDeviceRaceTest, AJoinThatCannotConnectFailsAndASecondPeerIsTurnedAway) {
    openBoth();
    client->session.joinWorks = false;
    client->race->joinServer(0);
    EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_IDLE);
    client->race->joinServer(1);  // no such server
    EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_IDLE);

    host->race->onPeerAccepted(0);
    // The second peer causes one detachAll() and no second pack list, so the exchange with the
    // first peer is not started over.
    host->race->onPeerAccepted(0);
    EXPECT_EQ(host->session.detaches, 1);
    EXPECT_EQ(host->sentKinds(), std::vector<uint8_t>{RACE_MSG_PACK_LIST});
}

TEST_F(TwoDeviceRaceTest, StartsBothLightsAtTheHostsTimeWhicheverSideIsReadyFirst) {
    for (const bool clientFirst : {false, true}) {
        SCOPED_TRACE(clientFirst ? "client ready first" : "host ready first");
        joinLobby();
        // Both simulations stand at the same time, so the expected start can be worked out: it
        // lies 7000 ms on, at 27000, and two lamps of 400 ms put the sequence's start at 27000 -
        // 800 = 26200.
        host->graph->setTime(20000);
        client->graph->setTime(20000);
        if (clientFirst) {
            client->race->start();
            pump();
            // Hearing that the client is ready is not enough: the light stays idle until the
            // host's own start() as well.
            EXPECT_EQ(host->race->getPeerStatus(), TwoDeviceRace::PEER_READY);
            EXPECT_TRUE(host->track->getStartLight()->isIdle());
            host->race->start();
        } else {
            host->race->start();
            // A host that is ready first keeps quiet and waits. The client's readiness, pumped
            // below, is what makes it send the start time.
            EXPECT_TRUE(host->session.outbox.empty());
            client->race->start();
        }
        pump();
        // Two lamps 400 ms apart before the start at 27000.
        EXPECT_EQ(host->track->getStartLight()->getSequenceStart(), 26200);
        EXPECT_EQ(client->track->getStartLight()->getSequenceStart(), 26200);
        EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_RACING);
        EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_RACING);
        EXPECT_FALSE(host->race->canPause());
        // Frees the old pair before the next round builds its own. A plain reassignment would
        // create the new side while the old one was still alive.
        host.reset();
        client.reset();
    }
}

TEST_F(TwoDeviceRaceTest, TheHostsCarStandsOnSpawnPointOneOnBothDevices) {
    // Each car keeps one channel on both devices: the host's 1000, the client's 1001.
    EXPECT_EQ(TwoDeviceRace::getCarChannel(true, 0), 1000);
    // The racer index swaps between devices, since racer 0 is the local player on each. The host's
    // car is therefore racer 0 on the host and racer 1 on the client, and both must give the same
    // channel for its states to arrive.
    EXPECT_EQ(TwoDeviceRace::getCarChannel(false, 1), 1000);
    EXPECT_EQ(TwoDeviceRace::getCarChannel(false, 0), 1001);
    EXPECT_EQ(TwoDeviceRace::getCarChannel(true, 1), 1001);
    openBoth();
    // Racer 0 is the local car: on the host the host's car, on the client the client's.
    EXPECT_EQ(host->race->getCarSpawnIndex(0), 1);
    // The indexes mirror each other as well: each car gets the same spawn point on both devices,
    // and the two cars on one device never share one.
    EXPECT_EQ(host->race->getCarSpawnIndex(1), 0);
    EXPECT_EQ(client->race->getCarSpawnIndex(0), 0);
    EXPECT_EQ(client->race->getCarSpawnIndex(1), 1);
}

TEST_F(TwoDeviceRaceTest, SendsKeepAlivesOnlyWhileConnectedOrInTheLobby) {
    joinLobby();
    clearSent();
    auto keepAlives = [](const Side& side) {
        const std::vector<uint8_t> kinds = side.sentKinds();
        return std::count(kinds.begin(), kinds.end(), RACE_MSG_KEEP_ALIVE);
    };
    // Updating before the clock moves makes the first pass count as time 0. The thirteen passes,
    // 500 ms apart, thus reach the 2000 ms interval four times.
    for (int32_t ms = 0; ms <= 6000; ms += 500) {
        host->race->update();
        client->race->update();
        advanceClock(500);
    }
    // At 0, 2000, 4000 and 6000, unreliable.
    EXPECT_EQ(keepAlives(*host), 4);
    EXPECT_EQ(keepAlives(*client), 4);
    ASSERT_FALSE(host->session.outbox.empty());
    EXPECT_EQ(host->session.outbox[0].delivery, 1);
    // Nothing is pumped after the two calls, so neither side hears from the other. A side's own
    // start() is enough to end its keep-alives.
    host->race->start();
    client->race->start();
    clearSent();
    for (int32_t ms = 0; ms <= 6000; ms += 500) {
        host->race->update();
        client->race->update();
        advanceClock(500);
    }
    EXPECT_EQ(keepAlives(*host), 0);
    EXPECT_EQ(keepAlives(*client), 0);
}

TEST_F(TwoDeviceRaceTest, KeepsTheClientsClockOnTheHosts) {
    startRacing();
    // The host sends its sampled correction every 2000 ms and starts sampling anew.
    host->race->sampleClockCorrection(tscAdd32(TScCore::getTick(), 30));
    host->race->sampleClockCorrection(tscAdd32(TScCore::getTick(), 10));
    host->race->sampleClockCorrection(tscSub32(TScCore::getTick(), 50));  // behind: not a correction
    EXPECT_EQ(host->race->getClockCorrection(), -30);
    // The first update sends a sync at once, and sending puts the sampled correction back to 0.
    // The next one is due 2000 ms later: at 1999 the outbox still holds one message, and the added
    // millisecond brings the second.
    host->race->update();
    ASSERT_EQ(host->sentKinds(), std::vector<uint8_t>{RACE_MSG_CLOCK_SYNC});
    EXPECT_EQ(host->session.outbox[0].delivery, 1);
    EXPECT_EQ(host->race->getClockCorrection(), 0);
    advanceClock(1999);
    host->race->update();
    EXPECT_EQ(host->session.outbox.size(), 1u);
    advanceClock(1);
    host->race->update();
    EXPECT_EQ(host->session.outbox.size(), 2u);

    struct Case {
        const char* name;
        int32_t hostAhead;   // host clock - client ticker clock
        int32_t correction;  // as sent
        int32_t moved;       // change of the client's offset
    };
    // These rows fix the limits of what the client accepts. A lead of up to 2000 ms, one sync
    // period, is added to its offset, and 2001 is ignored. A client that is ahead does not go back
    // on that account; a negative correction is what moves it back. A positive correction, or one
    // of -2001, does nothing.
    const Case cases[] = {
        {"a correction moves the clock back", 0, -30, -30},
        {"the host 50 ms ahead", 50, 0, 50},
        {"the client ahead", -40, 0, 0},
        {"a positive correction", 0, 30, 0},
        {"a correction beyond a sync period", 0, -2001, 0},
        {"the host a whole period ahead", 2000, 0, 2000},
        {"the host further ahead", 2001, 0, 0},
        {"a host clock far behind, across the wrap", INT32_MIN + 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockSyncMessage sync;
        // Taken from the client's clock anew for each row, because earlier rows have moved its
        // offset. For the same reason the check compares the offset with the value just before the
        // message.
        sync.hostClock = tscAdd32(client->ticker->now(), c.hostAhead);
        sync.correction = c.correction;
        uint8_t buffer[32];
        const int32_t n = sync.write(buffer, sizeof buffer);
        const int32_t before = client->ticker->getTimeOffset();
        receive(*client, Bytes(buffer, buffer + n));
        EXPECT_EQ(tscSub32(client->ticker->getTimeOffset(), before), c.moved);
    }
}

TEST_F(TwoDeviceRaceTest, TheClockSyncWorksAcrossTheEngineClocksWrap) {
    // Set before the race starts, so that the first sync is timed just below the wrap and the next
    // one after it.
    fake->tickCount = 0xFFFFF000u;
    startRacing();
    host->race->update();
    ASSERT_EQ(host->session.outbox.size(), 1u);
    // The tick goes from 0xFFFFF000 to 0x00001000. Taken as a wrapping difference, 8192 ms have
    // passed and a sync is due; a plain comparison would see the clock far in the past.
    advanceClock(0x2000);  // the clock wraps past 0
    host->race->update();
    EXPECT_EQ(host->session.outbox.size(), 2u);
    // Ahead by 100 across the wrap.
    fake->tickCount = 0xFFFFFFC0u;
    // The tick is 64 ms short of the wrap, so the sample's value is 36, a smaller number that
    // still has to count as 100 ms ahead.
    host->race->sampleClockCorrection(tscAdd32(TScCore::getTick(), 100));
    EXPECT_EQ(host->race->getClockCorrection(), -100);

    // A host clock 50 ms ahead of the client's, past the wrap, moves the client on by 50.
    ClockSyncMessage sync;
    sync.hostClock = tscAdd32(client->ticker->now(), 50);
    uint8_t buffer[32];
    const int32_t n = sync.write(buffer, sizeof buffer);
    const int32_t before = client->ticker->getTimeOffset();
    receive(*client, Bytes(buffer, buffer + n));
    EXPECT_EQ(tscSub32(client->ticker->getTimeOffset(), before), 50);
}

// The order at the finish may have to change afterwards, since the peer's lap message arrives
// later than the local finish and may carry a lower time. The host is the local side, and the
// peer's messages are made by hand so that their times can be chosen.
TEST_F(TwoDeviceRaceTest, ExchangesPositionsWhenThePeerFinishesFasterFromBehind) {
    struct Case {
        const char* name;
        int32_t localFinish, peerFinish;
        bool peerAhead;  // the peer passed more checkpoints before the local player finished
        uint32_t localPosition;
    };
    const Case cases[] = {
        {"the local player finishes first", 40000, 42000, false, 1},
        {"the peer's lap arrives late with a lower race time", 40000, 39000, false, 2},
        {"the peer was ahead and stays", 40000, 39000, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRacing();
        Side& local = *host;
        if (c.peerAhead) {
            // One checkpoint puts the peer ahead before the local finish. The peer is then second
            // to nobody when its better lap arrives, and the positions must stay as they are
            // instead of being exchanged.
            CheckpointMessage cp;
            cp.progress = 1;
            uint8_t buffer[16];
            // The write runs while the arguments are being worked out, so the buffer is filled
            // before the vector copies it.
            receive(local, Bytes(buffer, buffer + cp.write(buffer, sizeof buffer)));
        }
        // One lap is the whole race here, so completing it takes the local side straight to
        // PROTOCOL_FINISHED.
        local.race->lapCompleted(c.localFinish, 0);
        EXPECT_EQ(local.race->getProtocolState(), State::PROTOCOL_FINISHED);
        pump();  // the client hears the host's lap
        LapMessage lap;
        lap.lap = 1;
        lap.stamp = c.peerFinish;
        uint8_t buffer[16];
        receive(local, Bytes(buffer, buffer + lap.write(buffer, sizeof buffer)));
        EXPECT_EQ(local.race->getRacerPosition(0), c.localPosition);
        // The two positions are 1 and 2 and add up to 3, so the peer has to hold the one the local
        // player does not.
        EXPECT_EQ(local.race->getRacerPosition(1), 3 - c.localPosition);
        EXPECT_FALSE(local.race->end());
        // The client has completed no lap of its own. The host's lap, pumped above, is what
        // finished the race there.
        EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_FINISHED);
        host.reset();
        client.reset();
    }
}

TEST_F(TwoDeviceRaceTest, CheckpointsAndLapsReachThePeer) {
    startRacing();
    // Racer 0 on the host is racer 1 on the client, so the same progress is looked up there under
    // the other index.
    host->race->setCheckpoint(0, 1);
    ASSERT_EQ(host->sentKinds(), std::vector<uint8_t>{RACE_MSG_CHECKPOINT});
    pump();
    EXPECT_EQ(client->race->getCheckpointProgress(1), 1);
    EXPECT_EQ(client->race->getRacerPosition(1), 1u);
}

// Checks every way to lose the peer against each protocol state it can happen in. A link that
// breaks and a peer that says it leaves must have the same effect, so both run through one table.
TEST_F(TwoDeviceRaceTest, LeavingQuittingAndLosingThePeerInEveryState) {
    struct Case {
        const char* name;
        std::function<void()> reach;
        State after;  // the other side's protocol state after the event
        std::vector<int32_t> asked;
    };
    // Each row brings the host to a state and names what it must do there. While racing it asks
    // for no game state itself, since that is the race screen's part. In the last row a session is
    // open but nothing is hosted, so there is no peer to lose and nothing may change; its client
    // is made just because clearSent() touches both sides.
    const std::vector<Case> lossCases = {
        {"connecting", [&] { openBoth(); }, State::PROTOCOL_IDLE, {STATE_MP_CONNECTION_LOST}},
        {"connected",
         [&] { openBoth(), host->race->onPeerAccepted(0); },
         State::PROTOCOL_IDLE,
         {STATE_MP_CONNECTION_LOST}},
        {"lobby", [&] { joinLobby(); }, State::PROTOCOL_IDLE, {STATE_MP_CONNECTION_LOST}},
        {"racing (the race screen is told)", [&] { startRacing(); }, State::PROTOCOL_IDLE, {}},
        {"disconnected",
         [&] { host = makeSide(true), client = makeSide(false), host->race->openSession(true); },
         State::PROTOCOL_DISCONNECTED,
         {}},
    };
    for (const bool linkLost : {false, true}) {
        for (const Case& c : lossCases) {
            SCOPED_TRACE(std::string(c.name) + (linkLost ? ", link lost" : ", peer left"));
            c.reach();
            clearSent();
            if (linkLost) {
                host->race->onLinkLost(0);
            } else {
                LeaveMessage leave;
                uint8_t buffer[8];
                receive(*host, Bytes(buffer, buffer + leave.write(buffer, sizeof buffer)));
            }
            // Needed for the lost link, which is a direct call. After the leave message receive()
            // has noted and cancelled the request, so this adds nothing.
            noteRequest(*host);
            EXPECT_EQ(host->race->getProtocolState(), c.after);
            EXPECT_EQ(host->requested, c.asked);
            if (c.after != State::PROTOCOL_DISCONNECTED) {
                // The disconnect is due at once: the next update resets the session.
                const int32_t resets = host->session.resets;
                host->race->update();
                EXPECT_EQ(host->session.resets, resets + 1);
            }
            host.reset();
            client.reset();
        }
    }

    // Leaving the lobby tells the peer and disconnects three seconds later.
    joinLobby();
    clearSent();
    client->race->leave();
    // The protocol state changes at once, but the session stays up for the three seconds. The
    // checks at 2999 and 3000 ms fix the exact moment of the reset.
    EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_DISCONNECTED);
    EXPECT_EQ(client->sentKinds(), std::vector<uint8_t>{RACE_MSG_LEAVE});
    const int32_t resets = client->session.resets;
    advanceClock(2999);
    client->race->update();
    EXPECT_EQ(client->session.resets, resets);
    advanceClock(1);
    client->race->update();
    EXPECT_EQ(client->session.resets, resets + 1);
    pump();
    noteRequest(*host);
    EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_IDLE);
    EXPECT_EQ(host->requested, std::vector<int32_t>{STATE_MP_CONNECTION_LOST});

    // A quit in the race takes both back to the lobby.
    host.reset();
    client.reset();
    startRacing();
    // Unlike leave(), this keeps the connection: both sides end in PROTOCOL_LOBBY, from where
    // another race can begin.
    client->race->quitRace();
    EXPECT_EQ(client->sentKinds(), std::vector<uint8_t>{RACE_MSG_QUIT_RACE});
    pump();
    EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_LOBBY);
    EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_LOBBY);
}

TEST_F(TwoDeviceRaceTest, RetriesASearchThatCannotStartTwentyTimes) {
    host = makeSide(true);
    client = makeSide(false);
    client->race->openSession(false);
    client->session.searchWorks = false;
    client->race->searchServers();
    EXPECT_EQ(client->race->getSearchRetries(), 1);
    // More frames than retries, to show that the race stops by itself. The failed first search and
    // twenty retries, one in each update, make 21 calls; the remaining frames add none.
    for (int32_t frame = 0; frame < 30; ++frame) client->race->update();
    EXPECT_EQ(client->session.searches, 21);
    EXPECT_EQ(client->race->getSearchRetries(), 0);
    EXPECT_FALSE(client->race->isSearching());

    // One that starts after a few failures ends the retries.
    client->race->searchServers();
    client->race->update();
    client->session.searchWorks = true;
    client->race->update();
    client->race->update();
    // 21 from before, one from the new call, one failed retry and the one that works make 24. The
    // last update adds nothing, as a running search is not started again.
    EXPECT_EQ(client->session.searches, 24);
    EXPECT_TRUE(client->race->isSearching());
}

TEST_F(TwoDeviceRaceTest, NamesTheServersOrTheSearchesStatus) {
    client = makeSide(false);
    TwoDeviceRace& race = *client->race;
    EXPECT_STREQ(race.getServerName(0), "Not searched");
    race.openSession(false);
    race.searchServers();
    EXPECT_STREQ(race.getServerName(0), "Searching");
    race.onSearchFinished();
    EXPECT_STREQ(race.getServerName(0), "No servers");
    // The second server has no name and is listed by its place instead: index 1 becomes "Server
    // 2".
    foundServer(*client, "hostbox", 7);
    foundServer(*client, "", 0);
    // A host record holds at most 63 characters of its name.
    const std::string longName(70, 'n');
    foundServer(*client, longName.c_str(), 70);
    EXPECT_STREQ(race.getServerName(0), "hostbox");
    EXPECT_STREQ(race.getServerName(1), "Server 2");
    EXPECT_EQ(std::string(race.getServerName(2)), longName.substr(0, 63));
    // An index past the last server is allowed and gives the status text, even though the list
    // itself is not empty.
    EXPECT_STREQ(race.getServerName(3), "No servers");
    EXPECT_EQ(race.getServerCount(), 3);
    race.clearServerList();
    EXPECT_EQ(race.getServerCount(), 0);
}

namespace {

// Gives just the bytes the message wrote, so its size is the length a real datagram would have,
// which the tests below then change by hand.
Bytes writeMessage(const RaceMessage& m) {
    uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
    const int32_t n = m.write(buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

HostSetupMessage hostSetup(uint16_t trackPack, uint8_t track, uint16_t carPack, uint8_t car) {
    HostSetupMessage m;
    // Not zero, and the snapshot includes the client's clock offset, so a rejected setup is also
    // checked for leaving the clock alone.
    m.hostClock = 123456;
    m.trackPackId = trackPack;
    m.trackIndex = track;
    m.carPackId = carPack;
    m.carIndex = car;
    return m;
}

ClientCarMessage clientCar(uint16_t pack, uint8_t car) {
    ClientCarMessage m;
    m.carPackId = pack;
    m.carIndex = car;
    return m;
}

TrackSelectMessage trackSelect(uint16_t pack, uint8_t track) {
    TrackSelectMessage m;
    m.trackPackId = pack;
    m.trackIndex = track;
    return m;
}

// Works on its own copy, so the caller's message stays whole. The input must not be empty, as
// there has to be a byte to take off.
Bytes shortened(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// What a dropped message must leave as it was.
struct Snapshot {
    int32_t state, peerStatus, announcedPack, announcedTrack, trackPack, trackIndex, sharedPacks;
    // The count of sent messages is part of the picture: a dropped message must not be answered
    // either.
    int32_t peerPack, peerCar, offset, peerCheckpoint, lightIdle, sent;
    // Comparing the raw memory works because the fields are all int32_t, which leaves no padding
    // with undefined content. A field of another size would break this.
    bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

}  // namespace

TEST_F(TwoDeviceRaceTest, DropsWhatIsMalformedOutOfRangeOrOutOfItsState) {
    // The values are listed in the order of the struct's fields; two of them swapped would still
    // compile. The peer's settings are passed in, because the races write them to the fixture's
    // drivers.
    auto snapshot = [](const Side& side, const DriverSettings& peer) {
        const TwoDeviceRace& r = *side.race;
        return Snapshot{r.getProtocolState(),
                        r.getPeerStatus(),
                        r.getAnnouncedTrackPackId(),
                        r.getAnnouncedTrackIndex(),
                        r.getTrackPackId(),
                        r.getTrackIndex(),
                        r.getSharedPackCount(),
                        peer.packId,
                        peer.car,
                        side.ticker->getTimeOffset(),
                        r.getCheckpointProgress(1),
                        side.track->getStartLight()->isIdle() ? 1 : 0,
                        static_cast<int32_t>(side.session.outbox.size())};
    };
    Bytes tooManyPacks = writeMessage(PackListMessage());
    tooManyPacks[6] = 59;
    // 8 + 2 * 59 = 126 bytes: the message is as long as its count claims, so the number of ids is
    // the one thing left to reject.
    tooManyPacks.resize(8 + 2 * 59, 1);
    Bytes packsBeyond = writeMessage(PackListMessage());
    // The count says two ids but the two bytes added below make room for one, so trusting the
    // count would read past the end.
    packsBeyond[6] = 2;
    packsBeyond.push_back(1);
    packsBeyond.push_back(0);
    StartTimeMessage start;
    start.startTime = 9000;
    CheckpointMessage checkpoint;

    struct Case {
        const char* name;
        bool toClient;
        bool racing;
        Bytes bytes;
    };
    // Most rows spoil one thing in a message that would otherwise do, so a row that fails points
    // to one check. An index equal to the count is the first one out of range: pack 2 has three
    // tracks, numbered 0 to 2, so track 3 must be dropped. The bytes are made while the table is
    // built, so changing the checkpoint afterwards does not affect its lobby row.
    std::vector<Case> cases = {
        {"nothing", true, false, {}},
        {"kind 0", true, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"kind 14", false, false, {14, 0, 0, 0, 0, 0, 0, 0}},
        {"kind 255", true, false, {255, 0, 0, 0, 0, 0, 0, 0}},
        {"59 pack ids", true, false, tooManyPacks},
        {"pack ids beyond the datagram", false, false, packsBeyond},
        {"a host setup one byte short", true, false, shortened(writeMessage(hostSetup(2, 0, 2, 0)))},
        {"a host setup of an unknown track pack", true, false, writeMessage(hostSetup(7, 0, 2, 0))},
        {"a host setup of an unknown car pack", true, false, writeMessage(hostSetup(2, 0, 7, 0))},
        {"a host setup with the track count as track", true, false, writeMessage(hostSetup(2, 3, 2, 0))},
        {"a host setup with the car count as car", true, false, writeMessage(hostSetup(2, 0, 1, 3))},
        {"a client car of an unknown pack", false, false, writeMessage(clientCar(9, 0))},
        {"a client car with the car count as car", false, false, writeMessage(clientCar(2, 4))},
        {"a track select one byte short", true, false, shortened(writeMessage(trackSelect(2, 0)))},
        {"a track select of an unknown pack", true, false, writeMessage(trackSelect(0, 0))},
        {"a track select with the track count as track", true, false, writeMessage(trackSelect(1, 2))},
        {"a start time in the lobby", true, false, writeMessage(start)},
        {"a checkpoint in the lobby", true, false, writeMessage(checkpoint)},
        {"a lap in the lobby", false, false, writeMessage(LapMessage())},
    };
    // The small level takes progress 0 and 1, so 2 is the first value too high. The field is
    // signed, so negative values have to be tried too: they would pass a check of the upper limit
    // alone.
    for (const int8_t progress : {int8_t{2}, int8_t{-1}, int8_t{-56}}) {
        checkpoint.progress = progress;
        cases.push_back({"a checkpoint outside the groups", true, true, writeMessage(checkpoint)});
    }
    cases.push_back({"a checkpoint one byte short", false, true, shortened(writeMessage(checkpoint))});
    cases.push_back({"a start time one byte short", true, true, shortened(writeMessage(start))});
    // Car states have channels of their own, see getCarChannel(). One that reaches the race's
    // receiver must be ignored, even though it is well formed and a race is running.
    cases.push_back({"a car state on the race's channel", true, true, writeMessage(CarStateMessage())});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.racing)
            startRacing();
        else
            joinLobby();
        // Empties the queues left by the way here, so that anything in them after the message was
        // caused by it.
        clearSent();
        Side& side = c.toClient ? *client : *host;
        // The driver settings of racer 1 on the receiving side, which an accepted car message
        // would overwrite.
        const DriverSettings& peer = drivers[c.toClient ? 3 : 1];
        const Snapshot before = snapshot(side, peer);
        receive(side, c.bytes);
        EXPECT_TRUE(snapshot(side, peer) == before);
        EXPECT_TRUE(side.requested.empty());
        host.reset();
        client.reset();
    }
}

namespace {

// The race screen as the race reaches it while a race runs.
class PeerWatchingScreen : public RaceScreen {
public:
    explicit PeerWatchingScreen(TSeGraph* graph) : RaceScreen(nullptr, graph) {}
    void pause() override {}
    void releaseControls() override {}
    void setAudioResumePending(bool) override {}
    void setDemoEndDelay(uint32_t) override {}
    void enter() override {}
    void leave() override {}
    void update() override {}
    void paint() override {}
    void onPeerLeft(int32_t notice) override { notices.push_back(notice); }
    bool isLeaving() const override { return leaving; }
    void leaveWithPeer() override { ++leaves; }

    std::vector<int32_t> notices;
    bool leaving = false;
    int32_t leaves = 0;
};

}  // namespace

TEST_F(TwoDeviceRaceTest, TellsTheRaceScreenWhenThePeerEndsTheRace) {
    PeerWatchingScreen raceScreen(graph.get());
    // The race finds its screen through gameData, so the screen is set as controller and the
    // running state applied before any race starts.
    gameData->setController(&raceScreen);
    gameData->applyState(STATE_MP_RUNNING);

    // No connection when the race screen starts the race: it ends at once.
    host = makeSide(true);
    host->race->start();
    EXPECT_EQ(raceScreen.notices, std::vector<int32_t>{TwoDeviceRace::NOTICE_NO_CONNECTION});
    host.reset();

    // The peer quits: the screen leaves with it, unless it is leaving already.
    startRacing();
    raceScreen.leaving = true;
    // The screen is on its way out already, so the quit is dropped as a whole: the screen is not
    // told, and the protocol state stays at racing too. The same message sent again below takes
    // effect once the flag is off.
    receive(*host, writeMessage(QuitRaceMessage()));
    EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_RACING);
    EXPECT_EQ(raceScreen.leaves, 0);
    raceScreen.leaving = false;
    receive(*host, writeMessage(QuitRaceMessage()));
    EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_LOBBY);
    EXPECT_EQ(raceScreen.leaves, 1);

    // The link goes during the race: the screen leaves for the aborted-race notice.
    raceScreen.notices.clear();
    // The host is back in its lobby with its connection still there, so it can start again without
    // a new join. Its own start() is enough for the loss of the link to be reported to the screen.
    host->race->start();
    host->race->onLinkLost(0);
    EXPECT_EQ(raceScreen.notices, std::vector<int32_t>{TwoDeviceRace::NOTICE_PEER_GONE});
    EXPECT_EQ(host->race->getProtocolState(), State::PROTOCOL_IDLE);
    // The screen is a local of this test and is destroyed before the fixture's TearDown(), so
    // gameData must not keep pointing to it.
    gameData->setController(nullptr);
}
