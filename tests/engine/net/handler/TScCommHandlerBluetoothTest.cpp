// Two processes talking through Bluetooth communication handlers (kind 2) over the emulated
// adapter: a host that listens and registers its service record, and a peer (this test binary
// again, as a helper) that finds the record, connects, and exchanges messages with the host.
// The peer then writes raw datagrams on a second link the way a stream may deliver them: two in
// one write, and one split across two writes with a pause between.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/bluetooth/TScBtServiceAdvertiser.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/platform/bluetooth/TScBtServiceRegistry.h"
#include "tests/engine/net/ConnectionTestSupport.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/net/MessageDatagram.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using tsc_test::ConnectionLog;
using Texts = std::vector<std::string>;

// The host test and the helper run from the same binary, so this id and the service id below are
// the same on both sides without being passed over.
constexpr uint16_t kReceiver = 31399;
const uint8_t kServiceId[16] = {0xB0, 0x17, 0x20, 0x27, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Keeps a copy of each payload in arrival order, so a test can check order and message boundaries
// as well as content.
struct Heard : TScPacketReceiver {
    Heard() : TScPacketReceiver(kReceiver) {}
    Texts seen;
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) override {
        seen.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
};

// Builds the bytes of one message datagram for the raw link, where no handler does the framing. It
// carries kReceiver so that the host's handler can route it to fromRaw.
std::string datagram(const std::string& text) {
    return tsc_test::messageDatagram(text, kReceiver);
}

class TScCommHandlerBluetoothTest : public tsc_test::NetTest {
protected:
    // Counts only a return of 1 as sent, so a refused message fails the surrounding ASSERT_TRUE at
    // once instead of showing up later as a timeout.
    bool send(TScCommHandler& handler, const std::string& text) {
        const TScSendInfo info{TSC_DELIVERY_RELIABLE, -1, kReceiver};
        return handler.send(text.data(), static_cast<int32_t>(text.size()), &info) == 1;
    }
    void peer();
};
}  // namespace

TEST_F(TScCommHandlerBluetoothTest, TwoProcessesExchangeMessages) {
    // A process that has a role is itself a helper; skipping here keeps it from acting as a second
    // host and starting helpers of its own.
    if (tsc_test::helperRole())
        GTEST_SKIP() << "runs only as the outer test";
    // Declared before the handlers, so it is destroyed after them and the emulated adapter
    // outlasts their sockets.
    tsc_test::BtAdapterScope adapter;
    TScCommHandler listening(128, 32, 512), data(128, 32, 512), raw(128, 32, 512);
    ConnectionLog dataLog, rawLog;
    Heard atHost, fromRaw;
    ASSERT_TRUE(listening.open(TSC_COMM_BLUETOOTH));
    ASSERT_TRUE(data.open(TSC_COMM_BLUETOOTH));
    ASSERT_TRUE(raw.open(TSC_COMM_BLUETOOTH));
    TScBluetoothAddress any;
    ASSERT_EQ(listening.listen(&any, 2), 0);
    const int32_t channel = listening.getLocalPort();
    ASSERT_EQ(channel, 1);
    data.addListener(&dataLog);
    raw.addListener(&rawLog);
    ASSERT_TRUE(data.addReceiver(&atHost));
    ASSERT_TRUE(raw.addReceiver(&fromRaw));
    // Only data is offered for now. The peer's first link must land here, and raw is offered once
    // that link has been accepted, so the two cannot be swapped.
    ASSERT_EQ(listening.accept(&data), 0);

    TScBtServiceRecord record;
    ASSERT_TRUE(record.init());
    record.setName("BRD Server");
    // The peer learns the channel only from this record, so the record takes the port that
    // listen() produced.
    record.setChannel(static_cast<uint16_t>(channel));
    record.setId(kServiceId);
    TScBtServiceAdvertiser advertiser;
    ASSERT_TRUE(advertiser.init());
    // Must come before the helper starts: the peer looks the record up once and does not retry.
    ASSERT_EQ(advertiser.publish(&record), 0);

    tsc_test::HelperProcess helper;
    ASSERT_TRUE(helper.start("TScCommHandlerBluetoothTest.Peer",
                             {"TESSERA_TEST_ROLE=bt-peer", "TESSERA_BT_ADDRESS=66:55:44:33:22:11"},
                             adapter.path("peer.log")));
    ASSERT_TRUE(runUntil([&] { return dataLog.count("accepted") == 1; })) << helper.output();
    ASSERT_EQ(listening.accept(&raw), 0);
    ASSERT_TRUE(runUntil([&] { return atHost.seen.size() == 3; })) << helper.output();
    EXPECT_EQ(atHost.seen, (Texts{"peer 1", "peer 2", "peer 3"}));
    // Sent only after all three peer messages are in. The peer waits for this reply before it
    // closes, so the disconnect below cannot overtake the exchange.
    ASSERT_TRUE(send(data, "host 1"));
    ASSERT_TRUE(runUntil([&] { return dataLog.count("disconnected(0)") == 1; })) << helper.output();

    ASSERT_TRUE(runUntil([&] { return fromRaw.seen.size() == 3; })) << helper.output();
    // Three messages come out of three writes that do not match them: the first write holds two,
    // the other two hold one between them. The handler has to cut the stream by datagram, not by
    // read.
    EXPECT_EQ(fromRaw.seen, (Texts{"two in", "one write", "split across two writes"}));
    // No disconnect is logged, so the half datagram that waited for its rest did not end the link.
    EXPECT_EQ(rawLog.events, (Texts{"accepted"}));
    // Must precede the wait: the peer stays in its poll until this close reaches it, and it fails
    // after 20000 ms without one.
    raw.close();
    EXPECT_EQ(helper.wait(20000), 0) << helper.output();
    const std::string output = helper.output();
    EXPECT_NE(output.find("bt-peer: heard \"host 1\""), std::string::npos) << output;
    EXPECT_NE(output.find("bt-peer: the host closed the raw link"), std::string::npos) << output;
    EXPECT_EQ(advertiser.withdraw(), 0);
}

