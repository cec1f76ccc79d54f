/*
 * Carries RFCOMM-style sockets over Unix-domain stream sockets, turning a device address and
 * channel into a file path in the adapter's folder. A fixed table, guarded by one mutex, records
 * for each descriptor its channel, its device and, if it bound, the lock and socket file it holds.
 * Binding takes the channel's lock before it touches the socket file, and closing gives them up in
 * the reverse order. Connecting needs no lock file: it computes the peer's path and lets the
 * kernel tell whether somebody listens. Calls that may block run without the mutex.
 */
#include "engine/platform/bluetooth/TScBtSockets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/platform/TScPosixSockets.h"
#include "engine/platform/bluetooth/TScBtAdapter.h"

namespace {
// The largest 48-bit device address; connect refuses anything above it.
constexpr uint64_t kDeviceMask = 0xFFFFFFFFFFFFull;

// The engine structure of a family-32 address; false when it is too short or of another family.
bool readAddress(const void* address, int32_t length, TScSockAddrBth* out) {
    if (!address || length < static_cast<int32_t>(sizeof(TScSockAddrBth)))
        return false;
    // Copied out, so the caller's buffer needs no particular alignment; the length was checked
    // first.
    std::memcpy(out, address, sizeof *out);
    return out->family == TSC_AF_BTH;
}

bool unixAddress(const std::string& path, sockaddr_un* out) {
    std::memset(out, 0, sizeof *out);
    out->sun_family = AF_UNIX;
    // The path needs room for its terminating zero: with the 108 bytes of sun_path on Linux, 107
    // characters are the most. claim relies on this limit when it copies the path into the entry.
    if (path.size() >= sizeof out->sun_path)
        return false;
    std::memcpy(out->sun_path, path.c_str(), path.size() + 1);
    return true;
}
}  // namespace

TScBtSockets::TScBtSockets(TScSocketApi* errors) : m_errors(errors) {
    // Free entries must hold -1, as 0 is a valid descriptor.
    for (Entry& e : m_entries) e = Entry{-1, 0, 0, -1, {}};
}

int32_t TScBtSockets::fail(int32_t code) {
    m_errors->setLastError(code);
    return -1;
}

int32_t TScBtSockets::failErrno() {
    // errno must still be that of the failed call, so callers that close something in between save
    // and restore it.
    return fail(TScPosixSockets::errorFromErrno(errno));
}

TScBtSockets::Entry* TScBtSockets::find(int32_t s) {
    for (Entry& e : m_entries) {
        // Without the test of s, a caller's -1 would match a free entry.
        if (e.descriptor == s && s >= 0)
            return &e;
    }
    return nullptr;
}

const TScBtSockets::Entry* TScBtSockets::find(int32_t s) const {
    return const_cast<TScBtSockets*>(this)->find(s);
}

// The caller holds m_lock. Null means that all CAPACITY entries are in use.
TScBtSockets::Entry* TScBtSockets::addEntry(int32_t s) {
    for (Entry& e : m_entries) {
        if (e.descriptor < 0) {
            e = Entry{s, 0, 0, -1, {}};
            return &e;
        }
    }
    return nullptr;
}

bool TScBtSockets::owns(int32_t s) const {
    // The mutex is not recursive, so methods that already hold it call find instead.
    std::lock_guard<std::mutex> hold(m_lock);
    return find(s) != nullptr;
}

int32_t TScBtSockets::socket(int32_t type, int32_t protocol) {
    if (type != TSC_SOCK_STREAM)
        return fail(TSC_WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != TSC_BTHPROTO_RFCOMM)
        return fail(TSC_WSAEPROTONOSUPPORT);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return failErrno();
    std::lock_guard<std::mutex> hold(m_lock);
    // With the table full the new descriptor is closed again, or nobody would be left to close it.
    if (!addEntry(s)) {
        ::close(s);
        return fail(TSC_WSAEMFILE);
    }
    return s;
}

int32_t TScBtSockets::bind(int32_t s, const void* address, int32_t length) {
    TScSockAddrBth wanted;
    if (!readAddress(address, length, &wanted))
        return fail(TSC_WSAEFAULT);
    TScBtAdapter adapter;
    int32_t error = 0;
    if (!TScBtAdapter::current(&adapter, &error))
        return fail(error);
    if (wanted.device != 0 && wanted.device != adapter.device)
        return fail(TSC_WSAEADDRNOTAVAIL);
    if (wanted.channel > TScBtAdapter::LAST_CHANNEL)
        return fail(TSC_WSAEINVAL);
    std::lock_guard<std::mutex> hold(m_lock);
    Entry* entry = find(s);
    if (!entry)
        return fail(TSC_WSAENOTSOCK);
    // This socket already holds a channel; a second one would overwrite the lock and path that
    // close needs.
    if (entry->lockDescriptor >= 0)
        return fail(TSC_WSAEINVAL);
    const int32_t channel = static_cast<int32_t>(wanted.channel);
    // Channel 0 gives the range 1 to 30, channel 7 just 7 to 7.
    const int32_t first = channel ? channel : TScBtAdapter::FIRST_CHANNEL;
    const int32_t last = channel ? channel : TScBtAdapter::LAST_CHANNEL;
    for (int32_t c = first; c <= last; ++c) {
        // Only 0, a channel in use, moves on to the next one. A real error ends the search with
        // its code already set, and a range used up falls through to the address-in-use error.
        const int32_t claimed = claim(entry, adapter, c);
        if (claimed != 0)
            return claimed > 0 ? 0 : -1;
    }
    return fail(TSC_WSAEADDRINUSE);
}

