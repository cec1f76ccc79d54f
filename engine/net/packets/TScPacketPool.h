#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"

// A fixed set of packets made once: take() hands out a free one emptied, giveBack() returns it.
// The free packets are the first entries of the array, used as a stack. The pool owns every
// packet, out or not, and deletes them with itself.
template <typename Packet>
class TScPacketPoolOf {
public:
    explicit TScPacketPoolOf(int32_t count) : m_count(count > 0 ? count : 0) {}
    ~TScPacketPoolOf() { destroy(); }
    TScPacketPoolOf(const TScPacketPoolOf&) = delete;
    TScPacketPoolOf& operator=(const TScPacketPoolOf&) = delete;

    // Makes every packet with a buffer of that capacity, all free, in place of any earlier set;
    // false (and no packets) when memory runs out.
    bool fill(int32_t capacity);
    // A free packet with size 0, or null when all are out.
    Packet* take();
    // False for null, or when every packet is already back.
    bool giveBack(Packet* packet);

    int32_t getFreeCount() const { return m_free; }
    int32_t getCount() const { return m_count; }

private:
    void destroy();

    int32_t m_free = 0;
    int32_t m_count;
    Packet** m_packets = nullptr;
};

using TScPacketPool = TScPacketPoolOf<TScMessagePacket>;
using TScTaggedPacketPool = TScPacketPoolOf<TScTaggedPacket>;

template <typename Packet>
bool TScPacketPoolOf<Packet>::fill(int32_t capacity) {
    destroy();
    m_packets = new (std::nothrow) Packet*[static_cast<size_t>(m_count > 0 ? m_count : 1)]();
    if (!m_packets)
        return false;
    for (int32_t i = 0; i < m_count; ++i) {
        m_packets[i] = new (std::nothrow) Packet();
        if (!m_packets[i] || !m_packets[i]->allocate(capacity)) {
            destroy();
            return false;
        }
    }
    m_free = m_count;
    return true;
}

template <typename Packet>
Packet* TScPacketPoolOf<Packet>::take() {
    if (m_free == 0)
        return nullptr;
    Packet* packet = m_packets[--m_free];
    packet->clear();
    return packet;
}

template <typename Packet>
bool TScPacketPoolOf<Packet>::giveBack(Packet* packet) {
    if (!packet || !m_packets || m_free == m_count)
        return false;
    // The packet goes where the stack top is; the one there (out, or this one) takes its slot.
    for (int32_t i = m_free; i < m_count; ++i) {
        if (m_packets[i] == packet) {
            m_packets[i] = m_packets[m_free];
            m_packets[m_free++] = packet;
            return true;
        }
    }
    return false;
}

template <typename Packet>
void TScPacketPoolOf<Packet>::destroy() {
    if (m_packets) {
        for (int32_t i = 0; i < m_count; ++i) delete m_packets[i];
        delete[] m_packets;
    }
    m_packets = nullptr;
    m_free = 0;
}
