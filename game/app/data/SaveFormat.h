#pragma once
// Pieces of the save file's layout shared by its records (save data, profiles, pack progress,
// score tables): the checked writer, names as 16-bit units, and byte lists. The file is read
// through a TScBoundedReader, so every count is checked against the bytes left before anything
// is allocated for it.

#include <cstdint>

class TScBoundedReader;
class TScDynamicArray;
class TScFile;

namespace save_format {

// Names keep at most this many characters (and a terminating zero).
constexpr int32_t kMaxNameLength = 12;
// Flag lists hold one byte per car or track, whose indices are bytes.
constexpr int32_t kMaxFlagBytes = 256;

// Writes little-endian values and remembers whether every write reached the file.
class Writer {
public:
    explicit Writer(TScFile* file) : m_file(file) {}

    void u8(uint8_t value);
    void i8(int8_t value) { u8(static_cast<uint8_t>(value)); }
    void u16(uint16_t value);
    void i16(int16_t value) { u16(static_cast<uint16_t>(value)); }
    void u32(uint32_t value);
    void f32(float value);
    void bytes(const void* data, int32_t count);
    // One 16-bit unit per character, then a zero unit.
    void name(const char* text);
    // u16 count, then the bytes.
    void byteList(const TScDynamicArray* list);
    bool ok() const { return m_ok; }

private:
    void check(int32_t written) { m_ok = m_ok && written == 1; }

    TScFile* m_file;
    bool m_ok = true;
};

// Reads a name of 16-bit units up to its zero unit, keeping the low bytes of the first
// `capacity - 1` in `out` (zero-terminated). *sum, when not null, receives the sum of every
// character read as a signed byte. False when the range ends before the zero unit.
bool readName(TScBoundedReader& reader, char* out, int32_t capacity, uint32_t* sum);
// A u16 count and that many bytes into the list (replacing its contents); false for a count
// beyond kMaxFlagBytes or the bytes left, or when out of memory.
bool readByteList(TScBoundedReader& reader, TScDynamicArray* list);

}  // namespace save_format
