#pragma once
#include <cstdint>

class TScPacket;

// One layer of the packet path between the communication handler and its transport. Each layer
// knows the layer below it.
class TScPacketLayer {
public:
    explicit TScPacketLayer(TScPacketLayer* next = nullptr) : m_next(next) {}
    virtual ~TScPacketLayer() = default;
    TScPacketLayer(const TScPacketLayer&) = delete;
    TScPacketLayer& operator=(const TScPacketLayer&) = delete;

    virtual bool init() = 0;
    // A packet coming up from below; the number of messages it delivered.
    virtual int32_t receive(TScPacket* packet, int32_t flags) = 0;
    // A packet going down; the send result of the layer below.
    virtual int32_t send(TScPacket* packet, int32_t flags) = 0;

    TScPacketLayer* getNext() const { return m_next; }

protected:
    TScPacketLayer* m_next;
};

// A layer that passes everything to the layer below, which it owns.
class TScForwardingLayer : public TScPacketLayer {
public:
    explicit TScForwardingLayer(TScPacketLayer* next) : TScPacketLayer(next) {}
    // Deletes the layer below.
    ~TScForwardingLayer() override;

    bool init() override { return m_next && m_next->init(); }
    int32_t receive(TScPacket* packet, int32_t flags) override {
        return m_next ? m_next->receive(packet, flags) : 0;
    }
    int32_t send(TScPacket* packet, int32_t flags) override {
        return m_next ? m_next->send(packet, flags) : 0;
    }
};
