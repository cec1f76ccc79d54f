/*
 * Moves a 64-bit position through a window of a shared file. open sets the window and subRange
 * cuts a smaller one from it, while skip and seek change just m_position. read first brings the
 * file to that position through sync, and the typed readers are built on read. A refused read,
 * skip or seek goes through fail, which sets a flag that stays until the next successful open.
 */
#include "engine/core/io/TScBoundedReader.h"

#include <cstdint>
#include <cstring>

#include "engine/core/io/TScFile.h"

namespace {

constexpr int64_t kMaxFilePosition = INT32_MAX;

// Built with shifts, so the host's byte order does not matter: bytes 34 12 give 0x1234.
template <typename U>
U fromLittleEndian(const uint8_t* bytes) {
    U value = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value | (static_cast<U>(bytes[i]) << (8 * i)));
    return value;
}

}  // namespace

bool TScBoundedReader::open(TScFile* file, int64_t start, int64_t length) {
    m_file = file;
    m_start = m_end = m_position = 0;
    m_failed = true;
    // The length is compared with INT64_MAX - start because start + length itself could overflow.
    if (!file || start < 0 || start > kMaxFilePosition || length < 0 || length > INT64_MAX - start)
        return false;
    m_start = m_position = start;
    m_end = start + length;
    m_failed = false;
    return true;
}

bool TScBoundedReader::openRest(TScFile* file) {
    if (!file)
        return open(nullptr, 0, 0);
    const int32_t position = file->tell();
    int32_t end = -1;
    if (position >= 0 && file->seek(0, 2) == 0)
        end = file->tell();
    // The seek back undoes the jump to the end. Position 100 and end 250 then give a range of 150
    // bytes.
    if (end < position || file->seek(position, 0) != 0)
        return open(nullptr, 0, 0);
    return open(file, position, static_cast<int64_t>(end) - position);
}

bool TScBoundedReader::subRange(int64_t length, TScBoundedReader* out) const {
    if (!out)
        return false;
    // A refusal resets out to a failed reader but leaves this reader's own flag alone.
    if (m_failed || length < 0 || length > remaining()) {
        out->open(nullptr, 0, 0);
        return false;
    }
    return out->open(m_file, m_position, length);
}

bool TScBoundedReader::fail() {
    m_failed = true;
    return false;
}

bool TScBoundedReader::sync() {
    if (m_position > kMaxFilePosition)
        return fail();
    // Another reader may have moved the shared file since the last read, so its position is
    // compared each time.
    if (m_file->tell() == m_position)
        return true;
    return m_file->seek(static_cast<int32_t>(m_position), 0) == 0 || fail();
}

bool TScBoundedReader::read(void* buffer, int64_t size) {
    if (m_failed || size < 0 || size > remaining())
        return fail();
    if (size == 0)
        return true;
    // The file's positions end at int32; a range beyond them cannot be delivered.
    if (m_position + size > kMaxFilePosition || !sync())
        return fail();
    // Asked for as one item of `size` bytes, so a short read counts as failure and m_position
    // stays put.
    if (m_file->read(buffer, static_cast<uint32_t>(size), 1) != 1)
        return fail();
    m_position += size;
    return true;
}

bool TScBoundedReader::skip(int64_t count) {
    if (m_failed || count < 0 || count > remaining())
        return fail();
    // The file is not touched: a position beyond int32 is accepted here and refused by the next
    // non-empty read.
    m_position += count;
    return true;
}

bool TScBoundedReader::seek(int64_t offset) {
    if (m_failed || offset < 0 || offset > m_end - m_start)
        return fail();
    m_position = m_start + offset;
    return true;
}

bool TScBoundedReader::canHold(uint64_t count, uint32_t itemSize) const {
    if (m_failed)
        return false;
    const uint64_t left = static_cast<uint64_t>(remaining());
    // Dividing avoids a product that could wrap: with 10 bytes left and 4-byte items, 10 / 4 = 2,
    // so a count of 3 is refused.
    return itemSize == 0 || count <= left / itemSize;
}

bool TScBoundedReader::readUInt8(uint8_t* out) {
    return read(out, 1);
}

bool TScBoundedReader::readInt8(int8_t* out) {
    uint8_t value;
    if (!readUInt8(&value))
        return false;
    *out = static_cast<int8_t>(value);
    return true;
}

bool TScBoundedReader::readUInt16(uint16_t* out) {
    uint8_t bytes[2];
    if (!read(bytes, sizeof bytes))
        return false;
    *out = fromLittleEndian<uint16_t>(bytes);
    return true;
}

bool TScBoundedReader::readInt16(int16_t* out) {
    uint16_t value;
    if (!readUInt16(&value))
        return false;
    *out = static_cast<int16_t>(value);
    return true;
}

bool TScBoundedReader::readUInt32(uint32_t* out) {
    uint8_t bytes[4];
    if (!read(bytes, sizeof bytes))
        return false;
    *out = fromLittleEndian<uint32_t>(bytes);
    return true;
}

bool TScBoundedReader::readInt32(int32_t* out) {
    uint32_t value;
    if (!readUInt32(&value))
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool TScBoundedReader::readFloat(float* out) {
    uint32_t bits;
    if (!readUInt32(&bits))
        return false;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(out, &bits, sizeof bits);
    return true;
}