// In an ordinary run of the whole binary no role is set and this test skips; it does its work only
// in the process started above.
TEST_F(TScCommHandlerBluetoothTest, Peer) {
    const char* role = tsc_test::helperRole();
    if (!role || std::string(role) != "bt-peer")
        GTEST_SKIP() << "helper of TwoProcessesExchangeMessages";
    peer();
}

void TScCommHandlerBluetoothTest::peer() {
    uint64_t device = 0;
    int32_t channel = 0;
    ASSERT_TRUE(TScBtServiceRegistry::find(kServiceId, &device, &channel)) << "the host's record";
    TScBluetoothAddress host;
    host.setDevice(device);
    host.setChannel(channel);

    // Through a handler of its own.
    TScCommHandler client(128, 32, 512);
    ConnectionLog log;
    Heard heard;
    ASSERT_TRUE(client.open(TSC_COMM_BLUETOOTH));
    client.addListener(&log);
    ASSERT_TRUE(client.addReceiver(&heard));
    ASSERT_EQ(client.connect(&host), 0);
    ASSERT_TRUE(runUntil([&] { return log.count("connected") == 1; }));
    for (const char* text : {"peer 1", "peer 2", "peer 3"}) ASSERT_TRUE(send(client, text));
    ASSERT_TRUE(runUntil([&] { return !heard.seen.empty(); }));
    // The host searches the helper's output for this exact text, so the wording here and in its
    // check must change together.
    std::printf("bt-peer: heard \"%s\"\n", heard.seen[0].c_str());
    client.close();

    // Raw datagrams on a second link: two in one write, one split across writes.
    TScSocketApi* api = tscPosixSockets();
    const int32_t s = api->socket(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM);
    ASSERT_GE(s, 0);
    const TScSockAddrBth to = tsc_test::btAddress(device, static_cast<uint32_t>(channel));
    ASSERT_EQ(api->connect(s, &to, sizeof to), 0);
    const std::string both = datagram("two in") + datagram("one write");
    const std::string split = datagram("split across two writes");
    ASSERT_EQ(api->send(s, both.data(), static_cast<int32_t>(both.size())),
              static_cast<int32_t>(both.size()));
    // Only the first 9 bytes go out, so the host may see a datagram that is cut off partway.
    ASSERT_EQ(api->send(s, split.data(), 9), 9);
    // Without the pause the stream could join both writes, and the host would read the datagram
    // whole.
    usleep(200 * 1000);
    ASSERT_EQ(api->send(s, split.data() + 9, static_cast<int32_t>(split.size()) - 9),
              static_cast<int32_t>(split.size()) - 9);
    // The host closes the link once it has all three.
    char byte;
    TScPollEntry entry{s, TSC_POLL_READ, 0};
    ASSERT_EQ(api->poll(&entry, 1, 20000), 1);
    // Zero bytes means the host closed the link in order; a return of 1 would mean unexpected
    // data.
    ASSERT_EQ(api->recv(s, &byte, 1), 0);
    std::printf("bt-peer: the host closed the raw link\n");
    api->close(s);
}
