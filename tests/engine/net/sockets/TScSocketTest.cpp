/*
 * Exercises TScSocket and its poller over real loopback sockets. Tests open sockets, hook up a
 * SocketLog as listener, receiver or both, cause some traffic and then call tick(), which turns
 * readiness into logged calls that are compared with the expected sequence. Two helpers shape the
 * timing: tickUntil() dispatches while it waits, whereas waitReadable() just waits, so that a test
 * can place several events in one tick. Logs are declared before the sockets that point at them
 * and therefore outlive them. After a one-time event a few more ticks run, to catch it being
 * reported twice.
 */
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/sockets/TScSocket.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/platform/bluetooth/BtTestSupport.h"

namespace {
using tsc_test::loopback;
using tsc_test::NetTest;
using tsc_test::SocketLog;
using Calls = std::vector<std::string>;

class TScSocketTest : public NetTest {
protected:
    // Ticks until done() holds, at most a couple of seconds of real time.
    template <typename Done>
    bool tickUntil(Done done) {
        // done() runs before and after a tick and once more for the result, so it must be a plain
        // query without side effects. Checking again before the sleep saves a millisecond when the
        // tick has just brought the event.
        for (int32_t i = 0; i < 2000 && !done(); ++i) {
            tick();
            if (!done())
                usleep(1000);
        }
        return done();
    }
    // Waits until the system reports the descriptors readable, without dispatching anything.
    bool waitReadable(std::initializer_list<const TScSocket*> sockets) {
        // Room for four descriptors, so callers must not pass more; the tests here pass one or
        // two.
        TScPollEntry entries[4];
        int32_t n = 0;
        for (const TScSocket* s : sockets) entries[n++] = TScPollEntry{s->getDescriptor(), TSC_POLL_READ, 0};
        // Every descriptor has to be ready in the same poll, hence the comparison with n instead
        // of with zero. With 200 tries of 10 ms the wait ends after about two seconds.
        for (int32_t i = 0; i < 200; ++i) {
            if (tscSocketApi()->poll(entries, n, 10) == n)
                return true;
        }
        return false;
    }
    // A TCP listener on loopback with a port the system picks, accepting into target.
    void listenInto(TScSocket& server, TScSocket& target) {
        // ASSERT_EQ returns from this helper alone, so after a failure here the calling test still
        // runs on.
        ASSERT_EQ(server.create(TSC_AF_INET, TSC_SOCK_STREAM, 0), 0);
        uint32_t on = 1;
        ASSERT_EQ(server.ioctl(TSC_FIONBIO, &on), 0);
        const TScSockAddrIn any = loopback(0);
        ASSERT_EQ(server.bind(&any, 0), 0);
        ASSERT_EQ(server.listen(4), 0);
        // Returns 0 before anyone has connected: the target is merely registered, and the
        // connection is put into it by a later tick.
        ASSERT_EQ(server.acceptInto(&target), 0);
    }
    // Starts a non-blocking connect. The 0 from connect() means that it is under way; the outcome
    // reaches log through a later tick, so callers must go on ticking. The log serves as both
    // listener and receiver and is set before connect(), so that no event can slip past it.
    void connectTo(TScSocket& client, uint16_t port, SocketLog* log) {
        ASSERT_EQ(client.create(TSC_AF_INET, TSC_SOCK_STREAM, TSC_IPPROTO_TCP), 0);
        uint32_t on = 1;
        ASSERT_EQ(client.ioctl(TSC_FIONBIO, &on), 0);
        client.setListener(log);
        client.setReceiver(log);
        const TScSockAddrIn to = loopback(port);
        ASSERT_EQ(client.connect(&to, 0), 0);
    }
    // A connected pair: client and the server side accepted into accepted.
    void connectPair(TScSocket& server, TScSocket& accepted, SocketLog& serverLog, TScSocket& client,
                     SocketLog& clientLog) {
        // Hooked up before the listener exists, so the "accepted" call already finds its log.
        accepted.setListener(&serverLog);
        accepted.setReceiver(&serverLog);
        listenInto(server, accepted);
        connectTo(client, tsc_test::localPort(server), &clientLog);
        // The two ends may report in different ticks, so the wait covers both events.
        ASSERT_TRUE(tickUntil([&] { return clientLog.count("connected") && serverLog.count("accepted"); }));
    }
};
}  // namespace