// Runs with m_lock held. The entry is filled in only after everything has succeeded, so a failure
// leaves the socket unbound, and closing the lock file's descriptor releases the lock.
int32_t TScBtSockets::claim(Entry* entry, const TScBtAdapter& adapter, int32_t channel) {
    const std::string path = adapter.socketPath(adapter.device, channel);
    sockaddr_un to;
    if (!unixAddress(path, &to))
        return fail(TSC_WSAENAMETOOLONG);
    // The lock file is created when missing and stays after close; the flock on it is what counts.
    // If it were removed, one process could hold the old file while another locked a new one of
    // the same name.
    const int lock = ::open(adapter.lockPath(adapter.device, channel).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return failErrno();
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that is locked next.
    if (fstat(lock, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(lock);
        return fail(TSC_WSAEACCES);
    }
    // Each open has a flock of its own, so a channel held by another socket of this same process
    // is refused as well.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lock);
        if (error == EWOULDBLOCK)
            return 0;
        errno = error;
        return failErrno();
    }
    // The channel is ours now: a socket file still there was left by a process that ended.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // close may change errno, so the error of the failed call is kept across it.
        const int error = errno;
        ::close(lock);
        errno = error;
        return failErrno();
    }
    if (::bind(entry->descriptor, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        const int error = errno;
        ::close(lock);
        errno = error;
        return failErrno();
    }
    entry->channel = channel;
    entry->device = adapter.device;
    entry->lockDescriptor = lock;
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    return 1;
}

int32_t TScBtSockets::connect(int32_t s, const void* address, int32_t length) {
    TScSockAddrBth peer;
    if (!readAddress(address, length, &peer))
        return fail(TSC_WSAEFAULT);
    // Unlike bind, connect has no wildcards: device 0 and channel 0 are both refused.
    if (peer.device == 0 || peer.device > kDeviceMask)
        return fail(TSC_WSAEADDRNOTAVAIL);
    if (peer.channel < TScBtAdapter::FIRST_CHANNEL || peer.channel > TScBtAdapter::LAST_CHANNEL)
        return fail(TSC_WSAEINVAL);
    // owns takes and releases the mutex, so a connect that waits does not hold up other sockets.
    if (!owns(s))
        return fail(TSC_WSAENOTSOCK);
    TScBtAdapter adapter;
    int32_t error = 0;
    // The adapter supplies only the folder here; the device in the path is the peer's.
    if (!TScBtAdapter::current(&adapter, &error))
        return fail(error);
    sockaddr_un to;
    if (!unixAddress(adapter.socketPath(peer.device, static_cast<int32_t>(peer.channel)), &to))
        return fail(TSC_WSAENAMETOOLONG);
    int r;
    do {
        r = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (r != 0 && errno == EINTR);
    if (r == 0)
        return 0;
    // Nobody there (no file, or a file nobody listens on) and a listener that takes no more
    // connections all read as a refusal, as a device that does not answer on that channel.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN)
        return fail(TSC_WSAECONNREFUSED);
    return failErrno();
}

int32_t TScBtSockets::accept(int32_t s, void* address, int32_t* length) {
    // Checked before accepting, so that a bad buffer does not cost a waiting connection.
    if (address && (!length || *length < static_cast<int32_t>(sizeof(TScSockAddrBth))))
        return fail(TSC_WSAEFAULT);
    // This may wait for a peer, so the mutex is taken only afterwards.
    const int n = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (n < 0)
        return failErrno();
    std::lock_guard<std::mutex> hold(m_lock);
    // The listener may have been closed during the wait; the new entry then keeps channel 0 and
    // device 0.
    const Entry* listener = find(s);
    Entry* entry = addEntry(n);
    if (!entry) {
        ::close(n);
        return fail(TSC_WSAEMFILE);
    }
    if (listener) {
        // Only channel and device are copied. lockDescriptor stays -1, so closing an accepted
        // socket does not take the channel from its listener.
        entry->channel = listener->channel;
        entry->device = listener->device;
    }
    if (address) {
        TScSockAddrBth peer{};
        peer.family = TSC_AF_BTH;
        std::memcpy(address, &peer, sizeof peer);
        *length = sizeof peer;
    }
    return n;
}

int32_t TScBtSockets::getSockName(int32_t s, void* address, int32_t* length) {
    if (!address || !length || *length < static_cast<int32_t>(sizeof(TScSockAddrBth)))
        return fail(TSC_WSAEFAULT);
    TScSockAddrBth own{};
    own.family = TSC_AF_BTH;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const Entry* entry = find(s);
        if (!entry)
            return fail(TSC_WSAENOTSOCK);
        own.device = entry->device;
        own.channel = static_cast<uint32_t>(entry->channel);
    }
    // A socket that never bound is on this process's adapter.
    if (own.device == 0) {
        TScBtAdapter adapter;
        int32_t error = 0;
        // If the adapter cannot be set up, the device stays 0 and the call still succeeds.
        if (TScBtAdapter::current(&adapter, &error))
            own.device = adapter.device;
    }
    std::memcpy(address, &own, sizeof own);
    *length = sizeof own;
    return 0;
}

int32_t TScBtSockets::close(int32_t s) {
    {
        // The entry is freed before the descriptor is closed: the kernel may hand out the same
        // number at once, and another thread's new entry for it must not be mistaken for this one.
        std::lock_guard<std::mutex> hold(m_lock);
        if (Entry* entry = find(s)) {
            // The file goes before the lock, so a later binder never meets a live one.
            if (entry->lockDescriptor >= 0) {
                ::unlink(entry->path);
                ::close(entry->lockDescriptor);
            }
            *entry = Entry{-1, 0, 0, -1, {}};
        }
    }
    // A descriptor without an entry is closed too.
    return ::close(s) == 0 ? 0 : failErrno();
}
