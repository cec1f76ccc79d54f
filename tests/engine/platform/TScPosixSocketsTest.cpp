/*
 * Checks the POSIX socket layer against real sockets on this host, mostly datagram sockets on
 * loopback that send to themselves. Tests go through the interface from tscPosixSockets, whose
 * calls use the engine's own constants and error codes instead of the host's. A failing call
 * returns -1 and leaves its reason in getLastError, which is read straight after the call, before
 * another one can replace it.
 */
#include <cerrno>
#include <cstring>

#include "engine/platform/TScPosixSockets.h"
#include "gtest/gtest.h"

namespace {
// A datagram socket bound to loopback with a port the system picks.
int32_t boundDatagram(TScSocketApi* api) {
    // The port stays 0 from the zeroed address, which asks the system for a free one, so tests
    // running side by side do not collide. A caller that needs the port must read it back with
    // getSockName. On failure the result is negative and no socket is left open.
    const int32_t s = api->socket(TSC_AF_INET, TSC_SOCK_DGRAM, TSC_IPPROTO_UDP);
    TScSockAddrIn a{};
    a.family = TSC_AF_INET;
    a.address = tscNetAddress(127, 0, 0, 1);
    if (s >= 0 && api->bind(s, &a, sizeof a) != 0) {
        api->close(s);
        return -1;
    }
    return s;
}
}  // namespace

TEST(TScPosixSockets, HostErrorsBecomeEngineCodes) {
    struct Case {
        int error;
        int32_t code;
    };
    // The mapping is not one to one: EAGAIN and EINPROGRESS both mean "would block", and EPIPE
    // counts as a reset connection. Zero must stay zero, or success would be reported as an error.
    const Case cases[] = {
        {0, 0},
        {EAGAIN, TSC_WSAEWOULDBLOCK},
        {EINPROGRESS, TSC_WSAEWOULDBLOCK},
        {ECONNRESET, TSC_WSAECONNRESET},
        {EPIPE, TSC_WSAECONNRESET},
        {ECONNREFUSED, TSC_WSAECONNREFUSED},
        {EADDRINUSE, TSC_WSAEADDRINUSE},
        {ENOTSOCK, TSC_WSAENOTSOCK},
        {EMSGSIZE, TSC_WSAEMSGSIZE},
        {ENOMEM, TSC_WSAENOBUFS},
        {EHOSTUNREACH, TSC_WSAEHOSTUNREACH},
    };
    for (const Case& c : cases) EXPECT_EQ(TScPosixSockets::errorFromErrno(c.error), c.code) << c.error;
}

