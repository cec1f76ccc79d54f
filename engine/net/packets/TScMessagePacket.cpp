/*
 * Writes and reads an application message in a TScPacket buffer, where the payload sits behind a
 * receiver id of two bytes. setPayload and setReceiverId touch separate bytes, so they may be
 * called in either order; setPayload also sets the size, id included.
 */
#include "engine/net/packets/TScMessagePacket.h"

#include <cstring>

#include "engine/net/packets/TScFieldVisitor.h"

bool TScMessagePacket::setPayload(const void* data, int32_t length) {
    // With a capacity of 100 the longest payload is 97 bytes: 98 already meets the limit of 100 -
    // 2.
    if (!isWritable() || !data || length < 1 || length >= getCapacity() - ID_BYTES)
        return false;
    std::memmove(buffer() + ID_BYTES, data, static_cast<size_t>(length));
    m_size = length + ID_BYTES;
    return true;
}

void TScMessagePacket::setReceiverId(uint16_t id) {
    if (!isWritable() || getCapacity() < ID_BYTES)
        return;
    buffer()[0] = static_cast<uint8_t>(id);
    buffer()[1] = static_cast<uint8_t>(id >> 8);
}

uint16_t TScMessagePacket::getReceiverId() const {
    // A view holds only its own bytes; an owned buffer may carry an id before the payload is set.
    const int32_t available = isExternal() ? m_size : getCapacity();
    if (available < ID_BYTES)
        return 0;
    const uint8_t* b = getBuffer();
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void TScMessagePacket::setDeliveryType(int32_t type) {
    m_deliveryType = type;
    if (type == TSC_DELIVERY_RELIABLE_URGENT)
        m_priority = URGENT_PRIORITY;
}

void TScMessagePacket::deliver(TScFieldVisitor* visitor) const {
    visitor->onU16(getReceiverId());
    visitor->onBytes(getBuffer(), m_size);
}

bool TScMessagePacket::copy(const TScPacket* other) {
    if (!TScPacket::copy(other))
        return false;
    // A packet of another kind gives its bytes but leaves the queueing attributes here as they
    // were.
    if (const TScMessagePacket* message = dynamic_cast<const TScMessagePacket*>(other)) {
        m_deliveryType = message->m_deliveryType;
        m_priority = message->m_priority;
        m_stamp = message->m_stamp;
    }
    return true;
}

bool TScMessagePacket::setSize(int32_t payloadLength) {
    // A first bound; the base class applies the exact one. With capacity 100, 99 passes here and
    // is refused there as 101.
    if (payloadLength < 0 || payloadLength > getCapacity())
        return false;
    return TScPacket::setSize(payloadLength + ID_BYTES);
}
