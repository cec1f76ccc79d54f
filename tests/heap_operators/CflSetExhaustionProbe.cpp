// Mounts a library from a stream on the game's heap while the heap runs out at every step of the
// mount in turn (a shrinking allowance under the reserve), in a program linked like the game so
// that the library's nothrow allocations meet the engine heap. A refused mount must leave the set
// as it was and the file with its caller: closed once, by the caller.
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScMemoryManager.h"

#if !defined(TESSERA_SANITIZE)
namespace {

int g_failures = 0;

void expect(bool condition, const char* what, int budget) {
    if (!condition) {
        std::fprintf(stderr, "FAILED (allowance %d bytes): %s\n", budget, what);
        ++g_failures;
    }
}

// One entry "hi" holding "abc", everything stored plainly.
const uint8_t kLibrary[] = {
    0x43, 0x46, 0x4C, 0x33, 0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'a',
    'b',  'c',  0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 'h',  'i',  0x33, 0x00, 0x00, 0x00, 0x33, 0x43, 0x46, 0x4C,
};

// A read-only file over kLibrary that counts its closes instead of ending itself, so that a
// second close shows as a count rather than as a freed object.
class CountingFile : public TScFile {
public:
    CountingFile() : TScFile(new char[2]{'f', '\0'}, KIND_MEMORY) {}
    int32_t seek(int32_t offset, int32_t origin) override {
        const int32_t base = origin == 1 ? position : origin == 2 ? kSize : 0;
        if (base + offset < 0 || base + offset > kSize)
            return -1;
        position = base + offset;
        return 0;
    }
    int32_t tell() override { return position; }
    int32_t getChar() override { return position < kSize ? kLibrary[position++] : -1; }
    int32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override {
        if (itemSize == 0)
            return 0;
        uint32_t items = static_cast<uint32_t>(kSize - position) / itemSize;
        items = items < itemCount ? items : itemCount;
        std::memcpy(buffer, kLibrary + position, items * itemSize);
        position += static_cast<int32_t>(items * itemSize);
        return static_cast<int32_t>(items);
    }
    void close() override { ++closes; }
    bool isEof() override { return position >= kSize; }

    static constexpr int32_t kSize = sizeof(kLibrary);
    int32_t position = 0;
    int closes = 0;
};

bool entryReads(const TScCflSet& set) {
    uint32_t size = 0;
    uint8_t* data = set.load("hi", &size);
    const bool ok = data && size == 3 && std::memcmp(data, "abc", 3) == 0;
    delete[] data;
    return ok;
}

}  // namespace
#endif

int main() {
#if defined(TESSERA_SANITIZE)
    std::puts("library mounts on an exhausted heap: skipped, the sanitizer build has no engine heap");
    return 0;
#else
    TScMemoryManager heap;
    uint32_t pools[] = {256 * 1024, 0};
    heap.init(pools);
    tscSetHeap(&heap);
    int refused = 0, mounted = 0;
    {
        TScFilterRegistry filters;  // its filters live on the heap: gone before the heap is
        TScNullCompressor::create(&filters);

        for (int budget = 0; budget <= 4096; budget += 8) {
            for (bool fresh : {false, true}) {
                CountingFile file;
                TScCflSet* made = nullptr;
                TScCflSet set(&filters);
                // Only the mount itself runs under the allowance.
                heap.setReserveBytes(heap.getFreeMemory() - budget);
                const bool ok = fresh ? (made = TScCflSet::createFromStream(&filters, &file)) != nullptr
                                      : set.mountStream(&file);
                heap.setReserveBytes(0);
                if (ok) {
                    ++mounted;
                    const TScCflSet& used = fresh ? *made : set;
                    expect(entryReads(used), "the mounted entry reads back", budget);
                    expect(file.closes == 0, "a mounted file stays open", budget);
                    delete made;
                    set.clear();
                    expect(file.closes == 1, "clearing the set closes the file once", budget);
                } else {
                    ++refused;
                    expect(set.getLibraries() == nullptr && set.getEntries() == nullptr,
                           "a refused mount leaves the set unchanged", budget);
                    set.clear();
                    expect(file.closes == 0, "the set never closes a file whose mount it refused", budget);
                }
            }
        }
    }
    // Both outcomes must have happened, or the sweep did not reach the mount's allocations.
    expect(refused > 0 && mounted > 0, "the allowance sweep both refused and allowed the mount", -1);
    expect(heap.check(), "heap consistent", -1);
    tscSetHeap(nullptr);
    heap.destroy();
    if (g_failures == 0)
        std::printf("library mounts on an exhausted heap: %d refused cleanly, %d mounted\n", refused,
                    mounted);
    return g_failures == 0 ? 0 : 1;
#endif
}
