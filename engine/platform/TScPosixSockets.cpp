/*
 * Carries the engine's socket calls over to the Linux ones and brings results and errors back in
 * the engine's numbering. Calls that take or return an address first let the Bluetooth layer claim
 * its descriptors, except for the datagram pair; addresses and options are then converted, the
 * host is called and its answer is converted back. Most failures return -1 and leave a code in a
 * per-thread slot, which success does not clear, so it means something only right after a failure.
 * The name lookups and startup return their code directly instead.
 */
#include "engine/platform/TScPosixSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "engine/platform/bluetooth/TScBtServiceRegistry.h"

namespace {
// One slot per thread, so a failure in one thread cannot replace the code another thread is about
// to read.
thread_local int32_t t_lastError = 0;

// Lets a method record the code and return -1 in one expression; helpers that return bool call it
// for the code alone.
int32_t fail(int32_t code) {
    t_lastError = code;
    return -1;
}

// Call it right after the failing host call, since any call in between may change errno.
int32_t failErrno() {
    return fail(TScPosixSockets::errorFromErrno(errno));
}

// Copies text into a buffer of size bytes, cut to fit and always terminated.
void copyText(char* out, int32_t size, const char* text) {
    // Without room for even the terminator the buffer is left untouched. With size 4, "eth0"
    // becomes "eth".
    if (size <= 0)
        return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// An engine IPv4 socket address as the host's; false (error set) for anything else.
bool toSystem(const void* address, int32_t length, sockaddr_in* out) {
    // A longer address is accepted, but only the engine structure's own bytes are read.
    if (!address || length < static_cast<int32_t>(sizeof(TScSockAddrIn))) {
        fail(TSC_WSAEFAULT);
        return false;
    }
    // Copied instead of cast, because the caller's bytes need not be aligned for the structure.
    TScSockAddrIn in;
    std::memcpy(&in, address, sizeof in);
    if (in.family != TSC_AF_INET) {
        fail(TSC_WSAEAFNOSUPPORT);
        return false;
    }
    // Clears the host structure's padding too, which would otherwise hold leftover stack bytes.
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = in.port;  // both in network order
    out->sin_addr.s_addr = in.address;
    return true;
}

// A host socket address into an engine one; length is in-out. False (error set) when it does not
// fit or is not IPv4.
bool fromSystem(const sockaddr_storage& address, void* out, int32_t* length) {
    // A caller that does not want the address passes null. This comes before the family test, so
    // such a caller gets no error for a peer that is not IPv4.
    if (!out || !length)
        return true;
    if (address.ss_family != AF_INET) {
        fail(TSC_WSAEAFNOSUPPORT);
        return false;
    }
    // Tested before anything is written, so a failure leaves both the buffer and the length as
    // they were.
    if (*length < static_cast<int32_t>(sizeof(TScSockAddrIn))) {
        fail(TSC_WSAEFAULT);
        return false;
    }
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    TScSockAddrIn engine{};
    engine.family = TSC_AF_INET;
    engine.port = in.sin_port;
    engine.address = in.sin_addr.s_addr;
    std::memcpy(out, &engine, sizeof engine);
    *length = sizeof engine;
    return true;
}

// One option in both numberings. setOption and getOption refuse whatever has no row in the table.
struct OptionName {
    int32_t level, option;          // engine
    int systemLevel, systemOption;  // host
};
// Values travel as a single int in both directions, so an option whose host value is a structure
// cannot simply be added as a row.
const OptionName kOptions[] = {
    {TSC_SOL_SOCKET, TSC_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {TSC_SOL_SOCKET, TSC_SO_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
    {TSC_SOL_SOCKET, TSC_SO_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {TSC_SOL_SOCKET, TSC_SO_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {TSC_SOL_SOCKET, TSC_SO_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {TSC_SOL_SOCKET, TSC_SO_ERROR, SOL_SOCKET, SO_ERROR},
    {TSC_SOL_SOCKET, TSC_SO_TYPE, SOL_SOCKET, SO_TYPE},
    {TSC_IPPROTO_TCP, TSC_TCP_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {TSC_IPPROTO_IP, TSC_IP_TTL, IPPROTO_IP, IP_TTL},
};

// Level and option must both match, because option numbers are unique only within a level.
const OptionName* findOption(int32_t level, int32_t option) {
    for (const OptionName& o : kOptions) {
        if (o.level == level && o.option == option)
            return &o;
    }
    return nullptr;
}

// Lookup calls return their own family of codes, not errno values, so they need a separate
// mapping. The two names inside #ifdef are extensions that not every C library defines.
int32_t errorFromLookup(int code) {
    switch (code) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return TSC_WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return TSC_WSATRY_AGAIN;
        case EAI_MEMORY:
            return TSC_WSAENOBUFS;
        case EAI_SYSTEM:
            // Only with EAI_SYSTEM does errno hold the cause, and it must be read before another
            // call changes it.
            return TScPosixSockets::errorFromErrno(errno);
        default:
            return TSC_WSANO_RECOVERY;
    }
}
}  // namespace

// Several host numbers share one engine code, so the mapping cannot be reversed. Zero stays zero,
// which lets getOption pass "no pending error" through it.
int32_t TScPosixSockets::errorFromErrno(int error) {
    switch (error) {
        case 0:
            return 0;
        case EINTR:
            return TSC_WSAEINTR;
        case EBADF:
            return TSC_WSAEBADF;
        case EACCES:
        case EPERM:
            return TSC_WSAEACCES;
        case EFAULT:
            return TSC_WSAEFAULT;
        case EINVAL:
            return TSC_WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return TSC_WSAEMFILE;
        // A non-blocking connect that has not finished yet reads as "would block", as there.
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // On Linux both names have the same value, and a repeated case label would not compile.
        case EWOULDBLOCK:
#endif
        case EINPROGRESS:
            return TSC_WSAEWOULDBLOCK;
        case EALREADY:
            return TSC_WSAEALREADY;
        case ENOTSOCK:
            return TSC_WSAENOTSOCK;
        case EDESTADDRREQ:
            return TSC_WSAEDESTADDRREQ;
        case EMSGSIZE:
            return TSC_WSAEMSGSIZE;
        case EPROTOTYPE:
            return TSC_WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return TSC_WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return TSC_WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return TSC_WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP:
            return TSC_WSAEOPNOTSUPP;
        case EPFNOSUPPORT:
            return TSC_WSAEPFNOSUPPORT;
        case EAFNOSUPPORT:
            return TSC_WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return TSC_WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return TSC_WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return TSC_WSAENETDOWN;
        case ENETUNREACH:
            return TSC_WSAENETUNREACH;
        case ENETRESET:
            return TSC_WSAENETRESET;
        case ECONNABORTED:
            return TSC_WSAECONNABORTED;
        // Sending on a connection the peer has reset.
        case ECONNRESET:
        case EPIPE:
            return TSC_WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return TSC_WSAENOBUFS;
        case EISCONN:
            return TSC_WSAEISCONN;
        case ENOTCONN:
            return TSC_WSAENOTCONN;
        case ESHUTDOWN:
            return TSC_WSAESHUTDOWN;
        case ETIMEDOUT:
            return TSC_WSAETIMEDOUT;
        case ECONNREFUSED:
            return TSC_WSAECONNREFUSED;
        case ENAMETOOLONG:
            return TSC_WSAENAMETOOLONG;
        case EHOSTDOWN:
            return TSC_WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return TSC_WSAEHOSTUNREACH;
        // Unlisted errors end up here, so this code does not prove that an argument was bad.
        default:
            return TSC_WSAEINVAL;
    }
}

// The low byte is the major number and the high byte the minor: 0x0101 is 1.1 and passes, 0x0001
// is 1.0 and is refused. The code is returned directly and the thread's slot is not touched.
int32_t TScPosixSockets::startup(uint16_t version) {
    // Nothing to start here; only versions before 1.1 were ever refused.
    const int major = version & 0xFF, minor = version >> 8;
    return major > 1 || (major == 1 && minor >= 1) ? 0 : TSC_WSAVERNOTSUPPORTED;
}

// startup acquires nothing, so there is nothing to release; sockets still open stay open.
int32_t TScPosixSockets::cleanup() {
    return 0;
}

int32_t TScPosixSockets::getLastError() {
    return t_lastError;
}

// Changes the calling thread's slot only. Passing 0 is the way to clear it.
void TScPosixSockets::setLastError(int32_t code) {
    t_lastError = code;
}

// Family, type and protocol are checked in that order, and the first mismatch decides the error.
// Bluetooth requests are passed on before the type and protocol are looked at.
int32_t TScPosixSockets::socket(int32_t family, int32_t type, int32_t protocol) {
    if (family == TSC_AF_BTH)
        return m_bluetooth.socket(type, protocol);
    if (family != TSC_AF_INET)
        return fail(TSC_WSAEAFNOSUPPORT);
    int systemType;
    if (type == TSC_SOCK_STREAM)
        systemType = SOCK_STREAM;
    else if (type == TSC_SOCK_DGRAM)
        systemType = SOCK_DGRAM;
    else
        return fail(TSC_WSAESOCKTNOSUPPORT);
    int systemProtocol;
    // Zero lets the host choose by type. A named protocol must fit the type, so TCP on a datagram
    // socket is refused without asking the host.
    if (protocol == 0)
        systemProtocol = 0;
    else if (protocol == TSC_IPPROTO_TCP && type == TSC_SOCK_STREAM)
        systemProtocol = IPPROTO_TCP;
    else if (protocol == TSC_IPPROTO_UDP && type == TSC_SOCK_DGRAM)
        systemProtocol = IPPROTO_UDP;
    else
        return fail(TSC_WSAEPROTONOSUPPORT);
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    const int s = ::socket(AF_INET, systemType | SOCK_CLOEXEC, systemProtocol);
    return s < 0 ? failErrno() : s;
}

int32_t TScPosixSockets::close(int32_t s) {
    if (m_bluetooth.owns(s))
        return m_bluetooth.close(s);
    // Linux releases the descriptor even when close reports an error; never retry.
    return ::close(s) == 0 ? 0 : failErrno();
}

int32_t TScPosixSockets::bind(int32_t s, const void* address, int32_t length) {
    if (m_bluetooth.owns(s))
        return m_bluetooth.bind(s, address, length);
    sockaddr_in in;
    if (!toSystem(address, length, &in))
        return -1;
    // The host gets the size of its own structure; the engine's length only served the check in
    // toSystem.
    return ::bind(s, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : failErrno();
}

// There is no Bluetooth branch here: the descriptor goes to the host whichever layer made it. A
// negative backlog counts as 0.
int32_t TScPosixSockets::listen(int32_t s, int32_t backlog) {
    // The host caps the backlog itself.
    return ::listen(s, backlog < 0 ? 0 : backlog) == 0 ? 0 : failErrno();
}

int32_t TScPosixSockets::accept(int32_t s, void* address, int32_t* length) {
    if (m_bluetooth.owns(s))
        return m_bluetooth.accept(s, address, length);
    sockaddr_storage from;
    socklen_t fromLength = sizeof from;
    // Close-on-exec is not inherited from the listener, and setting it in a second call would
    // leave a gap in which another thread could start a program. Non-blocking mode is not
    // inherited on Linux either, so the new socket starts out blocking.
    const int n = ::accept4(s, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (n < 0)
        return failErrno();
    // The caller never learns this descriptor when the address cannot be delivered, so it has to
    // be closed here. The error code is already set, and the close does not alter it.
    if (!fromSystem(from, address, length)) {
        ::close(n);
        return -1;
    }
    return n;
}

int32_t TScPosixSockets::connect(int32_t s, const void* address, int32_t length) {
    if (m_bluetooth.owns(s))
        return m_bluetooth.connect(s, address, length);
    sockaddr_in in;
    if (!toSystem(address, length, &in))
        return -1;
    int r;
    // A signal that arrives during the wait is not a failed connection, so the call is repeated
    // instead of reporting it.
    do {
        r = ::connect(s, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } while (r != 0 && errno == EINTR);
    // On a non-blocking socket a connection still under way is reported as TSC_WSAEWOULDBLOCK. The
    // caller can then poll for TSC_POLL_WRITE and read TSC_SO_ERROR to learn how it ended.
    return r == 0 ? 0 : failErrno();
}

// Returns the number of bytes the host took, which on a stream may be fewer than asked; sending
// the rest is up to the caller.
int32_t TScPosixSockets::send(int32_t s, const void* data, int32_t length) {
    // A negative length would turn into a huge size in the cast below.
    if (length < 0)
        return fail(TSC_WSAEINVAL);
    // Without MSG_NOSIGNAL, writing to a broken stream raises SIGPIPE, which by default ends the
    // process. With it the call fails with EPIPE, which becomes TSC_WSAECONNRESET.
    const ssize_t n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    return n < 0 ? failErrno() : static_cast<int32_t>(n);
}

int32_t TScPosixSockets::sendTo(int32_t s, const void* data, int32_t length, const void* address,
                                int32_t addressLength) {
    if (length < 0)
        return fail(TSC_WSAEINVAL);
    sockaddr_in in;
    // The destination is required even on a connected socket; null fails with TSC_WSAEFAULT.
    if (!toSystem(address, addressLength, &in))
        return -1;
    const ssize_t n = ::sendto(s, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&in), sizeof in);
    return n < 0 ? failErrno() : static_cast<int32_t>(n);
}

// On a stream a result of 0 for a nonzero size means the peer has finished sending; it is not an
// error.
int32_t TScPosixSockets::recv(int32_t s, void* buffer, int32_t size) {
    if (size < 0)
        return fail(TSC_WSAEINVAL);
    const ssize_t n = ::recv(s, buffer, static_cast<size_t>(size), 0);
    return n < 0 ? failErrno() : static_cast<int32_t>(n);
}

// Uses recvmsg because its flags tell whether a datagram was cut. Both the sender's address and
// `truncated` are optional.
int32_t TScPosixSockets::recvFrom(int32_t s, void* buffer, int32_t size, void* address,
                                  int32_t* addressLength, bool* truncated) {
    if (size < 0)
        return fail(TSC_WSAEINVAL);
    sockaddr_storage from{};
    iovec part{buffer, static_cast<size_t>(size)};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(s, &message, 0);
    // Also set to false on failure, so the caller never reads a stale value. A 600-byte datagram
    // read into 512 bytes returns 512 with this set.
    if (truncated)
        *truncated = n >= 0 && (message.msg_flags & MSG_TRUNC) != 0;
    if (n < 0) {
        // A datagram that reached a closed port comes back as "refused" here and as "reset"
        // on the handheld, where the receiving code looks for it.
        if (errno == ECONNREFUSED)
            return fail(TSC_WSAECONNRESET);
        return failErrno();
    }
    // The data has already left the queue here, yet an address buffer that is too small still
    // makes the call fail.
    if (!fromSystem(from, address, addressLength))
        return -1;
    return static_cast<int32_t>(n);
}

// The table is searched before the value is checked, so an unknown option fails with
// TSC_WSAENOPROTOOPT even when the value is null. Of a longer value only the first four bytes
// count.
int32_t TScPosixSockets::setOption(int32_t s, int32_t level, int32_t option, const void* value,
                                   int32_t length) {
    const OptionName* name = findOption(level, option);
    if (!name)
        return fail(TSC_WSAENOPROTOOPT);
    if (!value || length < static_cast<int32_t>(sizeof(int32_t)))
        return fail(TSC_WSAEFAULT);
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    int systemValue = v;
    return ::setsockopt(s, name->systemLevel, name->systemOption, &systemValue, sizeof systemValue) == 0
               ? 0
               : failErrno();
}

// *length is the room on entry and the size of the result on success; at least four bytes are
// needed.
int32_t TScPosixSockets::getOption(int32_t s, int32_t level, int32_t option, void* value, int32_t* length) {
    const OptionName* name = findOption(level, option);
    if (!name)
        return fail(TSC_WSAENOPROTOOPT);
    if (!value || !length || *length < static_cast<int32_t>(sizeof(int32_t)))
        return fail(TSC_WSAEFAULT);
    int systemValue = 0;
    socklen_t systemLength = sizeof systemValue;
    if (::getsockopt(s, name->systemLevel, name->systemOption, &systemValue, &systemLength) != 0)
        return failErrno();
    // On Linux the buffer sizes read back as twice what was set, because the kernel adds room for
    // its own bookkeeping.
    int32_t v = systemValue;
    // The pending error and the socket type are values in host numbering and need translating; the
    // others pass unchanged. Reading the pending error also clears it in the host, so a second
    // read gives 0.
    if (name->systemOption == SO_ERROR && name->systemLevel == SOL_SOCKET)
        v = errorFromErrno(systemValue);
    else if (name->systemOption == SO_TYPE && name->systemLevel == SOL_SOCKET)
        v = systemValue == SOCK_STREAM ? TSC_SOCK_STREAM : systemValue == SOCK_DGRAM ? TSC_SOCK_DGRAM : 0;
    std::memcpy(value, &v, sizeof v);
    *length = sizeof v;
    return 0;
}

int32_t TScPosixSockets::ioctl(int32_t s, uint32_t command, uint32_t* argument) {
    if (!argument)
        return fail(TSC_WSAEFAULT);
    if (command == TSC_FIONBIO) {
        // F_SETFL replaces the whole set of status flags, so the current ones are read first and
        // only the non-blocking bit is changed.
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0)
            return failErrno();
        const int wanted = *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
        return ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : failErrno();
    }
    // On a stream this is the number of bytes waiting; on a Linux UDP socket it is the size of the
    // next datagram.
    if (command == TSC_FIONREAD) {
        int waiting = 0;
        if (::ioctl(s, FIONREAD, &waiting) != 0)
            return failErrno();
        *argument = static_cast<uint32_t>(waiting);
        return 0;
    }
    return fail(TSC_WSAEINVAL);
}

int32_t TScPosixSockets::getSockName(int32_t s, void* address, int32_t* length) {
    if (m_bluetooth.owns(s))
        return m_bluetooth.getSockName(s, address, length);
    // The address is the whole result here, so null is an error, unlike in accept and recvFrom.
    // fromSystem alone would take it for "not wanted" and report success.
    if (!address || !length)
        return fail(TSC_WSAEFAULT);
    sockaddr_storage own{};
    socklen_t ownLength = sizeof own;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
        return failErrno();
    return fromSystem(own, address, length) ? 0 : -1;
}

// Returns how many entries are ready, 0 when the time runs out. A negative timeout waits without
// limit.
int32_t TScPosixSockets::poll(TScPollEntry* entries, int32_t count, int32_t timeoutMs) {
    // The limit guards the fixed array below. A count of 0 is allowed and simply waits out the
    // timeout.
    if (count < 0 || count > TSC_POLL_CAPACITY || (count > 0 && !entries))
        return fail(TSC_WSAEINVAL);
    pollfd fds[TSC_POLL_CAPACITY];
    for (int32_t i = 0; i < count; ++i) {
        // Like a descriptor set, an invalid descriptor fails the whole call.
        if (entries[i].descriptor < 0)
            return fail(TSC_WSAENOTSOCK);
        short events = 0;
        if (entries[i].wanted & TSC_POLL_READ)
            events |= POLLIN;
        if (entries[i].wanted & TSC_POLL_WRITE)
            events |= POLLOUT;
        if (entries[i].wanted & TSC_POLL_EXCEPT)
            events |= POLLPRI;
        fds[i] = pollfd{entries[i].descriptor, events, 0};
        // Cleared before the wait, so no readiness from an earlier call remains if the wait itself
        // fails.
        entries[i].ready = 0;
    }
    int r;
    do {
        // After a signal the wait starts again with the full timeout, so it can last longer than
        // timeoutMs in total.
        r = ::poll(fds, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return failErrno();
    int32_t readyCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const short got = fds[i].revents;
        // The host marks a descriptor that is not open this way instead of failing, so the whole
        // call is failed here, even if other entries are ready.
        if (got & POLLNVAL)
            return fail(TSC_WSAENOTSOCK);
        // The sets a select fills from the same conditions: an error or a hang-up is readable
        // (the read reports it) and an error is writable (a failed connect finished).
        uint16_t ready = 0;
        if (got & (POLLIN | POLLHUP | POLLERR))
            ready |= TSC_POLL_READ;
        if (got & (POLLOUT | POLLERR))
            ready |= TSC_POLL_WRITE;
        if (got & POLLPRI)
            ready |= TSC_POLL_EXCEPT;
        // The host reports errors and hang-ups even when not asked for them. An entry that wants
        // only writing and gets just a hang-up has the read bit masked off and is not counted.
        entries[i].ready = ready & entries[i].wanted;
        if (entries[i].ready)
            ++readyCount;
    }
    return readyCount;
}

// Delivers the first IPv4 address in network order and returns 0 or an error code; the thread's
// error slot is not used. The lookup blocks the calling thread.
int32_t TScPosixSockets::getAddrInfo(const char* name, uint32_t* address, char* canonicalName,
                                     int32_t nameSize) {
    if (!name || !address)
        return TSC_WSAEFAULT;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the host would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(name, nullptr, &hints, &found);
    if (r != 0)
        return errorFromLookup(r);
    // Stands if the lookup succeeds but the list has no IPv4 entry.
    int32_t result = TSC_WSANO_DATA;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        sockaddr_in in;
        std::memcpy(&in, a->ai_addr, sizeof in);
        *address = in.sin_addr.s_addr;
        // The host puts the canonical name on the first list entry only, so it is read from
        // `found` and not from the entry in hand. Without one, the name asked for is given back.
        if (canonicalName)
            copyText(canonicalName, nameSize, found->ai_canonname ? found->ai_canonname : name);
        result = 0;
        break;
    }
    ::freeaddrinfo(found);
    return result;
}

// The reverse lookup: takes an address in network order and returns its code directly, like
// getAddrInfo. A name that does not fit is cut, not refused.
int32_t TScPosixSockets::getNameInfo(uint32_t address, char* name, int32_t nameSize) {
    if (!name || nameSize <= 0)
        return TSC_WSAEFAULT;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its dotted number would come
    // back as if it were a name.
    const int r = ::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host, nullptr,
                                0, NI_NAMEREQD);
    if (r != 0)
        return errorFromLookup(r);
    copyText(name, nameSize, host);
    return 0;
}

int32_t TScPosixSockets::getHostName(char* name, int32_t size) {
    if (!name || size <= 0)
        return fail(TSC_WSAEFAULT);
    char host[HOST_NAME_MAX + 1];
    if (::gethostname(host, sizeof host) != 0)
        return failErrno();
    // The host need not terminate a name it had to cut.
    host[HOST_NAME_MAX] = 0;
    // Unlike getNameInfo, this refuses a buffer that is too small. A name of 8 characters needs a
    // size of 9 for the terminator.
    if (std::strlen(host) >= static_cast<size_t>(size))
        return fail(TSC_WSAEFAULT);
    copyText(name, size, host);
    return 0;
}

// Writes one entry per IPv4 address, so an interface with two addresses appears twice. It stops at
// capacity without saying that more exist.
int32_t TScPosixSockets::getInterfaces(TScInterfaceAddress* out, int32_t capacity) {
    if (capacity < 0 || (capacity > 0 && !out))
        return fail(TSC_WSAEFAULT);
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return failErrno();
    int32_t n = 0;
    for (const ifaddrs* i = list; i && n < capacity; i = i->ifa_next) {
        // An interface without an address is listed with a null pointer, so that is tested before
        // the family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        TScInterfaceAddress& a = out[n++];
        // Whatever the host does not supply stays zero, and the flags below are added to an empty
        // set.
        a = TScInterfaceAddress{};
        copyText(a.name, sizeof a.name, i->ifa_name ? i->ifa_name : "");
        sockaddr_in in;
        std::memcpy(&in, i->ifa_addr, sizeof in);
        a.address = in.sin_addr.s_addr;
        if (i->ifa_netmask) {
            std::memcpy(&in, i->ifa_netmask, sizeof in);
            a.netmask = in.sin_addr.s_addr;
        }
        // On Linux this pointer shares its place with the peer address of a point-to-point link,
        // so the flag must confirm that it is a broadcast address.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
            std::memcpy(&in, i->ifa_broadaddr, sizeof in);
            a.broadcast = in.sin_addr.s_addr;
            a.flags |= TSC_IFF_BROADCAST;
        }
        if (i->ifa_flags & IFF_UP)
            a.flags |= TSC_IFF_UP;
        if (i->ifa_flags & IFF_LOOPBACK)
            a.flags |= TSC_IFF_LOOPBACK;
    }
    ::freeifaddrs(list);
    return n;
}

// Nothing is checked here first; the query reaches the registry as the caller gave it, null
// included.
int32_t TScPosixSockets::setService(const TScServiceQuerySet* query, int32_t operation, uint32_t flags) {
    return TScBtServiceRegistry::setService(this, query, operation, flags);
}

TScPosixSockets* tscPosixSockets() {
    // Never destroyed and outside every heap: an abandoned host lookup may still call it while
    // the process ends.
    alignas(TScPosixSockets) static unsigned char storage[sizeof(TScPosixSockets)];
    // The first call constructs the object, and the language makes that safe between threads. The
    // static is only a pointer into raw bytes, so no destructor is registered for process exit.
    static TScPosixSockets* instance = new (storage) TScPosixSockets();
    return instance;
}
