#pragma once
// Connections on the fake clock over real loopback sockets: an event log for transports and
// handlers, and a scripted peer, a bare datagram socket whose every datagram a test writes by
// hand and whose received datagrams are kept with their arrival time.
#include <string>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/sockets/TScSocket.h"
#include "tests/engine/net/NetTestSupport.h"

namespace tsc_test {

// 127.0.0.1 at a port.
struct LoopbackAddress : TScInetAddress {
    explicit LoopbackAddress(uint16_t port) {
        setIp(tscNetAddress(127, 0, 0, 1));
        setPort(port);
    }
};

// Events and data with the engine clock at which they came.
struct ConnectionLog : TScCommListener, TScPacketReceiver {
    explicit ConnectionLog(uint16_t receiverId = 0) : TScPacketReceiver(receiverId) {}

    std::vector<std::string> events;
    std::vector<int32_t> times;
    std::vector<std::string> data;

    void onConnected() override { note("connected"); }
    void onDisconnected(int32_t code) override { note("disconnected(" + std::to_string(code) + ")"); }
    void onAccepted() override { note("accepted"); }
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override { note("datagram"); }
    void onReceive(const uint8_t* bytes, int32_t length, const TScPacketSource*) override {
        data.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    void note(const std::string& event) {
        events.push_back(event);
        times.push_back(TScCore::getContext()->clock);
    }
    int32_t count(const std::string& event) const {
        int32_t n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }
};

// A datagram socket on loopback that a test drives by hand.
class ScriptedPeer : TScCommListener, TScPacketReceiver {
public:
    struct Datagram {
        std::string bytes;
        int32_t time;
        uint16_t fromPort;
    };

    ScriptedPeer() {
        openDatagram(m_socket, nullptr);
        m_socket.setListener(this);
        m_socket.setReceiver(this);
    }
    uint16_t port() { return localPort(m_socket); }
    void sendTo(uint16_t port, const std::string& bytes) {
        const TScSockAddrIn to = loopback(port);
        m_socket.sendTo(bytes.data(), static_cast<int32_t>(bytes.size()), &to);
    }
    // The first bytes of every datagram received, in order.
    std::string kinds() const {
        std::string out;
        for (const Datagram& d : received) out += d.bytes.empty() ? '-' : static_cast<char>('0' + d.bytes[0]);
        return out;
    }
    std::vector<int32_t> timesOf(char kind) const {
        std::vector<int32_t> out;
        for (const Datagram& d : received) {
            if (!d.bytes.empty() && d.bytes[0] == kind)
                out.push_back(d.time);
        }
        return out;
    }

    std::vector<Datagram> received;

private:
    void onConnected() override {}
    void onDisconnected(int32_t) override {}
    void onAccepted() override {}
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    void onReceive(const uint8_t* bytes, int32_t length, const TScPacketSource* source) override {
        received.push_back({std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
                            TScCore::getContext()->clock, static_cast<uint16_t>(source->address->getPort())});
    }

    TScSocket m_socket;
};

inline std::string kindByte(uint8_t kind) {
    return std::string(1, static_cast<char>(kind));
}

}  // namespace tsc_test
