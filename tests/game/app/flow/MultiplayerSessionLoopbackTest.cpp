// A host and clients in one process over loopback, with ports the system picks: joining, messages
// both ways through the send buffer, receivers attached before and after the join, the client
// leaving, and hosting again on the same ports.
#include <memory>
#include <string>

#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "tests/game/app/flow/SessionTestSupport.h"

namespace {
using session_test::Heard;
using session_test::kRaceChannel;
using session_test::ListenerLog;
using session_test::Loopback;
using session_test::Notes;
using session_test::TextMessage;

constexpr uint16_t kCarChannel = 1001;

class MultiplayerSessionLoopbackTest : public session_test::SessionTest {
protected:
    // A client session, listened to by log and heard by heard, joining the host's port.
    void join(MultiplayerSession& client, uint16_t hostPort, MultiplayerSessionListener* log,
              TScPacketReceiver* heard) {
        ASSERT_TRUE(client.init());
        client.reset();
        ASSERT_TRUE(client.addListener(log));
        client.attachReceiver(heard);
        ASSERT_EQ(client.setClientMode(), 0);
        const Loopback host(hostPort);
        ASSERT_NE(client.join(&host), nullptr);
        ASSERT_EQ(client.getState(), NET_JOINING);
    }
    static uint16_t hostPortOf(const MultiplayerSession& host) {
        return static_cast<uint16_t>(host.getListeningHandler()->getLocalPort());
    }
    static int32_t send(MultiplayerSession& session, uint16_t receiver, const std::string& text) {
        const TextMessage message(text);
        return session.send(receiver, TSC_DELIVERY_RELIABLE, &message);
    }
};
}  // namespace

TEST_F(MultiplayerSessionLoopbackTest, HostAndClientExchangeMessagesUntilTheClientLeaves) {
    Notes notes;
    ListenerLog hostLog("host", &notes), clientLog("client", &notes);
    Heard atHost(kRaceChannel), atClient(kRaceChannel), clientCar(kCarChannel);
    MultiplayerSession host(MultiplayerSession::KIND_IP);
    auto client = std::make_unique<MultiplayerSession>(MultiplayerSession::KIND_IP);
    const TextMessage early("early");
    EXPECT_EQ(client->send(kRaceChannel, TSC_DELIVERY_RELIABLE, &early), 0) << "no data handler yet";

    startHost(host, 0, 0, &hostLog, &atHost);
    const uint16_t hostPort = hostPortOf(host);
    const uint16_t advertisingPort = static_cast<uint16_t>(host.getLanAdvertiser()->getLocalPort());
    join(*client, hostPort, &clientLog, &atClient);
    ASSERT_TRUE(
        runUntil([&] { return client->getState() == NET_JOINED && host.getState() == NET_PEER_JOINED; }));
    EXPECT_EQ(notes, (Notes{"host:accepted"}));

    // A receiver attached after the join is registered at once.
    client->attachReceiver(&clientCar);
    ASSERT_EQ(send(*client, kRaceChannel, "to the host"), 1);
    ASSERT_EQ(send(host, kRaceChannel, "to the client"), 1);
    ASSERT_EQ(send(host, kCarChannel, "to the car"), 1);
    ASSERT_TRUE(
        runUntil([&] { return !atHost.seen.empty() && !atClient.seen.empty() && !clientCar.seen.empty(); }));
    EXPECT_EQ(atHost.seen, (Notes{"to the host"}));
    EXPECT_EQ(atClient.seen, (Notes{"to the client"}));
    EXPECT_EQ(clientCar.seen, (Notes{"to the car"}));

    // The send buffer holds 128 bytes; the handler takes payloads up to 125.
    const TextMessage largest(std::string(125, 'L')), tooLong(std::string(126, 'x')),
        overrun(std::string(128, 'o'), 129);
    EXPECT_EQ(host.send(kRaceChannel, TSC_DELIVERY_RELIABLE, &largest), 1);
    EXPECT_EQ(largest.seenCapacity, 128);
    EXPECT_EQ(host.send(kRaceChannel, TSC_DELIVERY_RELIABLE, &tooLong), 0);
    EXPECT_EQ(host.send(kRaceChannel, TSC_DELIVERY_RELIABLE, &overrun), 0);

    // A detached receiver hears nothing more; the message after it shows the first has passed.
    client->detachReceiver(&clientCar);
    ASSERT_EQ(send(host, kCarChannel, "to nobody"), 1);
    ASSERT_EQ(send(host, kRaceChannel, "after"), 1);
    ASSERT_TRUE(runUntil([&] { return atClient.seen.size() == 3; }));
    EXPECT_EQ(atClient.seen, (Notes{"to the client", std::string(125, 'L'), "after"}));
    EXPECT_EQ(clientCar.seen, (Notes{"to the car"}));

    // The client goes: its handlers close with it, and the host hears it once.
    notes.clear();
    client.reset();
    ASSERT_TRUE(runUntil([&] { return host.getState() == NET_HOST_CLOSED; }));
    EXPECT_EQ(notes, (Notes{"host:lost"}));

    // Hosting again takes the same ports: the old handlers and advertiser let them go. The
    // race's receiver, attached while the old data handler still existed, hears the next client.
    atHost.seen.clear();
    startHost(host, hostPort, advertisingPort, &hostLog, &atHost);
    EXPECT_EQ(hostPortOf(host), hostPort);
    EXPECT_EQ(host.getLanAdvertiser()->getLocalPort(), advertisingPort);
    MultiplayerSession next(MultiplayerSession::KIND_IP);
    join(next, hostPort, &clientLog, &atClient);
    ASSERT_TRUE(runUntil([&] { return next.getState() == NET_JOINED; }));
    ASSERT_EQ(send(next, kRaceChannel, "next race"), 1);
    ASSERT_TRUE(runUntil([&] { return !atHost.seen.empty(); }));
    EXPECT_EQ(atHost.seen, (Notes{"next race"}));
}

