#pragma once
#include <cstdint>

#include "engine/core/containers/TScHashTable.h"
#include "engine/net/channels/TScPacketLayer.h"

class TScPacketReceiver;
class TScTransport;

// The lowest layer of a communication handler's packet path: routes each received message to the
// receiver registered for its receiver id, and gives outgoing datagrams to the transport. Owns
// neither.
class TScPacketDispatcher : public TScPacketLayer {
public:
    explicit TScPacketDispatcher(TScTransport* transport) : m_transport(transport) {}
    ~TScPacketDispatcher() override = default;

    bool init() override { return true; }
    // A message (receiver id, then payload) to its receiver: 1, or 0 when dropped.
    int32_t receive(TScPacket* message, int32_t flags) override;
    // The transport's send result; 0 for no packet.
    int32_t send(TScPacket* packet, int32_t flags) override;

    // Stores or replaces the receiver of the id; false when memory runs out.
    bool addReceiver(TScPacketReceiver* receiver, uint16_t id);
    // Removes the id's entry when it holds this receiver.
    void removeReceiver(const TScPacketReceiver* receiver, uint16_t id);
    TScPacketReceiver* findReceiver(uint16_t id) const;

private:
    TScTransport* m_transport;
    TScHashTable<int16_t, TScPacketReceiver*> m_receivers;
};
