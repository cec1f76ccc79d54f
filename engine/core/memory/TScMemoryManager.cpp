/*
 * Runs a heap over one system mapping cut into consecutive pools, each a gapless chain of blocks
 * addressed by word index, 0 meaning none. A header word holds the block's size above three flag
 * bits; a free block also holds its list links and, unless last in its pool, a copy of its size in
 * its last word. Small free blocks sit in per-size lists shared by the pools, larger ones in an
 * address-ordered list per pool with an index of span maxima. Releasing never merges neighbours;
 * that waits for a failed search, compact() or a growing realloc.
 */
#include "engine/core/memory/TScMemoryManager.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory/TScAllocProbe.h"
#include "engine/core/shell/TScFatal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The least a free block must hold, in words: its header, two list links and the copy of its size
// at the end.
constexpr uint32_t kMinBlock = 4;
// Sizes from 4 to 19 words index the small lists directly, hence 16 lists. Block sizes are
// multiples of 4, so only the lists for 4, 8, 12 and 16 words ever fill.
constexpr uint32_t kLargeMin = 20;
constexpr uint32_t kSmallLists = 16;
constexpr uint32_t kSpanWords = 256;  // 1 KB
// Entries per group of the span index: a group of maxima fills one cache line.
constexpr uint32_t kFan = 16;
// The first block starts 3 words into the mapping so that its payload is 16-byte aligned.
constexpr uint32_t kFirstBlock = 3;
// The header keeps the size in the 29 bits above its three flag bits.
constexpr uint32_t kMaxBlockWords = (1u << 29) - 1;

void sleepOneMs() {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
}

// System memory outside the heap, with the retries of the platform's system allocation.
void* mapSystem(uint64_t bytes) {
    // The first retry follows at once; after that each failure waits 1 ms, so giving up takes ten
    // attempts and nine waits.
    for (int attempt = 0; attempt < 10; ++attempt) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED)
            return p;
        if (attempt > 0)
            sleepOneMs();
    }
    return nullptr;
}

}  // namespace

TScMemoryManager::~TScMemoryManager() {
    destroy();
}

// For 100 bytes, (100 + 4 + 15) / 16 gives 7 granules, or 28 words. 12 bytes still fit the 4-word
// minimum, while 13 need 8 words. The 64-bit arithmetic keeps requests near INT32_MAX from
// overflowing.
int64_t TScMemoryManager::blockWordsFor(int64_t bytes) {
    if (bytes <= 0)
        return 0;
    // Header word plus payload, rounded up to whole 16-byte granules; at least 4 words.
    return ((bytes + 4 + 15) / 16) * 4;
}

int32_t TScMemoryManager::getPoolWords(int32_t pool) const {
    if (pool < 0 || pool >= m_poolCount)
        return 0;
    return static_cast<int32_t>(m_pools[pool].words);
}

// Takes a list of pool sizes in bytes ended by 0, each rounded up to 16 bytes; a null list gives a
// heap without pools. An earlier heap is destroyed first, so its blocks become invalid. Neither
// this nor destroy() takes the lock, so no other thread may be using the heap meanwhile.
void TScMemoryManager::init(const uint32_t* poolSizes, const char* outOfMemoryText) {
    destroy();
    int32_t count = 0;
    int64_t totalBytes = 0;
    bool tooLarge = false;
    if (poolSizes) {
        for (; poolSizes[count] != 0 && count < 4096; ++count)
            totalBytes += (static_cast<int64_t>(poolSizes[count]) + 15) / 16 * 16;
        // An oversized list skips both allocations below and goes straight to the failure path.
        tooLarge = totalBytes > kMaxTotalBytes || count >= 1024;
    }

    bool ok = !tooLarge;
    if (ok && count > 0) {
        // Zeroed memory leaves first and largest null in pools not yet reached, so destroy() can
        // run after a failure halfway through.
        m_pools = static_cast<Pool*>(std::calloc(static_cast<size_t>(count), sizeof(Pool)));
        ok = m_pools != nullptr;
    }
    if (ok && count > 0) {
        // The 16 extra bytes make room for the 3 words ahead of the first block.
        m_mapBytes = static_cast<uint64_t>(totalBytes) + 16;
        m_base = static_cast<uint8_t*>(mapSystem(m_mapBytes));
        ok = m_base != nullptr;
    }
    if (ok) {
        m_words = reinterpret_cast<uint32_t*>(m_base);
        // Set before the loop because destroy() uses the count to free the span indexes of the
        // pools already built.
        m_poolCount = count;
        uint32_t start = kFirstBlock;
        for (int32_t i = 0; i < count && ok; ++i) {
            Pool& pool = m_pools[i];
            pool.words = static_cast<uint32_t>((static_cast<int64_t>(poolSizes[i]) + 15) / 16 * 4);
            pool.start = start;
            pool.end = start + pool.words;
            ok = allocateSpanIndex(pool);
            if (!ok)
                break;
            // No free block precedes a pool's first one, so kPrevAllocated is set; this keeps
            // realloc from reading the word before the pool as a size. As the last block it needs
            // no size copy at its end either.
            word(start) = (pool.words << 3) | kLast | kPrevAllocated;
            nextLink(start) = 0;
            prevLink(start) = 0;
            start = pool.end;
        }
    }
    if (!ok) {
        destroy();
        char text[96];
        if (!outOfMemoryText) {
            int64_t kb = totalBytes / 1024;
            if (kb > INT32_MAX)
                kb = INT32_MAX;
            std::snprintf(text, sizeof text, "Not enough memory to launch application. %d KB required.",
                          static_cast<int>(kb));
            outOfMemoryText = text;
        }
        tscFatal(outOfMemoryText);
    }

    m_totalWords = static_cast<int32_t>(totalBytes / 4);
    m_usedWords.store(0);
    // The count covers only blocks beyond the first of each pool, so a fresh heap has 0 and each
    // split adds 1, whether the pieces are free or allocated.
    m_blockCount.store(0);
    m_peakUsedWords.store(0);
    std::memset(m_small, 0, sizeof m_small);
    // Each pool is one free block; large or small by its size like any other.
    for (int32_t i = 0; i < m_poolCount; ++i) insert(m_pools[i].start);
}

