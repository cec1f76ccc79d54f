/*
 * Checks the filter chain that turns raw bytes into stored blobs and back, together with its
 * parts: the zlib compressor, the keyed XOR cipher and the size-prefixed data blob. A 32-bit
 * filter word selects the chain, with the compressor in the low 16 bits and the cipher in the top
 * byte. The chain tests build a Registry, which registers the filters and then sets the cipher
 * key, and most send bytes through its helpers. Those helpers turn a refusal into an empty vector.
 * Decoded and encoded arrays belong to the caller, who frees them with delete[], while blobs go
 * back through TScDataBlob::destroy.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScDataBlob.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Registry {
    TScFilterRegistry filters;
    // The cipher has to be registered before setKey, which finds its filter by id and returns
    // false for an unknown one. Registration order also shows in the enumeration test, which
    // expects the reverse of it.
    Registry(bool withCipher = true) {
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        if (withCipher) {
            StringXOR::create(&filters);
            filters.setKey(0x3000000u, "Tessera-key");
        }
    }
    // Encodes, then decodes; empty on failure.
    Bytes roundTrip(const Bytes& in, uint32_t word, uint32_t* chosen = nullptr) {
        // The word is a local copy that encodeBlob may rewrite. A request for the best compressor,
        // 0x300FFFF, can come back as 0x3000001, and decoding needs that concrete word.
        TScDataBlob* blob = filters.encodeBlob(in.data(), static_cast<uint32_t>(in.size()), &word);
        if (chosen)
            *chosen = word;
        if (!blob)
            return {};
        uint32_t size = 0;
        uint8_t* out = filters.decodeBlob(blob, word, &size);
        // The decoded bytes sit in their own array, so the blob can go before they are copied.
        TScDataBlob::destroy(blob);
        Bytes result(out, out + size);
        delete[] out;
        return result;
    }
    Bytes decode(const Bytes& in, uint32_t word) {
        uint32_t size = 0;
        // A refused decode gives a null pointer and size 0, so the range below is empty and needs
        // no separate check.
        uint8_t* out = filters.decode(in.data(), static_cast<uint32_t>(in.size()), word, &size);
        Bytes result(out, out + size);
        delete[] out;
        return result;
    }
};

Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// Repeats a six-byte pattern so that zlib has plenty to shrink; 3000 bytes hold 500 copies of it.
Bytes repetitive(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("wheel,"[i % 6]);
    return b;
}

// u32 size followed by a complete zlib stream (with its check value).
Bytes completeZlib(const Bytes& in) {
    // compressBound gives the worst-case length. compress then overwrites len with the real one,
    // and the final resize cuts the unused tail.
    uLongf len = compressBound(in.size());
    Bytes out(4 + len);
    const uint32_t n = static_cast<uint32_t>(in.size());
    // The size goes in host byte order, so 10000 (0x2710) is stored as 10 27 00 00 on a
    // little-endian machine.
    std::memcpy(out.data(), &n, 4);
    EXPECT_EQ(compress(out.data() + 4, &len, in.data(), in.size()), Z_OK);
    out.resize(4 + len);
    return out;
}

TEST(TScFilterRegistry, ChainsRoundTripForEveryWord) {
    Registry r;
    const Bytes input = repetitive(3000);
    // In order: plain copy, zlib, cipher over a plain copy, and cipher over zlib.
    for (uint32_t word : {0u, 1u, 0x3000000u, 0x3000001u}) {
        EXPECT_EQ(r.roundTrip(input, word), input) << std::hex << word;
    }
}

TEST(TScFilterRegistry, DecodeFallsBackToLowByteButEncodeDoesNot) {
    Registry r;
    const Bytes input = repetitive(500);
    const Bytes stored = r.roundTrip(input, 1);
    ASSERT_EQ(stored, input);
    // roundTrip frees its blob, so a second one is encoded here to be decoded under a different
    // word.
    uint32_t word = 1;
    TScDataBlob* blob = r.filters.encodeBlob(input.data(), 500, &word);
    ASSERT_NE(blob, nullptr);
    uint32_t size = 0;
    // Compressor 0x0101 is not registered, so decoding retries with its low byte, 0x01, which is
    // zlib.
    uint8_t* out = r.filters.decodeBlob(blob, 0x0101u, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out, out + size), input);
    delete[] out;
    TScDataBlob::destroy(blob);

    // Encoding has no such retry: the same word is refused with a null blob.
    word = 0x0101u;
    EXPECT_EQ(r.filters.encodeBlob(input.data(), 500, &word), nullptr);
}

TEST(TScFilterRegistry, BestCompressorChoice) {
    Registry r;
    uint32_t chosen = 0;
    // The low half 0xFFFF asks for a trial of the compressors while the top byte still selects the
    // cipher, so the word comes back as 0x3000001.
    EXPECT_EQ(r.roundTrip(repetitive(4096), 0x300FFFFu, &chosen), repetitive(4096));
    EXPECT_EQ(chosen, 0x3000001u);
    // Incompressible bytes: the plain copy is smaller than any zlib stream.
    Bytes noise(64);
    uint32_t x = 1;
    // A fixed generator keeps the noise the same on each run. It relies on 32-bit wraparound and
    // takes the top byte: the first x is 0x41C67EA6, giving 0x41.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(r.roundTrip(noise, TSC_FILTER_BEST, &chosen), noise);
    EXPECT_EQ(chosen, 0u);
}

TEST(TScFilterRegistry, MissingFiltersAndEmptyInputFail) {
    Registry r(false);
    const Bytes input = text("abcdef");
    // Starts at 99 so that the zero checked below proves the failing decode wrote it.
    uint32_t size = 99;
    EXPECT_EQ(r.filters.decode(input.data(), 6, 0x3000000u, &size), nullptr);  // no cipher registered
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(r.filters.decode(input.data(), 6, 0x00010000u, &size), nullptr);  // no pre-filter
    EXPECT_EQ(r.filters.decode(input.data(), 6, 7u, &size), nullptr);           // no compressor
    EXPECT_EQ(r.filters.decode(input.data(), 0, 0u, &size), nullptr);           // empty output
    uint32_t word = 0x3000000u;
    EXPECT_EQ(r.filters.encodeBlob(input.data(), 6, &word), nullptr);
    // With nothing registered, even the search for the best compressor has no candidate to return.
    TScFilterRegistry empty;
    word = TSC_FILTER_BEST;
    EXPECT_EQ(empty.encodeBlob(input.data(), 6, &word), nullptr);
}

TEST(TScFilterRegistry, NamesDescriptionsAndEnumeration) {
    Registry r;
    EXPECT_STREQ(r.filters.getName(0xFFFF), "best");
    EXPECT_STREQ(r.filters.getDescription(0xFFFF), "Finds the best compressor by testing them all");
    EXPECT_STREQ(r.filters.getName(0), "None");
    EXPECT_STREQ(r.filters.getName(1), "ZLIB");
    EXPECT_STREQ(r.filters.getName(0x3000000u), "StringXOR");
    EXPECT_STREQ(r.filters.getDescription(0x3000000u), "String-based XOR encryption");
    // Compares the first 43 characters, exactly the length of the literal, so whatever follows in
    // the description may differ.
    EXPECT_EQ(std::strncmp(r.filters.getDescription(1), "ZLIB data compression library (C) 1995-1998", 43),
              0);
    EXPECT_STREQ(r.filters.getName(0x42), "Unknown");
    EXPECT_STREQ(r.filters.getDescription(0x42), "Unknown");

    struct Collect : TScFilterCallback {
        std::vector<std::string> names;
        void onFilter(uint32_t, const char*, const char* name) override { names.push_back(name); }
    } collect;
    r.filters.enumerate(&collect);
    EXPECT_EQ(collect.names, (std::vector<std::string>{"StringXOR", "ZLIB", "None"}));
    // The key is long enough for the cipher; it is the unknown id that makes this fail.
    EXPECT_FALSE(r.filters.setKey(0x42, "abcd"));
}

TEST(TScZlibCompressor, StoredAndCompleteStreamsDecodeAlike) {
    Registry r;
    const Bytes input = repetitive(10000);
    TScZlibCompressor z;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    z.encode(input.data(), &out, 10000, &outSize);
    ASSERT_NE(out, nullptr);
    const Bytes stored(out, out + outSize);  // the four check bytes are left out
    delete[] out;
    const Bytes complete = completeZlib(input);
    EXPECT_EQ(stored.size() + 4, complete.size());
    // Byte equality holds only while encode uses the same zlib settings as compress. Another
    // compression level could change the bytes even though both forms still decoded.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), complete.begin()));
    EXPECT_EQ(r.decode(stored, 1), input);
    EXPECT_EQ(r.decode(complete, 1), input);
}

TEST(TScZlibCompressor, RefusesCutOffAndMisdeclaredStreams) {
    Registry r;
    const Bytes input = repetitive(10000);
    const Bytes complete = completeZlib(input);
    // Copies the complete stream and replaces just its leading size word, so the zlib data stays
    // intact and a refusal must come from the mismatch.
    auto withDeclared = [&](uint32_t n) {
        Bytes b = complete;
        std::memcpy(b.data(), &n, 4);
        return b;
    };
    Bytes cut(complete.begin(), complete.begin() + static_cast<long>(complete.size() / 2));
    Bytes trailing = complete;
    trailing.push_back(0);
    Bytes garbage = complete;
    // Index 10 lies past the 4-byte size word and the 2-byte zlib header, so the damage falls in
    // the deflate data.
    garbage[10] ^= 0xFF;
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"cut in half", cut},
        {"declared larger than the stream", withDeclared(10001)},
        {"declared smaller than the stream", withDeclared(9999)},
        {"declared zero", withDeclared(0)},
        {"declared beyond any ratio", withDeclared(0x7FFFFFFF)},
        {"corrupt stream", garbage},
        {"size word only", Bytes(complete.begin(), complete.begin() + 4)},
        {"shorter than a size word", Bytes{1, 2}},
    };
    // An empty result means refusal here, as the intact stream would give 10000 bytes.
    for (const auto& c : cases) EXPECT_TRUE(r.decode(c.data, 1).empty()) << c.what;
    // Extra bytes after a complete stream are ignored like the stored form's missing ones.
    EXPECT_EQ(r.decode(trailing, 1), input);
}

TEST(StringXOR, MatchesIndependentModel) {
    StringXOR x;
    ASSERT_TRUE(x.setKey("Tessera-key"));
    const Bytes in = text("Hello, world!");
    uint8_t* out = nullptr;
    uint32_t size = 0;
    x.transform(in.data(), &out, 13, &size);
    ASSERT_EQ(size, 13u);
    const uint8_t expected[13] = {0x7a, 0xba, 0xb8, 0x0f, 0xb0, 0x4a, 0x0e,
                                  0x0e, 0x7b, 0xc8, 0x6b, 0xc2, 0x14};
    EXPECT_EQ(Bytes(out, out + 13), Bytes(expected, expected + 13));
    delete[] out;

    // A second setKey on the same object replaces the key. The first input byte is 0, so the first
    // output byte is the key stream itself, 0x65.
    ASSERT_TRUE(x.setKey("abcd"));
    const Bytes small = {0, 1, 2, 3, 4, 5, 6, 7};
    x.transform(small.data(), &out, 8, &size);
    const uint8_t expected2[8] = {0x65, 0x50, 0x36, 0x2d, 0xa5, 0xa2, 0xb8, 0x19};
    EXPECT_EQ(Bytes(out, out + 8), Bytes(expected2, expected2 + 8));
    delete[] out;
}

TEST(StringXOR, TwiceRestoresAndBlobsAreIndependent) {
    StringXOR x;
    ASSERT_TRUE(x.setKey("a key of some length"));
    const Bytes a = repetitive(700), b = text("second blob");
    uint8_t *ea = nullptr, *eb = nullptr, *da = nullptr, *db = nullptr;
    uint32_t sa = 0, sb = 0, s = 0;
    x.encode(a.data(), &ea, 700, &sa);
    x.encode(b.data(), &eb, 11, &sb);
    ASSERT_TRUE(ea && eb);
    EXPECT_NE(Bytes(ea, ea + sa), a);
    // Decoding in the opposite order works only if the key stream restarts with each call instead
    // of running on from the previous blob.
    x.decode(eb, &db, sb, &s);  // the later blob first
    EXPECT_EQ(Bytes(db, db + s), b);
    x.decode(ea, &da, sa, &s);
    EXPECT_EQ(Bytes(da, da + s), a);
    for (uint8_t* p : {ea, eb, da, db}) delete[] p;
}

TEST(StringXOR, RefusesShortKeysAndWorksOnlyWithAKey) {
    StringXOR x;
    const Bytes in = text("data");
    uint8_t* out = nullptr;
    // Starts at 7 so that the later zero shows that transform without a key clears the size; out
    // must stay null.
    uint32_t size = 7;
    x.transform(in.data(), &out, 4, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(out, nullptr);
    // Four characters are the shortest key accepted: "abc" is refused and "abcd" below passes.
    EXPECT_FALSE(x.setKey("abc"));
    EXPECT_FALSE(x.setKey(nullptr));
    x.transform(in.data(), &out, 4, &size);
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(x.setKey("abcd"));
    EXPECT_FALSE(x.setKey("xy"));  // the previous key stays
    x.transform(in.data(), &out, 4, &size);
    ASSERT_EQ(size, 4u);
    // 'd' is 0x64, so the expected byte is 0x64 ^ 0x65 = 0x01.
    EXPECT_EQ(out[0], 'd' ^ 0x65);  // first key-stream byte of "abcd"
    delete[] out;
}

TEST(TScDataBlob, ReadRefusesSizesBeyondTheFile) {
    // The first case declares 5 bytes but holds 4, the second declares 0xFFFFFFFF with one byte
    // behind it, and the third ends inside the size word.
    for (const Bytes& data :
         {Bytes{5, 0, 0, 0, 'a', 'b', 'c', 'd'}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}, Bytes{3, 0}}) {
        uint8_t* buf = new uint8_t[data.size()];
        std::memcpy(buf, data.data(), data.size());
        TScFile* f = TScFile::openMemory("blob", buf, static_cast<int32_t>(data.size()));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(TScDataBlob::read(f), nullptr);
        f->close();
    }
    // Here the declared 3 matches the bytes that follow, so the read succeeds.
    uint8_t* buf = new uint8_t[7]{3, 0, 0, 0, 'x', 'y', 'z'};
    TScFile* f = TScFile::openMemory("blob", buf, 7);
    TScDataBlob* blob = TScDataBlob::read(f);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(Bytes(blob->data, blob->data + blob->size), text("xyz"));
    TScDataBlob::destroy(blob);
    f->close();
}

}  // namespace
