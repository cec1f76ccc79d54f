#pragma once
// An in-process relay on loopback between a client and a host: the client sends to the relay's
// client-facing port, the relay passes each datagram through a lossy link and sends it on from
// its host-facing socket, and back. Plain POSIX sockets, independent of the engine's; ports are
// the system's choice. pump() runs once per frame, after the engine's tick.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "tests/engine/net/LossyLink.h"

namespace tsc_test {

class UdpRelay {
public:
    UdpRelay(uint16_t hostPort, LossyLink* toHost, LossyLink* toClient)
        : m_toHost(toHost), m_toClient(toClient) {
        m_host = loopbackAt(hostPort);
        m_clientFacing = openSocket();
        m_hostFacing = openSocket();
    }
    ~UdpRelay() {
        if (m_clientFacing >= 0)
            ::close(m_clientFacing);
        if (m_hostFacing >= 0)
            ::close(m_hostFacing);
    }
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    bool ok() const { return m_clientFacing >= 0 && m_hostFacing >= 0; }
    uint16_t clientFacingPort() const {
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(m_clientFacing, reinterpret_cast<sockaddr*>(&own), &length);
        return ntohs(own.sin_port);
    }

    // Takes in what both sides sent, then sends on what the links deliver by this frame.
    // count(data, length) sees each datagram taken in.
    template <typename Count>
    void pump(int64_t frame, Count count) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        for (ssize_t n; (n = recvfrom(m_clientFacing, m_buffer, sizeof m_buffer, 0,
                                      reinterpret_cast<sockaddr*>(&from), &length)) > 0;
             length = sizeof from) {
            m_client = from;
            m_hasClient = true;
            count(m_buffer, static_cast<int32_t>(n));
            m_toHost->push(m_buffer, static_cast<int32_t>(n), frame);
        }
        for (ssize_t n; (n = recv(m_hostFacing, m_buffer, sizeof m_buffer, 0)) > 0;) {
            count(m_buffer, static_cast<int32_t>(n));
            m_toClient->push(m_buffer, static_cast<int32_t>(n), frame);
        }
        m_toHost->deliverDue(frame, [this](const uint8_t* d, int32_t n) {
            sendto(m_hostFacing, d, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&m_host),
                   sizeof m_host);
        });
        m_toClient->deliverDue(frame, [this](const uint8_t* d, int32_t n) {
            if (m_hasClient)
                sendto(m_clientFacing, d, static_cast<size_t>(n), 0,
                       reinterpret_cast<const sockaddr*>(&m_client), sizeof m_client);
        });
    }

private:
    static sockaddr_in loopbackAt(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int openSocket() {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0)
            return -1;
        const sockaddr_in any = loopbackAt(0);
        if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    LossyLink* m_toHost;
    LossyLink* m_toClient;
    sockaddr_in m_host{};
    sockaddr_in m_client{};
    bool m_hasClient = false;
    int m_clientFacing = -1;
    int m_hostFacing = -1;
    uint8_t m_buffer[4096];
};

}  // namespace tsc_test
