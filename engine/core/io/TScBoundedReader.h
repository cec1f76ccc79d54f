#pragma once
// Reads a range of a TScFile and nothing outside it: the parser of a file from outside (a save,
// a chunked scene file) reads through one, so a count or size from the data can never move it
// past the end of its record or wrap a position. Ranges are kept in 64 bits; since TScFile
// positions are int32, every seek target is checked against both the range and the int32 limit
// before the file is asked. A failed read or seek leaves the reader failed: later reads fail too,
// so a parser may read a run of fields and test once. The file is not owned and must outlive the
// reader; several readers may share one file (each seeks to its own position before reading).

#include <cstdint>

class TScFile;

class TScBoundedReader {
public:
    TScBoundedReader() = default;

    // The range [start, start + length) of the file, positioned at its start. False (and the
    // reader failed) for a null file, a negative start or length, or a start beyond int32.
    bool open(TScFile* file, int64_t start, int64_t length);
    // From the file's current position to its end.
    bool openRest(TScFile* file);
    // A reader over the next `length` bytes of this one; false when they run past its end. This
    // reader does not move.
    bool subRange(int64_t length, TScBoundedReader* out) const;

    // Absolute file positions.
    int64_t getStart() const { return m_start; }
    int64_t getEnd() const { return m_end; }
    int64_t tell() const { return m_position; }
    int64_t remaining() const { return m_end - m_position; }
    bool isAtEnd() const { return m_position >= m_end; }
    bool hasFailed() const { return m_failed; }
    TScFile* getFile() const { return m_file; }

    // All `size` bytes or nothing: false when they pass the range's end or the file ends first.
    bool read(void* buffer, int64_t size);
    // Moves by `count` bytes (forward only); false past the end.
    bool skip(int64_t count);
    // To `offset` from the range's start; false outside the range.
    bool seek(int64_t offset);
    bool seekToEnd() { return seek(m_end - m_start); }

    // Little-endian values; false (out untouched) when the bytes are not there.
    bool readUInt8(uint8_t* out);
    bool readInt8(int8_t* out);
    bool readUInt16(uint16_t* out);
    bool readInt16(int16_t* out);
    bool readUInt32(uint32_t* out);
    bool readInt32(int32_t* out);
    bool readFloat(float* out);

    // True when `count` items of `itemSize` bytes can still follow; the test a parser makes
    // before allocating for a count taken from the data.
    bool canHold(uint64_t count, uint32_t itemSize) const;

private:
    bool fail();
    // Puts the file at this reader's position.
    bool sync();

    TScFile* m_file = nullptr;
    int64_t m_start = 0;
    int64_t m_end = 0;
    int64_t m_position = 0;
    bool m_failed = true;
};
