#pragma once
// A channel datagram written by the packet writers, as a peer's unreliable protocol sends it:
// one reliable-class message for a receiver.
#include <string>

#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"

namespace tsc_test {

inline std::string messageDatagram(const std::string& text, uint16_t receiverId) {
    TScMessagePacket message;
    message.allocate(static_cast<int32_t>(text.size()) + 3);
    message.setPayload(text.data(), static_cast<int32_t>(text.size()));
    message.setReceiverId(receiverId);
    message.setDeliveryType(TSC_DELIVERY_RELIABLE);
    TScTaggedPacket packet;
    packet.allocate(static_cast<int32_t>(text.size()) + 16);
    packet.reset();
    packet.putMessage(&message);
    return std::string(reinterpret_cast<const char*>(packet.getBuffer()),
                       static_cast<size_t>(packet.getSize()));
}

}  // namespace tsc_test
