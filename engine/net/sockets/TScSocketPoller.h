#pragma once
#include <cstdint>

#include "engine/core/shell/TScSocketApi.h"

class TScSocket;

// Interest of a registered socket, fixed from its state when it is added.
enum : uint8_t {
    TSC_INTEREST_CONNECT = 0x01,
    TSC_INTEREST_ACCEPT = 0x02,
    TSC_INTEREST_STREAM_WRITE = 0x04,
    TSC_INTEREST_DATAGRAM_WRITE = 0x08,
    TSC_INTEREST_STREAM_READ = 0x10,
    TSC_INTEREST_DATAGRAM_READ = 0x20,
};

// Tests every registered socket once per frame without waiting and turns what it finds into
// calls on the sockets: reads first, then writability, then failed connects, each scan in entry
// order. Owned by the network scheduler. Callbacks may close, delete or create sockets: a socket
// removed during a poll gets no further calls in that poll.
class TScSocketPoller {
public:
    enum : int32_t {
        CAPACITY = 64,
        BUFFER_SIZE = 4096,  // the receive buffer all sockets share
    };

    // Null when memory runs out.
    static TScSocketPoller* create(TScSocketApi* api);
    ~TScSocketPoller();
    TScSocketPoller(const TScSocketPoller&) = delete;
    TScSocketPoller& operator=(const TScSocketPoller&) = delete;

    // Registers the socket in the first free entry, with the interest of its state; false when
    // all entries are in use. Does not look for the socket among the registered ones.
    bool add(TScSocket* socket);
    // Frees the socket's entry; nothing when it is not registered.
    void remove(const TScSocket* socket);
    bool contains(const TScSocket* socket) const { return indexOf(socket) >= 0; }
    // The interest of a registered socket, 0 when not registered.
    int32_t getInterest(const TScSocket* socket) const;
    int32_t getCount() const { return m_count; }

    // One poll with zero time-out and the scans; returns the last error code (0 for none).
    int32_t poll();

    // The interest a socket in this state is registered with.
    static uint8_t interestOf(int32_t state);

private:
    struct Entry {
        TScSocket* socket;  // null: free
        uint32_t serial;    // tells a socket apart from one registered in the entry later
        uint8_t interest;
        bool writeIdle;
        uint8_t ready;  // TSC_POLL_* bits still to dispatch in the poll under way
    };

    explicit TScSocketPoller(TScSocketApi* api, uint8_t* buffer);
    int32_t indexOf(const TScSocket* socket) const;
    void freeEntry(Entry& entry);
    bool stillHolds(int32_t index, const TScSocket* socket, uint32_t serial) const;
    // Fills the poll list; returns how many descriptors it holds.
    int32_t gather();
    void collect(int32_t polled);
    // False when the read scan must end for this poll.
    bool readEntry(int32_t index);
    bool readDatagram(int32_t index);
    void readStream(int32_t index);
    void writeEntry(int32_t index);
    void exceptEntry(int32_t index);
    // Removes the entry, then tells the socket.
    void dropAndReport(int32_t index, int32_t event, int32_t code);

    TScSocketApi* m_api;
    uint8_t* m_buffer;
    Entry m_entries[CAPACITY];
    TScPollEntry m_polled[CAPACITY];
    uint8_t m_polledEntry[CAPACITY];  // entry index of each polled descriptor
    uint32_t m_serial = 0;
    int32_t m_count = 0;
};
