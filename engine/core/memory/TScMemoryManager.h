#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/threads/TScMutex.h"

// The pooled boundary-tag heap. Pools come from the system once; small blocks live in exact-size
// free lists, larger ones in one address-ordered list per pool; merging of free neighbours is
// deferred to a compaction pass that runs when a search fails. A search takes the first block
// of the list that fits (the last one for top allocations), found through an index of the list
// by address span with the largest block of each span, instead of a walk along the list.
//
// 64-bit layout: the unit of every size is the 4-byte word, as in the original 32-bit design, but
// every block spans a multiple of 4 words and starts 4 bytes below a 16-byte boundary, so that
// the payload after the one-word header is aligned to alignof(std::max_align_t). Free-list links
// are 32-bit word offsets from the base of the one system mapping that holds all pools (0 = none),
// so the smallest free block still fits header, two links and footer in 16 bytes.
class TScMemoryManager {
public:
    // Header bits.
    static constexpr uint32_t kAllocated = 0x1;
    static constexpr uint32_t kLast = 0x2;
    static constexpr uint32_t kPrevAllocated = 0x4;
    // Allocation flag: take the block from the top of a free block.
    static constexpr int32_t kAllocTop = 0x1;
    // Pools together must stay addressable by int32 byte counts.
    static constexpr int64_t kMaxTotalBytes = 0x7fff0000;

    TScMemoryManager() = default;
    ~TScMemoryManager();
    TScMemoryManager(const TScMemoryManager&) = delete;
    TScMemoryManager& operator=(const TScMemoryManager&) = delete;

    // poolSizes: bytes per pool, ended by a 0 word. Failure to get the pools is fatal, with
    // outOfMemoryText or the built-in text.
    void init(const uint32_t* poolSizes, const char* outOfMemoryText = nullptr);
    // Returns every pool and table to the system; blocks still allocated vanish.
    void destroy();

    void* alloc(int32_t bytes, int32_t flags = 0);
    void* calloc(int32_t count, int32_t size);
    void* realloc(void* block, int32_t bytes);
    void free(void* block);

    // Bytes the block occupies, header included; 0 for null or a block not allocated here.
    int32_t getBlockSize(const void* block);
    int32_t getFreeMemory() const;
    void compact();
    // Walks every pool and verifies the block chain, the free lists, the index and the counters.
    bool check();
    // One cell per word: 0xffff header, 0xc00000 allocated, 0 free. Returns the pool count.
    int32_t drawMap(int32_t* cells, int32_t width, int32_t height);

    // Takes or releases the heap lock while locking is on.
    void lock(bool take);

    // Settings that live in the engine context; the shell forwards them here.
    void setLocking(bool on) { m_locking.store(on); }
    bool isLocking() const { return m_locking.load(); }
    void setReserveBytes(int32_t bytes) { m_reserveBytes = bytes; }
    int32_t getReserveBytes() const { return m_reserveBytes; }
    void setOutOfMemoryFatal(bool fatal) { m_outOfMemoryFatal = fatal; }
    bool isOutOfMemoryFatal() const { return m_outOfMemoryFatal; }
    // Nesting +1 (enter) or -1 under the heap lock; while above 0 allocations may use the reserve.
    void useReserve(bool enter);
    int32_t getReserveNesting() const { return m_reserveNesting; }

    // True when the address lies inside one of the pools.
    bool contains(const void* address) const;
    // Address range covering all pools (both null before init).
    const void* rangeBegin() const;
    const void* rangeEnd() const;

    // Statistics.
    int32_t getPoolCount() const { return m_poolCount; }
    int32_t getTotalWords() const { return m_totalWords; }
    int32_t getUsedWords() const { return m_usedWords.load(std::memory_order_relaxed); }
    int32_t getBlockCount() const { return m_blockCount.load(std::memory_order_relaxed); }
    int32_t getPeakUsedWords() const { return m_peakUsedWords.load(std::memory_order_relaxed); }
    int32_t getPoolWords(int32_t pool) const;