// Safe to repeat and to call on a half-built heap, as every pointer is tested or may be null and
// all are reset afterwards. The peak is left alone and stays readable until the next init().
void TScMemoryManager::destroy() {
    if (m_pools) {
        for (int32_t i = 0; i < m_poolCount; ++i) {
            std::free(m_pools[i].first);
            std::free(m_pools[i].largest);
        }
        std::free(m_pools);
    }
    if (m_base)
        munmap(m_base, m_mapBytes);
    m_pools = nullptr;
    m_base = nullptr;
    m_words = nullptr;
    m_mapBytes = 0;
    m_poolCount = 0;
    m_totalWords = 0;
    m_usedWords.store(0);
    m_blockCount.store(0);
    std::memset(m_small, 0, sizeof m_small);
    m_gap.pool = -1;
}

// Lets a caller hold the heap across several steps. m_locking must not change between the taking
// and the releasing call, or the lock would stay held or be released without having been taken.
void TScMemoryManager::lock(bool take) {
    if (!m_locking.load())
        return;
    if (take)
        m_lock.lock();
    else
        m_lock.unlock();
}

// Calls nest: the reserve stays open to requests until each entering call has been matched by a
// leaving one.
void TScMemoryManager::useReserve(bool enter) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    m_reserveNesting += enter ? 1 : -1;
}

// The pools follow each other without gaps, so one test from the first pool's start to the last
// one's end covers them all.
bool TScMemoryManager::contains(const void* address) const {
    if (!m_base || m_poolCount == 0)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return p >= m_base + 4 * static_cast<uint64_t>(m_pools[0].start) &&
           p < m_base + 4 * static_cast<uint64_t>(m_pools[m_poolCount - 1].end);
}

const void* TScMemoryManager::rangeBegin() const {
    return m_poolCount ? m_base + 4 * static_cast<uint64_t>(m_pools[0].start) : nullptr;
}

const void* TScMemoryManager::rangeEnd() const {
    return m_poolCount ? m_base + 4 * static_cast<uint64_t>(m_pools[m_poolCount - 1].end) : nullptr;
}

int32_t TScMemoryManager::poolOf(uint32_t block) const {
    for (int32_t i = 0; i < m_poolCount; ++i)
        if (block >= m_pools[i].start && block < m_pools[i].end)
            return i;
    // Also the answer when no pool matches, which is why blockOf tests the range again.
    return 0;
}

bool TScMemoryManager::blockOf(const void* pointer, uint32_t* block) const {
    if (!contains(pointer))
        return false;
    // Payloads are 16-byte aligned and the header is the word before them. Byte offset 16, for
    // example, gives word 16 / 4 - 1 = 3, the first block.
    uint64_t byteOffset = static_cast<uint64_t>(static_cast<const uint8_t*>(pointer) - m_base);
    if (byteOffset % 16 != 0)
        return false;
    uint32_t b = static_cast<uint32_t>(byteOffset / 4) - 1;
    const Pool& pool = m_pools[poolOf(b)];
    if (b < pool.start || b >= pool.end)
        return false;
    // The size is read from memory that may not be a header, so it must be a possible block size
    // and must not run past the pool before anyone follows it.
    uint32_t size = sizeOf(b);
    if (size < kMinBlock || size % 4 != 0 || size > pool.end - b)
        return false;
    *block = b;
    return true;
}

void TScMemoryManager::addUsed(int32_t words) {
    // A separate load and store, not an atomic add: two writers at once would lose a change, so
    // writers depend on the heap lock. The atomics only let the counters be read without it.
    int32_t used = m_usedWords.load(std::memory_order_relaxed) + words;
    m_usedWords.store(used, std::memory_order_relaxed);
    if (used > getPeakUsedWords())
        m_peakUsedWords.store(used, std::memory_order_relaxed);
}

