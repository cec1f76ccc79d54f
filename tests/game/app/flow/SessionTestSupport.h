#pragma once
// Sessions on the fake clock over real loopback sockets, with the own-address lookup and the
// interface list answered by the test: a sockets layer whose host name, name lookup and
// interfaces a test sets, listeners and receivers that note what they hear, and a text message.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/platform/TScPosixSockets.h"
#include "game/app/flow/MultiplayerSession.h"
#include "tests/engine/net/NetTestSupport.h"

namespace session_test {

using Notes = std::vector<std::string>;

// The POSIX layer with the machine's name, its lookup and its interfaces set by the test.
// Lookups run on detached workers that may outlive a test, so the layer is never destroyed.
class SessionSockets : public TScPosixSockets {
public:
    static SessionSockets* get() {
        static SessionSockets* const sockets = new SessionSockets();
        return sockets;
    }

    // The machine is "racer-7", whose name resolves to 127.0.1.1; the interfaces are the real
    // ones.
    void restore() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lookupError = 0;
        m_answer = tscNetAddress(127, 0, 1, 1);
        m_interfaces.clear();
        m_realInterfaces = true;
        m_askedFor.clear();
    }
    // error 0: the name resolves to answer; otherwise the lookup fails with error.
    void setLookup(int32_t error, uint32_t answer) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lookupError = error;
        m_answer = answer;
    }
    void setInterfaces(const std::vector<TScInterfaceAddress>& interfaces) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_interfaces = interfaces;
        m_realInterfaces = false;
    }
    // The last name looked up.
    std::string askedFor() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_askedFor;
    }

    int32_t getHostName(char* name, int32_t size) override {
        std::snprintf(name, static_cast<size_t>(size), "racer-7");
        return 0;
    }
    int32_t getAddrInfo(const char* name, uint32_t* address, char* canonical, int32_t size) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_askedFor = name;
        if (m_lookupError != 0)
            return m_lookupError;
        *address = m_answer;
        std::snprintf(canonical, static_cast<size_t>(size), "%s", name);
        return 0;
    }
    int32_t getInterfaces(TScInterfaceAddress* out, int32_t capacity) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_realInterfaces)
            return TScPosixSockets::getInterfaces(out, capacity);
        int32_t n = 0;
        for (; n < capacity && n < static_cast<int32_t>(m_interfaces.size()); ++n) out[n] = m_interfaces[n];
        return n;
    }

private:
    SessionSockets() { restore(); }

    std::mutex m_lock;
    int32_t m_lookupError = 0;
    uint32_t m_answer = 0;
    std::vector<TScInterfaceAddress> m_interfaces;
    bool m_realInterfaces = true;
    std::string m_askedFor;
};

inline TScInterfaceAddress interface(const char* name, uint32_t address, uint32_t flags) {
    TScInterfaceAddress a{};
    std::snprintf(a.name, sizeof a.name, "%s", name);
    a.address = address;
    a.flags = flags;
    return a;
}

// Notes every report as "name:event", in the order heard.
class ListenerLog : public MultiplayerSessionListener {
public:
    ListenerLog(const char* name, Notes* notes) : m_name(name), m_notes(notes) {}

    void onPeerAccepted(int32_t code) override { note("accepted", code); }
    void onLinkLost(int32_t code) override { note("lost", code); }
    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override {
        char address[16] = {};
        const TScInetAddress* a = host->getAddress();
        tscFormatInetAddress(a ? a->getIp() : 0, address, sizeof address);
        m_notes->push_back(m_name + ":found " + record->getName() + " at " + address + " port " +
                           std::to_string(a ? a->getPort() : -1));
    }
    void onSearchFinished() override { m_notes->push_back(m_name + ":finished"); }

private:
    void note(const char* event, int32_t code) {
        m_notes->push_back(m_name + ":" + event + (code ? "(" + std::to_string(code) + ")" : ""));
    }

    std::string m_name;
    Notes* m_notes;
};

// Received payloads as text.
struct Heard : TScPacketReceiver {
    explicit Heard(uint16_t id) : TScPacketReceiver(id) {}
    Notes seen;
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource*) override {
        seen.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
};

// A message of text; it says it wrote claimed bytes when claimed is set, and remembers the
// capacity it was given.
struct TextMessage : SessionMessage {
    explicit TextMessage(std::string t, int32_t claim = -1) : text(std::move(t)), claimed(claim) {}
    int32_t write(uint8_t* buffer, int32_t capacity) const override {
        seenCapacity = capacity;
        const int32_t n =
            static_cast<int32_t>(text.size()) < capacity ? static_cast<int32_t>(text.size()) : capacity;
        std::memcpy(buffer, text.data(), static_cast<size_t>(n));
        return claimed >= 0 ? claimed : n;
    }
    std::string text;
    int32_t claimed;
    mutable int32_t seenCapacity = 0;
};

// 127.0.0.1 at a port.
struct Loopback : TScInetAddress {
    explicit Loopback(uint16_t port) {
        setIp(tscNetAddress(127, 0, 0, 1));
        setPort(port);
    }
};

constexpr uint8_t kServiceId[16] = {0xB0, 0x17, 0x20, 0x27, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr uint16_t kRaceChannel = 31399;

class SessionTest : public tsc_test::NetTest {
protected:
    void SetUp() override {
        SessionSockets::get()->restore();
        // Before networking starts, so that the scheduler's poller reads through it too.
        tscSetSocketApiDouble(SessionSockets::get());
        tsc_test::NetTest::SetUp();
    }
    void TearDown() override {
        tsc_test::NetTest::TearDown();
        tscSetSocketApiDouble(nullptr);
    }
    SessionSockets* sockets() const { return SessionSockets::get(); }

    void runFrames(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            advance(16);
            tick();
            usleep(500);
        }
    }

    // An initialised session that hosts at hostPort and advertises at advertisingPort (0: ports
    // the system picks), listened to by log and heard by heard (either may be null).
    void startHost(MultiplayerSession& session, uint16_t hostPort, uint16_t advertisingPort,
                   MultiplayerSessionListener* log, TScPacketReceiver* heard) {
        ASSERT_TRUE(session.init());
        session.reset();
        if (log) {
            ASSERT_TRUE(session.addListener(log));
        }
        if (heard)
            session.attachReceiver(heard);
        ASSERT_EQ(session.host(hostPort), 0);
        ASSERT_EQ(session.getState(), NET_HOST_REQUESTED);
        ASSERT_TRUE(session.prepareHost(kServiceId, advertisingPort));
        ASSERT_TRUE(runUntil([&] { return session.getState() == NET_HOST_DUE; }));
        session.startHostIfDue();
        ASSERT_EQ(session.getState(), NET_HOSTING);
    }
};

}  // namespace session_test