    // Block words (header included) a request of bytes takes; 0 for bytes <= 0.
    static int64_t blockWordsFor(int64_t bytes);
    // The fatal stop of an exhausted heap: "Out of memory - <bytes>B".
    [[noreturn]] static void fatalOutOfMemory(int64_t bytes);

private:
    static constexpr uint32_t kSpanLevels = 8;
    struct Pool {
        uint32_t start;  // word offset of the first block
        uint32_t end;    // word offset after the last word
        uint32_t words;
        uint32_t head;  // large free list, ascending addresses
        uint32_t tail;
        // Per 1 KB span: the first large free block that starts in it and the size of the largest
        // one (level 0 of `largest`); each higher level holds the maximum of 16 entries below, up
        // to a top level of at most 16, so searches and insertions find their place in a few
        // cache lines instead of a walk along the list.
        uint32_t* first;
        uint32_t* largest;
        uint32_t spans;
        uint32_t levels;
        uint32_t level[kSpanLevels];  // offset of each level in `largest`
    };

    uint32_t& word(uint32_t offset) const { return m_words[offset]; }
    uint32_t sizeOf(uint32_t block) const { return m_words[block] >> 3; }
    uint32_t& nextLink(uint32_t block) const { return m_words[block + 1]; }
    uint32_t& prevLink(uint32_t block) const { return m_words[block + 2]; }
    void* payload(uint32_t block) const { return m_words + block + 1; }
    bool isLargeFree(uint32_t block) const { return !(m_words[block] & kAllocated) && sizeOf(block) >= 20; }

    int32_t poolOf(uint32_t block) const;
    uint32_t span(const Pool& pool, uint32_t block) const { return (block - pool.start) >> 8; }
    // Block of an allocated-looking payload pointer inside the pools; false when it cannot be one.
    bool blockOf(const void* pointer, uint32_t* block) const;

    void insert(uint32_t block);
    void remove(uint32_t block);
    uint32_t search(uint32_t words, int32_t flags);
    uint32_t searchLarge(uint32_t words, int32_t flags);
    uint32_t searchUp(const Pool& pool, uint32_t words) const;
    uint32_t searchDown(const Pool& pool, uint32_t words) const;
    bool allocateSpanIndex(Pool& pool);
    // First (or last) span whose largest block has at least `words`; pool.spans when none has.
    uint32_t findSpan(const Pool& pool, uint32_t words, bool last) const;
    // First span from `at` on that holds a large free block; pool.spans when none does.
    uint32_t nextOccupiedSpan(const Pool& pool, uint32_t at) const;
    void raiseLargest(Pool& pool, uint32_t at, uint32_t size);
    // Recomputes the span's largest block after a removal.
    void settleLargest(Pool& pool, uint32_t at);
    uint32_t find(uint32_t words, int32_t flags);
    void* allocate(int32_t bytes, int32_t flags);
    void release(uint32_t block);
    void* reallocate(void* pointer, uint32_t block, int32_t bytes);
    bool mergeForward(uint32_t block, uint32_t* successor);
    void compactLocked();
    void addUsed(int32_t words);
    void addBlocks(int32_t blocks);
    // True when a request of `bytes` with `available` bytes free must give null because it would
    // eat into the reserve. A request above everything available is fatal instead when
    // out-of-memory is fatal.
    bool refusesRequest(int64_t available, int64_t bytes) const;

    uint8_t* m_base = nullptr;
    uint32_t* m_words = nullptr;  // m_base seen as words
    uint64_t m_mapBytes = 0;
    int32_t m_totalWords = 0;
    int32_t m_poolCount = 0;
    Pool* m_pools = nullptr;
    std::atomic<int32_t> m_usedWords{0};
    std::atomic<int32_t> m_blockCount{0};
    std::atomic<int32_t> m_peakUsedWords{0};
    uint32_t m_small[16] = {};
    // Neighbours of the large block removed last, while no list has changed since: the place an
    // insertion right after it (a split's rest, a merged or resized block) usually goes back to.
    struct Gap {
        int32_t pool;  // -1: none
        uint32_t prev, next;
    };
    Gap m_gap = {-1, 0, 0};

    TScMutex m_lock;
    std::atomic<bool> m_locking{false};
    int32_t m_reserveBytes = 0;
    int32_t m_reserveNesting = 0;
    bool m_outOfMemoryFatal = false;
};