void TScMemoryManager::addBlocks(int32_t blocks) {
    m_blockCount.store(m_blockCount.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
}

int32_t TScMemoryManager::getFreeMemory() const {
    // Each block beyond the first of its pool costs one word for its header. In a pool of 1024
    // words, one 28-word allocation leaves 1024 - 1 - 28 = 995 words, or 3980 bytes. The sum
    // ignores fragmentation, so a request below it can still fail.
    int64_t words = static_cast<int64_t>(m_totalWords) - m_blockCount.load(std::memory_order_relaxed) -
                    m_usedWords.load(std::memory_order_relaxed);
    return static_cast<int32_t>(words * 4);
}

bool TScMemoryManager::refusesRequest(int64_t available, int64_t bytes) const {
    if (bytes > available && m_outOfMemoryFatal)
        fatalOutOfMemory(bytes);
    // Outside useReserve() a request must leave the reserve untouched. With 1000 bytes available
    // and a reserve of 300, a request for 800 is refused because only 200 would remain.
    return m_reserveNesting <= 0 && available - bytes < m_reserveBytes;
}

void TScMemoryManager::fatalOutOfMemory(int64_t bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "Out of memory - %lldB", static_cast<long long>(bytes));
    tscFatal(text);
}

// ---- free lists ----

void TScMemoryManager::insert(uint32_t block) {
    // The block's header must be final before this call: its size selects the list and its flags
    // decide which neighbours may be looked at.
    uint32_t size = sizeOf(block);
    // A gap serves one insert only. It is cleared whichever list the block goes to, since a later
    // list change could make the remembered neighbours stale.
    const Gap gap = m_gap;
    m_gap.pool = -1;
    if (size < kLargeMin) {
        uint32_t& head = m_small[size - kMinBlock];
        nextLink(block) = head;
        prevLink(block) = 0;
        if (head)
            prevLink(head) = block;
        head = block;
        return;
    }
    const int32_t poolIndex = poolOf(block);
    Pool& pool = m_pools[poolIndex];
    const uint32_t at = span(pool, block);
    const uint32_t header = word(block);
    uint32_t successor = 0, predecessor = 0;
    // The order test rejects a gap that belongs elsewhere: one between blocks 403 and 903 takes
    // block 643 but not block 1203.
    if (gap.pool == poolIndex && gap.prev < block && (!gap.next || block < gap.next)) {
        // Back into the place a removal just left (a split's rest, a merged or resized block).
        predecessor = gap.prev;
        successor = gap.next;
    } else if (!(header & kLast) && isLargeFree(block + size)) {
        // A large free neighbour in memory is also the neighbour in the list.
        successor = block + size;
        predecessor = prevLink(successor);
    } else if (!(header & kPrevAllocated) && isLargeFree(block - word(block - 1))) {
        // A free block before this one has its size in its last word, so its start is found
        // without a walk.
        predecessor = block - word(block - 1);
        successor = nextLink(predecessor);
    } else {
        // Without a neighbour to lean on, the search starts at the first large block of the same
        // span, or else at the first one of a later span. If neither gives a successor, the block
        // goes behind the tail.
        successor = pool.first[at];
        if (successor) {
            while (successor && successor < block) successor = nextLink(successor);
        } else {
            const uint32_t later = nextOccupiedSpan(pool, at + 1);
            successor = later < pool.spans ? pool.first[later] : 0;
        }
        predecessor = successor ? prevLink(successor) : pool.tail;
    }
    nextLink(block) = successor;
    prevLink(block) = predecessor;
    if (successor)
        prevLink(successor) = block;
    else
        pool.tail = block;
    if (predecessor)
        nextLink(predecessor) = block;
    else
        pool.head = block;
    if (!pool.first[at] || block < pool.first[at])
        pool.first[at] = block;
    // An insert can only raise a maximum, so no rescan of the span is needed here.
    raiseLargest(pool, at, size);
}

void TScMemoryManager::remove(uint32_t block) {
    // Must run while the header still holds the size the block was listed under, because that size
    // selects the list and the index entry to correct. Only the lists and the index change; the
    // header stays as it is.
    uint32_t size = sizeOf(block);
    uint32_t next = nextLink(block);
    uint32_t prev = prevLink(block);
    if (size < kLargeMin) {
        m_gap.pool = -1;
        if (prev)
            nextLink(prev) = next;
        else
            m_small[size - kMinBlock] = next;
        if (next)
            prevLink(next) = prev;
        return;
    }
    const int32_t poolIndex = poolOf(block);
    // Remembers the neighbours so that an insert straight after, such as a split's remainder,
    // finds its place without a search.
    m_gap = {poolIndex, prev, next};
    Pool& pool = m_pools[poolIndex];
    if (prev)
        nextLink(prev) = next;
    else
        pool.head = next;
    if (next)
        prevLink(next) = prev;
    else
        pool.tail = prev;
    const uint32_t at = span(pool, block);
    // The list is in address order, so the next block becomes the span's first if it starts in the
    // same span; otherwise the span is empty.
    if (pool.first[at] == block)
        pool.first[at] = next && span(pool, next) == at ? next : 0;
    // Losing a smaller block leaves the span's maximum as it was, so the rescan is skipped.
    if (pool.largest[at] == size)
        settleLargest(pool, at);
}

// ---- span index ----

namespace {

// Bit j set where group[j] >= words (words >= 1). Sizes stay below 2^29, so signed compares serve.
inline uint32_t atLeastMask(const uint32_t* group, uint32_t words) {
    uint32_t mask = 0;
#if defined(__SSE2__)
    // SSE2 has only a signed greater-than, so `>= words` becomes `> words - 1`. With words = 20
    // and entries 0, 32, 16, 20, the first four bits come out as 1010, for entries 1 and 3.
    const __m128i limit = _mm_set1_epi32(static_cast<int>(words - 1));
    for (uint32_t q = 0; q < kFan; q += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + q));
        mask |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, limit)))) << q;
    }