TEST_F(TScSocketTest, DatagramReachesBothReceiverCallsWithItsSender) {
    SocketLog log, quiet;
    TScSocket in, out, deaf;
    tsc_test::openDatagram(in, &log);
    tsc_test::openDatagram(out, nullptr);
    tsc_test::openDatagram(deaf, nullptr);
    deaf.setReceiver(&quiet);  // a receiver but no event listener: datagrams are dropped
    EXPECT_EQ(in.getState(), TScSocket::STATE_DATAGRAM);
    EXPECT_EQ(poller()->getInterest(&in), 0x28);

    const TScSockAddrIn to = loopback(tsc_test::localPort(in));
    const TScSockAddrIn toDeaf = loopback(tsc_test::localPort(deaf));
    // Both datagrams go out before any tick, one to a socket with a full log and one to a socket
    // that lacks an event listener.
    ASSERT_EQ(out.sendTo("hello", 5, &to), 5);
    ASSERT_EQ(out.sendTo("lost", 4, &toDeaf), 4);
    // Without this wait, an empty quiet log could simply mean that its datagram had not arrived by
    // the time of the tick.
    ASSERT_TRUE(waitReadable({&in, &deaf}));
    tick();
    const std::string port = std::to_string(tsc_test::localPort(out));
    // One datagram makes two calls, receive first and datagram second, and both name the sender's
    // port.
    EXPECT_EQ(log.calls, (Calls{"receive(5,port " + port + ")", "datagram(5,port " + port + ",0)"}));
    // The log stores the payload once per call, so a single "hello" shows up twice.
    EXPECT_EQ(log.payloads, (std::vector<std::string>{"hello", "hello"}));
    // After delivery the receiving socket's own address object holds the sender's address.
    TScInetAddress* sender = static_cast<TScInetAddress*>(in.getAddress());
    EXPECT_EQ(sender->getIp(), tscNetAddress(127, 0, 0, 1));
    EXPECT_TRUE(quiet.calls.empty());
}

TEST_F(TScSocketTest, OversizedDatagramIsDroppedWhole) {
    SocketLog log;
    TScSocket in, out;
    tsc_test::openDatagram(in, &log);
    tsc_test::openDatagram(out, nullptr);
    const TScSockAddrIn to = loopback(tsc_test::localPort(in));
    // One byte more than the poller's buffer holds, while full below fills it exactly. The pair
    // pins the limit from both sides.
    const std::string big(TScSocketPoller::BUFFER_SIZE + 1, 'b');
    const std::string full(TScSocketPoller::BUFFER_SIZE, 'f');
    // The send itself succeeds in full, so the dropping has to happen on the receiving side.
    ASSERT_EQ(out.sendTo(big.data(), static_cast<int32_t>(big.size()), &to),
              static_cast<int32_t>(big.size()));
    ASSERT_EQ(out.sendTo(full.data(), static_cast<int32_t>(full.size()), &to),
              static_cast<int32_t>(full.size()));
    // Two payloads mean one datagram, because each delivery is logged by two calls. The big one
    // was sent first, so once full has arrived the big one has had its turn.
    ASSERT_TRUE(tickUntil([&] { return log.payloads.size() >= 2; }));
    tick();
    EXPECT_EQ(log.payloads, (std::vector<std::string>{full, full})) << "only the datagram that fits";
    // An oversized datagram costs just itself: the socket stays polled.
    EXPECT_TRUE(poller()->contains(&in));
}

