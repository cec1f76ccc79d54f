/*
 * Checks that a Bluetooth transport keeps datagram boundaries over a byte stream, and what it
 * reports when that stream breaks. The fixture joins a client to an accepted transport through a
 * listening one, with a log on each. CappedSends sits between the transports and the real sockets
 * and can cut a write short at a chosen byte. Tests send whole tagged datagrams, tick until the
 * peer's log has them and compare the bytes, which arrive with their tags.
 */
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/transports/TScBtTransport.h"
#include "engine/net/transports/TScUdpTransport.h"
#include "tests/engine/net/ConnectionTestSupport.h"
#include "tests/engine/net/MessageDatagram.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using tsc_test::BtAdapterScope;
using tsc_test::ConnectionLog;
using Events = std::vector<std::string>;

// Sends that take at most `room` bytes in all, then would block, so that a datagram reaches the
// stream in parts.
struct CappedSends : TScPosixSockets {
    // The default is so large that sends pass through unchanged until a test lowers it.
    int64_t room = INT64_MAX;
    int32_t send(int32_t s, const void* data, int32_t length) override {
        // With the allowance used up, the call behaves like a full non-blocking socket: -1 and a
        // would-block error, which a caller must take as "later" and not as a broken link.
        if (room <= 0) {
            setLastError(TSC_WSAEWOULDBLOCK);
            return -1;
        }
        // With room 7 and a length of 30, seven bytes go out, room falls to 0 and the next call
        // would block. The cast cannot cut anything off, since room is used just when it is not
        // above length.
        const int32_t n = TScPosixSockets::send(s, data, length < room ? length : static_cast<int32_t>(room));
        if (n > 0)
            room -= n;
        return n;
    }
};

// A tagged datagram holding one message of text for receiver 9.
std::string datagram(const std::string& text) {
    return tsc_test::messageDatagram(text, 9);
}

class TScBtTransportTest : public tsc_test::NetTestOver<CappedSends> {
protected:
    // A listening transport accepting into accepted, and a client connected to it.
    void link() {
        listening.addListener(&listeningLog);
        accepted.addListener(&acceptedLog);
        accepted.addReceiver(&acceptedLog);
        client.addListener(&clientLog);
        client.addReceiver(&clientLog);
        // A null address leaves the choice of channel to the transport, so the channel has to be
        // asked for afterwards.
        ASSERT_EQ(listening.bind(nullptr), 0);
        ASSERT_EQ(listening.listen(1), 0);
        ASSERT_EQ(listening.accept(&accepted), 0);
        uint8_t port[4] = {};
        ASSERT_EQ(listening.query(TScTransport::OPTION_LOCAL_PORT, 0, port, 4), 0);
        // The channel comes back low byte first: bytes 1 and 0 make channel 1.
        channel = port[0] | port[1] << 8;
        TScBluetoothAddress to;
        to.setDevice(tsc_test::kTestDevice);
        to.setChannel(channel);
        ASSERT_EQ(client.connect(&to), 0);
        // Accepting and connecting are each finished by ticks, and either side may report first.
        ASSERT_TRUE(tickUntil([&] { return clientLog.count("connected") && acceptedLog.count("accepted"); }));
    }
    // Passes on the transport's result: the full size once the datagram is taken, 0 while an
    // earlier one is still unsent, and -1 on failure.
    int32_t send(TScBtTransport& t, const std::string& bytes) {
        return t.send(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }

    // Declared first, so the adapter exists before the transports are built and is still there
    // when they are destroyed.
    BtAdapterScope adapter;
    TScBtTransport listening, accepted, client;
    ConnectionLog listeningLog, acceptedLog, clientLog;
    int32_t channel = 0;
};
}  // namespace

// Of these pairs just option 200 with value 2 is accepted; the right option with another value
// fails as well.
TEST_F(TScBtTransportTest, TakesOnlyItsOneOption) {
    struct Case {
        int32_t option, value, result;
    };
    for (const Case& c :
         {Case{200, 2, 0}, Case{200, 1, -1}, Case{201, 2, -1}, Case{100, 2, -1}, Case{0, 0, -1}})
        EXPECT_EQ(client.setOption(c.option, c.value, 0, 0), c.result) << c.option << "/" << c.value;
}

