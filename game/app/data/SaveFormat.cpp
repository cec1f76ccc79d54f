/*
 * Save values are written through a Writer that lets calls continue after a failure and keeps the
 * failure for ok() to report. The two read functions instead stop at the first failure and return
 * false, and they mirror the layouts that name and byteList write.
 */
#include "game/app/data/SaveFormat.h"

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"

namespace save_format {

void Writer::u8(uint8_t value) {
    check(m_file->writeUInt8(value));
}

void Writer::u16(uint16_t value) {
    check(m_file->writeUInt16(value));
}

void Writer::u32(uint32_t value) {
    check(m_file->writeUInt32(value));
}

void Writer::f32(float value) {
    check(m_file->writeFloat(value));
}

void Writer::bytes(const void* data, int32_t count) {
    // The block is written as one item of count bytes, so a complete write returns 1, as check
    // expects.
    if (count > 0)
        check(m_file->write(data, static_cast<uint32_t>(count), 1));
}

void Writer::name(const char* text) {
    check(m_file->writeWideString(text ? text : ""));
}

void Writer::byteList(const TScDynamicArray* list) {
    // A null list is stored like an empty one, as a zero count.
    const int32_t count = list ? list->size() : 0;
    u16(static_cast<uint16_t>(count));
    if (count > 0)
        bytes(list->get(0), count);
}

bool readName(TScBoundedReader& reader, char* out, int32_t capacity, uint32_t* sum) {
    int32_t kept = 0;
    uint32_t total = 0;
    for (;;) {
        uint16_t unit = 0;
        if (!reader.readUInt16(&unit))
            return false;
        if (unit == 0)
            break;
        const char c = static_cast<char>(unit & 0xFF);
        // Bytes from 0x80 up count as negative: 0xE9 adds -23, modulo 2^32. Characters beyond the
        // capacity are still consumed and summed, which leaves the reader just after the name.
        total += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
        if (kept < capacity - 1)
            out[kept++] = c;
    }
    if (capacity > 0)
        out[kept] = '\0';
    if (sum)
        *sum = total;
    return true;
}

bool readByteList(TScBoundedReader& reader, TScDynamicArray* list) {
    uint16_t count = 0;
    if (!reader.readUInt16(&count) || count > kMaxFlagBytes || !reader.canHold(count, 1))
        return false;
    uint8_t bytes[kMaxFlagBytes];
    if (!reader.read(bytes, count))
        return false;
    // Clearing waits until the bytes are read, so a short file leaves the old list intact.
    list->clear();
    for (int32_t i = 0; i < count; ++i) {
        if (list->add(&bytes[i]) != i + 1)
            return false;
    }
    return true;
}

}  // namespace save_format