TEST_F(TScSocketTest, SixtyFifthSocketIsRefusedUntilAnEntryIsFree) {
    // Held by pointer so that the sockets keep their addresses while the vector grows; the poller
    // looks sockets up by address.
    std::vector<std::unique_ptr<TScSocket>> sockets;
    for (int32_t i = 0; i < TScSocketPoller::CAPACITY; ++i) {
        sockets.push_back(std::make_unique<TScSocket>());
        // A datagram socket takes its poller entry in create(), so this loop fills the table.
        ASSERT_EQ(sockets.back()->create(TSC_AF_INET, TSC_SOCK_DGRAM, 0), 0) << i;
    }
    TScSocket extra;
    EXPECT_EQ(extra.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0), -1);
    EXPECT_FALSE(poller()->contains(&extra));
    TScSocket stream, target;
    ASSERT_EQ(stream.create(TSC_AF_INET, TSC_SOCK_STREAM, 0), 0) << "streams are polled only later";
    // Here the entry would be needed, so acceptInto() fails, and connect() below fails in the same
    // way. Neither may leave the socket in a listening or connecting state.
    EXPECT_EQ(stream.acceptInto(&target), -1);
    EXPECT_EQ(stream.getState(), TScSocket::STATE_STREAM);
    const TScSockAddrIn nowhere = loopback(0);  // never reached: there is no entry to poll it
    EXPECT_EQ(stream.connect(&nowhere, 0), -1);
    EXPECT_EQ(stream.getState(), TScSocket::STATE_STREAM);

    // Any entry will do; one from the middle shows that the freed place need not be the last.
    sockets[17]->close();
    // The same object that was refused above can be created now, so the refusal left nothing
    // behind that blocks a retry.
    EXPECT_EQ(extra.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0), 0);
    EXPECT_TRUE(poller()->contains(&extra));
    // One entry closed and one added gives CAPACITY again. The stream socket is not among them, as
    // both of its attempts to get an entry failed.
    EXPECT_EQ(poller()->getCount(), TScSocketPoller::CAPACITY);
}

TEST_F(TScSocketTest, ListenerAcceptsOnceAndStreamDataFlows) {
    SocketLog serverLog, clientLog, listenerLog;
    TScSocket server, accepted, client;
    // Gives the listening socket a log of its own, to show that an accept is reported to the
    // accepted socket and not to the listener.
    server.setListener(&listenerLog);
    accepted.setListener(&serverLog);
    accepted.setReceiver(&serverLog);
    listenInto(server, accepted);
    EXPECT_EQ(server.getState(), TScSocket::STATE_LISTENING);
    EXPECT_EQ(poller()->getInterest(&server), 0x12);
    EXPECT_EQ(server.acceptInto(&client), -1) << "a target is already waiting";

    connectTo(client, tsc_test::localPort(server), &clientLog);
    // Checked before the first tick: connect() has returned, but the result has not been
    // dispatched yet.
    EXPECT_EQ(client.getState(), TScSocket::STATE_CONNECTING);
    EXPECT_EQ(poller()->getInterest(&client), 0x05);
    ASSERT_TRUE(tickUntil([&] { return clientLog.count("connected") && serverLog.count("accepted"); }));
    // Extra ticks would reveal an event that is repeated for as long as the socket stays ready.
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(clientLog.calls, (Calls{"connected"}));
    EXPECT_EQ(serverLog.calls, (Calls{"accepted"}));
    EXPECT_TRUE(listenerLog.calls.empty());
    EXPECT_EQ(server.getState(), TScSocket::STATE_STREAM) << "ready for the next acceptInto";
    EXPECT_EQ(poller()->getInterest(&server), 0x12) << "and still polled as a listener";
    // The target is used up by one accept, so each further connection needs another acceptInto().
    EXPECT_EQ(server.getPendingAccept(), nullptr);
    EXPECT_EQ(accepted.getState(), TScSocket::STATE_STREAM);
    // Both ends are now polled with the same interest; for the client it replaces the 0x05 it had
    // while connecting.
    EXPECT_EQ(poller()->getInterest(&accepted), 0x14);
    EXPECT_EQ(poller()->getInterest(&client), 0x14);

    ASSERT_EQ(client.send("abc", 3), 3);
    ASSERT_TRUE(tickUntil([&] { return !serverLog.payloads.empty(); }));
    EXPECT_EQ(serverLog.calls.back(), "receive(3,stream)");
    EXPECT_EQ(serverLog.payloads, (std::vector<std::string>{"abc"}));

    // A second connection waits in the backlog until a new target is offered.
    SocketLog secondLog, secondClientLog;
    TScSocket second, secondClient;
    second.setListener(&secondLog);
    // The system completes this handshake by itself from the backlog, so the client hears
    // "connected" although no target has been offered.
    connectTo(secondClient, tsc_test::localPort(server), &secondClientLog);
    ASSERT_TRUE(tickUntil([&] { return secondClientLog.count("connected") > 0; }));
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_TRUE(secondLog.calls.empty());
    // Offering a target is enough to resume accepting; bind() and listen() are not repeated.
    ASSERT_EQ(server.acceptInto(&second), 0);
    ASSERT_TRUE(tickUntil([&] { return secondLog.count("accepted") > 0; }));
    EXPECT_EQ(secondLog.calls, (Calls{"accepted"}));
}

