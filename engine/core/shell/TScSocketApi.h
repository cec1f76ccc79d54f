#pragma once
#include <cstdint>
#include <cstring>

// The sockets layer under the engine's networking: every socket, readiness poll, host-name
// lookup and interface-list call goes through it, so that tests can stand a double in for the
// system. It speaks the engine's own numbering (the handheld socket library's families, options,
// ioctl commands and error codes), which the networking layer reports to its listeners; the
// platform's implementation maps that numbering to the host's in one place.
//
// Descriptors are non-negative; -1 is none. Every call that fails returns -1 and leaves its
// error code for getLastError on the calling thread.

// Address families, socket types and protocols.
enum : int32_t {
    TSC_AF_INET = 2,
    TSC_AF_BTH = 32,
    TSC_SOCK_STREAM = 1,
    TSC_SOCK_DGRAM = 2,
    TSC_IPPROTO_IP = 0,
    TSC_IPPROTO_TCP = 6,
    TSC_IPPROTO_UDP = 17,
    TSC_BTHPROTO_RFCOMM = 3,
};

// Option levels and options.
enum : int32_t {
    TSC_SOL_SOCKET = 0xFFFF,
    TSC_SO_REUSEADDR = 0x0004,
    TSC_SO_KEEPALIVE = 0x0008,
    TSC_SO_BROADCAST = 0x0020,
    TSC_SO_SNDBUF = 0x1001,
    TSC_SO_RCVBUF = 0x1002,
    TSC_SO_ERROR = 0x1007,  // the pending error as an engine code; reading clears it
    TSC_SO_TYPE = 0x1008,
    TSC_TCP_NODELAY = 0x0001,  // level TSC_IPPROTO_TCP
    TSC_IP_TTL = 4,            // level TSC_IPPROTO_IP
};

// ioctl commands.
constexpr uint32_t TSC_FIONBIO = 0x8004667Eu;   // argument: non-zero makes the socket non-blocking
constexpr uint32_t TSC_FIONREAD = 0x4004667Fu;  // out: bytes waiting to be read

// Error codes.
enum : int32_t {
    TSC_WSAEINTR = 10004,
    TSC_WSAEBADF = 10009,
    TSC_WSAEACCES = 10013,
    TSC_WSAEFAULT = 10014,
    TSC_WSAEINVAL = 10022,
    TSC_WSAEMFILE = 10024,
    TSC_WSAEWOULDBLOCK = 10035,  // also an unfinished non-blocking connect
    TSC_WSAEINPROGRESS = 10036,
    TSC_WSAEALREADY = 10037,
    TSC_WSAENOTSOCK = 10038,
    TSC_WSAEDESTADDRREQ = 10039,
    TSC_WSAEMSGSIZE = 10040,
    TSC_WSAEPROTOTYPE = 10041,
    TSC_WSAENOPROTOOPT = 10042,
    TSC_WSAEPROTONOSUPPORT = 10043,
    TSC_WSAESOCKTNOSUPPORT = 10044,
    TSC_WSAEOPNOTSUPP = 10045,
    TSC_WSAEPFNOSUPPORT = 10046,
    TSC_WSAEAFNOSUPPORT = 10047,
    TSC_WSAEADDRINUSE = 10048,
    TSC_WSAEADDRNOTAVAIL = 10049,
    TSC_WSAENETDOWN = 10050,
    TSC_WSAENETUNREACH = 10051,
    TSC_WSAENETRESET = 10052,
    TSC_WSAECONNABORTED = 10053,
    TSC_WSAECONNRESET = 10054,  // also a datagram that reached a closed port
    TSC_WSAENOBUFS = 10055,
    TSC_WSAEISCONN = 10056,
    TSC_WSAENOTCONN = 10057,
    TSC_WSAESHUTDOWN = 10058,
    TSC_WSAETIMEDOUT = 10060,
    TSC_WSAECONNREFUSED = 10061,
    TSC_WSAENAMETOOLONG = 10063,
    TSC_WSAEHOSTDOWN = 10064,
    TSC_WSAEHOSTUNREACH = 10065,
    TSC_WSAVERNOTSUPPORTED = 10092,
    TSC_WSASERVICE_NOT_FOUND = 10108,  // no registered service under that handle
    TSC_WSAHOST_NOT_FOUND = 11001,
    TSC_WSATRY_AGAIN = 11002,
    TSC_WSANO_RECOVERY = 11003,
    TSC_WSANO_DATA = 11004,
};