#else
    for (uint32_t j = 0; j < kFan; ++j) mask |= static_cast<uint32_t>(group[j] >= words) << j;
#endif
    return mask;
}

// Index in the group of the first entry from `from` on (or the last entry) of at least `words`;
// kFan when none.
inline uint32_t firstAtLeast(const uint32_t* group, uint32_t from, uint32_t words) {
    // Shifting right and back left clears the bits below `from`: mask 1010 with from = 2 becomes
    // 1000, so entry 3 is found and not entry 1. The zero test is needed because __builtin_ctz is
    // undefined for 0.
    const uint32_t mask = atLeastMask(group, words) >> from << from;
    return mask ? static_cast<uint32_t>(__builtin_ctz(mask)) : kFan;
}
inline uint32_t lastAtLeast(const uint32_t* group, uint32_t words) {
    const uint32_t mask = atLeastMask(group, words);
    return mask ? static_cast<uint32_t>(31 - __builtin_clz(mask)) : kFan;
}

inline uint32_t groupMaximum(const uint32_t* group) {
#if defined(__SSE2__)
    // SSE2 has no 32-bit maximum, so each lane is chosen with a compare mask; the four lane
    // results are then reduced in plain code.
    __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    for (uint32_t q = 4; q < kFan; q += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + q));
        const __m128i greater = _mm_cmpgt_epi32(v, top);
        top = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, top));
    }
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), top);
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#else
    return *std::max_element(group, group + kFan);
#endif
}

}  // namespace

// A pool of 1048576 words has 4096 spans, giving levels of 4096, 256 and 16 entries at offsets 0,
// 4096 and 4352. Padding entries stay 0 and never match, because searches ask for at least 1 word.
// On failure, whichever array was allocated is left for destroy() to free.
bool TScMemoryManager::allocateSpanIndex(Pool& pool) {
    pool.spans = (pool.words + kSpanWords - 1) / kSpanWords;
    // Levels of maxima, each padded to whole groups; the top one is a single group.
    size_t total = 0;
    uint32_t count = pool.spans;
    pool.levels = 0;
    for (;;) {
        pool.level[pool.levels++] = static_cast<uint32_t>(total);
        total += (count + kFan - 1) / kFan * kFan;
        if (count <= kFan)
            break;
        count = (count + kFan - 1) / kFan;
    }
    pool.first = static_cast<uint32_t*>(std::calloc(pool.spans, sizeof(uint32_t)));
    pool.largest = static_cast<uint32_t*>(std::calloc(total, sizeof(uint32_t)));
    return pool.first && pool.largest;
}

void TScMemoryManager::raiseLargest(Pool& pool, uint32_t at, uint32_t size) {
    for (uint32_t k = 0; k < pool.levels; ++k, at /= kFan) {
        uint32_t& entry = pool.largest[pool.level[k] + at];
        // The levels above already hold at least this entry's value, so nothing further up can
        // change either.
        if (entry >= size)
            break;
        entry = size;
    }
}

// Recomputes a span's maximum after its largest block has left, then carries the drop upwards. The
// climb ends once a level's value does not change, as when another block in the group has the same
// size.
void TScMemoryManager::settleLargest(Pool& pool, uint32_t at) {
    const uint32_t end = pool.start + (at + 1) * kSpanWords;
    uint32_t value = 0;
    for (uint32_t b = pool.first[at]; b && b < end; b = nextLink(b)) value = std::max(value, sizeOf(b));
    uint32_t old = pool.largest[at];
    pool.largest[at] = value;
    for (uint32_t k = 1; k < pool.levels && value != old; ++k) {
        const uint32_t* group = pool.largest + pool.level[k - 1] + at / kFan * kFan;
        at /= kFan;
        uint32_t& entry = pool.largest[pool.level[k] + at];
        // A group whose maximum came from another entry keeps it.
        if (entry != old)
            break;
        value = groupMaximum(group);
        entry = value;
    }
}

// Descends from the top group, taking the leftmost entry that is large enough, or the rightmost
// for `last`. One group of 16 is examined per level, and pool.spans means that no span has a fit.
uint32_t TScMemoryManager::findSpan(const Pool& pool, uint32_t words, bool last) const {
    uint32_t at = 0;
    for (uint32_t k = pool.levels; k-- > 0;) {
        const uint32_t* group = pool.largest + pool.level[k] + at * kFan;
        const uint32_t j = last ? lastAtLeast(group, words) : firstAtLeast(group, 0, words);
        if (j == kFan)
            return pool.spans;  // only the top level can lack a fit: lower ones are exact maxima
        at = at * kFan + j;
    }
    return at;
}