TEST_F(TScSocketTest, PeerCloseIsReportedOnceAndLaterSendsRaiseNoSignal) {
    SocketLog serverLog, clientLog;
    TScSocket server, accepted, client;
    connectPair(server, accepted, serverLog, client, clientLog);
    // Closing one end makes the other end readable with nothing to read, which the poller reports
    // as disconnected(0).
    client.close();
    ASSERT_TRUE(tickUntil([&] { return serverLog.count("disconnected(0)") > 0; }));
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(serverLog.calls, (Calls{"accepted", "disconnected(0)"}));
    // Leaving the poller is what keeps the end of the stream from being reported on every tick.
    // The descriptor stays with the socket until close().
    EXPECT_FALSE(poller()->contains(&accepted));
    EXPECT_GE(accepted.getDescriptor(), 0) << "open until closed";
    // The first send may still be taken; the peer's reset makes a later one fail. Without
    // MSG_NOSIGNAL the broken pipe would end this process.
    int32_t result = 0;
    // Stops at the first failing send. The pause of 1 ms gives the peer's reset time to come back;
    // with 50 tries the loop ends even if no send fails.
    for (int32_t i = 0; i < 50 && result >= 0; ++i) {
        result = accepted.send("late", 4);
        usleep(1000);
    }
    EXPECT_EQ(result, -1);
    // The caller has to see the Windows-style reset code, even where the system itself speaks of a
    // broken pipe.
    EXPECT_EQ(tscSocketApi()->getLastError(), TSC_WSAECONNRESET);
}

TEST_F(TScSocketTest, ConnectToClosedPortIsReportedAsDisconnection) {
    // A bound TCP socket that never listens refuses connections, and keeps its port taken.
    TScSocket closed;
    ASSERT_EQ(closed.create(TSC_AF_INET, TSC_SOCK_STREAM, 0), 0);
    const TScSockAddrIn any = loopback(0);
    ASSERT_EQ(closed.bind(&any, 0), 0);
    SocketLog log;
    TScSocket client;
    // Set before create(), so a listener may be attached to a socket that has no descriptor yet.
    client.setListener(&log);
    client.create(TSC_AF_INET, TSC_SOCK_STREAM, 0);
    uint32_t on = 1;
    client.ioctl(TSC_FIONBIO, &on);
    const TScSockAddrIn to = loopback(tsc_test::localPort(closed));
    ASSERT_EQ(client.connect(&to, 0), 0) << "a non-blocking connect finishes later";
    ASSERT_TRUE(tickUntil([&] { return !log.calls.empty(); }));
    for (int32_t i = 0; i < 3; ++i) tick();
    // A refused connect yields the same call as a peer that closes, but without a "connected"
    // before it.
    EXPECT_EQ(log.calls, (Calls{"disconnected(0)"}));
    EXPECT_FALSE(poller()->contains(&client));
}