TEST_F(TScBtTransportTest, DatagramsArriveWholeHoweverTheStreamCutsThem) {
    link();
    EXPECT_EQ(channel, 1);
    // Several datagrams written before the peer reads arrive as one read, and come out one each.
    const std::vector<std::string> burst = {datagram("one"), datagram(std::string(300, 't')),
                                            datagram("three")};
    // No tick runs between the sends, so the three datagrams, one of them longer than 300 bytes,
    // lie back to back in the stream and the receiver has to find the borders.
    for (const std::string& d : burst) ASSERT_EQ(send(client, d), static_cast<int32_t>(d.size()));
    ASSERT_TRUE(tickUntil([&] { return acceptedLog.data.size() == 3; }));
    EXPECT_EQ(acceptedLog.data, burst);

    // Datagrams the socket takes only in part: the rest follows before the next one.
    sockets.room = 7;
    const std::vector<std::string> parts = {datagram("split across two writes"), datagram("and the next")};
    // The full size is returned although seven bytes went out: the transport has taken on the
    // datagram and keeps the rest itself.
    ASSERT_EQ(send(accepted, parts[0]), static_cast<int32_t>(parts[0].size()));
    EXPECT_EQ(accepted.getUnsent(), static_cast<int32_t>(parts[0].size()) - 7);
    // A result of 0 means that nothing was taken, so the caller has to offer the same datagram
    // again, as happens below once the rest is out.
    EXPECT_EQ(send(accepted, parts[1]), 0) << "the stream cannot take it yet";
    for (int32_t i = 0; i < 5; ++i) tick();
    EXPECT_TRUE(clientLog.data.empty()) << "half a datagram is not one";
    // Lifting the cap is enough; the ticks find the socket writable and send the kept bytes
    // without another call to send().
    sockets.room = INT64_MAX;
    ASSERT_TRUE(tickUntil([&] { return accepted.getUnsent() == 0; })) << "finished once writable";
    ASSERT_EQ(send(accepted, parts[1]), static_cast<int32_t>(parts[1].size()));
    ASSERT_TRUE(tickUntil([&] { return clientLog.data.size() == 2; }));
    // Exactly two entries: the refused attempt left no stray copy in the stream.
    EXPECT_EQ(clientLog.data, parts);

    // An empty datagram is no error and yields 0, while one byte above the limit yields -1.
    // Neither disturbs the link, as the counts below confirm.
    EXPECT_EQ(send(client, ""), 0);
    EXPECT_EQ(send(client, std::string(TScBtTransport::MAX_DATAGRAM + 1, 'x')), -1);
    EXPECT_EQ(clientLog.count("connected"), 1);
    EXPECT_EQ(acceptedLog.count("accepted"), 1);

    // The peer leaves: one orderly disconnection.
    client.close();
    ASSERT_TRUE(tickUntil([&] { return acceptedLog.count("disconnected(0)") == 1; }));
    EXPECT_EQ(send(client, burst[0]), -1) << "closed";
}

TEST_F(TScBtTransportTest, BytesThatCannotStartADatagramBreakTheLink) {
    link();
    // Taken while the link is up, so that the drop by one below can be put down to the broken end.
    const int32_t polled = poller()->getCount();
    // Six extra bytes, two control bytes and "junk", follow a good datagram. The sender does not
    // check them and returns the full size; the receiving side has to notice.
    ASSERT_EQ(send(client, datagram("fine") + "\x01\x02junk"),
              static_cast<int32_t>(datagram("fine").size()) + 6);
    ASSERT_TRUE(tickUntil([&] { return acceptedLog.count("disconnected(10053)") == 1; }));
    EXPECT_EQ(acceptedLog.data, std::vector<std::string>{datagram("fine")})
        << "what came before still counts";
    EXPECT_EQ(poller()->getCount(), polled - 1) << "the broken link is closed";
    EXPECT_EQ(send(accepted, datagram("late")), -1);
    // The end that broke the link closes it, and the other end sees an orderly end with code 0.
    ASSERT_TRUE(tickUntil([&] { return clientLog.count("disconnected(0)") == 1; }))
        << "the peer sees the end";
}

TEST_F(TScBtTransportTest, RefusesWhatItCannotDo) {
    TScInetAddress inet;
    EXPECT_EQ(client.connect(&inet), -1);
    EXPECT_EQ(client.connect(nullptr), -1);
    EXPECT_EQ(send(client, datagram("x")), -1) << "no link";
    // The client has not been bound, and listen() needs a bound transport, just as accept() does
    // on the next line.
    EXPECT_EQ(client.listen(1), -1);
    EXPECT_EQ(listening.accept(&accepted), -1) << "not bound";
    // Bound from here on, so the two refusals that follow cannot be put down to a missing bind.
    ASSERT_EQ(listening.bind(nullptr), 0);
    TScUdpTransport udp;
    EXPECT_EQ(listening.accept(&udp), -1) << "only a Bluetooth transport";
    EXPECT_EQ(listening.accept(&listening), -1);

    // Nobody listens on channel 9: the connect fails at once.
    TScBluetoothAddress nowhere;
    nowhere.setDevice(tsc_test::kTestDevice);
    nowhere.setChannel(9);
    // A connect that fails at once is reported by its return value alone; the ticks below confirm
    // that no event follows.
    EXPECT_EQ(client.connect(&nowhere), -1);
    for (int32_t i = 0; i < 5; ++i) tick();
    EXPECT_TRUE(clientLog.events.empty());
}
