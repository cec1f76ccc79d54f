#pragma once
#include <cstdint>

#include "engine/net/packets/TScPacket.h"

// How a message travels: 0 and 2 are reliable (sent again until acknowledged), 1 and 3
// unreliable (sent once). Type 2 also raises the priority; type 3 may replace a queued message.
enum TScDeliveryType : int32_t {
    TSC_DELIVERY_RELIABLE = 0,
    TSC_DELIVERY_UNRELIABLE = 1,
    TSC_DELIVERY_RELIABLE_URGENT = 2,
    TSC_DELIVERY_UNRELIABLE_REPLACE = 3,
};

// One application message as it travels: bytes 0-1 the receiver id (little-endian), then the
// payload; plus the queueing attributes the channel uses.
class TScMessagePacket : public TScPacket {
public:
    enum : int32_t {
        ID_BYTES = 2,
        DEFAULT_PRIORITY = 100,
        URGENT_PRIORITY = 50,
    };

    // Accepted for 1 to capacity - 3 bytes; false leaves the packet unchanged.
    bool setPayload(const void* data, int32_t length);
    void setReceiverId(uint16_t id);
    // 0 when the packet holds no id.
    uint16_t getReceiverId() const;
    const uint8_t* getPayload() const { return getBuffer() ? getBuffer() + ID_BYTES : nullptr; }
    int32_t getPayloadLength() const { return m_size > ID_BYTES ? m_size - ID_BYTES : 0; }

    // Type 2 also sets the priority to URGENT_PRIORITY.
    void setDeliveryType(int32_t type);
    int32_t getDeliveryType() const { return m_deliveryType; }
    // Lower is sent first.
    void setPriority(int32_t priority) { m_priority = priority; }
    int32_t getPriority() const { return m_priority; }
    void setStamp(int32_t stamp) { m_stamp = stamp; }
    int32_t getStamp() const { return m_stamp; }

    // The receiver id, then the whole content as one byte field.
    void deliver(TScFieldVisitor* visitor) const override;
    // Also copies delivery type, priority and stamp.
    bool copy(const TScPacket* other) override;
    // Takes the payload length: the size becomes length + 2.
    bool setSize(int32_t payloadLength) override;

private:
    int32_t m_priority = DEFAULT_PRIORITY;
    int32_t m_deliveryType = TSC_DELIVERY_UNRELIABLE;
    int32_t m_stamp = 0;
};
