#pragma once
// Networking on a context over the fake platform: the engine clock follows the fake's
// millisecond count, and the sockets are real, on loopback with ports the system picks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScAddress.h"
#include "engine/net/scheduler/TScNetScheduler.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/sockets/TScSocket.h"
#include "engine/net/sockets/TScSocketPoller.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace tsc_test {

class NetTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        fake->tickCount = 5000;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
        ASSERT_TRUE(tscNetStart());
    }
    void TearDown() override {
        tscNetStop();
        TScWinceShell::TearDown();
    }

    // Moves the system millisecond count on (steps under five minutes keep the engine clock
    // in step).
    void advance(uint32_t ms) { fake->tickCount += ms; }
    int32_t clock() const { return TScCore::getContext()->clock; }
    // One tick of the scheduler, as the frame tick makes it.
    int32_t tick() { return TScCore::getNetworkScheduler()->tick(); }
    TScSocketPoller* poller() const { return tscNetPoller(); }
    // Ticks, letting real time pass for the system and other processes, until done() holds or
    // about ms milliseconds have gone.
    template <typename Done>
    bool tickUntil(Done done, int32_t ms = 3000) {
        for (int32_t i = 0; i < ms && !done(); ++i) {
            tick();
            if (!done())
                usleep(1000);
        }
        return done();
    }
    // Frames of 16 ms on the fake clock, letting real time pass for the system and other
    // processes, until done() holds or about ms milliseconds have gone.
    template <typename Done>
    bool runUntil(Done done, int32_t ms = 20000) {
        for (int32_t i = 0; i < ms && !done(); ++i) {
            advance(16);
            tick();
            if (!done())
                usleep(1000);
        }
        return done();
    }
};

// Networking whose sockets go through `Sockets`, a socket API double installed before networking
// starts (so the scheduler's poller reads through it too) and taken out once it has stopped; a
// member of the base, it outlives every socket a test fixture holds.
template <class Sockets>
class NetTestOver : public NetTest {
protected:
    void SetUp() override {
        tscSetSocketApiDouble(&sockets);
        NetTest::SetUp();
    }
    void TearDown() override {
        NetTest::TearDown();
        tscSetSocketApiDouble(nullptr);
    }

    Sockets sockets;
};

inline TScSockAddrIn loopback(uint16_t port) {
    TScSockAddrIn a{};
    a.family = TSC_AF_INET;
    a.port = tscHostToNet16(port);
    a.address = tscNetAddress(127, 0, 0, 1);
    return a;
}

// The port a socket is bound to, 0 when it has none.
inline uint16_t localPort(TScSocket& socket) {
    uint8_t bytes[2] = {};
    if (socket.queryLocalPort(0, TScSocket::OPTION_LOCAL_PORT, bytes) != 0)
        return 0;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Every call a socket makes on its listener and receiver, as text.
struct SocketLog : TScCommListener, TScPacketReceiver {
    std::vector<std::string> calls;
    std::vector<std::string> payloads;

    void onConnected() override { calls.push_back("connected"); }
    void onDisconnected(int32_t code) override {
        calls.push_back("disconnected(" + std::to_string(code) + ")");
    }
    void onAccepted() override { calls.push_back("accepted"); }
    void onWritable() override { calls.push_back("writable"); }
    void onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t flags) override {
        calls.push_back("datagram(" + std::to_string(length) + ",port " + std::to_string(sender->getPort()) +
                        "," + std::to_string(flags) + ")");
        payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override {
        calls.push_back(
            "receive(" + std::to_string(length) + "," +
            (source ? "port " + std::to_string(source->address->getPort()) : std::string("stream")) + ")");
        payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    int32_t count(const std::string& call) const {
        int32_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

// A datagram socket bound to loopback with a port the system picks, reporting to log (when
// given); expects success.
inline void openDatagram(TScSocket& socket, SocketLog* log) {
    ASSERT_EQ(socket.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0), 0);
    uint32_t on = 1;
    ASSERT_EQ(socket.ioctl(TSC_FIONBIO, &on), 0);
    const TScSockAddrIn any = loopback(0);
    ASSERT_EQ(socket.bind(&any, 0), 0);
    socket.setListener(log);
    socket.setReceiver(log);
}

}  // namespace tsc_test