// Returns the first span from `at` on with a large free block, or pool.spans. With 300 spans and
// only span 200 occupied, a search from 5 finds nothing in group 0, climbs to entry 1 of the next
// level, stops at entry 12 and descends to 12 * 16 + 8 = 200.
uint32_t TScMemoryManager::nextOccupiedSpan(const Pool& pool, uint32_t at) const {
    if (at >= pool.spans)
        return pool.spans;
    // Up while the rest of the group is empty, then down along the first occupied entries.
    uint32_t k = 0;
    for (;;) {
        // Length of this level including padding. Climbing with `+ 1` can step just past it, and
        // then no later entry exists.
        const uint32_t size = k + 1 < pool.levels ? pool.level[k + 1] - pool.level[k] : kFan;
        if (at >= size)
            return pool.spans;  // past the last span
        const uint32_t j = firstAtLeast(pool.largest + pool.level[k] + at / kFan * kFan, at % kFan, 1);
        if (j < kFan) {
            at = at / kFan * kFan + j;
            break;
        }
        if (++k == pool.levels)
            return pool.spans;
        at = at / kFan + 1;
    }
    while (k-- > 0) at = at * kFan + firstAtLeast(pool.largest + pool.level[k] + at * kFan, 0, 1);
    return at;
}

// The first span that holds a fit holds the first fit of the whole list.
uint32_t TScMemoryManager::searchUp(const Pool& pool, uint32_t words) const {
    const uint32_t at = findSpan(pool, words, false);
    if (at == pool.spans)
        return 0;
    // The walk needs no end test: the index promises a fit in this span, which holds only while
    // its maxima are exact.
    uint32_t b = pool.first[at];
    while (sizeOf(b) < words) b = nextLink(b);
    return b;
}

// The last fit in the last span that holds one.
uint32_t TScMemoryManager::searchDown(const Pool& pool, uint32_t words) const {
    const uint32_t at = findSpan(pool, words, true);
    if (at == pool.spans)
        return 0;
    // Larger blocks may follow in later spans of the list, so the walk must stop at the span's
    // end.
    const uint32_t end = pool.start + (at + 1) * kSpanWords;
    uint32_t fit = 0;
    for (uint32_t b = pool.first[at]; b && b < end; b = nextLink(b))
        if (sizeOf(b) >= words)
            fit = b;
    return fit;
}

uint32_t TScMemoryManager::searchLarge(uint32_t words, int32_t flags) {
    // Pools are tried in order. kAllocTop selects the highest fit within the first pool that has
    // one, not the highest fit in the heap.
    for (int32_t i = 0; i < m_poolCount; ++i) {
        const Pool& pool = m_pools[i];
        if (uint32_t b = (flags & kAllocTop) ? searchDown(pool, words) : searchUp(pool, words))
            return b;
    }
    return 0;
}

uint32_t TScMemoryManager::search(uint32_t words, int32_t flags) {
    if (words >= kLargeMin)
        return searchLarge(words, flags);
    // An exact small block comes first, whatever the flags say, since it needs no split. Next
    // comes a piece of a large block, and only then a larger small one.
    if (uint32_t b = m_small[words - kMinBlock])
        return b;
    if (uint32_t b = searchLarge(words, flags))
        return b;
    for (uint32_t size = words + 1; size < kLargeMin; ++size)
        if (uint32_t b = m_small[size - kMinBlock])
            return b;
    return 0;
}

uint32_t TScMemoryManager::find(uint32_t words, int32_t flags) {
    if (uint32_t b = search(words, flags))
        return b;
    // Since releases leave adjacent free blocks separate, a failed search may only mean that the
    // space is in pieces. One merge pass and a second search settle it.
    compactLocked();
    return search(words, flags);
}

// ---- allocation and release ----

void* TScMemoryManager::alloc(int32_t bytes, int32_t flags) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    // Requests of 0 or fewer bytes are turned away before the probe is asked, so they do not count
    // as allocations there.
    if (bytes <= 0 || TScAllocProbe::refuses())
        return nullptr;
    if (refusesRequest(getFreeMemory(), bytes))
        return nullptr;
    return allocate(bytes, flags);
}

void* TScMemoryManager::calloc(int32_t count, int32_t size) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    if (count <= 0 || size <= 0 || TScAllocProbe::refuses())
        return nullptr;
    // Multiplied in 64 bits, so the product is exact when it is tested against INT32_MAX.
    int64_t bytes = static_cast<int64_t>(count) * size;
    if (bytes > INT32_MAX)
        return nullptr;
    if (refusesRequest(getFreeMemory(), bytes))
        return nullptr;
    void* p = allocate(static_cast<int32_t>(bytes), 0);
    if (p)
        std::memset(p, 0, static_cast<size_t>(bytes));
    return p;
}

