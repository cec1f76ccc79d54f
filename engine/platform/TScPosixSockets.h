#pragma once
#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/bluetooth/TScBtSockets.h"

// The sockets layer over POSIX: non-blocking-capable BSD sockets, readiness through poll (no
// descriptor sets, so descriptors above 1023 work), getaddrinfo / getnameinfo for names and
// getifaddrs for the interface list. This is the one place where the engine's numbering becomes
// the host's and the host's error numbers become engine codes. Bluetooth sockets (family 32) and
// service registration go to the emulated adapter (TScBtAdapter), as no adapter exists here.
class TScPosixSockets : public TScSocketApi {
public:
    TScPosixSockets() : m_bluetooth(this) {}

    int32_t startup(uint16_t version) override;
    int32_t cleanup() override;
    int32_t getLastError() override;
    void setLastError(int32_t code) override;

    int32_t socket(int32_t family, int32_t type, int32_t protocol) override;
    int32_t close(int32_t s) override;
    int32_t bind(int32_t s, const void* address, int32_t length) override;
    int32_t listen(int32_t s, int32_t backlog) override;
    int32_t accept(int32_t s, void* address, int32_t* length) override;
    int32_t connect(int32_t s, const void* address, int32_t length) override;
    int32_t send(int32_t s, const void* data, int32_t length) override;
    int32_t sendTo(int32_t s, const void* data, int32_t length, const void* address,
                   int32_t addressLength) override;
    int32_t recv(int32_t s, void* buffer, int32_t size) override;
    int32_t recvFrom(int32_t s, void* buffer, int32_t size, void* address, int32_t* addressLength,
                     bool* truncated) override;
    int32_t setOption(int32_t s, int32_t level, int32_t option, const void* value, int32_t length) override;
    int32_t getOption(int32_t s, int32_t level, int32_t option, void* value, int32_t* length) override;
    int32_t ioctl(int32_t s, uint32_t command, uint32_t* argument) override;
    int32_t getSockName(int32_t s, void* address, int32_t* length) override;
    int32_t poll(TScPollEntry* entries, int32_t count, int32_t timeoutMs) override;

    int32_t getAddrInfo(const char* name, uint32_t* address, char* canonicalName, int32_t nameSize) override;
    int32_t getNameInfo(uint32_t address, char* name, int32_t nameSize) override;
    int32_t getHostName(char* name, int32_t size) override;
    int32_t getInterfaces(TScInterfaceAddress* out, int32_t capacity) override;
    int32_t setService(const TScServiceQuerySet* query, int32_t operation, uint32_t flags) override;

    // The engine code for a host error number.
    static int32_t errorFromErrno(int error);

private:
    TScBtSockets m_bluetooth;
};

// The process's one instance, handed out by every platform backend.
TScPosixSockets* tscPosixSockets();
