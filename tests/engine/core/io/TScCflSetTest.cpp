/*
 * Checks a set of mounted library files, the writer that produces them, and file access that can
 * look in them. A library holds a header, the stored entries, a directory and a trailer, and each
 * entry names the filter that compressed or enciphered it. Most tests write a library into a
 * scratch file system, mount it and compare what is loaded with what went in. Others damage chosen
 * words of a valid library: damage to the structure has to stop the mount, while damage to an
 * entry shows only when that entry is loaded. The fixture also connects the set to the file
 * system, so opening an ordinary file can find library entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFile.h"
#include "tests/engine/core/CflTestSupport.h"

namespace {

using namespace tsc_test;

// The same length and seed give the same bytes, so a test can call this again for the expected
// content instead of keeping a copy.
Bytes sample(size_t n, uint32_t seed) {
    // Text-like content: compresses, but is not trivially repetitive.
    static const char* words[] = {"wheel ", "ramp ", "loop ", "nitro ", "track=", "12.5\n", "stunt "};
    Bytes out;
    uint32_t x = seed;
    while (out.size() < n) {
        x = x * 1664525u + 1013904223u;
        // The word is picked from the top byte because the low bits of such a generator repeat
        // after a short cycle.
        const char* w = words[(x >> 24) % 7];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The loop ends on a whole word and may overshoot, so the last word is cut to the exact
    // length.
    out.resize(n);
    return out;
}

// Members are destroyed in reverse order: the set goes first, while the scratch files and the
// filters it points to still exist. Keep game declared before set, whose constructor takes the
// address of the filters.
class TScCflSetTest : public ::testing::Test {
protected:
    TScCflSetTest() : set(&game.filters) { scratch.fs.setLibrarySet(&set); }
    ~TScCflSetTest() override { set.clear(); }

    GameFilters game;
    ScratchFileSystem scratch;
    TScCflSet set;
};
// The writer's tests share the library fixture under their own suite name.
class TScCflWriterTest : public TScCflSetTest {};

// A library written with the id word 0 throughout, assembled by hand.
const Bytes kGoldenLibrary = {
    0x43, 0x46, 0x4C, 0x33, 0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // header
    0x03, 0x00, 0x00, 0x00, 'a',  'b',  'c',                                 // blob of "hi"
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,                          // directory word, size
    0x03, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // record
    0x02, 0x00, 'h',  'i',                                                   //
    0x33, 0x00, 0x00, 0x00, 0x33, 0x43, 0x46, 0x4C,                          // trailer
};

TEST(tscCflHash, MatchesIndependentModel) {
    // Values from a Python model; the longer names pass through negative intermediate hashes.
    const struct {
        const char* name;
        uint32_t hash;
    } cases[] = {{"", 0},
                 {"a", 0x61},
                 {"hi", 0xd000069},
                 {"a/b", 0x5e18462},
                 {"textures/car_body.tga", 0x94de263},
                 {"zzzzzzzz", 0x8b111c59},
                 {"level1.grf", 0x4ee12365},
                 {"\xe9t\xe9", 0xe83a4e9}};
    // Compared as unsigned, so hashes with the top bit set can be written as plain hexadecimal.
    for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(tscCflHash(c.name)), c.hash) << c.name;
}

TEST_F(TScCflWriterTest, WritesTheGoldenLayout) {
    // The last argument is the filter for the directory; each entry carries its own. With 0 in
    // both places everything is stored as it is, so the file can be compared byte for byte.
    ASSERT_TRUE(writeLibrary(game.filters, "golden.cfl", {{"hi", bytesOf("abc"), 0}}, 0));
    EXPECT_EQ(scratch.get("golden.cfl"), kGoldenLibrary);
}

TEST_F(TScCflSetTest, MountsTheGoldenLibrary) {
    scratch.put("golden.cfl", kGoldenLibrary);
    ASSERT_TRUE(set.mount("golden.cfl"));
    EXPECT_EQ(loadEntry(set, "hi"), bytesOf("abc"));
    EXPECT_EQ(set.getSize("hi"), 3u);
    // The offset is that of the entry's size word, directly after the 12-byte header; the stored
    // bytes begin four bytes later.
    EXPECT_EQ(set.getEntryOffset("hi"), 12u);
    EXPECT_EQ(set.getStoredSize("hi"), 3u);
    EXPECT_EQ(set.getStoredSize("nope"), 0u);
    EXPECT_STREQ(set.getCompressorDescription("hi"), "No compression");
    EXPECT_STREQ(set.getCipherDescription("hi"), "No compression");  // field 0 names "None"
    EXPECT_EQ(set.getCompressorDescription("nope"), nullptr);
    TScFile* stream = set.openEntryStream("hi");
    ASSERT_NE(stream, nullptr);
    char raw[4] = {};
    // One item of three bytes is asked for, so the result is 1. The fourth byte of raw stays zero
    // and ends the string.
    EXPECT_EQ(stream->read(raw, 3, 1), 1);
    EXPECT_STREQ(raw, "abc");
    set.closeStream(stream);
    char small[2] = {};
    // The buffer holds two of the three bytes; the call fills it and returns the number copied,
    // not the size of the entry.
    EXPECT_EQ(set.loadInto("hi", small, 2), 2u);
    EXPECT_EQ(small[1], 'b');
}

TEST_F(TScCflSetTest, WriterRoundTripsEveryFilterWord) {
    const std::vector<CflInput> inputs = {
        {"plain", sample(300, 1), 0},
        {"zlib", sample(5000, 2), 1},
        {"ciphered", sample(4000, 3), 0x3000001u},
        {"best", sample(6000, 4), TSC_FILTER_BEST},
        {"best-noise", {0x9A, 0x02, 0xF7, 0x33, 0x61}, TSC_FILTER_BEST},
    };
    ASSERT_TRUE(writeLibrary(game.filters, "all.cfl", inputs, TSC_FILTER_BEST));
    const Bytes file = scratch.get("all.cfl");
    const uint32_t dirOffset = le32At(file, 4);
    EXPECT_EQ(le32At(file, dirOffset), 1u);  // the chosen compressor, not the request

    ASSERT_TRUE(set.mount("all.cfl"));
    for (const CflInput& in : inputs) EXPECT_EQ(loadEntry(set, in.name.c_str()), in.data) << in.name;
    // The best-filter request is resolved while writing, and the entry records the outcome: zlib
    // for the text, plain storage for five bytes that zlib could not make smaller.
    EXPECT_EQ(set.find("best")->filterId, 1u);
    EXPECT_EQ(set.find("best-noise")->filterId, 0u);
    EXPECT_EQ(set.find("ciphered")->filterId, 0x3000001u);
    EXPECT_STREQ(set.getCipherDescription("ciphered"), "String-based XOR encryption");

    // Without the key the enciphered entry is unreadable, the others are not.
    GameFilters other;
    other.filters.setKey(0x3000000u, "some other key");
    TScCflSet second(&other.filters);
    ASSERT_TRUE(second.mount("all.cfl"));
    bool ok = true;
    loadEntry(second, "ciphered", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(loadEntry(second, "zlib"), inputs[1].data);
}

TEST_F(TScCflSetTest, NamesAreExact) {
    ASSERT_TRUE(writeLibrary(game.filters, "names.cfl",
                             {{"a", bytesOf("1"), 0}, {"B", bytesOf("2"), 0}, {"a/b", bytesOf("3"), 0}}, 0));
    ASSERT_TRUE(set.mount("names.cfl"));
    EXPECT_EQ(loadEntry(set, "a"), bytesOf("1"));
    EXPECT_EQ(loadEntry(set, "B"), bytesOf("2"));
    EXPECT_EQ(loadEntry(set, "a/b"), bytesOf("3"));
    // Neither case nor the direction of the slash is adjusted in a lookup.
    EXPECT_FALSE(set.exists("A"));
    EXPECT_FALSE(set.exists("b"));
    EXPECT_FALSE(set.exists("a\\b"));
    EXPECT_EQ(set.getSize("A"), 0u);
}

TEST_F(TScCflSetTest, AppendedLibraryMountsFromItsTrailer) {
    ASSERT_TRUE(
        writeLibrary(game.filters, "lib.cfl", {{"x", sample(2000, 5), 1}, {"y", bytesOf("why"), 0}}, 1));
    // The library now starts at offset 1234, where a mount without a base offset finds no header
    // at the start of the file. It has to go to the trailer at the end and count the library's
    // length back from there.
    Bytes host = sample(1234, 9);
    const Bytes lib = scratch.get("lib.cfl");
    host.insert(host.end(), lib.begin(), lib.end());
    scratch.put("host.bin", host);
    ASSERT_TRUE(set.mount("host.bin"));
    EXPECT_EQ(loadEntry(set, "x"), sample(2000, 5));
    EXPECT_EQ(loadEntry(set, "y"), bytesOf("why"));
    // Offsets are reported relative to the whole host file, so the library's own 12 is shifted by
    // 1234.
    EXPECT_EQ(set.getEntryOffset("x"), 1234u + 12u);
    // Cleared before each further mount, so the next lookup cannot be answered by the earlier one.
    set.clear();
    // By header at a given base as well.
    ASSERT_TRUE(set.mount("host.bin", 1234));
    EXPECT_EQ(loadEntry(set, "y"), bytesOf("why"));
    set.clear();
    // A library without a trailer mounts when it begins with the header.
    Bytes cut = lib;
    // The trailer takes the last 8 bytes.
    cut.resize(lib.size() - 8);
    scratch.put("cut.cfl", cut);
    ASSERT_TRUE(set.mount("cut.cfl"));
    EXPECT_EQ(loadEntry(set, "y"), bytesOf("why"));
}

TEST_F(TScCflSetTest, ManyEntriesAreAllFound) {
    // 200 entries: the lookup table starts at 64 buckets and doubles twice on the way.
    std::vector<CflInput> inputs;
    for (int i = 0; i < 200; ++i)
        inputs.push_back({"levels/" + std::to_string(i) + ".lvl", sample(20 + i, 100 + i), i % 2 ? 1u : 0u});
    ASSERT_TRUE(writeLibrary(game.filters, "many.cfl", inputs, 1));
    ASSERT_TRUE(set.mount("many.cfl"));
    // Checked after all the entries are in, so one that got lost when the table was enlarged would
    // be noticed. The sizes run from 20 to 219 bytes, and every second entry is compressed.
    for (const CflInput& in : inputs) {
        ASSERT_TRUE(set.exists(in.name.c_str())) << in.name;
        EXPECT_EQ(loadEntry(set, in.name.c_str()), in.data) << in.name;
    }
    EXPECT_FALSE(set.exists("levels/200.lvl"));
}

TEST_F(TScCflSetTest, NamesWithEqualHashesAreToldApart) {
    // A pair found by brute force with an independent model of the hash.
    const char* first = "tracks/t1001.grf";
    const char* second = "tracks/t3000.grf";
    // Confirms that the two names still collide. If the hash changed, the rest of the test would
    // pass without testing anything.
    ASSERT_EQ(static_cast<uint32_t>(tscCflHash(first)), 0xddb3a37cu);
    ASSERT_EQ(static_cast<uint32_t>(tscCflHash(second)), 0xddb3a37cu);
    ASSERT_TRUE(
        writeLibrary(game.filters, "pair.cfl", {{first, bytesOf("one"), 0}, {second, bytesOf("two"), 1}}, 0));
    ASSERT_TRUE(set.mount("pair.cfl"));
    // The pair differs in content and filter, so mixing up the two records would show in the
    // loaded bytes.
    EXPECT_EQ(loadEntry(set, first), bytesOf("one"));
    EXPECT_EQ(loadEntry(set, second), bytesOf("two"));
    EXPECT_STREQ(set.find(first)->name, first);
    EXPECT_STREQ(set.find(second)->name, second);
}

TEST_F(TScCflSetTest, LaterMountOverrides) {
    ASSERT_TRUE(writeLibrary(
        game.filters, "one.cfl",
        {{"first", bytesOf("1st"), 0}, {"shared", bytesOf("one"), 0}, {"only1", bytesOf("o1"), 0}}, 0));
    ASSERT_TRUE(writeLibrary(game.filters, "two.cfl",
                             {{"shared", sample(900, 7), 0x3000001u}, {"only2", bytesOf("o2"), 1}}, 1));
    ASSERT_TRUE(set.mount("one.cfl"));
    ASSERT_TRUE(set.mount("two.cfl"));
    // The later library supplies the bytes and also the filter, so the override replaces the whole
    // record and not just the location of the data.
    EXPECT_EQ(loadEntry(set, "shared"), sample(900, 7));
    EXPECT_EQ(set.find("shared")->filterId, 0x3000001u);
    EXPECT_EQ(loadEntry(set, "first"), bytesOf("1st"));
    // Newest mount first, each library's entries in reverse directory order (the writer lists
    // the newest first, so that is the order of adding); the overridden entry where it stood.
    std::vector<std::string> names;
    for (const TScCflEntry* e = set.getEntries(); e; e = e->next) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"only2", "first", "shared", "only1"}));
}

TEST_F(TScCflSetTest, MountStreamKeepsTheFile) {
    ASSERT_TRUE(writeLibrary(game.filters, "s.cfl", {{"k", sample(3000, 11), 0x3000001u}}, 0x3000001u));
    const Bytes lib = scratch.get("s.cfl");
    // The memory file takes over this buffer, so it is allocated with new[] and not freed here.
    uint8_t* buf = new uint8_t[lib.size()];
    std::memcpy(buf, lib.data(), lib.size());
    TScFile* file = TScFile::openMemory("s", buf, static_cast<int32_t>(lib.size()));
    ASSERT_TRUE(set.mountStream(file));
    EXPECT_EQ(loadEntry(set, "k"), sample(3000, 11));
    TScFile* stream = set.openEntryStream("k");
    // A library mounted from a stream has no path to reopen, so every entry is read through the
    // one file the set keeps.
    EXPECT_EQ(stream, file);
    set.closeStream(stream);  // the kept file stays open
    EXPECT_EQ(loadEntry(set, "k"), sample(3000, 11));
    // clear() closes it (the sanitizer build would report a leak otherwise).
}

TEST_F(TScCflSetTest, CorruptLibrariesAreRefused) {
    // Directory stored plainly so records can be edited.
    ASSERT_TRUE(
        writeLibrary(game.filters, "base.cfl", {{"e", sample(3000, 13), 1}, {"f", bytesOf("ff"), 0}}, 0));
    const Bytes good = scratch.get("base.cfl");
    const uint32_t dirOffset = le32At(good, 4);
    // The directory starts with its filter word and its stored size, 8 bytes in all, and the
    // records follow. In a record the decoded size is at 0, the entry offset at 4, the filter at
    // 8, the name length at 12 and the name at 14.
    const size_t rec = dirOffset + 8;  // first record ("f", most recent first)
    const size_t n = good.size();
    struct Case {
        const char* what;
        Bytes data;
    };
    // Each edit works on a new copy of the good library, so the cases do not add up.
    auto edit = [&](auto fn) {
        Bytes b = good;
        fn(b);
        return b;
    };
    const Case cases[] = {
        {"bad magic, no trailer", edit([&](Bytes& b) {
             // A broken header alone sends the mount to the trailer, so the last byte, part of the
             // trailer's magic, is broken as well to leave no way in.
             b[0] = 'X';
             b[n - 1] = 'X';
         })},
        {"bad magic where the trailer points", edit([&](Bytes& b) { b[0] = 'X'; })},
        {"trailer length past the start", edit([&](Bytes& b) {
             b[0] = 'X';
             // A length of n + 1 would put the start of the library one byte before the file.
             putLe32(b, n - 8, static_cast<uint32_t>(n + 1));
         })},
        {"trailer length too small", edit([&](Bytes& b) {
             b[0] = 'X';
             // Five bytes cannot even hold the 12-byte header and the 8-byte trailer.
             putLe32(b, n - 8, 5);
         })},
        {"directory offset past the end", edit([&](Bytes& b) { putLe32(b, 4, static_cast<uint32_t>(n)); })},
        {"directory offset inside the header", edit([&](Bytes& b) { putLe32(b, 4, 4); })},
        {"oversized directory", edit([&](Bytes& b) { putLe32(b, 8, 0x7FFFFFFF); })},
        {"directory size disagrees", edit([&](Bytes& b) { putLe32(b, 8, le32At(b, 8) - 1); })},
        {"stored directory past the end", edit([&](Bytes& b) { putLe32(b, dirOffset + 4, 0x10000); })},
        {"record name past the end", edit([&](Bytes& b) { b[rec + 12] = 0xFF; })},
        {"record offset past the entries", edit([&](Bytes& b) { putLe32(b, rec + 4, dirOffset - 3); })},
        {"record offset inside the header", edit([&](Bytes& b) { putLe32(b, rec + 4, 8); })},
        {"zero byte inside a name", edit([&](Bytes& b) { b[rec + 14] = 0; })},
        {"unknown directory filter", edit([&](Bytes& b) { putLe32(b, dirOffset, 0x42); })},
        {"cut inside the directory", Bytes(good.begin(), good.begin() + dirOffset + 10)},
        {"empty", Bytes{}},
        {"magic only", Bytes{0x43, 0x46, 0x4C, 0x33}},
    };
    for (const Case& c : cases) {
        scratch.put("bad.cfl", c.data);
        // The set is not cleared between cases: a refused mount has to leave no entries and no
        // library behind on its own.
        EXPECT_FALSE(set.mount("bad.cfl")) << c.what;
        EXPECT_EQ(set.getEntries(), nullptr) << c.what;
        EXPECT_EQ(set.getLibraries(), nullptr) << c.what;
    }
    scratch.put("bad.cfl", good);
    // The unedited bytes mount under the same name, which shows that the edits caused the
    // refusals. The failed mount after it must not disturb the library already there.
    ASSERT_TRUE(set.mount("bad.cfl"));
    EXPECT_FALSE(set.mount("missing.cfl"));
    EXPECT_EQ(loadEntry(set, "e"), sample(3000, 13));
}

TEST_F(TScCflSetTest, CorruptEntriesFailToLoad) {
    ASSERT_TRUE(
        writeLibrary(game.filters, "base.cfl", {{"e", sample(3000, 13), 1}, {"f", bytesOf("ff"), 0}}, 0));
    const Bytes good = scratch.get("base.cfl");
    const uint32_t dirOffset = le32At(good, 4);
    // Entry "e" was written first, so its size word follows the header at offset 12 and its
    // compressed bytes start at 16.
    const uint32_t stored = le32At(good, 12);  // blob of "e"
    // The record of "f" takes 12 bytes of fields, 2 for the name length and 1 for the name: 15 in
    // all.
    const size_t recE = dirOffset + 8 + 15;    // "f" comes first
    struct Case {
        const char* what;
        const char* entry;
        Bytes data;
    };
    auto edit = [&](auto fn) {
        Bytes b = good;
        fn(b);
        return b;
    };
    const Case cases[] = {
        {"truncated zlib stream", "e", edit([&](Bytes& b) { putLe32(b, 12, stored / 2); })},
        {"blob size past the directory", "e", edit([&](Bytes& b) { putLe32(b, 12, stored + 10); })},
        {"decoded size larger than the directory says", "e", edit([&](Bytes& b) { putLe32(b, recE, 2999); })},
        {"decoded size smaller than the directory says", "e",
         edit([&](Bytes& b) { putLe32(b, recE, 3001); })},
        {"corrupt zlib bytes", "e", edit([&](Bytes& b) {
             // With the data starting at 16, these bytes lie behind the two-byte zlib header, so
             // the damage is met only while inflating.
             b[20] ^= 0x55;
             b[21] ^= 0x55;
         })},
        {"unknown entry filter", "e", edit([&](Bytes& b) { putLe32(b, recE + 8, 0x5000001u); })},
        {"plain entry with a wrong size", "f", edit([&](Bytes& b) { putLe32(b, dirOffset + 8, 5); })},
        // "f" is stored last, right before the directory: four more bytes would read its start,
        // and the directory agrees on the size, so only the bound on the blob can refuse it.
        {"plain entry running into the directory", "f", edit([&](Bytes& b) {
             // The blob of "f" is a size word and two data bytes, so its size word is 6 bytes
             // before the directory. Claiming 6 data bytes instead of 2 reaches 4 bytes too far.
             putLe32(b, dirOffset - 6, 6);
             putLe32(b, dirOffset + 8, 6);
         })},
    };
    for (const Case& c : cases) {
        scratch.put("bad.cfl", c.data);
        // The mount has to succeed: it checks the directory's structure, not the stored data, so
        // these faults are found when the entry is loaded.
        ASSERT_TRUE(set.mount("bad.cfl")) << c.what;
        // Starts at a value other than zero, so the check below proves that a failed load resets
        // it.
        uint32_t size = 123;
        uint8_t* data = set.load(c.entry, &size);
        EXPECT_EQ(data, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
        delete[] data;
        // Opening the entry as a file must fail as well, and not hand out a file with partial
        // content.
        EXPECT_EQ(TScFile::open(c.entry, "rb", TSC_FILE_SOURCE_LIBRARY), nullptr) << c.what;
        set.clear();
    }
    // The library file shrinking after the mount is noticed too.
    scratch.put("bad.cfl", good);
    ASSERT_TRUE(set.mount("bad.cfl"));
    // Forty bytes leave only 24 bytes of the compressed data of "e". The directory was read at
    // mount time, so the entry is still found and the shortage appears only during the load.
    scratch.put("bad.cfl", Bytes(good.begin(), good.begin() + 40));
    EXPECT_EQ(loadEntry(set, "e"), Bytes{});
}

// Every entry of a library mounted by path, with the file cut at each length around the entry's
// size word and stored bytes: it loads whole exactly when all its stored bytes are there, as the
// same library kept open as a stream loads it.
TEST_F(TScCflSetTest, LoadsByPathReadExactlyTheStoredBytes) {
    const std::vector<CflInput> inputs = {{"plain", sample(300, 21), 0},
                                          {"zlib", sample(4000, 22), 1},
                                          {"ciphered", sample(2500, 23), 0x3000001u}};
    ASSERT_TRUE(writeLibrary(game.filters, "cut.cfl", inputs, 1));
    const Bytes whole = scratch.get("cut.cfl");
    ASSERT_TRUE(set.mount("cut.cfl"));
    // The second set reads from a memory copy of the complete library, so cutting the file on disk
    // does not affect it and it serves as the reference.
    uint8_t* copy = new uint8_t[whole.size()];
    std::memcpy(copy, whole.data(), whole.size());
    TScCflSet kept(&game.filters);
    ASSERT_TRUE(kept.mountStream(TScFile::openMemory("cut", copy, static_cast<int32_t>(whole.size()))));
    for (const CflInput& in : inputs) {
        const uint32_t at = set.getEntryOffset(in.name.c_str());
        const uint32_t stored = set.getStoredSize(in.name.c_str());
        ASSERT_GT(stored, 0u) << in.name;
        ASSERT_EQ(loadEntry(kept, in.name.c_str()), in.data) << in.name;
        // From a file that ends before the entry's size word up to one byte more than needed. The
        // 4 stands for the size word itself, so the first length that may succeed is at + 4 +
        // stored.
        for (uint32_t length = at; length <= at + 4 + stored + 1; ++length) {
            scratch.put("cut.cfl",
                        Bytes(whole.begin(), whole.begin() + std::min<size_t>(length, whole.size())));
            bool ok = false;
            const Bytes loaded = loadEntry(set, in.name.c_str(), &ok);
            // Even the longest cut removes most or all of the directory and the trailer, so a
            // successful load relies on the directory kept in memory since the mount.
            ASSERT_EQ(ok, length >= at + 4 + stored) << in.name << " cut at " << length;
            if (ok) {
                ASSERT_EQ(loaded, in.data) << in.name << " cut at " << length;
            }
        }
        // Restored so that the next entry starts from a complete file.
        scratch.put("cut.cfl", whole);
    }
}

// Where a name is found for every source and mode, through the library set of the file system.
TEST_F(TScCflSetTest, FileSourcesChooseDiskOrLibrary) {
    scratch.put("disk.txt", "disk");
    scratch.put("both.txt", "disk");
    ASSERT_TRUE(
        writeLibrary(game.filters, "pack.cfl",
                     {{"lib.txt", bytesOf("library"), 1}, {"both.txt", bytesOf("library"), 0x3000001u}}, 1));
    ASSERT_TRUE(set.mount("pack.cfl"));
    // Source 0 means this default, which is why its row for "rb" equals that of source 2.
    ASSERT_TRUE(scratch.fs.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY_FIRST));

    const char* names[3] = {"disk.txt", "lib.txt", "both.txt"};
    // D: disk content, L: library content, -: nothing.
    const struct {
        // As the rows show, 1 tries the disk first, 2 the libraries first, 3 only the disk and 4
        // only the libraries; 9 is not a source and finds nothing. Opening with "r+b" finds disk
        // files only, because library entries cannot be changed in place.
        int32_t source;
        const char* mode;
        const char* expected;  // for disk.txt, lib.txt, both.txt
    } cases[] = {
        {0, "rb", "DLL"},  {1, "rb", "DLD"},  {2, "rb", "DLL"},  {3, "rb", "D-D"},
        {4, "rb", "-LL"},  {0, "r+b", "D-D"}, {1, "r+b", "D-D"}, {2, "r+b", "D-D"},
        {3, "r+b", "D-D"}, {4, "r+b", "---"}, {9, "rb", "---"},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            const char want = c.expected[i];
            const std::string where =
                std::string(names[i]) + " source " + std::to_string(c.source) + " " + c.mode;
            TScFile* f = TScFile::open(names[i], c.mode, c.source);
            char got = '-';
            if (f) {
                char buf[16] = {};
                // One byte less than the buffer is read, so the zeroed last byte always ends the
                // string for the comparison.
                f->read(buf, 1, sizeof(buf) - 1);
                got = std::strcmp(buf, "library") == 0 ? 'L' : std::strcmp(buf, "disk") == 0 ? 'D' : '?';
                // A file held in memory can only come from a library here; disk files are opened
                // as disk files.
                if (f->getKind() == TScFile::KIND_MEMORY) {
                    EXPECT_EQ(got, 'L') << where;
                }
                EXPECT_STREQ(f->getName(), names[i]);
                f->close();
            }
            EXPECT_EQ(got, want) << where;
            // loadFile and getSize take no mode and only read, so they are compared with the "rb"
            // rows alone.
            if (std::strcmp(c.mode, "rb") != 0)
                continue;
            // Loading and sizes follow the same order.
            uint32_t size = 0;
            uint8_t* data = TScFile::loadFile(names[i], c.source, &size);
            // The lengths of "library" and "disk" tell the two contents apart by size.
            const uint32_t wantSize = want == 'L' ? 7u : want == 'D' ? 4u : 0u;
            EXPECT_EQ(size, wantSize) << where;
            EXPECT_EQ(data != nullptr, want != '-') << where;
            delete[] data;
            EXPECT_EQ(TScFile::getSize(names[i], c.source), wantSize) << where;
        }
    }
    // The result is a set of bits: 1 for a library, 2 for the disk, 3 for both.
    EXPECT_EQ(TScFile::exists("both.txt"), 3);
    EXPECT_EQ(TScFile::exists("lib.txt"), 1);
    EXPECT_EQ(TScFile::exists("disk.txt"), 2);
    EXPECT_EQ(TScFile::exists("neither.txt"), 0);

    // A writing mode with the default source skips the libraries and creates the disk file.
    TScFile* w = TScFile::open("lib.txt", "wb", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getKind(), TScFile::KIND_DISK);
    w->close();
    EXPECT_TRUE(scratch.has("lib.txt"));
}

}  // namespace