TEST_F(MultiplayerSessionLoopbackTest, ASecondClientDoesNotDisplaceTheFirst) {
    Notes notes;
    ListenerLog hostLog("host", &notes), firstLog("first", &notes), secondLog("second", &notes);
    Heard atHost(kRaceChannel), atFirst(kRaceChannel), atSecond(kRaceChannel);
    MultiplayerSession host(MultiplayerSession::KIND_IP), first(MultiplayerSession::KIND_IP),
        second(MultiplayerSession::KIND_IP);
    startHost(host, 0, 0, &hostLog, &atHost);
    join(first, hostPortOf(host), &firstLog, &atFirst);
    ASSERT_TRUE(
        runUntil([&] { return first.getState() == NET_JOINED && host.getState() == NET_PEER_JOINED; }));

    join(second, hostPortOf(host), &secondLog, &atSecond);
    runFrames(100);
    EXPECT_EQ(second.getState(), NET_JOINING);
    EXPECT_EQ(first.getState(), NET_JOINED);
    EXPECT_EQ(host.getState(), NET_PEER_JOINED);
    ASSERT_EQ(send(host, kRaceChannel, "still yours"), 1);
    ASSERT_EQ(send(first, kRaceChannel, "still here"), 1);
    ASSERT_TRUE(runUntil([&] { return !atFirst.seen.empty() && !atHost.seen.empty(); }));
    EXPECT_EQ(atFirst.seen, (Notes{"still yours"}));
    EXPECT_EQ(atHost.seen, (Notes{"still here"}));
    EXPECT_TRUE(atSecond.seen.empty());
    EXPECT_EQ(notes, (Notes{"host:accepted"}));
}

// Deleted while hosting, joined and looking up, the sessions leave nothing queued or polled.
TEST_F(MultiplayerSessionLoopbackTest, DeletedSessionsLeaveNothingBehind) {
    Notes notes;
    ListenerLog hostLog("host", &notes), clientLog("client", &notes);
    Heard atHost(kRaceChannel), atClient(kRaceChannel);
    auto host = std::make_unique<MultiplayerSession>(MultiplayerSession::KIND_IP);
    auto client = std::make_unique<MultiplayerSession>(MultiplayerSession::KIND_IP);
    startHost(*host, 0, 0, &hostLog, &atHost);
    join(*client, hostPortOf(*host), &clientLog, &atClient);
    ASSERT_TRUE(runUntil([&] { return client->getState() == NET_JOINED; }));
    ASSERT_TRUE(host->prepareHost(session_test::kServiceId, 0)) << "a lookup under way";
    EXPECT_GT(poller()->getCount(), 0);
    host.reset();
    client.reset();
    EXPECT_EQ(poller()->getCount(), 0);
    EXPECT_EQ(tscNetTimerQueue()->getCount(), 0);
    EXPECT_EQ(tscNetTaskList()->getCount(), 0);
    runFrames(50);
}