TEST(TScPosixSockets, OptionsAndIoctlsInTheEngineNumbering) {
    TScSocketApi* api = tscPosixSockets();
    const int32_t s = boundDatagram(api);
    ASSERT_GE(s, 0);
    const int32_t on = 1;
    EXPECT_EQ(api->setOption(s, TSC_SOL_SOCKET, TSC_SO_BROADCAST, &on, sizeof on), 0);
    // The length goes in as the room available and is passed by address, so the second query
    // reuses it.
    int32_t value = 0, length = sizeof value;
    EXPECT_EQ(api->getOption(s, TSC_SOL_SOCKET, TSC_SO_BROADCAST, &value, &length), 0);
    // Only non-zero is required, since a host may report an enabled flag as a value other than 1.
    EXPECT_NE(value, 0);
    EXPECT_EQ(api->getOption(s, TSC_SOL_SOCKET, TSC_SO_TYPE, &value, &length), 0);
    EXPECT_EQ(value, TSC_SOCK_DGRAM);
    // An option number outside the engine's set has to be refused with its own code, not passed on
    // to the host.
    EXPECT_EQ(api->setOption(s, TSC_SOL_SOCKET, 0x7777, &on, sizeof on), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAENOPROTOOPT);

    // FIONBIO turns reads that would wait into "would block".
    uint32_t nonBlocking = 1;
    ASSERT_EQ(api->ioctl(s, TSC_FIONBIO, &nonBlocking), 0);
    uint8_t buffer[8];
    TScSockAddrIn from{};
    int32_t fromLength = sizeof from;
    bool truncated = true;
    // Nothing has been sent yet. Without the non-blocking switch above, this read would wait
    // forever.
    EXPECT_EQ(api->recvFrom(s, buffer, sizeof buffer, &from, &fromLength, &truncated), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAEWOULDBLOCK);

    // A datagram longer than the buffer says so.
    TScSockAddrIn own{};
    int32_t ownLength = sizeof own;
    // The system chose the port, so the socket has to ask for its own address before it can send
    // to itself.
    ASSERT_EQ(api->getSockName(s, &own, &ownLength), 0);
    EXPECT_EQ(ownLength, 16);
    EXPECT_EQ(own.family, TSC_AF_INET);
    ASSERT_EQ(api->sendTo(s, "0123456789", 10, &own, sizeof own), 10);
    uint32_t waiting = 0;
    EXPECT_EQ(api->ioctl(s, TSC_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 10u);
    // Ten bytes were sent and the buffer holds eight. The call returns 8, the same as for a
    // datagram that fits exactly, so only the flag tells the two apart.
    EXPECT_EQ(api->recvFrom(s, buffer, sizeof buffer, &from, &fromLength, &truncated), 8);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(from.port, own.port);
    api->close(s);
}

TEST(TScPosixSockets, PollFailsWholeOnABadDescriptorLikeADescriptorSet) {
    TScSocketApi* api = tscPosixSockets();
    const int32_t s = boundDatagram(api);
    ASSERT_GE(s, 0);
    // The same socket is listed twice with different interests, which shows that readiness is
    // reported for each entry and only for what that entry asked. The result counts ready entries,
    // here one of two.
    TScPollEntry entries[2] = {{s, TSC_POLL_READ | TSC_POLL_WRITE, 0}, {s, TSC_POLL_READ, 0}};
    EXPECT_EQ(api->poll(entries, 2, 0), 1) << "writable, nothing to read";
    EXPECT_EQ(entries[0].ready, TSC_POLL_WRITE);
    EXPECT_EQ(entries[1].ready, 0);
    api->close(s);
    // The entry still holds the closed descriptor. The host's poll would mark just that entry and
    // succeed, whereas this layer must fail the entire call.
    EXPECT_EQ(api->poll(entries, 1, 0), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAENOTSOCK);
    // One entry above the capacity is enough to have the call refused.
    TScPollEntry tooMany[TSC_POLL_CAPACITY + 1] = {};
    EXPECT_EQ(api->poll(tooMany, TSC_POLL_CAPACITY + 1, 0), -1);
}

TEST(TScPosixSockets, FamiliesAndNamesOfThisHost) {
    TScSocketApi* api = tscPosixSockets();
    EXPECT_EQ(api->startup(0x202), 0);
    // Bluetooth goes to the emulated adapter, which has stream sockets only.
    EXPECT_EQ(api->socket(TSC_AF_BTH, TSC_SOCK_DGRAM, TSC_BTHPROTO_RFCOMM), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAESOCKTNOSUPPORT);
    // An unknown address family must be told apart from a known family with an unsupported socket
    // type, as in the case above.
    EXPECT_EQ(api->socket(23, TSC_SOCK_STREAM, 0), -1);
    EXPECT_EQ(api->getLastError(), TSC_WSAEAFNOSUPPORT);

    TScInterfaceAddress interfaces[32];
    const int32_t n = api->getInterfaces(interfaces, 32);
    ASSERT_GE(n, 1);
    // The checks in the loop run only for a matching address, so this flag is what makes a missing
    // loopback interface fail the test.
    bool loopback = false;
    for (int32_t i = 0; i < n; ++i) {
        if (interfaces[i].address == tscNetAddress(127, 0, 0, 1)) {
            loopback = true;
            EXPECT_TRUE(interfaces[i].flags & TSC_IFF_LOOPBACK);
            EXPECT_TRUE(interfaces[i].flags & TSC_IFF_UP);
            EXPECT_EQ(interfaces[i].netmask, tscNetAddress(255, 0, 0, 0));
        }
    }
    EXPECT_TRUE(loopback);

    // The filler shows any write past the stated size. With a size of 1 there is room for the
    // terminator alone, so a real host name cannot fit and name[1] must stay 'x'.
    char name[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(api->getHostName(name, 1), -1) << "a name that does not fit is refused";
    EXPECT_EQ(api->getLastError(), TSC_WSAEFAULT);
    EXPECT_EQ(name[1], 'x');
    uint32_t address = 0;
    // Unlike the host name, a canonical name that is too long is shortened: four bytes hold three
    // characters and the terminator.
    char canonical[4];
    EXPECT_EQ(api->getAddrInfo("localhost", &address, canonical, sizeof canonical), 0);
    EXPECT_EQ(address, tscNetAddress(127, 0, 0, 1));
    EXPECT_EQ(std::strlen(canonical), 3u) << "cut to fit, terminated";
}
