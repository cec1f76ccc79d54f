#pragma once
#include <cstdint>

#include "engine/net/channels/TScChannelProtocol.h"
#include "engine/net/channels/TScCommKind.h"
#include "engine/net/channels/TScPacketLayer.h"
#include "engine/net/packets/TScPacketPool.h"
#include "engine/net/scheduler/TScLifeFlag.h"
#include "engine/net/scheduler/TScNetTaskList.h"

// Sits between the communication handler and the packet dispatcher below it (owned). Outgoing
// messages wait in a priority queue; once per frame, through the scheduler's task list, the
// channel lets its protocol plan one datagram, selects the messages that fit and hands the
// datagram down. Reliable- and unreliable-class messages never share a datagram. Received
// datagrams are parsed into message views, which go down to the dispatcher for delivery.
// Everything is made by init: queueing, flushing and receiving allocate nothing.
class TScCommChannel : public TScForwardingLayer, private TScNetTask {
public:
    enum : int32_t {
        RECEIVE_CAPACITY = 512,
        MAX_SELECTED = 200,
        // The entries of a datagram besides its messages: header and count, sequence number,
        // acknowledgement, time stamp and echo.
        FIXED_ENTRY_BYTES = 17,
        // Tag and length before each message.
        MESSAGE_ENTRY_BYTES = 3,
    };

    // next: the dispatcher (owned); window: queue and pool length, and the sequence window.
    TScCommChannel(TScPacketLayer* next, int32_t datagramSize, int32_t messageCapacity, int32_t window,
                   int32_t kind);
    // Stops flushing; deletes the queue, the protocol and the dispatcher.
    ~TScCommChannel() override;

    // Makes the pools and the protocol and starts flushing every frame; false when memory runs
    // out, the kind is unknown or networking is not running.
    bool init() override;
    // A received datagram (a tagged packet): the number of messages delivered.
    int32_t receive(TScPacket* datagram, int32_t flags) override;
    // flush 0: queues the message (1, or 0 when refused); otherwise flushes and returns the
    // transport's send result.
    int32_t send(TScPacket* message, int32_t flush) override;

    // Copies the message into the queue: 1, or 0 when the pool is exhausted or the message could
    // never fit a datagram. A type-3 message replaces the last queued type-3 message of its
    // receiver whose stamp is greater.
    int32_t queueMessage(const TScMessagePacket* message);
    // Sends at most one datagram; the transport's send result (0 for none).
    int32_t flush();

    int32_t getQueuedCount() const { return m_queued; }
    // The queued message at that position, null beyond the end.
    const TScMessagePacket* getQueued(int32_t index) const;
    TScChannelProtocol* getProtocol() const { return m_protocol; }

private:
    struct Node {
        TScMessagePacket* message;
        Node* next;
    };

    void run() override;
    void releaseParts();
    static bool isReliable(int32_t deliveryType);
    // Marks the messages of one class that fit the budget; returns how many.
    int32_t select(bool reliable, int32_t budget);
    // Takes the first placed selected messages off the queue.
    void removePlaced(int32_t placed);
    void insert(Node* node);
    void release(Node* node);

    TScChannelProtocol* m_protocol = nullptr;
    TScPacketPool m_pool;
    Node* m_nodes = nullptr;
    Node* m_free = nullptr;
    Node* m_head = nullptr;
    int32_t m_queued = 0;
    int32_t m_messageCapacity;
    int32_t m_window;
    int32_t m_datagramSize;
    int32_t m_kind;
    TScMessagePacket* m_receive = nullptr;
    // The selected messages of a flush, null-terminated; empty between flushes.
    TScMessagePacket** m_selection = nullptr;
    bool m_posted = false;
    TScLifeFlag m_life;
};
