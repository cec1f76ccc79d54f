/*
 * Routes a message by the id in its first two bytes and passes outgoing datagrams straight to the
 * transport. Receivers sit in one table by id, and a message whose id has no entry is dropped.
 */
#include "engine/net/handler/TScPacketDispatcher.h"

#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/sockets/TScCommListener.h"
#include "engine/net/transports/TScTransport.h"

int32_t TScPacketDispatcher::receive(TScPacket* message, int32_t) {
    // A message holds its receiver id and at least one byte.
    if (!message || message->getSize() <= TScMessagePacket::ID_BYTES)
        return 0;
    const uint8_t* bytes = message->getBuffer();
    // The id is little-endian: bytes 0x34, 0x12 give 0x1234.
    TScPacketReceiver* receiver = findReceiver(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
    if (!receiver)
        return 0;
    receiver->onReceive(bytes + TScMessagePacket::ID_BYTES, message->getSize() - TScMessagePacket::ID_BYTES,
                        nullptr);
    return 1;
}

int32_t TScPacketDispatcher::send(TScPacket* packet, int32_t) {
    if (!packet || !m_transport)
        return 0;
    return m_transport->send(packet->getBuffer(), packet->getSize());
}

bool TScPacketDispatcher::addReceiver(TScPacketReceiver* receiver, uint16_t id) {
    if (!receiver)
        return false;
    // The table has signed keys, so id 0xFFFF is stored under -1; lookup and removal use the same
    // cast, which keeps ids distinct.
    const int16_t key = static_cast<int16_t>(id);
    m_receivers.insert(key, receiver);
    // Looking the id up again shows whether the insert took effect.
    return findReceiver(id) == receiver;
}

void TScPacketDispatcher::removeReceiver(const TScPacketReceiver* receiver, uint16_t id) {
    // A receiver that was replaced under its id must not take out its successor.
    if (findReceiver(id) == receiver)
        m_receivers.remove(static_cast<int16_t>(id));
}

TScPacketReceiver* TScPacketDispatcher::findReceiver(uint16_t id) const {
    auto it = m_receivers.find(static_cast<int16_t>(id));
    return it.isEnd() ? nullptr : it.value();
}
