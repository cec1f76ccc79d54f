/*
 * Converts a service entry between its fields in memory and the byte image kept on disk: a 32-byte
 * header followed by the record. Writing and parsing both go through the same two little-endian
 * helpers, so the image does not depend on the host's byte order.
 */
#include "engine/platform/bluetooth/TScBtRegistryEntry.h"

#include <cstring>

namespace {
const uint8_t kMagic[4] = {'T', 'S', 'B', 'R'};
constexpr uint32_t kFormat = 1;

void put(uint8_t* p, uint64_t value, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get(const uint8_t* p, int32_t bytes) {
    uint64_t v = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
}  // namespace

int32_t TScBtRegistryEntry::write(uint8_t* out, int32_t capacity) const {
    if (recordLength < 1 || recordLength > MAX_RECORD || !out || capacity < HEADER_SIZE + recordLength)
        return -1;
    // Zeroing the header first leaves bytes 20 to 23 at zero, which parse insists on.
    std::memset(out, 0, HEADER_SIZE);
    std::memcpy(out, kMagic, 4);
    put(out + 4, kFormat, 2);
    put(out + 6, static_cast<uint64_t>(recordLength), 2);
    put(out + 8, device, 8);
    put(out + 16, ownerPid, 4);
    put(out + 24, ownerStart, 8);
    std::memcpy(out + HEADER_SIZE, record, static_cast<size_t>(recordLength));
    return HEADER_SIZE + recordLength;
}

bool TScBtRegistryEntry::parse(const uint8_t* data, int32_t size) {
    if (!data || size < HEADER_SIZE || size > MAX_SIZE)
        return false;
    if (std::memcmp(data, kMagic, 4) != 0 || get(data + 4, 2) != kFormat || get(data + 20, 4) != 0)
        return false;
    const int32_t length = static_cast<int32_t>(get(data + 6, 2));
    // The size must match exactly: a 10-byte record needs a 42-byte file, so both a cut-off file
    // and one with trailing bytes are refused.
    if (length < 1 || length > MAX_RECORD || size != HEADER_SIZE + length)
        return false;
    device = get(data + 8, 8);
    ownerPid = static_cast<uint32_t>(get(data + 16, 4));
    ownerStart = get(data + 24, 8);
    recordLength = length;
    std::memcpy(record, data + HEADER_SIZE, static_cast<size_t>(length));
    return true;
}
