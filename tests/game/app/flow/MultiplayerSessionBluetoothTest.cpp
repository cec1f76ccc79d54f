// The Bluetooth host start over the emulated adapter: the session listens on a channel the stack
// picks, registers "BRD Server" under its service id, and a Bluetooth client that finds the
// record joins it and exchanges messages with it.
#include <string>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"
#include "engine/net/channels/TScCommKind.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/platform/bluetooth/TScBtServiceRegistry.h"
#include "tests/engine/net/ConnectionTestSupport.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"
#include "tests/game/app/flow/SessionTestSupport.h"

namespace {
using session_test::Heard;
using session_test::kRaceChannel;
using session_test::kServiceId;
using session_test::ListenerLog;
using session_test::Notes;
using session_test::TextMessage;

// Adds nothing to the shared fixture but a suite name of its own.
class MultiplayerSessionBluetoothTest : public session_test::SessionTest {};
}  // namespace

TEST_F(MultiplayerSessionBluetoothTest, HostsAClientThatFindsItsServiceRecord) {
    // Declared first and so destroyed last: the session and the client handler below go while the
    // emulated adapter still exists. The notes and receivers likewise outlive the session they are
    // attached to.
    tsc_test::BtAdapterScope adapter;
    Notes notes;
    ListenerLog log("host", &notes);
    Heard atHost(kRaceChannel), atClient(kRaceChannel);
    MultiplayerSession session(MultiplayerSession::KIND_IP);
    ASSERT_TRUE(session.init());
    session.addListener(&log);
    session.attachReceiver(&atHost);
    // Comes before startBluetoothHost() because the service id given here is the one the record
    // carries below.
    ASSERT_TRUE(session.prepareHost(kServiceId, 0)) << "keeps the service id";
    ASSERT_TRUE(session.startBluetoothHost());
    ASSERT_EQ(session.getState(), NET_HOSTING);
    const TScBtServiceRecord* record = session.getBtServiceRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getName(), "BRD Server");
    // The id is 16 raw bytes, not text, so it is compared by length; a zero byte inside it would
    // end a C string comparison early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->getId()), 16),
              std::string(reinterpret_cast<const char*>(kServiceId), 16));

    uint64_t device = 0;
    int32_t channel = 0;
    // Looks the service up by its id, as a client would. The channel is not known beforehand, so
    // it is read from here and must agree with both the listening handler and the record.
    ASSERT_TRUE(TScBtServiceRegistry::find(kServiceId, &device, &channel));
    EXPECT_EQ(device, tsc_test::kTestDevice);
    EXPECT_EQ(channel, session.getListeningHandler()->getLocalPort());
    EXPECT_EQ(channel, record->getChannel());

    // The client end is a plain handler, not a second session, so its side is watched through a
    // connection log instead of a session state.
    TScCommHandler client(128, 32, 512);
    tsc_test::ConnectionLog clientLog;
    ASSERT_TRUE(client.open(TSC_COMM_BLUETOOTH));
    client.addListener(&clientLog);
    ASSERT_TRUE(client.addReceiver(&atClient));
    TScBluetoothAddress host;
    host.setDevice(device);
    host.setChannel(channel);
    ASSERT_EQ(client.connect(&host), 0);
    // Waits for both ends, since the host and the client learn of the connection separately and a
    // message is then sent from each.
    ASSERT_TRUE(
        runUntil([&] { return session.getState() == NET_PEER_JOINED && clientLog.count("connected") == 1; }));
    EXPECT_EQ(notes, (Notes{"host:accepted"}));

    const std::string text = "over the air";
    const TScSendInfo info{TSC_DELIVERY_RELIABLE, -1, kRaceChannel};
    ASSERT_EQ(client.send(text.data(), static_cast<int32_t>(text.size()), &info), 1);
    const TextMessage back("and back");
    ASSERT_EQ(session.send(kRaceChannel, TSC_DELIVERY_RELIABLE, &back), 1);
    // Both messages are under way at once, so the wait ends when the two receivers have each heard
    // something.
    ASSERT_TRUE(runUntil([&] { return !atHost.seen.empty() && !atClient.seen.empty(); }));
    EXPECT_EQ(atHost.seen, (Notes{"over the air"}));
    EXPECT_EQ(atClient.seen, (Notes{"and back"}));

    session.stopAdvertising();
    EXPECT_FALSE(TScBtServiceRegistry::find(kServiceId, &device, &channel)) << "withdrawn";
    client.close();
    // The client's close reaches the host as a lost link: the state goes from NET_PEER_JOINED to
    // NET_HOST_CLOSED, with exactly one "host:lost" after the earlier "host:accepted".
    ASSERT_TRUE(runUntil([&] { return session.getState() == NET_HOST_CLOSED; }));
    EXPECT_EQ(notes, (Notes{"host:accepted", "host:lost"}));
}
