#pragma once
#include <cstdint>

#include "engine/net/channels/TScCommKind.h"
#include "engine/net/scheduler/TScLifeFlag.h"
#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/sockets/TScCommListener.h"

class TScAddress;
class TScCommChannel;
class TScMessagePacket;
class TScPacketDispatcher;
class TScTaggedPacket;
class TScTransport;

// What goes with each message a handler sends.
struct TScSendInfo {
    int32_t deliveryType;  // TScDeliveryType
    int32_t target;        // reserved, -1
    uint16_t receiverId;
};

// The one object through which the game communicates: opens a transport of a kind, listens,
// connects or accepts, sends messages addressed to 16-bit receiver ids and reports connection
// events to its listeners (not owned). Inside it stacks the transport, a channel (owned) with
// its protocol and the packet dispatcher, which hands each received message to the receiver
// (not owned) registered under the message's receiver id. Listeners and receivers may close or
// delete the handler from their callbacks.
class TScCommHandler : private TScCommListener, private TScPacketReceiver {
public:
    enum : int32_t {
        // The most bytes of a message (receiver id and payload) and of a datagram.
        MAX_SIZE = 1450,
    };

    // messageCapacity and datagramSize above 1450 become 1450. The game uses (128, 32, 512):
    // payloads of 1 to 125 bytes, 32 queued messages and sequence numbers, 512-byte datagrams.
    TScCommHandler(int32_t messageCapacity, int32_t window, int32_t datagramSize);
    // Lets go of the transport's reports, then deletes the transport (closing it), the channel
    // and the dispatcher.
    ~TScCommHandler() override;
    TScCommHandler(const TScCommHandler&) = delete;
    TScCommHandler& operator=(const TScCommHandler&) = delete;

    // False when memory runs out (nothing added) or the listener is not there.
    bool addListener(TScCommListener* listener) { return m_listeners.append(listener); }
    bool removeListener(TScCommListener* listener) { return m_listeners.remove(listener); }
    // Registers the receiver under its receiver id, replacing any other; false before open.
    bool addReceiver(TScPacketReceiver* receiver);
    void removeReceiver(TScPacketReceiver* receiver);

    // Builds the transport, dispatcher and channel of the kind (TScCommKind); the channel then
    // flushes once per frame. True also when already open; false for an unknown kind or when
    // memory runs out (nothing stays built).
    bool open(int32_t kind);
    // Binds the transport to the address (any port without one) and listens: 0, or -1.
    int32_t listen(const TScAddress* address, int32_t backlog);
    // Connects to the address, binding to the cached port (any when 0) first unless listening.
    // The transport's result: 0 under way, -1 refused.
    int32_t connect(const TScAddress* address);
    // Lets other's transport become this listening handler's next accepted connection; it
    // reports to other. The transport's result.
    int32_t accept(TScCommHandler* other);
    // Queues one message of 1 to capacity - 3 payload bytes for the next flush: 1, or 0 when the
    // handler is closed, the payload is refused or the queue is full.
    int32_t send(const void* data, int32_t length, const TScSendInfo* info);
    // Stops the transport and its reports; sends are refused until the next connection. 0.
    int32_t close();
    // The bound port, -1 before open.
    int32_t getLocalPort();

    bool isClosed() const { return m_closed; }
    int32_t getMessageCapacity() const { return m_messageCapacity; }
    int32_t getWindow() const { return m_window; }
    int32_t getDatagramSize() const { return m_datagramSize; }
    int32_t getKind() const { return m_kind; }
    TScTransport* getTransport() const { return m_transport; }
    TScCommChannel* getChannel() const { return m_channel; }

private:
    void onConnected() override;
    void onDisconnected(int32_t code) override;
    void onAccepted() override;
    void onWritable() override {}
    void onDatagram(const uint8_t*, int32_t, TScAddress*, int32_t) override {}
    // A datagram from the transport, copied and handed to the channel.
    void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) override;

    // Stores the channels and makes the receive packet; false when memory runs out.
    bool attachChannels(TScCommChannel* receiveChannel, TScCommChannel* sendChannel);
    // Makes the transport report to this handler (again after a close).
    bool hookTransport();
    void unhookTransport();
    void destroyParts();

    TScCommChannel* m_receiveChannel = nullptr;
    TScCommChannel* m_sendChannel = nullptr;
    TScTaggedPacket* m_receivePacket = nullptr;
    TScNetList m_listeners;
    int32_t m_messageCapacity;
    int32_t m_window;
    int32_t m_datagramSize;
    bool m_closed = true;
    TScPacketDispatcher* m_dispatcher = nullptr;  // owned by the channel
    TScCommChannel* m_channel = nullptr;
    TScTransport* m_transport = nullptr;
    TScMessagePacket* m_message = nullptr;
    uint16_t m_localPort = 0;
    int32_t m_kind = 0;
    bool m_bound = false;
    TScLifeFlag m_life;
};
