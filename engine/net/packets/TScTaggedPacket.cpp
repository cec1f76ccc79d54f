/*
 * Builds and reads packets made of tagged entries: a two-byte marker, a count byte, then the
 * entries, each a tag byte with the id in the upper six bits and a size code in the lower two,
 * followed by its value. The put methods all end in put, which checks the room, writes the header
 * into an empty packet and keeps the count byte current. parse goes the other way and uses
 * walkEntries twice, first to check and then to deliver. Multi-byte values are little-endian on
 * both paths.
 */
#include "engine/net/packets/TScTaggedPacket.h"

#include <cstring>

#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScMessagePacket.h"

namespace {
constexpr uint8_t kHeader[2] = {0x00, 0x02};

uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Walks the counted entries; with a visitor it delivers them, without one it only checks them.
// False at the first entry that runs past the end.
bool walkEntries(const uint8_t* data, int32_t size, TScFieldVisitor* visitor) {
    int32_t at = TScTaggedPacket::HEADER_SIZE;
    // The count byte sets the number of rounds; bytes after the last counted entry are ignored.
    for (int32_t entry = data[2]; entry > 0; --entry) {
        if (at >= size)
            return false;
        const uint8_t tag = data[at++];
        const int32_t left = size - at;
        int32_t length;
        switch (tag & 3) {
            case TScTaggedPacket::SIZE_U8:
                length = 1;
                break;
            case TScTaggedPacket::SIZE_U16:
                length = 2;
                break;
            case TScTaggedPacket::SIZE_U32:
                length = 4;
                break;
            default:
                // The length field itself must be there before it is read.
                if (left < 2)
                    return false;
                length = readU16(data + at);
                at += 2;
                break;
        }
        // Checked against the bytes left: with 5 left, a length of 6 ends the walk before the
        // value is touched.
        if (length > size - at)
            return false;
        if (visitor) {
            // Each entry reaches the visitor as its id, then its value; id 9 comes from a tag of
            // 36 to 39.
            visitor->onU8(static_cast<uint8_t>(tag >> 2));
            switch (tag & 3) {
                case TScTaggedPacket::SIZE_U8:
                    visitor->onU8(data[at]);
                    break;
                case TScTaggedPacket::SIZE_U16:
                    visitor->onU16(readU16(data + at));
                    break;
                case TScTaggedPacket::SIZE_U32:
                    visitor->onU32(readU32(data + at));
                    break;
                default:
                    visitor->onBytes(data + at, length);
                    break;
            }
        }
        at += length;
    }
    return true;
}
}  // namespace

bool TScTaggedPacket::reset() {
    if (!isWritable() || getCapacity() < HEADER_SIZE)
        return false;
    uint8_t* b = buffer();
    b[0] = kHeader[0];
    b[1] = kHeader[1];
    b[2] = 0;
    m_size = HEADER_SIZE;
    m_commitPosition = 0;
    m_committed = 0;
    m_others = 0;
    return true;
}

void TScTaggedPacket::finish() {
    // Drops what was put after the last entry that isCommitted accepts; position 0 means there was
    // no such entry, and the size stays.
    if (m_commitPosition != 0 && m_commitPosition != m_size)
        m_size = m_commitPosition;
    m_others = 0;
    if (isWritable() && m_size >= HEADER_SIZE)
        buffer()[2] = static_cast<uint8_t>(m_committed);
}

bool TScTaggedPacket::putBytes(int32_t id, const void* data, int32_t length) {
    if (length < 0 || length > getCapacity() || length > 0xFFFF || (length > 0 && !data))
        return false;
    // Room is asked for tag, length field, value and one spare byte: 5 bytes of data write 8 and
    // need 9 free. The fixed-size puts keep the same spare byte.
    return put(id, SIZE_BYTES, static_cast<const uint8_t*>(data), length, length + 4);
}

bool TScTaggedPacket::putU32(int32_t id, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return put(id, SIZE_U32, bytes, 4, 6);
}

bool TScTaggedPacket::putU16(int32_t id, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return put(id, SIZE_U16, bytes, 2, 4);
}

bool TScTaggedPacket::putU8(int32_t id, uint8_t value) {
    return put(id, SIZE_U8, &value, 1, 3);
}

bool TScTaggedPacket::putMessage(const TScMessagePacket* message) {
    if (!message)
        return false;
    const int32_t type = message->getDeliveryType();
    // Types other than the two reliable ones, unknown values included, travel as unreliable.
    const int32_t id = type == TSC_DELIVERY_RELIABLE          ? ID_RELIABLE_MESSAGE
                       : type == TSC_DELIVERY_RELIABLE_URGENT ? ID_URGENT_MESSAGE
                                                              : ID_UNRELIABLE_MESSAGE;
    // Always with its length, whatever its size, so that every receiver reads it as a message;
    // a message holds at least its receiver id.
    if (message->getSize() < TScMessagePacket::ID_BYTES)
        return false;
    return putBytes(id, message->getBuffer(), message->getSize());
}

bool TScTaggedPacket::putFirstMessage(const TScMessagePacket* message) {
    if (!isWritable())
        return false;
    // Size 0 discards all earlier entries and makes put write a fresh header. If the message is
    // refused, the packet stays empty.
    m_size = 0;
    return putMessage(message);
}

bool TScTaggedPacket::put(int32_t id, uint8_t sizeCode, const uint8_t* value, int32_t length,
                          int32_t needFree) {
    if (id < 0 || id > MAX_ID || !isWritable())
        return false;
    // An empty packet gets its header first; anything between empty and a header is not ours.
    const int32_t used = m_size == 0 ? HEADER_SIZE : m_size;
    // Tested before the header or a tag is written, so a packet too full keeps its content and
    // count.
    if (used < HEADER_SIZE || getCapacity() - used < needFree)
        return false;
    if (m_size == 0 && !reset())
        return false;
    uint8_t* b = buffer();
    if (b[2] >= MAX_ENTRIES)
        return false;
    uint8_t* out = b + m_size;
    *out++ = static_cast<uint8_t>(id << 2 | sizeCode);
    if (sizeCode == SIZE_BYTES) {
        *out++ = static_cast<uint8_t>(length);
        *out++ = static_cast<uint8_t>(length >> 8);
    }
    if (length > 0)
        std::memcpy(out, value, static_cast<size_t>(length));
    m_size = static_cast<int32_t>(out - b) + length;
    ++b[2];
    if (isCommitted(id)) {
        m_commitPosition = m_size;
        ++m_committed;
    } else {
        ++m_others;
    }
    return true;
}

bool TScTaggedPacket::isCommitted(int32_t id) {
    return id == 2 || id == 6 || id == 7 || id == 9 || id == 10;
}

void TScTaggedPacket::deliver(TScFieldVisitor* visitor) const {
    parse(getBuffer(), getSize(), visitor);
}

void TScTaggedPacket::parse(const uint8_t* data, int32_t size, TScFieldVisitor* visitor) {
    // The whole packet is checked before anything is delivered, so the visitor gets onError and no
    // fields from a malformed one. The size test precedes the comparisons and the walk because
    // both read the header bytes.
    if (!data || size < HEADER_SIZE || data[0] != kHeader[0] || data[1] != kHeader[1] ||
        !walkEntries(data, size, nullptr)) {
        visitor->onError(TScFieldVisitor::ERROR_MALFORMED);
        return;
    }
    visitor->onU16(readU16(data));
    visitor->onU8(data[2]);
    walkEntries(data, size, visitor);
}