TEST_F(TScSocketTest, SendThenWritabilityIsReportedOnce) {
    SocketLog serverLog, clientLog;
    TScSocket server, accepted, client;
    connectPair(server, accepted, serverLog, client, clientLog);
    // A connected socket with room in its buffer is writable nearly all the time, so reporting
    // plain writability would flood the log during these ticks.
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(clientLog.count("writable"), 0) << "idle until it sends";
    ASSERT_EQ(client.send("x", 1), 1);
    // send() sets the sending flag, and the one "writable" call that follows clears it. A further
    // report needs a further send.
    EXPECT_TRUE(client.isSending());
    ASSERT_TRUE(tickUntil([&] { return clientLog.count("writable") > 0; }));
    for (int32_t i = 0; i < 3; ++i) tick();
    EXPECT_EQ(clientLog.count("writable"), 1);
    EXPECT_FALSE(client.isSending());
}

TEST_F(TScSocketTest, ConnectionResetOnDatagramSocketDefersTheRestOfTheReads) {
    // A connected datagram socket hears that its datagram reached a closed port. The port is
    // one just freed on 127.0.0.2, where no other test binds.
    TScSocket gone;
    ASSERT_EQ(gone.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0), 0);
    TScSockAddrIn closedPort = loopback(0);
    closedPort.address = tscNetAddress(127, 0, 0, 2);
    ASSERT_EQ(gone.bind(&closedPort, 0), 0);
    // The port is noted while the socket still holds it, and converted because the address
    // structure stores it in network byte order.
    closedPort.port = tscHostToNet16(tsc_test::localPort(gone));
    gone.close();

    SocketLog refusedLog, laterLog;
    TScSocket refused, later, out;
    // The order counts: refused is opened before later because the test needs the read scan to
    // meet the reset first.
    tsc_test::openDatagram(refused, &refusedLog);
    tsc_test::openDatagram(later, &laterLog);
    tsc_test::openDatagram(out, nullptr);
    ASSERT_EQ(refused.connect(&closedPort, 0), 0);
    ASSERT_EQ(refused.send("?", 1), 1);
    const TScSockAddrIn toLater = loopback(tsc_test::localPort(later));
    ASSERT_EQ(out.sendTo("next", 4, &toLater), 4);
    // The refusal makes one socket readable and the datagram the other. Both must be pending
    // before the tick, or the scan would have nothing to put off.
    ASSERT_TRUE(waitReadable({&refused, &later}));

    tick();
    EXPECT_TRUE(refusedLog.calls.empty()) << "nothing is reported";
    EXPECT_TRUE(laterLog.calls.empty()) << "the read scan ended at the reset";
    // The datagram was still waiting in the system's buffer, so the next scan delivers it: the
    // reset delays later's data but does not lose it.
    tick();
    EXPECT_EQ(laterLog.count("datagram(4,port " + std::to_string(tsc_test::localPort(out)) + ",0)"), 1);
    // A reset on a datagram socket does not end it, unlike the end of a stream, which removes the
    // socket from the poller.
    EXPECT_TRUE(poller()->contains(&refused));
    EXPECT_TRUE(refusedLog.calls.empty());
}

TEST_F(TScSocketTest, SocketRemovedDuringThePollGetsNoFurtherCalls) {
    // The first receiver closes its own socket after the first call and deletes the second
    // socket, whose datagram is waiting in the same poll.
    struct Closer : SocketLog {
        TScSocket* own = nullptr;
        TScSocket* other = nullptr;
        // Runs inside the poller's dispatch, so after it returns the poller must touch neither the
        // closed socket nor the deleted one. Clearing other shows the test that the delete took
        // place.
        void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override {
            SocketLog::onReceive(data, length, source);
            own->close();
            delete other;
            other = nullptr;
        }
    } first;
    SocketLog second;
    TScSocket a, out;
    // A plain pointer, because the receiver deletes this socket during the tick and the test must
    // not delete it again.
    auto* b = new TScSocket();
    // Socket a is opened ahead of b because its receiver has to run before b's datagram is
    // dispatched.
    tsc_test::openDatagram(a, &first);
    tsc_test::openDatagram(*b, &second);
    tsc_test::openDatagram(out, nullptr);
    first.own = &a;
    first.other = b;
    const TScSockAddrIn toA = loopback(tsc_test::localPort(a));
    const TScSockAddrIn toB = loopback(tsc_test::localPort(*b));
    out.sendTo("1", 1, &toA);
    out.sendTo("2", 1, &toB);
    ASSERT_TRUE(waitReadable({&a, b}));
    tick();
    // An undisturbed datagram would log two calls, receive and datagram; the close in the first
    // one suppresses the second.
    EXPECT_EQ(first.calls.size(), 1u) << "no onDatagram after the close";
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(first.other, nullptr);
}