void* TScMemoryManager::allocate(int32_t bytes, int32_t flags) {
    // Unlike alloc(), this does not check the reserve; callers must have done so. It can fail even
    // when enough bytes are free in total, because it needs one block that holds them all.
    int64_t wanted = blockWordsFor(bytes);
    uint32_t b = 0;
    if (wanted > 0 && wanted <= kMaxBlockWords)
        b = find(static_cast<uint32_t>(wanted), flags);
    if (!b) {
        if (m_outOfMemoryFatal)
            fatalOutOfMemory(bytes);
        return nullptr;
    }
    uint32_t n = static_cast<uint32_t>(wanted);
    uint32_t f = sizeOf(b);
    uint32_t header = word(b);
    remove(b);
    // A remainder of exactly 4 words stays in the block. A 28-word request takes a 32-word block
    // whole, but from a 36-word block it splits off 8 words.
    if (f > n + 4) {
        if (!(flags & kAllocTop)) {
            uint32_t rest = b + n;
            // The remainder inherits kLast. The block after it already has kPrevAllocated clear,
            // because it followed a free block before the split as well.
            word(rest) = ((f - n) << 3) | kPrevAllocated | (header & kLast);
            if (!(header & kLast))
                word(rest + f - n - 1) = f - n;
            word(b) = (n << 3) | kAllocated | (header & kPrevAllocated);
            insert(rest);
            addBlocks(1);
            addUsed(static_cast<int32_t>(n));
            return payload(b);
        }
        // Taken from the upper end: the free part keeps its start but loses kLast to the new
        // block. The new block leaves kPrevAllocated clear because free space now lies before it.
        uint32_t top = b + f - n;
        word(top) = (n << 3) | kAllocated | (header & kLast);
        word(b) = ((f - n) << 3) | (header & kPrevAllocated);
        word(top - 1) = f - n;
        insert(b);
        if (!(header & kLast))
            word(top + n) |= kPrevAllocated;
        addBlocks(1);
        addUsed(static_cast<int32_t>(n));
        return payload(top);
    }
    word(b) = header | kAllocated;
    if (!(header & kLast))
        word(b + f) |= kPrevAllocated;
    // An unsplit block is charged at its full size, because release() later subtracts the size in
    // the header.
    addUsed(static_cast<int32_t>(f));
    return payload(b);
}

void TScMemoryManager::free(void* pointer) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    if (!pointer)
        return;
    uint32_t b;
    if (!blockOf(pointer, &b)) {
        // Only the global operators know other allocators; a foreign pointer here is a caller's bug.
        assert(!"TScMemoryManager::free: pointer outside the pools");
        return;
    }
    // The block is already free; releasing it again would list it twice.
    if (!(word(b) & kAllocated))
        return;
    release(b);
}

void TScMemoryManager::release(uint32_t b) {
    // Three things must agree before the insert: the block's own flag, the follower's
    // kPrevAllocated, and the size copy that lets the follower find this block's start. The block
    // count stays, since the free block still has its header.
    word(b) &= ~kAllocated;
    uint32_t size = sizeOf(b);
    if (!(word(b) & kLast)) {
        word(b + size) &= ~kPrevAllocated;
        word(b + size - 1) = size;
    }
    addUsed(-static_cast<int32_t>(size));
    insert(b);
}

int32_t TScMemoryManager::getBlockSize(const void* pointer) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    uint32_t b;
    if (!pointer || !blockOf(pointer, &b) || !(word(b) & kAllocated))
        return 0;
    // The whole block in bytes, header and rounding included: a block split off for 100 bytes
    // reports 112, not the bytes asked for.
    return static_cast<int32_t>(sizeOf(b) * 4);
}

void* TScMemoryManager::realloc(void* pointer, int32_t bytes) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    // The probe is not asked about a size of 0, so a release through realloc cannot be refused. On
    // a refusal the old block stays valid.
    if (bytes < 0 || (bytes > 0 && TScAllocProbe::refuses()))
        return nullptr;
    if (!pointer) {
        if (bytes == 0 || refusesRequest(getFreeMemory(), bytes))
            return nullptr;
        return allocate(bytes, 0);
    }
    uint32_t b;
    if (!blockOf(pointer, &b) || !(word(b) & kAllocated))
        return nullptr;
    if (bytes == 0) {
        release(b);
        return nullptr;
    }
    // The block's own words count as available, because resizing may reuse them.
    if (refusesRequest(static_cast<int64_t>(sizeOf(b)) * 4 + getFreeMemory(), bytes))
        return nullptr;
    return reallocate(pointer, b, bytes);
}

