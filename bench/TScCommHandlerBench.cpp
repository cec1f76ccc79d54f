// Reliable delivery of 125-byte messages between two endpoints in one process on loopback: our
// communication handlers (UDP virtual connections, the channel and the reliable protocol) side by
// side with ENet's reliable packets, frames run back to back, directly and through a relay that
// loses 5% of the datagrams. Our channel sends one datagram per frame by design, so its rate is
// also given in messages per frame.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/platform/TScPosixSockets.h"
#include "tests/engine/net/UdpRelay.h"

namespace {
constexpr int32_t kPayload = 125;
constexpr int64_t kBatch = 96;
// Messages a sender keeps ahead of what has arrived: the stream never runs dry, so a loss is
// found by the datagrams after it rather than by a time-out at the end of a batch.
constexpr int64_t kAhead = 2 * kBatch;

// Gives up when nothing arrives for a long time (a stuck link would otherwise hang the run).
class StallGuard {
public:
    bool stalled(int64_t received) {
        const auto now = std::chrono::steady_clock::now();
        if (received != m_received) {
            m_received = received;
            m_since = now;
        }
        return now - m_since > std::chrono::seconds(30);
    }

private:
    int64_t m_received = -1;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

tsc_test::LinkKnobs knobsFor(int64_t lossPercent) {
    return tsc_test::LinkKnobs{static_cast<int32_t>(lossPercent), 0, 0, 1};
}

struct LoopbackAddress : TScInetAddress {
    explicit LoopbackAddress(uint16_t port) {
        setIp(tscNetAddress(127, 0, 0, 1));
        setPort(port);
    }
};

struct AcceptLog : TScCommListener {
    bool accepted = false;
    void onConnected() override {}
    void onDisconnected(int32_t) override {}
    void onAccepted() override { accepted = true; }
};

struct Counter : TScPacketReceiver {
    Counter() : TScPacketReceiver(31399) {}
    int64_t received = 0;
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t*, int32_t length, const TScPacketSource*) override {
        received += length == kPayload;
    }
};

// The game's handlers (128, 32, 512): a host's listening and data handler and a client.
class HandlerPair {
public:
    explicit HandlerPair(int64_t lossPercent)
        : m_toHost(0xbe7c4u, knobsFor(lossPercent)), m_toClient(0xbe7c5u, knobsFor(lossPercent)) {
        tscSetSocketApiDouble(tscPosixSockets());
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        if (!tscNetStart())
            return;
        m_listening = std::make_unique<TScCommHandler>(128, 32, 512);
        m_data = std::make_unique<TScCommHandler>(128, 32, 512);
        m_client = std::make_unique<TScCommHandler>(128, 32, 512);
        const LoopbackAddress any(0);
        if (!m_listening->open(TSC_COMM_UDP) || !m_data->open(TSC_COMM_UDP) ||
            !m_client->open(TSC_COMM_UDP) || m_listening->listen(&any, 2) != 0 ||
            m_listening->accept(m_data.get()) != 0)
            return;
        uint16_t port = static_cast<uint16_t>(m_listening->getLocalPort());
        if (lossPercent > 0) {
            m_relay = std::make_unique<tsc_test::UdpRelay>(port, &m_toHost, &m_toClient);
            port = m_relay->clientFacingPort();
        }
        const LoopbackAddress host(port);
        m_data->addReceiver(&m_counter);
        m_data->addListener(&m_log);
        if (m_client->connect(&host) != 0)
            return;
        for (int32_t i = 0; i < 100000 && !m_log.accepted; ++i) frame();
        m_ready = m_log.accepted;
    }
    ~HandlerPair() {
        m_client.reset();
        m_data.reset();
        m_listening.reset();
        tscNetStop();
        TScContext* c = TScCore::getContext();
        TScCore::destroyContext(c);
        TScCore::setContext(nullptr);
        c->~TScContext();
        tscWinceFreeSystem(c);
        tscSetSocketApiDouble(nullptr);
    }
    bool ready() const { return m_ready; }

