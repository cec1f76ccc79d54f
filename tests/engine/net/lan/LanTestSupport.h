#pragma once
// The LAN search on loopback: real sockets with ports the system picks, reverse lookups that
// wait at a gate the test opens and then find nothing (as on a home network), and test peers
// that stand in for servers and clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanBrowser.h"
#include "engine/platform/TScPosixSockets.h"
#include "tests/engine/net/NetTestSupport.h"

namespace tsc_test {

// The sockets layer with gated, failing reverse lookups and a count of what the engine's
// sockets read and sent.
struct LanSockets : TScPosixSockets {
    std::mutex lock;
    std::condition_variable changed;
    bool gateOpen = true;
    std::atomic<int32_t> lookupsEntered{0};
    std::atomic<int32_t> lookupsInside{0};
    std::atomic<int32_t> datagramsRead{0};
    std::atomic<int32_t> datagramsSent{0};

    int32_t getNameInfo(uint32_t, char*, int32_t) override {
        ++lookupsEntered;
        ++lookupsInside;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return gateOpen; });
        }
        --lookupsInside;
        return TSC_WSAHOST_NOT_FOUND;
    }
    int32_t recvFrom(int32_t s, void* buffer, int32_t size, void* address, int32_t* addressLength,
                     bool* truncated) override {
        const int32_t n = TScPosixSockets::recvFrom(s, buffer, size, address, addressLength, truncated);
        if (n >= 0)
            ++datagramsRead;
        return n;
    }
    int32_t sendTo(int32_t s, const void* data, int32_t length, const void* address,
                   int32_t addressLength) override {
        ++datagramsSent;
        return TScPosixSockets::sendTo(s, data, length, address, addressLength);
    }
    void setGate(bool open) {
        {
            std::lock_guard<std::mutex> hold(lock);
            gateOpen = open;
        }
        changed.notify_all();
    }
};

// A plain UDP socket outside the engine, bound to a loopback address with a port the system picks.
class Peer {
public:
    explicit Peer(uint32_t address = tscNetAddress(127, 0, 0, 1)) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        socklen_t length = sizeof a;
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
        m_address = address;
    }
    ~Peer() { ::close(m_fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    uint16_t port() const { return m_port; }
    uint32_t address() const { return m_address; }
    bool sendTo(uint32_t address, uint16_t port, const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }
    // The next datagram within waitMs (0: only what is there now); false when none came.
    bool receive(int32_t waitMs, std::string* bytes, uint16_t* fromPort = nullptr) const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1)
            return false;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return false;
        bytes->assign(buffer, static_cast<size_t>(n));
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    uint32_t m_address = 0;
};

// A reply datagram made from the wire table, independently of the record's own writer.
// The id is idFirst, idFirst + 1, ... or all zero when idFirst is negative.
inline std::string replyBytes(const std::string& name, uint16_t port, uint32_t address,
                              int32_t idFirst = -1) {
    std::string r;
    r += '\x01';
    r += static_cast<char>(name.size());
    r += name;
    r += "\x02\x02";
    r += static_cast<char>(port & 0xFF);
    r += static_cast<char>(port >> 8);
    r += "\x03\x04";
    r.append(reinterpret_cast<const char*>(&address), 4);  // already in network order
    r += '\x04';
    r += '\x10';
    for (int i = 0; i < 16; ++i) r += static_cast<char>(idFirst < 0 ? 0 : idFirst + i);
    return r;
}

// Every report of a browser, as text and values.
struct Reports : TScLanBrowserListener {
    struct Server {
        uint32_t ip;
        int32_t port;
        std::string hostName;
        std::string name;
        uint16_t recordPort;
    };
    std::vector<Server> servers;
    std::vector<int32_t> finished;

    void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) override {
        const TScInetAddress* a = host->getAddress();
        servers.push_back(Server{a ? a->getIp() : 0, a ? a->getPort() : -1, host->getName(),
                                 record->getName(), record->getPort()});
    }
    void onSearchFinished(int32_t code) override { finished.push_back(code); }
};

class LanTest : public NetTestOver<LanSockets> {
protected:
    void TearDown() override {
        // Detached lookup workers may still be at the gate: let them go before the layer does.
        sockets.setGate(true);
        for (int32_t i = 0; i < 5000 && sockets.lookupsInside > 0; ++i) usleep(1000);
        NetTestOver::TearDown();
    }
    // Ticks until the engine's sockets have read n datagrams in all.
    bool tickUntilRead(int32_t n) {
        return tickUntil([&] { return sockets.datagramsRead >= n; });
    }
};

}  // namespace tsc_test