// Tries in turn to stay in place, to grow into a free block after it, to grow into one before it,
// and last to move to a new block. Only the last needs space for both copies at once. On failure
// the block and its contents are unchanged.
void* TScMemoryManager::reallocate(void* pointer, uint32_t b, int32_t bytes) {
    int64_t wanted = blockWordsFor(bytes);
    uint32_t m = sizeOf(b);
    if (wanted == m)
        return pointer;
    if (wanted < m) {
        // Shrinking frees the tail without merging it with a free follower. A 28-word block cut to
        // 12 leaves 16 free words at b + 12, raises the block count by 1 and lowers the used words
        // by 16.
        uint32_t n = static_cast<uint32_t>(wanted);
        if (m - n < 4)
            return pointer;
        uint32_t header = word(b);
        uint32_t rest = b + n;
        word(rest) = ((m - n) << 3) | kPrevAllocated | (header & kLast);
        if (!(header & kLast)) {
            word(rest + m - n - 1) = m - n;
            // The block after now follows a free one, so it may later grow backwards into it.
            word(rest + m - n) &= ~kPrevAllocated;
        }
        word(b) = (n << 3) | (header & (kAllocated | kPrevAllocated));
        insert(rest);
        addBlocks(1);
        addUsed(-static_cast<int32_t>(m - n));
        return pointer;
    }

    uint32_t header = word(b);
    // Sizes of the free neighbours, or 0 where there is none. The last block has no follower, and
    // the word before the header is a size only when kPrevAllocated is clear.
    uint32_t next = 0;
    if (!(header & kLast) && !(word(b + m) & kAllocated))
        next = sizeOf(b + m);
    uint32_t prev = (header & kPrevAllocated) ? 0 : word(b - 1);
    // One neighbour must be enough on its own; using both together is not tried.
    if (wanted > kMaxBlockWords || (m + next < wanted && m + prev < wanted)) {
        void* moved = allocate(bytes, 0);
        if (!moved)
            return nullptr;
        // The old block is still allocated here, so the search and any compaction behind
        // allocate() left its payload alone. m - 1 words is the payload without its header.
        std::memcpy(moved, pointer, (m - 1) * 4);
        release(b);
        return moved;
    }
    uint32_t n = static_cast<uint32_t>(wanted);
    // The follower is preferred because the data need not move. As n is above m, passing this test
    // means that `next` is not 0 and the following block is free.
    if (m + next >= n) {
        uint32_t following = b + m;
        uint32_t followingHeader = word(following);
        remove(following);
        uint32_t joint = m + next;
        // With m = 12, next = 16 and n = 20 the joint block has 28 words: 8 are split off at b +
        // 20 and the used words rise by 8. One free block replaces another, so the block count
        // stays the same.
        if (joint > n + 4) {
            uint32_t rest = b + n;
            word(rest) = ((joint - n) << 3) | kPrevAllocated | (followingHeader & kLast);
            if (!(followingHeader & kLast))
                word(rest + joint - n - 1) = joint - n;
            word(b) = (n << 3) | (header & (kAllocated | kPrevAllocated));
            insert(rest);
            addUsed(static_cast<int32_t>(n - m));
        } else {
            word(b) = (joint << 3) | (header & (kAllocated | kPrevAllocated)) | (followingHeader & kLast);
            if (!(followingHeader & kLast))
                word(b + joint) |= kPrevAllocated;
            // The follower is absorbed with its header, so there is one block fewer and its full
            // size becomes used.
            addBlocks(-1);
            addUsed(static_cast<int32_t>(next));
        }
        return pointer;
    }

    uint32_t before = b - prev;
    uint32_t beforeHeader = word(before);
    // The free block must leave its list before the move, which overwrites its links. The block's
    // own header was read earlier for the same reason, as the moved data may cover it.
    remove(before);
    // The areas overlap when the free block is smaller than the data, hence memmove. The headers
    // below are written afterwards because `rest` can lie inside the old payload: with prev = 12,
    // m = 12 and n = 16 it is 4 words past the old header.
    std::memmove(payload(before), pointer, (m - 1) * 4);
    uint32_t joint = prev + m;
    if (joint > n + 4) {
        uint32_t rest = before + n;
        word(before) = (n << 3) | kAllocated | (beforeHeader & kPrevAllocated);
        word(rest) = ((joint - n) << 3) | kPrevAllocated | (header & kLast);
        if (!(header & kLast)) {
            word(rest + joint - n - 1) = joint - n;
            // The block after used to follow an allocated one; now it follows the free remainder.
            word(rest + joint - n) &= ~kPrevAllocated;
        }
        insert(rest);
        addUsed(static_cast<int32_t>(n - m));
    } else {
        word(before) = (joint << 3) | kAllocated | (beforeHeader & kPrevAllocated) | (header & kLast);
        addBlocks(-1);
        addUsed(static_cast<int32_t>(prev));
    }
    return payload(before);
}

// ---- compaction ----

bool TScMemoryManager::mergeForward(uint32_t b, uint32_t* successor) {
    // Joins b with the run of free blocks directly after it and relists it under its new size.
    // Returns false and leaves the lists alone if there is none. Allocated blocks never move, so
    // pointers held by callers stay valid.
    bool merged = false;
    while (!(word(b) & kLast)) {
        uint32_t following = b + sizeOf(b);
        uint32_t followingHeader = word(following);
        if (followingHeader & kAllocated)
            break;
        if (!merged) {
            // Taken out once, before its size changes, because remove() finds the list by the size
            // in the header.
            remove(b);
            merged = true;
        }
        // The caller's next block is about to be absorbed, so its link must be read before it
        // leaves the list.
        if (successor && *successor == following)
            *successor = nextLink(following);
        remove(following);
        word(b) = ((sizeOf(b) + (followingHeader >> 3)) << 3) | (word(b) & kPrevAllocated) |
                  (followingHeader & kLast);
        addBlocks(-1);
    }
    if (!merged)
        return false;
    uint32_t size = sizeOf(b);
    if (!(word(b) & kLast)) {
        word(b + size - 1) = size;
        word(b + size) &= ~kPrevAllocated;
    }
    insert(b);
    return true;
}

void TScMemoryManager::compact() {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    compactLocked();
}

// Merges forward from every free block, after which no two free blocks are adjacent. It takes no
// lock itself because find() calls it with the lock already in use.
void TScMemoryManager::compactLocked() {
    for (uint32_t list = 0; list < kSmallLists; ++list) {
        uint32_t b = m_small[list];
        while (b) {
            // Read before the merge, since a merged block moves to the list for its new size and
            // its link no longer leads through this one.
            uint32_t successor = nextLink(b);
            if (mergeForward(b, &successor) && successor)
                b = successor;
            else
                b = nextLink(b);
        }
    }
    for (int32_t i = 0; i < m_poolCount; ++i) {
        // A merged large block keeps its place in the address order, so its new link still leads
        // to the next block to visit.
        for (uint32_t b = m_pools[i].head; b; b = nextLink(b)) mergeForward(b, nullptr);
    }
}