    void frame() {
        ++m_frames;
        TScCore::getNetworkScheduler()->tick();
        if (m_relay)
            m_relay->pump(m_frames, [](const uint8_t*, int32_t) {});
    }
    // Queues what the channel takes, then runs one frame.
    void step() {
        const TScSendInfo info{TSC_DELIVERY_RELIABLE, -1, 31399};
        while (m_queued - m_counter.received < kAhead && m_client->send(m_payload, kPayload, &info) == 1)
            ++m_queued;
        frame();
    }
    int64_t received() const { return m_counter.received; }
    int64_t frames() const { return m_frames; }

private:
    tsc_test::LossyLink m_toHost, m_toClient;
    std::unique_ptr<TScCommHandler> m_listening, m_data, m_client;
    std::unique_ptr<tsc_test::UdpRelay> m_relay;
    Counter m_counter;
    AcceptLog m_log;
    uint8_t m_payload[kPayload] = {};
    int64_t m_frames = 0;
    int64_t m_queued = 0;
    bool m_ready = false;
};

// Runs the stream until each iteration's batch has arrived; the messages that arrived meanwhile,
// or -1 when the pair could not connect or stalled.
template <typename Pair>
int64_t runStream(benchmark::State& state, Pair& pair) {
    if (!pair.ready()) {
        state.SkipWithError("no connection");
        return -1;
    }
    const int64_t first = pair.received();
    int64_t target = first;
    StallGuard guard;
    for (auto _ : state) {
        target += kBatch;
        while (pair.received() < target) {
            pair.step();
            if (guard.stalled(pair.received())) {
                state.SkipWithError("stalled");
                return -1;
            }
        }
    }
    const int64_t messages = pair.received() - first;
    state.SetItemsProcessed(messages);
    return messages;
}

void BM_TScCommHandlerReliable(benchmark::State& state) {
    HandlerPair pair(state.range(0));
    const int64_t firstFrame = pair.frames();
    const int64_t messages = runStream(state, pair);
    if (messages > 0)
        state.counters["msgs_per_frame"] =
            static_cast<double>(messages) / static_cast<double>(pair.frames() - firstFrame);
}
BENCHMARK(BM_TScCommHandlerReliable)->Arg(0)->Arg(5)->ArgName("loss%")->Unit(benchmark::kMicrosecond);

// Two ENet hosts, a server and a client with one peer each, in this process.
class EnetPair {
public:
    explicit EnetPair(int64_t lossPercent)
        : m_toHost(0xbe7c4u, knobsFor(lossPercent)), m_toClient(0xbe7c5u, knobsFor(lossPercent)) {
        if (enet_initialize() != 0)
            return;
        m_initialised = true;
        ENetAddress any{};
        enet_address_set_host(&any, "127.0.0.1");
        any.port = 0;
        m_server = enet_host_create(&any, 1, 1, 0, 0);
        m_clientHost = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!m_server || !m_clientHost)
            return;
        ENetAddress bound{};
        enet_socket_get_address(m_server->socket, &bound);
        ENetAddress to{};
        enet_address_set_host(&to, "127.0.0.1");
        to.port = bound.port;
        if (lossPercent > 0) {
            m_relay = std::make_unique<tsc_test::UdpRelay>(bound.port, &m_toHost, &m_toClient);
            to.port = m_relay->clientFacingPort();
        }
        m_peer = enet_host_connect(m_clientHost, &to, 1, 0);
        for (int32_t i = 0; i < 100000 && !(m_serverConnected && m_clientConnected); ++i) frame();
    }
    ~EnetPair() {
        if (m_clientHost)
            enet_host_destroy(m_clientHost);
        if (m_server)
            enet_host_destroy(m_server);
        if (m_initialised)
            enet_deinitialize();
    }
    bool ready() const { return m_peer && m_serverConnected && m_clientConnected; }

    void frame() {
        ++m_frames;
        serviceAll(m_clientHost);
        serviceAll(m_server);
        if (m_relay)
            m_relay->pump(m_frames, [](const uint8_t*, int32_t) {});
    }
    // Keeps the stream as far ahead as ours, then runs one frame.
    void step() {
        for (; m_sent - m_received < kAhead; ++m_sent)
            enet_peer_send(m_peer, 0, enet_packet_create(m_payload, kPayload, ENET_PACKET_FLAG_RELIABLE));
        frame();
    }
    int64_t received() const { return m_received; }

private:
    void serviceAll(ENetHost* host) {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                (host == m_server ? m_serverConnected : m_clientConnected) = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                m_received += event.packet->dataLength == kPayload;
                enet_packet_destroy(event.packet);
            }
        }
    }

    tsc_test::LossyLink m_toHost, m_toClient;
    bool m_initialised = false;
    ENetHost* m_server = nullptr;
    ENetHost* m_clientHost = nullptr;
    ENetPeer* m_peer = nullptr;
    std::unique_ptr<tsc_test::UdpRelay> m_relay;
    bool m_serverConnected = false, m_clientConnected = false;
    uint8_t m_payload[kPayload] = {};
    int64_t m_received = 0;
    int64_t m_sent = 0;
    int64_t m_frames = 0;
};

void BM_ENetReliable(benchmark::State& state) {
    EnetPair pair(state.range(0));
    runStream(state, pair);
}
BENCHMARK(BM_ENetReliable)->Arg(0)->Arg(5)->ArgName("loss%")->Unit(benchmark::kMicrosecond);
}  // namespace
