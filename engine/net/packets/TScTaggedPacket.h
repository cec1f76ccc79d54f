#pragma once
#include <cstdint>

#include "engine/net/packets/TScPacket.h"

class TScMessagePacket;

// The datagram of the channel protocols (little-endian):
//   bytes 0-1  header 00 02
//   byte 2     entry count, at most 255
//   then the entries back to back: a tag byte (id * 4 + size code, id 0-63) and its value,
//   size code 0: 1 byte, 1: 2 bytes, 2: 4 bytes, 3: a 2-byte length n and n bytes.
// Entries with ids 2, 6, 7, 9 and 10 are committed: finish() keeps them and drops the others,
// so that a packet can be sent again with fresh acknowledgements. Messages ride in entries 6-8.
class TScTaggedPacket : public TScPacket {
public:
    enum : int32_t {
        HEADER_SIZE = 3,
        MAX_ENTRIES = 255,
        MAX_ID = 63,
        ID_RELIABLE_MESSAGE = 6,
        ID_URGENT_MESSAGE = 7,
        ID_UNRELIABLE_MESSAGE = 8,
    };
    enum : uint8_t {
        SIZE_U8 = 0,
        SIZE_U16 = 1,
        SIZE_U32 = 2,
        SIZE_BYTES = 3,
    };

    // Header and a count of 0, no entries.
    bool reset();
    // Cuts the packet back to its committed entries.
    void finish();

    // Each put appends one entry, resetting an empty packet first; false (the packet unchanged)
    // when the id is out of range, the packet holds 255 entries or the entry does not fit with a
    // byte to spare.
    bool putBytes(int32_t id, const void* data, int32_t length);
    bool putU32(int32_t id, uint32_t value);
    bool putU16(int32_t id, uint16_t value);
    bool putU8(int32_t id, uint8_t value);
    // The message's whole content as a byte entry: id 6 for delivery type 0, 7 for type 2, 8
    // for the others.
    bool putMessage(const TScMessagePacket* message);
    // Empties the packet, then puts the message.
    bool putFirstMessage(const TScMessagePacket* message);

    int32_t getEntryCount() const { return getSize() >= HEADER_SIZE ? getBuffer()[2] : 0; }
    int32_t getCommittedCount() const { return m_committed; }

    // Checks the whole packet first: a malformed one (short, a wrong header, an entry running
    // past the end) gives onError(1) and nothing else. Otherwise onU16 (header), onU8 (count),
    // then for each entry onU8 (id) and its value as onU8, onU16, onU32 or onBytes (a pointer
    // into the packet). Bytes after the counted entries are ignored.
    void deliver(TScFieldVisitor* visitor) const override;
    // The same over bytes held elsewhere.
    static void parse(const uint8_t* data, int32_t size, TScFieldVisitor* visitor);

private:
    bool put(int32_t id, uint8_t sizeCode, const uint8_t* value, int32_t length, int32_t needFree);
    static bool isCommitted(int32_t id);

    int32_t m_commitPosition = 0;  // end of the last committed entry, 0 when none
    int32_t m_committed = 0;
    int32_t m_others = 0;
};
