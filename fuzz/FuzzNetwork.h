#pragma once
// Networking for the fuzz targets: a context whose engine clock the target moves by hand, and a
// sockets layer that hands out descriptors, binds anything and drops every datagram sent, so
// that transports run without a network. Datagrams reach them through their receivers.
#include <cstddef>
#include <cstdint>

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/scheduler/TScNetScheduler.h"

class TScFuzzSockets : public TScSocketApi {
public:
    int32_t startup(uint16_t) override { return 0; }
    int32_t cleanup() override { return 0; }
    int32_t getLastError() override { return m_error; }
    void setLastError(int32_t code) override { m_error = code; }
    int32_t socket(int32_t, int32_t, int32_t) override { return m_next++; }
    int32_t close(int32_t) override { return 0; }
    int32_t bind(int32_t, const void*, int32_t) override { return 0; }
    int32_t listen(int32_t, int32_t) override { return 0; }
    int32_t accept(int32_t, void*, int32_t*) override { return wouldBlock(); }
    int32_t connect(int32_t, const void*, int32_t) override { return 0; }
    int32_t send(int32_t, const void*, int32_t length) override { return length; }
    int32_t sendTo(int32_t, const void*, int32_t length, const void*, int32_t) override { return length; }
    int32_t recv(int32_t, void*, int32_t) override { return wouldBlock(); }
    int32_t recvFrom(int32_t, void*, int32_t, void*, int32_t*, bool*) override { return wouldBlock(); }
    int32_t setOption(int32_t, int32_t, int32_t, const void*, int32_t) override { return 0; }
    int32_t getOption(int32_t, int32_t, int32_t, void*, int32_t*) override { return -1; }
    int32_t ioctl(int32_t, uint32_t, uint32_t*) override { return 0; }
    int32_t getSockName(int32_t, void* address, int32_t* length) override {
        if (!address || !length || *length < static_cast<int32_t>(sizeof(TScSockAddrIn)))
            return -1;
        TScSockAddrIn own{};
        own.family = TSC_AF_INET;
        own.port = tscHostToNet16(29767);
        *static_cast<TScSockAddrIn*>(address) = own;
        return 0;
    }
    int32_t poll(TScPollEntry*, int32_t, int32_t) override { return 0; }
    int32_t getAddrInfo(const char*, uint32_t*, char*, int32_t) override { return TSC_WSAHOST_NOT_FOUND; }
    int32_t getNameInfo(uint32_t, char*, int32_t) override { return TSC_WSAHOST_NOT_FOUND; }
    int32_t getHostName(char*, int32_t) override { return -1; }
    int32_t getInterfaces(TScInterfaceAddress*, int32_t) override { return 0; }

private:
    int32_t wouldBlock() {
        m_error = TSC_WSAEWOULDBLOCK;
        return -1;
    }
    int32_t m_error = 0;
    int32_t m_next = 100;
};

class TScFuzzNetPlatform : public TScPlatform {
public:
    uint32_t getTickCount() override { return ticks; }
    TScSocketApi* sockets() override { return &m_sockets; }

    uint32_t ticks = 1000;

private:
    TScFuzzSockets m_sockets;
};

// Starts networking once for the process; later calls return the same platform.
inline TScFuzzNetPlatform* tscFuzzNetwork() {
    static TScFuzzNetPlatform* platform = [] {
        static TScContext context{};
        static TScFuzzNetPlatform p;
        TScCore::setContext(&context);
        tscSetPlatform(&p);
        tscNetStart();
        return &p;
    }();
    return platform;
}

// Moves the engine clock on and runs the scheduler's tick.
inline void tscFuzzNetAdvance(uint32_t ms) {
    tscFuzzNetwork()->ticks += ms;
    TScCore::getNetworkScheduler()->tick();
}

// The bytes of a datagram record: a 2-byte length (low byte first), then that many bytes, cut
// short at the end of the input. Moves at past them.
struct TScFuzzBytes {
    const uint8_t* data;
    int32_t length;
};
inline TScFuzzBytes tscFuzzNextDatagram(const uint8_t* data, size_t size, size_t* at) {
    size_t length = 0;
    if (*at + 2 <= size)
        length = static_cast<size_t>(data[*at] | data[*at + 1] << 8);
    *at = *at + 2 <= size ? *at + 2 : size;
    if (length > size - *at)
        length = size - *at;
    const TScFuzzBytes bytes{data + *at, static_cast<int32_t>(length)};
    *at += length;
    return bytes;
}