TEST_F(TScSocketTest, QueryLocalPortServesOnlyItsOption) {
    TScSocket s;
    uint8_t out[2] = {0xEE, 0xEE};
    EXPECT_EQ(s.queryLocalPort(0, TScSocket::OPTION_LOCAL_PORT, out), -1) << "no descriptor";
    tsc_test::openDatagram(s, nullptr);
    TScSockAddrIn own{};
    int32_t length = sizeof own;
    ASSERT_EQ(tscSocketApi()->getSockName(s.getDescriptor(), &own, &length), 0);
    const uint16_t port = tscNetToHost16(own.port);
    struct Case {
        int32_t flags, option, result;
    };
    // Flags and option must both match: option 100 succeeds with flags 0 and fails with flags 1.
    for (const Case& c : {Case{0, 100, 0}, Case{0, 99, -1}, Case{1, 100, -1}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " option " << c.option);
        uint8_t bytes[2] = {0xEE, 0xEE};
        EXPECT_EQ(s.queryLocalPort(c.flags, c.option, bytes), c.result);
        if (c.result == 0) {
            // The port is written low byte first whatever the machine's byte order: port 8080,
            // which is 0x1F90, gives 0x90 and then 0x1F.
            EXPECT_EQ(bytes[0], port & 0xFF);
            EXPECT_EQ(bytes[1], port >> 8);
        } else {
            EXPECT_EQ(bytes[0], 0xEE);
            EXPECT_EQ(bytes[1], 0xEE);
        }
    }
    // A Bluetooth socket's port is its RFCOMM channel.
    const tsc_test::BtAdapterScope adapter;
    TScSocket bluetooth;
    ASSERT_EQ(bluetooth.create(TSC_AF_BTH, TSC_SOCK_STREAM, TSC_BTHPROTO_RFCOMM), 0);
    const TScSockAddrBth any = tsc_test::btAddress(0, 0);
    ASSERT_EQ(bluetooth.bind(&any, sizeof any), 0);
    EXPECT_EQ(tsc_test::localPort(bluetooth), 1);
    // This buffer went to the query made before the socket had a descriptor, so a failing query
    // writes nothing.
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(TScSocketTest, PollingAndDeliveryAllocateNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    SocketLog log;
    TScSocket in, out;
    tsc_test::openDatagram(in, &log);
    tsc_test::openDatagram(out, nullptr);
    const TScSockAddrIn to = loopback(tsc_test::localPort(in));
    // Five datagrams add two entries each to both vectors, ten in all, so neither has to grow
    // while the probe is counting.
    log.calls.reserve(64);
    log.payloads.reserve(64);
    // One tick ahead of the probe keeps any first-time work out of the count.
    tick();
    tsc_test::AllocationProbe probe;
    for (int32_t i = 0; i < 5; ++i) {
        out.sendTo("tick", 4, &to);
        ASSERT_TRUE(waitReadable({&in}));
        tick();
    }
    EXPECT_EQ(probe.allocations(), 0);
    // Guards against an empty success: zero allocations would prove little if the datagrams had
    // not been delivered.
    EXPECT_EQ(log.count("datagram(4,port " + std::to_string(tsc_test::localPort(out)) + ",0)"), 5);
}
