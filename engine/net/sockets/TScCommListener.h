#pragma once
#include <cstdint>

class TScAddress;

// Connection events of a socket or transport. The code of a socket-level disconnection is 0 for
// an orderly close or a failed connect, -1 for a failed accept, otherwise the error code.
class TScCommListener {
public:
    virtual ~TScCommListener() = default;
    virtual void onConnected() = 0;
    virtual void onDisconnected(int32_t code) = 0;
    virtual void onAccepted() = 0;
    // Room to send again after a send.
    virtual void onWritable() {}
};

// Where a received datagram came from.
struct TScPacketSource {
    TScAddress* address;
};

// Received bytes. The data lives in the poller's shared receive buffer and is valid only during
// the call: a receiver copies what it keeps. A receiver registered with a communication handler
// gets the messages addressed to its receiver id.
class TScPacketReceiver {
public:
    explicit TScPacketReceiver(uint16_t receiverId = 0) : m_receiverId(receiverId) {}
    virtual ~TScPacketReceiver() = default;
    // A datagram and its sender (the socket's own address object, overwritten by the next one).
    virtual void onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t flags) = 0;
    // Stream data (no source) or a datagram (its source).
    virtual void onReceive(const uint8_t* data, int32_t length, const TScPacketSource* source) = 0;

    // The handler reads the id when the receiver is added or removed: change it only while the
    // receiver is not registered.
    uint16_t getReceiverId() const { return m_receiverId; }
    void setReceiverId(uint16_t id) { m_receiverId = id; }

private:
    uint16_t m_receiverId;
};
