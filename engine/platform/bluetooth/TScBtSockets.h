#pragma once
#include <cstdint>
#include <mutex>

class TScSocketApi;
struct TScBtAdapter;

// Family-32 stream sockets (RFCOMM) of the emulated adapter (TScBtAdapter), as Unix-domain stream
// sockets: binding makes the socket file of the adapter's address and a channel, connecting to a
// device address and channel reaches that file. The POSIX sockets layer hands every family-32
// socket to this class; everything not named here (listen, send, receive, poll, options) works on
// the descriptor as it is.
//
// A bound channel is held by an flock on its ".lock" file for as long as the socket lives, so a
// socket file whose lock is free was left by a process that ended: binding replaces it.
class TScBtSockets {
public:
    // Bluetooth sockets one process may hold.
    enum : int32_t { CAPACITY = 128 };

    // errors: where failures leave their engine error code.
    explicit TScBtSockets(TScSocketApi* errors);
    TScBtSockets(const TScBtSockets&) = delete;
    TScBtSockets& operator=(const TScBtSockets&) = delete;

    // Stream sockets only, protocol 0 or RFCOMM.
    int32_t socket(int32_t type, int32_t protocol);
    // True when s is one of this class's sockets.
    bool owns(int32_t s) const;
    // Channel 0 takes the first free channel from 1 to 30. The device address must be 0 or the
    // adapter's own.
    int32_t bind(int32_t s, const void* address, int32_t length);
    // Reaches the socket of that device and channel at once, or fails (refused when no socket
    // listens there).
    int32_t connect(int32_t s, const void* address, int32_t length);
    // The new descriptor, bound to the listener's channel. The peer's device address is not
    // known here: a requested address comes back with device 0 and channel 0.
    int32_t accept(int32_t s, void* address, int32_t* length);
    // The 40-byte form with the adapter's address and the bound channel (0 when unbound).
    int32_t getSockName(int32_t s, void* address, int32_t* length);
    // Closes the descriptor and gives its channel back.
    int32_t close(int32_t s);

private:
    struct Entry {
        int32_t descriptor;  // -1: free
        int32_t channel;
        uint64_t device;
        int lockDescriptor;  // -1 unless this socket holds its channel
        char path[108];      // the socket file it made, removed at close
    };

    int32_t fail(int32_t code);
    int32_t failErrno();
    Entry* find(int32_t s);
    const Entry* find(int32_t s) const;
    Entry* addEntry(int32_t s);
    // Takes the channel's lock and binds the socket file there. 1 bound, 0 the channel is in use,
    // -1 failed (error set).
    int32_t claim(Entry* entry, const TScBtAdapter& adapter, int32_t channel);

    TScSocketApi* m_errors;
    mutable std::mutex m_lock;
    Entry m_entries[CAPACITY];
};