// IPv4 addresses in network order, as the socket structures hold them.
constexpr uint32_t TSC_INADDR_ANY = 0x00000000u;
constexpr uint32_t TSC_INADDR_NONE = 0xFFFFFFFFu;

// The 16-byte IPv4 socket address: family in host order, port and address in network order.
struct TScSockAddrIn {
    uint16_t family;
    uint16_t port;
    uint32_t address;
    uint8_t zero[8];
};
static_assert(sizeof(TScSockAddrIn) == 16, "IPv4 socket address is 16 bytes");

// The 40-byte Bluetooth socket address.
struct TScSockAddrBth {
    uint16_t family;
    uint8_t padding[6];
    uint64_t device;  // the 48-bit device address in the low bytes
    uint8_t serviceClassId[16];
    uint32_t channel;  // RFCOMM channel, 0 for any
    uint8_t tail[4];
};
static_assert(sizeof(TScSockAddrBth) == 40, "Bluetooth socket address is 40 bytes");

// Byte order: network order is most significant byte first, whatever the host does.
inline uint16_t tscHostToNet16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint16_t out;
    std::memcpy(&out, bytes, 2);
    return out;
}
inline uint16_t tscNetToHost16(uint16_t value) {
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
// A network-order word from its four bytes in reading order (127, 0, 0, 1 for 127.0.0.1).
inline uint32_t tscNetAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// Service registration in the Bluetooth name space (the handheld's WSASetService).
enum : int32_t {
    TSC_NS_BTH = 16,
    TSC_RNRSERVICE_REGISTER = 0,
    TSC_RNRSERVICE_DELETE = 2,
};
// The set-service block is a byte image of the handheld stack's structure, with the SDP record
// after it. Where that structure holds two pointers, ours holds the references below: the values
// they stand for travel, typed, in the query set.
enum : int32_t {
    TSC_BTH_SERVICE_VERSION_REF = 0,  // u32: TSC_BTH_REF_VERSION
    TSC_BTH_SERVICE_HANDLE_REF = 4,   // u32: TSC_BTH_REF_HANDLE
    TSC_BTH_SERVICE_CLASS_BITS = 8,   // u32: class-of-device service bits
    TSC_BTH_SERVICE_RECORD_LENGTH = 32,
    TSC_BTH_SERVICE_RECORD = 36,  // the SDP record, record-length bytes
};
constexpr uint32_t TSC_BTH_REF_VERSION = 1;  // the query set's sdpVersion
constexpr uint32_t TSC_BTH_REF_HANDLE = 2;   // the query set's recordHandle
constexpr uint32_t TSC_BTH_SDP_VERSION = 1;

// What a service registration passes: the name space and the set-service block as the blob.
struct TScServiceQuerySet {
    uint32_t size;  // 60, the handheld structure's
    uint32_t nameSpace;
    uint32_t blobSize;
    const uint8_t* blob;
    uint32_t sdpVersion;
    // Written by a registration (the new record's handle), read by a deletion.
    uint32_t* recordHandle;
};

// One descriptor of a readiness poll. The bits mean what the three sets of a select mean:
// readable (data, a connection to accept, an end or an error to read), writable (a connect that
// finished, successfully or not, or room to send), exceptional (urgent data).
struct TScPollEntry {
    int32_t descriptor;
    uint16_t wanted;
    uint16_t ready;  // written by poll: the wanted bits that hold
};
enum : uint16_t {
    TSC_POLL_READ = 0x1,
    TSC_POLL_WRITE = 0x2,
    TSC_POLL_EXCEPT = 0x4,
};
// Most descriptors one poll takes; the handheld library's descriptor sets held as many.
constexpr int32_t TSC_POLL_CAPACITY = 64;

// One IPv4 interface address.
struct TScInterfaceAddress {
    char name[16];       // cut at 15 characters
    uint32_t address;    // network order
    uint32_t netmask;    // network order
    uint32_t broadcast;  // network order; 0 without TSC_IFF_BROADCAST
    uint32_t flags;
};
enum : uint32_t {
    TSC_IFF_UP = 0x1,
    TSC_IFF_BROADCAST = 0x2,
    TSC_IFF_LOOPBACK = 0x4,
};

class TScSocketApi {
public:
    TScSocketApi() = default;
    virtual ~TScSocketApi() = default;
    TScSocketApi(const TScSocketApi&) = delete;
    TScSocketApi& operator=(const TScSocketApi&) = delete;

    // Start-up (version 0x202) and clean-up of the library; 0 on success, else an error code.
    virtual int32_t startup(uint16_t version) = 0;
    virtual int32_t cleanup() = 0;
    // The calling thread's last error code (0 for none) and its reset.
    virtual int32_t getLastError() = 0;
    virtual void setLastError(int32_t code) = 0;

    // Sockets. Addresses are the structures above with their lengths (16 or 40).
    virtual int32_t socket(int32_t family, int32_t type, int32_t protocol) = 0;
    virtual int32_t close(int32_t s) = 0;
    virtual int32_t bind(int32_t s, const void* address, int32_t length) = 0;
    virtual int32_t listen(int32_t s, int32_t backlog) = 0;
    // The new descriptor; address and length may be null, else length is in-out.
    virtual int32_t accept(int32_t s, void* address, int32_t* length) = 0;
    // An unfinished non-blocking connect fails with TSC_WSAEWOULDBLOCK.
    virtual int32_t connect(int32_t s, const void* address, int32_t length) = 0;
    // Sends never raise a signal; a closed connection is an error code.
    virtual int32_t send(int32_t s, const void* data, int32_t length) = 0;
    virtual int32_t sendTo(int32_t s, const void* data, int32_t length, const void* address,
                           int32_t addressLength) = 0;
    // 0 is an orderly end of the stream.
    virtual int32_t recv(int32_t s, void* buffer, int32_t size) = 0;
    // One datagram. truncated tells that it was longer than size and its rest is lost; the
    // result is then the part kept.
    virtual int32_t recvFrom(int32_t s, void* buffer, int32_t size, void* address, int32_t* addressLength,
                             bool* truncated) = 0;
    virtual int32_t setOption(int32_t s, int32_t level, int32_t option, const void* value,
                              int32_t length) = 0;
    virtual int32_t getOption(int32_t s, int32_t level, int32_t option, void* value, int32_t* length) = 0;
    virtual int32_t ioctl(int32_t s, uint32_t command, uint32_t* argument) = 0;
    virtual int32_t getSockName(int32_t s, void* address, int32_t* length) = 0;
    // Readiness of at most TSC_POLL_CAPACITY descriptors, waiting at most timeoutMs (0: only
    // looks). Returns how many entries have a ready bit, or -1.
    virtual int32_t poll(TScPollEntry* entries, int32_t count, int32_t timeoutMs) = 0;

    // Host names. The lookups are safe on any thread and may block for seconds; they return 0
    // or an error code. Texts are always terminated within their size.
    // The first IPv4 address of a name and the name's canonical form.
    virtual int32_t getAddrInfo(const char* name, uint32_t* address, char* canonicalName,
                                int32_t nameSize) = 0;
    // The name registered for an IPv4 address; an address without one is TSC_WSAHOST_NOT_FOUND.
    virtual int32_t getNameInfo(uint32_t address, char* name, int32_t nameSize) = 0;
    virtual int32_t getHostName(char* name, int32_t size) = 0;
    // The IPv4 interfaces: how many were written to out (at most capacity), or -1.
    virtual int32_t getInterfaces(TScInterfaceAddress* out, int32_t capacity) = 0;

    // Registers or deletes a service record (TSC_RNRSERVICE_*); 0, or -1 with the error. A layer
    // without a service registry fails with TSC_WSAEOPNOTSUPP.
    virtual int32_t setService(const TScServiceQuerySet* query, int32_t operation, uint32_t flags);
};

// The sockets layer the networking uses: a test's double while one is installed, else the
// platform backend's (null on the plain platform, which has no network).
TScSocketApi* tscSocketApi();
// Installs a double (not owned); null goes back to the platform's.
void tscSetSocketApiDouble(TScSocketApi* api);
