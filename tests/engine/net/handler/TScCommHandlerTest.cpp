/*
 * Exercises communication handlers over UDP on loopback, from opening and size limits to routing,
 * reuse and deletion. The fixture sets up a listening handler, a data handler offered to it and a
 * client; the connection then comes about over a few frames, each of which moves the clock and
 * ticks the network. Tests therefore queue work first, run frames, and only then look at the logs
 * and receivers. The last part puts a lossy relay between two handlers and runs a soak over it,
 * with the relay pumped once after every engine step.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/channels/TScCommChannel.h"
#include "engine/net/channels/TScReliableProtocol.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/transports/TScUdpConnectionTransport.h"
#include "tests/engine/net/ConnectionTestSupport.h"
#include "tests/engine/net/Soak.h"
#include "tests/engine/net/UdpRelay.h"

namespace {
using tsc_test::ConnectionLog;
using tsc_test::LinkKnobs;
using tsc_test::LossyLink;
using Events = std::vector<std::string>;

class TScCommHandlerTest : public tsc_test::NetTest {
protected:
    // The clock moves before the tick, so the tick already works with the new time.
    void frame() {
        advance(16);
        tick();
    }
    // A host (listening and data handler) and a client handler, connected directly on loopback.
    void connect(TScCommHandler& listening, TScCommHandler& data, TScCommHandler& client,
                 uint16_t connectTo = 0) {
        ASSERT_TRUE(listening.open(TSC_COMM_UDP));
        ASSERT_TRUE(data.open(TSC_COMM_UDP));
        ASSERT_TRUE(client.open(TSC_COMM_UDP));
        // Port 0 lets the system pick a free port, which getLocalPort() then gives for the client
        // to connect to.
        const tsc_test::LoopbackAddress any(0);
        ASSERT_EQ(listening.listen(&any, 2), 0);
        ASSERT_EQ(listening.accept(&data), 0);
        const tsc_test::LoopbackAddress host(connectTo ? connectTo
                                                       : static_cast<uint16_t>(listening.getLocalPort()));
        ASSERT_EQ(client.connect(&host), 0);
    }
    static TScSendInfo info(uint16_t receiver, int32_t type = TSC_DELIVERY_RELIABLE) {
        return {type, -1, receiver};
    }
    // Returns the handler's own result, 1 for taken and 0 for refused, so tests can check refusals
    // too.
    static int32_t send(TScCommHandler& h, const std::string& text, const TScSendInfo& i) {
        return h.send(text.data(), static_cast<int32_t>(text.size()), &i);
    }
};

// Received payloads as text.
struct Texts : TScPacketReceiver {
    explicit Texts(uint16_t id) : TScPacketReceiver(id) {}
    std::vector<std::string> seen;
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) override {
        // The text is sent without a terminating zero, so the copy has to go by length.
        seen.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
};
}  // namespace

TEST_F(TScCommHandlerTest, CapsSizesAndOpensOnce) {
    TScCommHandler big(2000, 8, 3000);
    // The requested 2000 and 3000 both come back as 1450, while the window of 8 is kept as given.
    EXPECT_EQ(big.getMessageCapacity(), 1450);
    EXPECT_EQ(big.getDatagramSize(), 1450);
    EXPECT_EQ(big.getWindow(), 8);
    EXPECT_EQ(big.getLocalPort(), -1) << "not open";
    EXPECT_FALSE(big.addReceiver(nullptr));
    // An unknown kind is refused and leaves the handler unopened, so the UDP open that follows
    // still works.
    EXPECT_FALSE(big.open(7));
    ASSERT_TRUE(big.open(TSC_COMM_UDP));
    TScTransport* transport = big.getTransport();
    // Opening again with the same kind succeeds but keeps the existing transport, so a pointer
    // taken earlier stays valid.
    EXPECT_TRUE(big.open(TSC_COMM_UDP));
    EXPECT_EQ(big.getTransport(), transport);
    EXPECT_EQ(big.getKind(), TSC_COMM_UDP);
}

TEST_F(TScCommHandlerTest, SendsOnlyWhileConnectedAndWithinTheCapacity) {
    TScCommHandler listening(128, 32, 512), data(128, 32, 512), client(128, 32, 512);
    ConnectionLog dataLog, clientLog;
    data.addListener(&dataLog);
    client.addListener(&clientLog);
    Texts atHost(31399);
    connect(listening, data, client);
    // connect() has been called but no frame has run, so there is no connection yet and the
    // message is refused rather than held for later.
    EXPECT_EQ(send(client, "too early", info(31399)), 0);
    for (int32_t i = 0; i < 4; ++i) frame();
    ASSERT_EQ(clientLog.events, (Events{"connected"}));
    ASSERT_EQ(dataLog.events, (Events{"accepted"}));
    EXPECT_FALSE(client.isClosed());
    ASSERT_TRUE(data.addReceiver(&atHost));

    // A capacity of 128 leaves 125 bytes for text, three fewer: 125 is taken and 126 is refused.
    const std::string largest(125, 'L');
    EXPECT_EQ(send(client, largest, info(31399)), 1);
    EXPECT_EQ(send(client, std::string(126, 'x'), info(31399)), 0);
    EXPECT_EQ(send(client, "", info(31399)), 0);
    EXPECT_EQ(client.send("x", 1, nullptr), 0);
    // Only the largest text is queued; the early, overlong and empty ones and the one without send
    // info left nothing behind.
    EXPECT_EQ(client.getChannel()->getQueuedCount(), 1);
    // The send packet is reused: an urgent message leaves no priority behind.
    EXPECT_EQ(send(client, "urgent", info(31399, TSC_DELIVERY_RELIABLE_URGENT)), 1);
    EXPECT_EQ(send(client, "plain", info(31399)), 1);
    // No frame has run since the first send, so all three are still queued: largest at 0, urgent
    // at 1, plain at 2.
    EXPECT_EQ(client.getChannel()->getQueued(2)->getPriority(), TScMessagePacket::DEFAULT_PRIORITY);
    for (int32_t i = 0; i < 4; ++i) frame();
    EXPECT_EQ(atHost.seen, (std::vector<std::string>{largest, "urgent", "plain"}));
}

TEST_F(TScCommHandlerTest, RoutesByReceiverIdAndDropsOversizedDatagrams) {
    TScCommHandler listening(128, 32, 512), data(128, 32, 512), client(128, 32, 512);
    connect(listening, data, client);
    for (int32_t i = 0; i < 4; ++i) frame();
    // first and second share id 5 on purpose, so that adding second takes over the id.
    Texts first(5), second(5), other(6);
    ASSERT_TRUE(data.addReceiver(&first));
    ASSERT_TRUE(data.addReceiver(&other));
    send(client, "to first", info(5));
    send(client, "to other", info(6));
    // No receiver has id 9. The message is dropped without harm to the connection, as the later
    // deliveries show.
    send(client, "to nobody", info(9));
    // Deliver the first batch before the id changes hands; otherwise "to first" would be routed to
    // second.
    for (int32_t i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(data.addReceiver(&second)) << "replaces the first under id 5";
    send(client, "to second", info(5));
    for (int32_t i = 0; i < 3; ++i) frame();
    data.removeReceiver(&first);  // no longer registered: changes nothing
    data.removeReceiver(&other);
    send(client, "to second again", info(5));
    send(client, "lost", info(6));
    for (int32_t i = 0; i < 3; ++i) frame();
    EXPECT_EQ(first.seen, (std::vector<std::string>{"to first"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"to second", "to second again"}));
    EXPECT_EQ(other.seen, (std::vector<std::string>{"to other"}));

    // A datagram longer than the receive packet never reaches the channel.
    const std::string huge(1451, 'h');
    // Goes straight to the transport because the handler would refuse anything above 125 bytes.
    // The result is one more than the payload, 1451 + 1 = 1452, since the transport puts a byte of
    // its own in front.
    EXPECT_EQ(client.getTransport()->send(reinterpret_cast<const uint8_t*>(huge.data()), 1451), 1452);
    for (int32_t i = 0; i < 3; ++i) frame();
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST_F(TScCommHandlerTest, ClosedHandlerMayBeOfferedAgainAndDeletedFromItsOwnCallback) {
    TScCommHandler listening(128, 32, 512), client(128, 32, 512);
    // Held by pointer so that the listener further down can delete it while the test goes on.
    auto data = std::make_unique<TScCommHandler>(128, 32, 512);
    ConnectionLog dataLog;
    data->addListener(&dataLog);
    connect(listening, *data, client);
    for (int32_t i = 0; i < 4; ++i) frame();
    ASSERT_EQ(dataLog.events, (Events{"accepted"}));
    EXPECT_GT(client.getLocalPort(), 0);
    EXPECT_EQ(data->getLocalPort(), listening.getLocalPort())
        << "accepted connections send through the listener";

    // Closed: sends are refused; offered again, it takes the next client.
    data->close();
    EXPECT_TRUE(data->isClosed());
    EXPECT_EQ(send(*data, "closed", info(1)), 0);
    TScCommHandler second(128, 32, 512);
    ASSERT_TRUE(second.open(TSC_COMM_UDP));
    // The closed handler is offered again without another open().
    ASSERT_EQ(listening.accept(data.get()), 0);
    const tsc_test::LoopbackAddress host(static_cast<uint16_t>(listening.getLocalPort()));
    ASSERT_EQ(second.connect(&host), 0);
    for (int32_t i = 0; i < 4; ++i) frame();
    // Two accepts and no disconnect between them: closing a handler from its own side is not
    // reported to its listeners.
    EXPECT_EQ(dataLog.events, (Events{"accepted", "accepted"}));

    // The owner deletes the handler when its peer leaves, inside the report.
    struct Deleter : TScCommListener {
        std::unique_ptr<TScCommHandler>* owned;
        void onConnected() override {}
        void onAccepted() override {}
        // Destroys the handler that is making this very call, so after the report the handler must
        // not touch its own members again.
        void onDisconnected(int32_t) override { owned->reset(); }
    } deleter;
    deleter.owned = &data;
    data->addListener(&deleter);
    second.close();
    for (int32_t i = 0; i < 4 && data; ++i) frame();
    EXPECT_EQ(data, nullptr);
    // dataLog was added before the deleter and still gets its report of the peer leaving.
    EXPECT_EQ(dataLog.events, (Events{"accepted", "accepted", "disconnected(3)"}));
    // Timers, tasks and lists hold nothing of it: time runs on.
    for (int32_t i = 0; i < 1000; ++i) frame();
}

// Handlers deleted while open, with keep-alive, resend and gap timers queued and their channels
// posted (the sanitizer leg checks for use after free).
TEST_F(TScCommHandlerTest, DeletingOpenHandlersLeavesNothingQueued) {
    auto listening = std::make_unique<TScCommHandler>(128, 32, 512);
    auto data = std::make_unique<TScCommHandler>(128, 32, 512);
    auto client = std::make_unique<TScCommHandler>(128, 32, 512);
    connect(*listening, *data, *client);
    for (int32_t i = 0; i < 4; ++i) frame();
    // Nothing is registered under id 1 at the host; the messages are there to give the client's
    // channel work in progress.
    for (int32_t i = 0; i < 5; ++i) send(*client, "waiting", info(1));
    frame();
    // Makes sure timers really are queued, or the zero counts after the deletions would prove
    // nothing.
    EXPECT_GT(tscNetTimerQueue()->getCount(), 2);
    // The data handler goes before the listener, whose socket it sends through.
    data.reset();
    listening.reset();
    client.reset();
    EXPECT_EQ(tscNetTimerQueue()->getCount(), 0);
    EXPECT_EQ(tscNetTaskList()->getCount(), 0);
    EXPECT_EQ(poller()->getCount(), 0);
    // Runs well past the deletions, so a leftover timer or task would get its chance to fire on a
    // deleted handler.
    for (int32_t i = 0; i < 600; ++i) frame();
}

namespace {
constexpr uint16_t kReceiver = 7;

// Two real handlers through the lossy relay.
class RelayRig {
public:
    // Takes the frame step as a function because the fixture's frame() is protected and the rig is
    // not part of that class.
    RelayRig(TScCommHandlerTest* test, void (*step)(TScCommHandlerTest*))
        : m_test(test), m_step(step), m_toHost(0x5eed1u, {}), m_toClient(0x5eed2u, {}) {}

    // Opens, listens, connects through the relay on a clean link; false when that fails.
    bool start(tsc_test::SoakReceiver* atHost, tsc_test::SoakReceiver* atClient) {
        const tsc_test::LoopbackAddress any(0);
        if (!m_listening.open(TSC_COMM_UDP) || !m_data.open(TSC_COMM_UDP) || !m_client.open(TSC_COMM_UDP) ||
            m_listening.listen(&any, 2) != 0 || m_listening.accept(&m_data) != 0)
            return false;
        // Made only after listen(), since the relay needs the port the system gave the listener.
        m_relay = std::make_unique<tsc_test::UdpRelay>(static_cast<uint16_t>(m_listening.getLocalPort()),
                                                       &m_toHost, &m_toClient);
        const tsc_test::LoopbackAddress relay(m_relay->clientFacingPort());
        if (!m_relay->ok() || m_client.connect(&relay) != 0)
            return false;
        // The logs are attached after connect() but before the first frame, in time for the
        // reports that the frames bring.
        m_data.addListener(&m_dataLog);
        m_client.addListener(&m_clientLog);
        for (int32_t i = 0; i < 10; ++i) frame();
        return m_dataLog.count("accepted") == 1 && m_clientLog.count("connected") == 1 &&
               m_data.addReceiver(atHost) && m_client.addReceiver(atClient);
    }
    // The engine steps first, so datagrams it sends in this step are already waiting when the
    // relay is pumped. The relay must exist, so this may run only once start() has created it.
    void frame() {
        ++m_frame;
        m_step(m_test);
        // The length test comes first so that short datagrams are never indexed up to d[4]; the
        // tag compared there is 2 << 2 = 8.
        m_relay->pump(m_frame, [this](const uint8_t* d, int32_t n) {
            // A data datagram whose tagged packet starts with a sequence number.
            if (n > 5 && d[0] == TScUdpConnectionTransport::KIND_DATA && d[3] > 0 && d[4] == (2 << 2))
                ++m_numbered;
        });
    }
    // Sends from the host's data handler, so these messages end up in atClient; sendB goes the
    // other way, from the client to atHost.
    int32_t sendA(const uint8_t* p, int32_t n, int32_t type) {
        const TScSendInfo info{type, -1, kReceiver};
        return m_data.send(p, n, &info);
    }
    int32_t sendB(const uint8_t* p, int32_t n, int32_t type) {
        const TScSendInfo info{type, -1, kReceiver};
        return m_client.send(p, n, &info);
    }
    // Both directions get the same settings, so the link is equally rough for messages and for
    // what comes back.
    void setKnobs(const LinkKnobs& knobs) {
        m_toHost.setKnobs(knobs);
        m_toClient.setKnobs(knobs);
    }
    int64_t numbered() const { return m_numbered; }
    // True while either side still has its resend timer armed; both must be idle for this to be
    // false.
    bool resendArmed() const {
        return protocolOf(m_data)->isResendArmed() || protocolOf(m_client)->isResendArmed();
    }
    const ConnectionLog& dataLog() const { return m_dataLog; }
    const ConnectionLog& clientLog() const { return m_clientLog; }

private:
    // The cast is unchecked and relies on these handlers' channels running a TScReliableProtocol.
    static const TScReliableProtocol* protocolOf(const TScCommHandler& h) {
        return static_cast<const TScReliableProtocol*>(h.getChannel()->getProtocol());
    }

    TScCommHandlerTest* m_test;
    void (*m_step)(TScCommHandlerTest*);
    LossyLink m_toHost, m_toClient;
    TScCommHandler m_listening{128, 32, 512}, m_data{128, 32, 512}, m_client{128, 32, 512};
    // Holds pointers to the two links, which are declared earlier and so are destroyed after it.
    std::unique_ptr<tsc_test::UdpRelay> m_relay;
    ConnectionLog m_dataLog, m_clientLog;
    int64_t m_frame = 0;
    int64_t m_numbered = 0;
};

class TScCommHandlerRelayTest : public TScCommHandlerTest {
public:
    // Public, so the rig can call it. Access to the protected frame() is allowed only through this
    // class, hence the cast, which holds because the rig is built with a test of this fixture.
    static void step(TScCommHandlerTest* t) { static_cast<TScCommHandlerRelayTest*>(t)->frame(); }
};
}  // namespace

TEST_F(TScCommHandlerRelayTest, EveryReliableMessageArrivesOnceAndInOrderThroughALossyRelay) {
    tsc_test::SoakReceiver atHost(kReceiver), atClient(kReceiver);
    RelayRig rig(this, &TScCommHandlerRelayTest::step);
    ASSERT_TRUE(rig.start(&atHost, &atClient));
    const tsc_test::SoakResult result = tsc_test::runSoak(rig, atHost, atClient);
    // 20 * 32 = 640, or twenty full windows of the 32 these handlers are created with.
    EXPECT_GT(result.numberedTotal, 20 * 32) << "the sequence numbers wrap many times";
    // A single event on each side means neither end reported a disconnect or had to connect anew
    // during the soak.
    EXPECT_EQ(rig.dataLog().events, (Events{"accepted"})) << "the connection outlives the rough link";
    EXPECT_EQ(rig.clientLog().events, (Events{"connected"}));
    std::printf("relay soak: %u and %u reliable messages, recovered %d frames after healing, %lld numbered\n",
                atClient.lastReliable, atHost.lastReliable, result.recoveryFrames,
                static_cast<long long>(result.numberedTotal));
}
