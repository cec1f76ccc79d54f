/*
 * Checks a reader that confines itself to a byte range of a file it does not own. Seeks are
 * relative to the start of the range, while tell() reports positions in the file; any attempt to
 * leave the range fails and puts the reader in a lasting failed state. The files are mostly filled
 * so that each byte equals its offset, which lets a value read back show where it came from.
 * Further tests cover ranges larger than the file, positions beyond 32 bits, and several readers
 * taking turns on one file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/io/TScBoundedReader.h"
#include "engine/core/io/TScFile.h"
#include "tests/engine/core/FileTestSupport.h"

namespace {

// Files are released through close() and not through delete, so a plain unique_ptr would not do.
struct FileCloser {
    void operator()(TScFile* file) const {
        if (file)
            file->close();
    }
};
using FilePtr = std::unique_ptr<TScFile, FileCloser>;

// A memory file of `size` bytes whose byte i is i.
FilePtr countingFile(int32_t size) {
    uint8_t* bytes = new uint8_t[size];
    for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    TScFile* file = TScFile::openMemory("counting", bytes, size);
    // On success the file takes over the buffer; on failure it still belongs to this function.
    if (!file)
        delete[] bytes;
    return FilePtr(file);
}

std::vector<uint8_t> readBytes(TScBoundedReader& reader, int64_t count, bool* ok) {
    // Prefilled with 0xEE, a value the small counting files never contain, so bytes that a failed
    // read left alone can be recognised.
    std::vector<uint8_t> out(static_cast<size_t>(count), 0xEE);
    *ok = reader.read(out.data(), count);
    return out;
}

}  // namespace

TEST(TScBoundedReader, ReadsUpToAcrossAndPastTheEndOfItsRange) {
    FilePtr file = countingFile(32);
    ASSERT_TRUE(file);
    struct Step {
        const char* what;
        int64_t count;  // bytes asked for
        bool ok;
        int64_t positionAfter;
    };
    // The range [4, 12) of a 32-byte file.
    const Step steps[] = {
        {"inside", 5, true, 9},
        {"across the end", 4, false, 9},
        {"a failed reader stays failed", 1, false, 9},
    };
    TScBoundedReader reader;
    ASSERT_TRUE(reader.open(file.get(), 4, 8));
    // The steps share one reader and depend on their order. The first moves from 4 to 9 and leaves
    // 3 bytes; asking for 4 fails without moving; the last asks for a single byte that would fit,
    // and fails only because of the earlier failure.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        bool ok = false;
        std::vector<uint8_t> got = readBytes(reader, s.count, &ok);
        EXPECT_EQ(ok, s.ok);
        EXPECT_EQ(reader.tell(), s.positionAfter);
        if (ok) {
            EXPECT_EQ(got, (std::vector<uint8_t>{4, 5, 6, 7, 8}));
        } else {
            EXPECT_EQ(got, std::vector<uint8_t>(static_cast<size_t>(s.count), 0xEE)) << "nothing copied";
        }
    }
    EXPECT_TRUE(reader.hasFailed());

    // Exactly up to the end, then one byte more.
    TScBoundedReader whole;
    ASSERT_TRUE(whole.open(file.get(), 4, 8));
    bool ok = false;
    // Reaching the end exactly is not a failure; only the byte after it is.
    readBytes(whole, 8, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(whole.isAtEnd());
    uint8_t byte = 0;
    EXPECT_FALSE(whole.readUInt8(&byte));
}

TEST(TScBoundedReader, SeeksAndSkipsOnlyInsideItsRange) {
    FilePtr file = countingFile(32);
    ASSERT_TRUE(file);
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer.
        bool (*move)(TScBoundedReader&);
        bool ok;
        int64_t position;  // after the move, when it succeeded
    };
    const Case cases[] = {
        {"seek to the end", [](TScBoundedReader& r) { return r.seek(8); }, true, 12},
        {"seek one past the end", [](TScBoundedReader& r) { return r.seek(9); }, false, 0},
        {"seek before the start", [](TScBoundedReader& r) { return r.seek(-1); }, false, 0},
        {"skip to the end", [](TScBoundedReader& r) { return r.skip(8); }, true, 12},
        {"skip past the end", [](TScBoundedReader& r) { return r.skip(9); }, false, 0},
        {"skip backwards", [](TScBoundedReader& r) { return r.skip(-1); }, false, 0},
        {"seekToEnd", [](TScBoundedReader& r) { return r.seekToEnd(); }, true, 12},
    };
    // Each case opens a new reader, because a failed one would refuse every later move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScBoundedReader reader;
        ASSERT_TRUE(reader.open(file.get(), 4, 8));
        EXPECT_EQ(c.move(reader), c.ok);
        EXPECT_EQ(reader.hasFailed(), !c.ok);
        if (c.ok) {
            EXPECT_EQ(reader.tell(), c.position);
        }
    }

    // After a seek back the bytes are read again from there.
    TScBoundedReader reader;
    ASSERT_TRUE(reader.open(file.get(), 4, 8));
    uint32_t value = 0;
    // From 4 the skip leads to 10 and the seek back to 4 + 2 = 6, so the value is made of bytes 6
    // to 9, lowest first.
    ASSERT_TRUE(reader.skip(6));
    ASSERT_TRUE(reader.seek(2));
    ASSERT_TRUE(reader.readUInt32(&value));
    EXPECT_EQ(value, 0x09080706u);
}

TEST(TScBoundedReader, RangeReachingPastTheFileFailsWhereTheFileEnds) {
    FilePtr file = countingFile(32);
    ASSERT_TRUE(file);
    TScBoundedReader reader;
    // The range is [24, 40) but the file stops at 32. Opening succeeds, two reads use up the real
    // bytes, and only the third one fails.
    ASSERT_TRUE(reader.open(file.get(), 24, 16));
    uint32_t value = 0;
    ASSERT_TRUE(reader.readUInt32(&value));
    ASSERT_TRUE(reader.readUInt32(&value));
    EXPECT_EQ(value, 0x1F1E1D1Cu);
    EXPECT_EQ(reader.remaining(), 8);
    EXPECT_FALSE(reader.readUInt32(&value)) << "the range says more, the file has no more";
    EXPECT_TRUE(reader.hasFailed());
}

TEST(TScBoundedReader, AnEndBeyondTwoToThe31NeverWrapsThePosition) {
    FilePtr file = countingFile(32);
    ASSERT_TRUE(file);
    // A size field near 2^32 taken from data: the end lies far beyond what int32 positions reach.
    TScBoundedReader reader;
    // The end is 16 + 0xFFFFFFF0 = 2^32 exactly, which needs 64-bit arithmetic.
    ASSERT_TRUE(reader.open(file.get(), 16, 0xFFFFFFF0ll));
    EXPECT_EQ(reader.getEnd(), 16 + 0xFFFFFFF0ll);
    uint8_t byte = 0;
    ASSERT_TRUE(reader.readUInt8(&byte));
    EXPECT_EQ(byte, 16);
    // 16 + 1 + 0x7FFFFFF0 in int32 would wrap to a small negative position and a seek to it
    // would land elsewhere in the file.
    ASSERT_TRUE(reader.skip(0x7FFFFFF0ll));
    // The position is now 0x80000001, inside the range but above the int32 maximum. Skipping moved
    // only the reader's own position; the failure comes with the first read.
    EXPECT_EQ(reader.tell(), 17 + 0x7FFFFFF0ll);
    EXPECT_FALSE(reader.readUInt8(&byte));
    EXPECT_EQ(file->tell(), 17) << "the file was never sent to a wrapped position";

    TScBoundedReader seeking;
    ASSERT_TRUE(seeking.open(file.get(), 0, 0x100000000ll));
    // The same position reached by a seek instead of a skip.
    ASSERT_TRUE(seeking.seek(0x80000001ll));
    EXPECT_FALSE(seeking.readUInt8(&byte));

    // A start beyond int32, or a negative length, is no range at all.
    TScBoundedReader refused;
    EXPECT_FALSE(refused.open(file.get(), 0x80000000ll, 4));
    EXPECT_FALSE(refused.open(file.get(), 0, -1));
    EXPECT_FALSE(refused.open(nullptr, 0, 4));
    EXPECT_TRUE(refused.hasFailed());
    EXPECT_FALSE(refused.readUInt8(&byte));
}

TEST(TScBoundedReader, SubRangesAndReadersSharingAFileKeepTheirOwnPositions) {
    tsc_test::ScratchFileSystem scratch;
    tsc_test::Bytes data;
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<uint8_t>(i));
    scratch.put("chunks.bin", data);
    FilePtr file(TScFile::open("chunks.bin", "rb", TSC_FILE_SOURCE_DISK));
    ASSERT_TRUE(file);

    TScBoundedReader outer;
    ASSERT_TRUE(outer.open(file.get(), 8, 40));
    ASSERT_TRUE(outer.skip(2));
    TScBoundedReader chunk;
    // The sub-range begins at the outer reader's current position, 8 + 2 = 10, and not at the
    // start of the outer range.
    ASSERT_TRUE(outer.subRange(6, &chunk));
    EXPECT_EQ(chunk.getStart(), 10);
    EXPECT_EQ(chunk.getEnd(), 16);
    EXPECT_EQ(outer.tell(), 10) << "the outer reader does not move";

    uint16_t word = 0;
    uint32_t value = 0;
    ASSERT_TRUE(chunk.readUInt16(&word));
    EXPECT_EQ(word, 0x0B0A);
    // The outer reader reads elsewhere in between; the chunk goes on from its own position.
    ASSERT_TRUE(outer.seek(30));
    ASSERT_TRUE(outer.readUInt32(&value));
    EXPECT_EQ(value, 0x29282726u);
    ASSERT_TRUE(chunk.readUInt32(&value));
    EXPECT_EQ(value, 0x0F0E0D0Cu);
    EXPECT_FALSE(chunk.readUInt8(reinterpret_cast<uint8_t*>(&word)));

    TScBoundedReader tooLong;
    // The outer reader stands at 42 with 6 bytes left, so 7 are too many. The reader passed in is
    // marked as failed, so using it anyway yields nothing.
    EXPECT_FALSE(outer.subRange(outer.remaining() + 1, &tooLong));
    EXPECT_TRUE(tooLong.hasFailed());
}

TEST(TScBoundedReader, TypedValuesAreLittleEndianAndCountsAreCheckedAgainstTheBytesLeft) {
    uint8_t* bytes = new uint8_t[15]{0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34,
                                     0x12, 0x00, 0x00, 0xC0, 0x3F, 0xAA, 0xBB};
    FilePtr file(TScFile::openMemory("typed", bytes, 15));
    ASSERT_TRUE(file);
    // openRest starts at the file's current position, so the file is set to its beginning first to
    // get all 15 bytes.
    file->seek(0, 0);
    TScBoundedReader reader;
    ASSERT_TRUE(reader.openRest(file.get()));
    EXPECT_EQ(reader.remaining(), 15);
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    ASSERT_TRUE(reader.readInt8(&i8));
    ASSERT_TRUE(reader.readUInt16(&u16));
    ASSERT_TRUE(reader.readInt16(&i16));
    ASSERT_TRUE(reader.readUInt32(&u32));
    ASSERT_TRUE(reader.readFloat(&f));
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x12345678u);
    // The bytes 00 00 C0 3F form 0x3FC00000, the IEEE 754 pattern of 1.5.
    EXPECT_EQ(f, 1.5f);

    // 1 + 2 + 2 + 4 + 4 = 13 bytes are used, so two are left: enough for two items of one byte or
    // one item of two.
    EXPECT_TRUE(reader.canHold(2, 1));
    EXPECT_TRUE(reader.canHold(1, 2));
    EXPECT_FALSE(reader.canHold(3, 1));
    // The product is 2^63 + 2^31, which a signed 64-bit integer cannot hold; it would turn
    // negative and seem to fit.
    EXPECT_FALSE(reader.canHold(0x100000001ull, 0x80000000u)) << "no overflow in count * size";
    int32_t i32 = 0;
    EXPECT_FALSE(reader.readInt32(&i32));
    EXPECT_EQ(i32, 0) << "untouched";
}