// ---- diagnostics ----

bool TScMemoryManager::check() {
    // Walks each pool by header sizes and compares what it finds with the flags, the lists, the
    // span index and the counters. False means that some rule is broken; nothing is repaired.
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    int64_t used = 0;
    int64_t blocks = 0;
    int64_t freeBlocks = 0;
    for (int32_t i = 0; i < m_poolCount; ++i) {
        const Pool& pool = m_pools[i];
        bool previousAllocated = true;
        uint32_t b = pool.start;
        uint32_t listedLarge = pool.head;  // the large list, followed along in address order
        for (;;) {
            uint32_t header = word(b);
            uint32_t size = header >> 3;
            // Tested before the size is used to step on, so the walk always advances and stays
            // inside the pool.
            if (size < kMinBlock || size % 4 != 0 || size > pool.end - b)
                return false;
            bool last = header & kLast;
            if (last != (b + size == pool.end))
                return false;
            // kPrevAllocated must match the block actually walked over just before; realloc trusts
            // it when deciding whether to read the size in front of a header.
            if (((header & kPrevAllocated) != 0) != previousAllocated)
                return false;
            ++blocks;
            if (header & kAllocated) {
                used += size;
            } else {
                ++freeBlocks;
                if (!last && word(b + size - 1) != size)
                    return false;
                // The list its size selects must hold it.
                bool found = false;
                if (size < kLargeMin) {
                    for (uint32_t c = m_small[size - kMinBlock]; c && !found; c = nextLink(c)) found = c == b;
                } else {
                    while (listedLarge && listedLarge < b) listedLarge = nextLink(listedLarge);
                    found = listedLarge == b;
                }
                if (!found)
                    return false;
            }
            previousAllocated = header & kAllocated;
            if (last)
                break;
            b += size;
        }
        // Large list: ascending, doubly linked, free, in this pool.
        uint32_t prev = 0;
        for (uint32_t c = pool.head; c; c = nextLink(c)) {
            if (c < pool.start || c >= pool.end || (word(c) & kAllocated) || sizeOf(c) < kLargeMin)
                return false;
            if (prevLink(c) != prev || (prev && prev >= c))
                return false;
            prev = c;
        }
        if (pool.tail != prev)
            return false;
        // Each span's first block and exact largest size; every upper entry is its group's maximum.
        uint32_t c = pool.head;
        for (uint32_t at = 0; at < pool.spans; ++at) {
            const uint32_t end = pool.start + (at + 1) * kSpanWords;
            // c moves through the list only once for all spans. It is already past the earlier
            // spans, so it is this span's first block exactly when it lies before the span's end.
            const uint32_t first = c && c < end ? c : 0;
            uint32_t largest = 0;
            for (; c && c < end; c = nextLink(c)) largest = std::max(largest, sizeOf(c));
            if (pool.first[at] != first || pool.largest[at] != largest)
                return false;
        }
        for (uint32_t k = 1; k < pool.levels; ++k) {
            for (uint32_t at = 0; at < pool.level[k] - pool.level[k - 1]; at += kFan) {
                const uint32_t* group = pool.largest + pool.level[k - 1] + at;
                if (pool.largest[pool.level[k] + at / kFan] != *std::max_element(group, group + kFan))
                    return false;
            }
        }
    }
    int64_t listed = 0;
    for (uint32_t list = 0; list < kSmallLists; ++list) {
        uint32_t prev = 0;
        for (uint32_t c = m_small[list]; c; c = nextLink(c)) {
            if ((word(c) & kAllocated) || sizeOf(c) != list + kMinBlock || prevLink(c) != prev)
                return false;
            prev = c;
            if (++listed > freeBlocks)
                return false;  // a cycle or a stray entry
        }
    }
    for (int32_t i = 0; i < m_poolCount; ++i)
        for (uint32_t c = m_pools[i].head; c; c = nextLink(c)) ++listed;
    // Each free block was found in its list above, so equal counts rule out extra entries. One
    // block per pool is subtracted because the counter starts at 0 with one free block in each.
    return listed == freeBlocks && used == getUsedWords() && blocks - m_poolCount == getBlockCount();
}

int32_t TScMemoryManager::drawMap(int32_t* cells, int32_t width, int32_t height) {
    TScMutexGuard guard(m_locking.load() ? &m_lock : nullptr);
    // A null array or an empty size gives capacity 0: nothing is written and the call only reports
    // the number of pools.
    int64_t capacity = (cells && width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
    int64_t at = 0;
    for (int32_t i = 0; i < m_poolCount && at < capacity; ++i) {
        uint32_t b = m_pools[i].start;
        for (;;) {
            uint32_t header = word(b);
            uint32_t size = header >> 3;
            int32_t fill = (header & kAllocated) ? 0xc00000 : 0;
            // One cell per word: the header's cell gets its own value, and the rest show whether
            // the block is allocated or free. Pools follow one another without a break, and cells
            // beyond the last block are left as they were.
            for (uint32_t w = 0; w < size && at < capacity; ++w) cells[at++] = w == 0 ? 0xffff : fill;
            if ((header & kLast) || at >= capacity)
                break;
            b += size;
        }
    }
    return m_poolCount;
}
