#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/io/TScFile.h"
#include "engine/scene/loader/TSeGraphFileCache.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"

using namespace tse_loader_test;

namespace {

// A memory file of `size` bytes, each the given value; closed by the caller.
TScFile* memoryFile(const std::string& name, int32_t size, uint8_t value = 7) {
    uint8_t* buffer = new uint8_t[size > 0 ? size : 1];
    std::memset(buffer, value, size > 0 ? size : 1);
    return TScFile::openMemory(name.c_str(), buffer, size);
}

// Adds a memory file of that size and closes the original.
void addFile(TSeGraphFileCache& cache, const std::string& name, int32_t size, uint8_t value = 7) {
    TScFile* f = memoryFile(name, size, value);
    cache.add(f);
    f->close();
}

bool cached(TSeGraphFileCache& cache, const std::string& name) {
    TScFile* f = cache.acquire(name.c_str());
    if (f)
        cache.release(f);
    return f != nullptr;
}

}  // namespace

TEST(TSeGraphFileCache, SizeLimitsAndThePositionOfTheOfferedStream) {
    TSeGraphFileCache cache;
    TScFile* exact = memoryFile("exact", 1024);
    exact->seek(100, 0);
    cache.add(exact);
    EXPECT_EQ(exact->tell(), 100);
    exact->close();
    TScFile* over = memoryFile("over", 1025);
    over->seek(33, 0);
    cache.add(over);
    EXPECT_EQ(over->tell(), 33);
    over->close();
    EXPECT_TRUE(cached(cache, "exact"));
    EXPECT_FALSE(cached(cache, "over"));
    EXPECT_EQ(cache.getTotalSize(), 1024);

    // The copy is the whole file, rewound on every acquire.
    TScFile* copy = cache.acquire("exact");
    ASSERT_TRUE(copy);
    uint8_t byte = 0;
    copy->seek(1023, 0);
    EXPECT_EQ(copy->read(&byte, 1, 1), 1);
    EXPECT_EQ(byte, 7);
    cache.release(copy);
    copy = cache.acquire("exact");
    EXPECT_EQ(copy->tell(), 0);
    cache.release(copy);
}

TEST(TSeGraphFileCache, EvictsTheLeastRecentlyUsedUnlessInUse) {
    TSeGraphFileCache cache;
    for (int i = 0; i < 11; ++i) addFile(cache, "f" + std::to_string(i), 1000);
    EXPECT_EQ(cache.getEntryCount(), 10);
    EXPECT_EQ(cache.getTotalSize(), 10000);
    EXPECT_FALSE(cached(cache, "f0"));

    // f1 is the oldest now; touching it makes f2 the next to go.
    EXPECT_TRUE(cached(cache, "f1"));
    addFile(cache, "f11", 1000);
    EXPECT_TRUE(cached(cache, "f1"));
    EXPECT_FALSE(cached(cache, "f2"));

    // The oldest entry in use holds eviction back, also for newer entries behind it.
    TScFile* held = cache.acquire("f3");
    ASSERT_TRUE(held);
    TSeGraphFileCache fresh;
    addFile(fresh, "a", 1000);
    TScFile* tail = fresh.acquire("a");
    addFile(fresh, "b", 1000);
    fresh.setBudget(500);
    EXPECT_EQ(fresh.getEntryCount(), 2);
    fresh.release(tail);
    EXPECT_EQ(fresh.getEntryCount(), 2);
    fresh.setBudget(500);
    EXPECT_EQ(fresh.getEntryCount(), 0);
    cache.release(held);

    // Budget 0 with nothing in use empties the cache.
    cache.setBudget(0);
    EXPECT_EQ(cache.getEntryCount(), 0);
    EXPECT_EQ(cache.getTotalSize(), 0);
}

TEST(TSeGraphFileCache, PathsMatchExactlyAndOneReaderHoldsACopy) {
    TSeGraphFileCache cache;
    addFile(cache, "props/a.bin", 10, 1);
    EXPECT_FALSE(cached(cache, "props/A.bin"));
    EXPECT_FALSE(cached(cache, "props//a.bin"));
    EXPECT_FALSE(cached(cache, "never"));
    // A second copy of a cached path leaves the first in place.
    addFile(cache, "props/a.bin", 20, 2);
    EXPECT_EQ(cache.getTotalSize(), 10);
    TScFile* f = cache.acquire("props/a.bin");
    ASSERT_TRUE(f);
    uint8_t byte = 0;
    f->read(&byte, 1, 1);
    EXPECT_EQ(byte, 1);
    // While it is read, nobody else gets the same stream.
    EXPECT_EQ(cache.acquire("props/a.bin"), nullptr);
    cache.release(f);
    cache.clear();
    EXPECT_EQ(cache.getEntryCount(), 0);
}

TEST(TSeGraphFileCache, TheLoaderOffersOnlyFilesBelowTheLimit) {
    LoaderScene s;
    // Root group: 61 bytes; a node attribute pads the file to the size wanted.
    auto fileOf = [](uint32_t size) {
        GraphFileWriter w = rootedWriter();
        w.nodeAttribute(2, 1, Bytes(size - 61 - 20, 0));
        Bytes bytes;
        w.finish(&bytes);
        return bytes;
    };
    s.put("small.bin", fileOf(1023));
    s.put("limit.bin", fileOf(1024));
    ASSERT_EQ(s.get("limit.bin").size(), 1024u);
    EXPECT_EQ(s.loader->load("small.bin"), 0);
    EXPECT_EQ(s.loader->load("limit.bin"), 1);
    EXPECT_TRUE(cached(s.loader->getCache(), "small.bin"));
    EXPECT_FALSE(cached(s.loader->getCache(), "limit.bin"));
    // The cached copy serves the next reading.
    s.put("small.bin", Bytes());
    EXPECT_EQ(s.loader->load("small.bin"), 2);
}
