// Two races over two real sessions on loopback, with ports the system picks: every race message
// reaches the peer's race through its session's one data handler, from the join to the lobby,
// the car choices and the peer leaving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "engine/core/shell/TScCore.h"
#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "game/app/data/DriverSettings.h"
#include "game/race/multi/TwoDeviceRace.h"
#include "tests/game/app/flow/SessionTestSupport.h"
#include "tests/game/race/RaceTestSupport.h"

namespace {

using State = MultiplayerRace::ProtocolState;

struct Device {
    std::unique_ptr<TSeGraph> graph;
    std::unique_ptr<TSeGraphTicker> ticker;
    std::unique_ptr<MultiplayerSession> session;
    std::unique_ptr<TwoDeviceRace> race;
    DriverSettings player, peer;

    ~Device() {
        // As the application stops networking: the race leaves the session before it goes.
        race.reset();
        session.reset();
        if (graph)
            graph->setTicker(nullptr);
    }
};

class TwoDeviceRaceSessionTest : public race_test::RaceTest {
protected:
    void SetUp() override {
        session_test::SessionSockets::get()->restore();
        tscSetSocketApiDouble(session_test::SessionSockets::get());
        RaceTest::SetUp();
        startGame(false);
        ASSERT_TRUE(tscNetStart());
    }
    void TearDown() override {
        host.reset();
        client.reset();
        tscNetStop();
        RaceTest::TearDown();
        tscSetSocketApiDouble(nullptr);
    }

    std::unique_ptr<Device> makeDevice(bool isHost) {
        auto d = std::make_unique<Device>();
        d->graph.reset(TSeGraph::create());
        d->ticker.reset(TSeGraphTicker::create());
        d->graph->setTicker(d->ticker.get());
        d->graph->setStateManager(gameData);
        d->session = std::make_unique<MultiplayerSession>(MultiplayerSession::KIND_IP);
        EXPECT_TRUE(d->session->init());
        d->graph->setSession(d->session.get());
        d->race.reset(TwoDeviceRace::create(2, 3, d->graph.get(), isHost));
        d->race->setPorts(0, 0);
        d->race->setRacerDriver(0, &d->player);
        d->race->setRacerDriver(1, &d->peer);
        return d;
    }

    // Frames of 16 ms: the network scheduler, the races and the host's start, as the game runs
    // them; real time passes for the sockets.
    bool runUntil(const std::function<bool()>& done, int32_t frames = 5000) {
        for (int32_t i = 0; i < frames && !done(); ++i) {
            advanceClock(16);
            TScCore::getNetworkScheduler()->tick();
            for (Device* d : {host.get(), client.get()}) {
                d->session->startHostIfDue();
                d->race->update();
            }
            gameData->cancelRequest();
            usleep(500);
        }
        return done();
    }

    std::unique_ptr<Device> host;
    std::unique_ptr<Device> client;
};

}  // namespace

TEST_F(TwoDeviceRaceSessionTest, RaceMessagesTravelThroughTheSessionsDataHandler) {
    host = makeDevice(true);
    client = makeDevice(false);
    host->race->openSession(true);
    host->race->advertiseServer();
    host->race->startHosting();
    ASSERT_TRUE(runUntil([&] { return host->session->getState() == NET_HOSTING; })) << "host start";
    const uint16_t hostPort = static_cast<uint16_t>(host->session->getListeningHandler()->getLocalPort());

    // The client finds the host on loopback and joins it.
    client->race->openSession(false);
    TScInetAddress at;
    at.setIp(tscNetAddress(127, 0, 0, 1));
    at.setPort(hostPort);
    TScHostName name{};
    std::snprintf(name.text, sizeof name.text, "racer-7");
    name.length = 7;
    TScHostInfo info;
    ASSERT_TRUE(info.setAll(&at, &name));
    TScInetServiceRecord record;
    client->race->onServerFound(&info, &record);
    client->race->joinServer(0);
    ASSERT_EQ(client->race->getProtocolState(), State::PROTOCOL_CONNECTING);

    ASSERT_TRUE(runUntil([&] {
        return host->race->getProtocolState() == State::PROTOCOL_LOBBY &&
               client->race->getProtocolState() == State::PROTOCOL_CONNECTED;
    })) << "pack lists";
    EXPECT_EQ(host->race->getSharedPackCount(), 2);
    EXPECT_EQ(client->race->getSharedPackCount(), 2);

    host->race->announceTrack(2, 1);
    ASSERT_TRUE(runUntil([&] { return client->race->getProtocolState() == State::PROTOCOL_LOBBY; }));
    EXPECT_EQ(client->race->getAnnouncedTrackPackId(), 2);
    EXPECT_EQ(client->race->getAnnouncedTrackIndex(), 1);

    host->player.packId = 1, host->player.car = 2;
    client->player.packId = 2, client->player.car = 3;
    client->race->sendCarChoice();
    host->race->sendCarChoice();
    ASSERT_TRUE(runUntil([&] { return host->peer.packId == 2 && client->peer.packId == 1; }))
        << "car choices";
    EXPECT_EQ(host->peer.car, 3);
    EXPECT_EQ(client->peer.car, 2);
    EXPECT_EQ(client->race->getTrackPackId(), 2);
    EXPECT_EQ(client->race->getTrackIndex(), 1);

    // The client leaves the lobby: the host hears it and loses its peer.
    client->race->leave();
    ASSERT_TRUE(runUntil([&] { return host->race->getProtocolState() == State::PROTOCOL_IDLE; }));
    EXPECT_EQ(client->race->getProtocolState(), State::PROTOCOL_DISCONNECTED);
}
