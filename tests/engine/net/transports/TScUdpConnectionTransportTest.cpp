/*
 * Tests connections built on UDP datagrams that begin with a kind byte: handshake, keep-alives,
 * timeouts and disconnects. The clock moves only when a test advances it, so timer events can be
 * checked to the millisecond, while settle() lets loopback traffic pass at a standing clock. The
 * far end is either a second transport or a ScriptedPeer, which sends what it is told and records
 * what it gets. In the expected events, disconnected(1) follows a handshake timeout or a closed
 * listener, disconnected(2) a silent peer and disconnected(3) a disconnect datagram.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/transports/TScUdpConnectionTransport.h"
#include "tests/engine/net/ConnectionTestSupport.h"

namespace {
using tsc_test::ConnectionLog;
using tsc_test::kindByte;
using tsc_test::ScriptedPeer;
using Events = std::vector<std::string>;
using Times = std::vector<int32_t>;
using T = TScUdpConnectionTransport;

class TScUdpConnectionTransportTest : public tsc_test::NetTest {
protected:
    // Ticks without moving the clock until loopback traffic has been read and answered.
    void settle() {
        // Several rounds, because a datagram read in one tick may cause an answer that is read in
        // a later one; a handshake goes connect, answer, confirmation.
        for (int32_t i = 0; i < 4; ++i) tick();
    }
    // Moves the clock on in steps of 1 ms, ticking each time.
    void runFor(int32_t ms) {
        // Single steps matter: with larger ones a timer would be noticed late and the exact times
        // in the tests would not hold.
        for (int32_t i = 0; i < ms; ++i) {
            advance(1);
            tick();
        }
    }
    // A listener on loopback with a port the system picks; returns the port.
    uint16_t listenOn(T& listener) {
        // Port 0 lets the system choose, so the real port has to be queried below. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        const tsc_test::LoopbackAddress any(0);
        EXPECT_EQ(listener.bind(&any), 0);
        EXPECT_EQ(listener.listen(2), 0);
        uint8_t out[4] = {};
        EXPECT_EQ(listener.query(T::OPTION_LOCAL_PORT, 0, out, 4), 0);
        // The port arrives low byte first: bytes 0x39 and 0x30 make 0x3039, which is 12345.
        return static_cast<uint16_t>(out[0] | out[1] << 8);
    }
    // The bind is expected to succeed on a client that is already connecting too, since one test
    // calls this twice to see the second connect refused.
    int32_t connect(T& client, uint16_t port) {
        EXPECT_EQ(client.bindAnyPort(0), 0);
        const tsc_test::LoopbackAddress to(port);
        return client.connect(&to);
    }
    // Returns 0 when the query fails, a value that no bound transport has as its port.
    uint16_t portOf(T& transport) {
        uint8_t out[4] = {};
        return transport.query(T::OPTION_LOCAL_PORT, 0, out, 4) == 0
                   ? static_cast<uint16_t>(out[0] | out[1] << 8)
                   : 0;
    }
    // The result counts the kind byte as well, so four characters give 5.
    static int32_t sendText(T& transport, const std::string& text) {
        return transport.send(reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int32_t>(text.size()));
    }
    // A client and an accepted connection joined through a listener, each reporting to a log.
    void connectPair(T& listener, T& accepted, ConnectionLog& acceptedLog, T& client,
                     ConnectionLog& clientLog) {
        // The logs are attached before any traffic, so each one starts with its side's handshake
        // event.
        accepted.addListener(&acceptedLog);
        accepted.addReceiver(&acceptedLog);
        client.addListener(&clientLog);
        client.addReceiver(&clientLog);
        const uint16_t port = listenOn(listener);
        ASSERT_EQ(listener.accept(&accepted), 0);
        ASSERT_EQ(connect(client, port), 0);
        // Both handshakes complete inside this call with the clock standing still, so timers begin
        // at a time the test knows.
        settle();
        ASSERT_EQ(client.getState(), T::STATE_CONNECTED);
        ASSERT_EQ(accepted.getState(), T::STATE_CONNECTED);
    }
};
}  // namespace

TEST_F(TScUdpConnectionTransportTest, ClientRepeatsItsConnectAndGivesUpAfterSixSends) {
    ScriptedPeer silentHost;
    T client;
    ConnectionLog log;
    client.addListener(&log);
    // Later times are taken relative to this, as the clock need not start at zero.
    const int32_t start = clock();
    ASSERT_EQ(connect(client, silentHost.port()), 0);
    settle();
    EXPECT_EQ(client.getState(), T::STATE_CONNECTING);
    EXPECT_EQ(connect(client, silentHost.port()), -1) << "only an idle client connects";
    runFor(90000);
    // A timer fires once strictly more than its delay has passed: 1 ms late at 1 ms steps.
    Times sends;
    for (const int32_t t : silentHost.timesOf(T::KIND_CONNECT)) sends.push_back(t - start);
    // The first repeat waits 8000 ms and the following ones 16000 ms, each firing 1 ms late: 0 +
    // 8001 = 8001, then 8001 + 16001 = 24002, and so on up to 72005.
    EXPECT_EQ(sends, (Times{0, 8001, 24002, 40003, 56004, 72005}));
    EXPECT_EQ(log.events, (Events{"disconnected(2)"}));
    // The sixth send gets a full wait of its own before the client gives up: 72005 + 16001 =
    // 88006. The run of 90000 ms above is just long enough to include it.
    EXPECT_EQ(log.times[0] - start, 88006);
    EXPECT_EQ(client.getState(), T::STATE_IDLE);
    EXPECT_EQ(client.getSocket(), nullptr) << "a failed client lets go of its socket";
}

// One side connected to a scripted peer that then falls silent: four keep-alives, then the
// connection gives up.
TEST_F(TScUdpConnectionTransportTest, SilentPeerGetsFourKeepAlivesThenTheConnectionTimesOut) {
    // The same timing must hold for both roles, so each gets a new peer, connection and log.
    for (const int32_t role : {T::ROLE_CLIENT, T::ROLE_ACCEPTED}) {
        SCOPED_TRACE(role == T::ROLE_CLIENT ? "client" : "accepted");
        ScriptedPeer peer;
        T listener, connection;
        ConnectionLog log;
        connection.addListener(&log);
        connection.addReceiver(&log);
        if (role == T::ROLE_CLIENT) {
            ASSERT_EQ(connect(connection, peer.port()), 0);
            settle();
            // For a client, the first data datagram from its peer completes the handshake, even
            // with nothing after the kind byte.
            peer.sendTo(portOf(connection), kindByte(T::KIND_DATA));
        } else {
            // An accepted connection needs two datagrams: the connect moves it to CONNECTING
            // without an event, and the data datagram that follows makes it connected. Both go to
            // the listener's port, which the connection shares.
            const uint16_t port = listenOn(listener);
            ASSERT_EQ(listener.accept(&connection), 0);
            peer.sendTo(port, kindByte(T::KIND_CONNECT));
            settle();
            EXPECT_EQ(connection.getState(), T::STATE_CONNECTING);
            EXPECT_TRUE(log.events.empty());
            peer.sendTo(port, kindByte(T::KIND_DATA));
        }
        settle();
        // Taken right after the handshake, with the clock unmoved since, so it marks the last time
        // the peer was heard.
        const int32_t start = clock();
        EXPECT_EQ(log.events, (Events{role == T::ROLE_CLIENT ? "connected" : "accepted"}));
        EXPECT_TRUE(log.data.empty()) << "a data datagram of the kind byte alone delivers nothing";
        // The client was sent 2 and replied 2; the accepted side replied 2 to both of the peer's.
        EXPECT_EQ(peer.kinds(), role == T::ROLE_CLIENT ? "12" : "22");
        runFor(14000);
        Times keepAlives;
        for (const int32_t t : peer.timesOf(T::KIND_KEEP_ALIVE)) keepAlives.push_back(t - start);
        // One every 2667 ms: 2667, 5334, 8001 and 10668. Keep-alives of its own do not count as a
        // sign of life from the peer.
        EXPECT_EQ(keepAlives, (Times{2667, 5334, 8001, 10668}));
        ASSERT_EQ(log.events.size(), 2u);
        EXPECT_EQ(log.events[1], "disconnected(2)");
        // The fifth interval brings the end in place of another keep-alive: 5 * 2667 = 13335.
        EXPECT_EQ(log.times[1] - start, 13335);
        EXPECT_EQ(connection.getState(), T::STATE_IDLE);
    }
}

TEST_F(TScUdpConnectionTransportTest, HandshakeReportsBothSidesAndDataFlowsWithinTheSizeLimits) {
    T listener, accepted, client;
    ConnectionLog acceptedLog, clientLog;
    accepted.addListener(&acceptedLog);
    accepted.addReceiver(&acceptedLog);
    client.addListener(&clientLog);
    client.addReceiver(&clientLog);
    const uint16_t port = listenOn(listener);
    ASSERT_EQ(listener.accept(&accepted), 0);
    // A second target is refused, not queued, and the refusal leaves client free to connect below.
    EXPECT_EQ(listener.accept(&client), -1) << "one waiting target at a time";
    ASSERT_EQ(connect(client, port), 0);
    EXPECT_EQ(sendText(client, "early"), -1) << "still connecting";
    // One settle() covers the connect, the answer and the confirmation, so both sides report here.
    settle();
    EXPECT_EQ(clientLog.events, (Events{"connected"}));
    EXPECT_EQ(acceptedLog.events, (Events{"accepted"}));
    EXPECT_EQ(listener.getAcceptedCount(), 1);
    EXPECT_EQ(listener.getPendingTarget(), nullptr);
    EXPECT_EQ(accepted.getPeer()->getPort(), portOf(client));
    EXPECT_EQ(portOf(accepted), port) << "an accepted connection sends through its listener";

    // MAX_PAYLOAD does not include the kind byte, so the largest accepted text makes a datagram of
    // MAX_PAYLOAD + 1 bytes.
    const std::string largest(T::MAX_PAYLOAD, 'x');
    const std::string tooLong(T::MAX_PAYLOAD + 1, 'y');
    EXPECT_EQ(sendText(client, largest), T::MAX_PAYLOAD + 1) << "kind byte and payload";
    EXPECT_EQ(sendText(client, tooLong), -1);
    EXPECT_EQ(sendText(client, ""), 0);
    EXPECT_EQ(sendText(accepted, "pong"), 5);
    // A listener has no peer of its own; sending through it yields 0, not an error.
    EXPECT_EQ(sendText(listener, "to nobody"), 0);
    settle();
    // The kind byte is stripped before delivery, and the refused and empty sends left no trace.
    EXPECT_EQ(acceptedLog.data, (std::vector<std::string>{largest}));
    EXPECT_EQ(clientLog.data, (std::vector<std::string>{"pong"}));

    // The client leaves: its peer hears a disconnect datagram.
    client.close();
    settle();
    EXPECT_EQ(acceptedLog.events, (Events{"accepted", "disconnected(3)"}));
    EXPECT_EQ(accepted.getState(), T::STATE_IDLE);
    // A connection that ends takes itself off its listener's list.
    EXPECT_EQ(listener.getAcceptedCount(), 0);
    // The side that calls close() gets no event for it; just the peer is told.
    EXPECT_EQ(clientLog.events, (Events{"connected"}));
}

TEST_F(TScUdpConnectionTransportTest, ListenerTellsConnectionsApartByPortAndDropsStrangers) {
    T listener, first, second, clientA, clientB;
    ConnectionLog firstLog, secondLog, logA, logB;
    for (auto [t, log] : {std::pair{&first, &firstLog}, {&second, &secondLog}}) {
        t->addListener(log);
        t->addReceiver(log);
    }
    const uint16_t port = listenOn(listener);
    // A connect before any accept finds no target and is dropped unanswered.
    ScriptedPeer early;
    early.sendTo(port, kindByte(T::KIND_CONNECT));
    settle();
    EXPECT_EQ(early.kinds(), "");

    // Targets are offered one at a time, each followed by its client's handshake, which fixes the
    // pairing: clientA with first, clientB with second.
    ASSERT_EQ(listener.accept(&first), 0);
    ASSERT_EQ(connect(clientA, port), 0);
    settle();
    ASSERT_EQ(listener.accept(&second), 0);
    ASSERT_EQ(connect(clientB, port), 0);
    settle();
    ASSERT_EQ(listener.getAcceptedCount(), 2);
    EXPECT_EQ(first.getPeer()->getPort(), portOf(clientA));
    EXPECT_EQ(second.getPeer()->getPort(), portOf(clientB));

    sendText(clientA, "from a");
    sendText(clientB, "from b");
    // The stranger shares the clients' loopback address, so the port is all that sets it apart.
    // Its data and its disconnect must neither reach a connection nor draw an answer.
    ScriptedPeer stranger;
    stranger.sendTo(port, kindByte(T::KIND_DATA) + "forged");
    stranger.sendTo(port, kindByte(T::KIND_DISCONNECT));
    settle();
    EXPECT_EQ(firstLog.data, (std::vector<std::string>{"from a"}));
    EXPECT_EQ(secondLog.data, (std::vector<std::string>{"from b"}));
    EXPECT_EQ(firstLog.events, (Events{"accepted"}));
    EXPECT_EQ(secondLog.events, (Events{"accepted"}));
    EXPECT_EQ(stranger.kinds(), "");
}

TEST_F(TScUdpConnectionTransportTest, ClientHearsOnlyItsPeer) {
    ScriptedPeer host, stranger;
    T client;
    ConnectionLog log;
    client.addListener(&log);
    client.addReceiver(&log);
    ASSERT_EQ(connect(client, host.port()), 0);
    settle();
    const uint16_t port = portOf(client);
    // Anyone else's handshake, data or disconnect is ignored.
    stranger.sendTo(port, kindByte(T::KIND_DATA) + "injected");
    settle();
    EXPECT_EQ(client.getState(), T::STATE_CONNECTING);
    host.sendTo(port, kindByte(T::KIND_DATA));
    settle();
    // The same again after the handshake, now with a disconnect as well, since a connected client
    // must check the sender too.
    stranger.sendTo(port, kindByte(T::KIND_DATA) + "injected");
    stranger.sendTo(port, kindByte(T::KIND_DISCONNECT));
    settle();
    EXPECT_EQ(client.getState(), T::STATE_CONNECTED);
    EXPECT_TRUE(log.data.empty());
    EXPECT_EQ(stranger.kinds(), "");
    // Data and both disconnects are waiting together: the data must be delivered before the
    // connection ends, and the second disconnect finds it ended already.
    host.sendTo(port, kindByte(T::KIND_DATA) + "real");
    host.sendTo(port, kindByte(T::KIND_DISCONNECT));
    host.sendTo(port, kindByte(T::KIND_DISCONNECT));
    settle();
    EXPECT_EQ(log.data, (std::vector<std::string>{"real"}));
    EXPECT_EQ(log.events, (Events{"connected", "disconnected(3)"})) << "reported once";
}

TEST_F(TScUdpConnectionTransportTest, RepeatedConnectIsAnsweredByItsConnectionAndKeepsTheTargetFree) {
    // The first answer to the peer's connect is lost (the script ignores it): its repeat reaches
    // the same connection, which answers again, and the listener's next target stays waiting.
    ScriptedPeer peer;
    T listener, accepted, spare;
    ConnectionLog log;
    accepted.addListener(&log);
    const uint16_t port = listenOn(listener);
    ASSERT_EQ(listener.accept(&accepted), 0);
    peer.sendTo(port, kindByte(T::KIND_CONNECT));
    settle();
    // The spare target is what a listener would wrongly use up if it took the repeat for a new
    // peer.
    ASSERT_EQ(listener.accept(&spare), 0);
    peer.sendTo(port, kindByte(T::KIND_CONNECT));
    settle();
    // Two connects, two answers, both from the connection that the first one created.
    EXPECT_EQ(peer.kinds(), "22");
    EXPECT_EQ(listener.getPendingTarget(), &spare);
    EXPECT_EQ(spare.getState(), T::STATE_IDLE);
    peer.sendTo(port, kindByte(T::KIND_DATA));
    settle();
    EXPECT_EQ(log.events, (Events{"accepted"}));
    // A duplicate connect after the handshake is answered without unsettling the connection.
    peer.sendTo(port, kindByte(T::KIND_CONNECT));
    settle();
    EXPECT_EQ(accepted.getState(), T::STATE_CONNECTED);
    // One answer for each datagram the peer sent: connect, repeated connect, data and the late
    // connect make four.
    EXPECT_EQ(peer.kinds(), "2222");
}

TEST_F(TScUdpConnectionTransportTest, ClientWhoseFirstConnectIsLostConnectsWithItsRepeat) {
    T listener, accepted, client;
    ConnectionLog acceptedLog, clientLog;
    accepted.addListener(&acceptedLog);
    client.addListener(&clientLog);
    const uint16_t port = listenOn(listener);
    ASSERT_EQ(connect(client, port), 0);
    settle();  // no target yet: the connect is dropped
    ASSERT_EQ(listener.accept(&accepted), 0);
    // The repeat is due at 8001 ms, so nothing may have happened after 7999.
    runFor(7999);
    EXPECT_TRUE(clientLog.events.empty());
    // Brings the time to 8002 ms, just past the repeat; this time a target is waiting and the
    // handshake goes through.
    runFor(3);
    settle();
    EXPECT_EQ(clientLog.events, (Events{"connected"}));
    EXPECT_EQ(acceptedLog.events, (Events{"accepted"}));
}

TEST_F(TScUdpConnectionTransportTest, StrayConnectTimesOutSoTheTargetCanBeClosedAndOfferedAgain) {
    ScriptedPeer stray;
    T listener, accepted, client;
    ConnectionLog acceptedLog, clientLog;
    accepted.addListener(&acceptedLog);
    client.addListener(&clientLog);
    const uint16_t port = listenOn(listener);
    ASSERT_EQ(listener.accept(&accepted), 0);
    // A connect with nothing after it takes the waiting target, which then stays occupied until
    // its handshake times out.
    stray.sendTo(port, kindByte(T::KIND_CONNECT));
    settle();
    const int32_t start = clock();
    // One millisecond more than the timeout, because a timer fires once its delay has been
    // exceeded, not when it is reached.
    runFor(T::HANDSHAKE_TIMEOUT_MS + 1);
    EXPECT_EQ(acceptedLog.events, (Events{"disconnected(1)"}));
    EXPECT_EQ(acceptedLog.times[0] - start, T::HANDSHAKE_TIMEOUT_MS + 1);

    // Closing frees the object for another accept() on the same listener. Its log stays attached,
    // so the next "accepted" follows the earlier disconnection there.
    accepted.close();
    EXPECT_EQ(listener.getAcceptedCount(), 0);
    ASSERT_EQ(listener.accept(&accepted), 0);
    ASSERT_EQ(connect(client, port), 0);
    settle();
    EXPECT_EQ(acceptedLog.events, (Events{"disconnected(1)", "accepted"}));
    EXPECT_EQ(clientLog.events, (Events{"connected"}));
    // The connection now belongs to the new client; the stray peer's port is no longer stored.
    EXPECT_EQ(accepted.getPeer()->getPort(), portOf(client));
}

TEST_F(TScUdpConnectionTransportTest, ClosingTheListenerDropsEveryConnectionAndTheWaitingTarget) {
    T listener, accepted, waiting, client;
    ConnectionLog acceptedLog, waitingLog, clientLog;
    connectPair(listener, accepted, acceptedLog, client, clientLog);
    waiting.addListener(&waitingLog);
    ASSERT_EQ(listener.accept(&waiting), 0);
    EXPECT_EQ(listener.close(), 0);
    // Checked without a tick in between: the listener tells its connection and its waiting target
    // from inside close().
    EXPECT_EQ(acceptedLog.events, (Events{"accepted", "disconnected(1)"}));
    EXPECT_EQ(waitingLog.events, (Events{"disconnected(1)"}));
    EXPECT_EQ(accepted.getState(), T::STATE_IDLE);
    EXPECT_EQ(listener.getSocket(), nullptr);
    EXPECT_EQ(sendText(accepted, "gone"), -1);
    settle();
    // Closing a listener sends no disconnect datagram, so a client finds out through its own
    // timeout.
    EXPECT_EQ(clientLog.events, (Events{"connected"})) << "the peers see only silence";
    EXPECT_EQ(listener.accept(&waiting), -1) << "no socket to listen on";
}

// Connections destroyed while open, with their timers queued and listed by their listener:
// nothing fires or is dispatched on freed memory (the sanitizer leg checks).
TEST_F(TScUdpConnectionTransportTest, DestroyingOpenConnectionsLeavesNothingBehind) {
    // Held by pointer so that the test can pick the moment and the order in which each one is
    // destroyed.
    auto listener = std::make_unique<T>();
    auto accepted = std::make_unique<T>();
    auto client = std::make_unique<T>();
    auto waiting = std::make_unique<T>();
    ConnectionLog acceptedLog, clientLog;
    connectPair(*listener, *accepted, acceptedLog, *client, clientLog);
    ASSERT_EQ(listener->accept(waiting.get()), 0);
    // Destroying an open connection takes it off the listener's list and tells the peer, which is
    // why the client logs disconnected(3) after the settle below.
    accepted.reset();
    EXPECT_EQ(listener->getAcceptedCount(), 0);
    waiting.reset();
    EXPECT_EQ(listener->getPendingTarget(), nullptr);
    settle();
    EXPECT_EQ(clientLog.events, (Events{"connected", "disconnected(3)"}));
    // Neither side may leave a timer queued: one connection was destroyed and the other was ended
    // by the disconnect.
    EXPECT_EQ(tscNetTimerQueue()->getCount(), 0);
    // Longer than the 2667 ms to a first keep-alive, so a timer left behind would have come due.
    runFor(3000);
    client.reset();

    // A listener destroyed before its connection leaves that connection unhooked.
    auto second = std::make_unique<T>();
    auto secondClient = std::make_unique<T>();
    ConnectionLog secondLog, secondClientLog;
    // The same listener is bound and set listening once more, this time with a new pair.
    connectPair(*listener, *second, secondLog, *secondClient, secondClientLog);
    listener.reset();
    // The connection is told during the listener's destruction, before any tick, so it does not go
    // on using a listener that is gone.
    EXPECT_EQ(secondLog.events, (Events{"accepted", "disconnected(1)"}));
    // The client hears nothing more and gives up after 13335 ms, well within this run, hence code
    // 2 instead of 3.
    runFor(20000);
    EXPECT_EQ(secondClientLog.events, (Events{"connected", "disconnected(2)"}));
}
