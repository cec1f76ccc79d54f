// The heap's choice of blocks against a plain model of the same rules: exact-size small lists,
// address-ordered large lists searched from the low end (or the high end for top allocations)
// one block at a time, splits, deferred merging and the compaction walk. Every allocation and
// reallocation of a long seeded run must return the address the model predicts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/core/memory/TScMemoryManager.h"

namespace {

class HeapModel {
public:
    // Word offsets count from the first block of pool 0; pool sizes in bytes as the heap takes them.
    explicit HeapModel(const std::vector<uint32_t>& poolBytes) {
        uint32_t start = 0;
        for (uint32_t bytes : poolBytes) {
            const uint32_t words = (bytes + 15) / 16 * 4;
            m_pools.push_back({start, start + words});
            m_large.emplace_back();
            m_total += words;
            m_blocks[start] = {words, false};
            start += words;
        }
        for (uint32_t b = 0; b < start; b += m_blocks[b].size) insert(b);
    }

    // Offset of the block handed out, or -1 for null.
    int64_t alloc(int32_t bytes, bool top) {
        if (bytes <= 0 || freeBytes() < bytes)
            return -1;
        return allocate(bytes, top);
    }

    void free(uint32_t b) {
        if (m_blocks.at(b).allocated)
            release(b);
    }

    int64_t realloc(uint32_t b, int32_t bytes) {
        Block& block = m_blocks.at(b);
        if (bytes == 0) {
            release(b);
            return -1;
        }
        if (int64_t(block.size) * 4 + freeBytes() < bytes)
            return -1;
        const uint32_t n = static_cast<uint32_t>(TScMemoryManager::blockWordsFor(bytes));
        const uint32_t m = block.size;
        if (n == m)
            return b;
        if (n < m) {
            block.size = n;
            addFree(b + n, m - n);
            ++m_blockCount;
            m_used -= m - n;
            return b;
        }
        const uint32_t next = !isLast(b) && !m_blocks[b + m].allocated ? m_blocks[b + m].size : 0;
        const int64_t before = previousFree(b);
        const uint32_t prev = before >= 0 ? m_blocks[static_cast<uint32_t>(before)].size : 0;
        if (m + next < n && m + prev < n) {
            const int64_t moved = allocate(bytes, false);
            if (moved >= 0)
                release(b);
            return moved;
        }
        if (m + next >= n) {
            remove(b + m);
            m_blocks.erase(b + m);
            absorb(b, m + next, n, next);
            return b;
        }
        const uint32_t p = static_cast<uint32_t>(before);
        remove(p);
        m_blocks.erase(b);
        m_blocks[p].allocated = true;
        absorb(p, prev + m, n, prev);
        return p;
    }

    void compact() {
        for (std::list<uint32_t>& list : m_small) {
            uint32_t b = list.empty() ? kNone : list.front();
            while (b != kNone) {
                uint32_t successor = nextInList(b);
                if (mergeForward(b, &successor) && successor != kNone)
                    b = successor;
                else
                    b = nextInList(b);
            }
        }
        for (std::map<uint32_t, uint32_t>& large : m_large) {
            uint32_t b = large.empty() ? kNone : large.begin()->first;
            for (; b != kNone; b = nextInList(b)) mergeForward(b, nullptr);
        }
    }

    int64_t freeBytes() const { return 4 * (int64_t(m_total) - m_blockCount - m_used); }
    // (offset, words, allocated) of every block in address order.
    std::vector<std::tuple<uint32_t, uint32_t, bool>> layout() const {
        std::vector<std::tuple<uint32_t, uint32_t, bool>> out;
        for (const auto& [offset, block] : m_blocks) out.emplace_back(offset, block.size, block.allocated);
        return out;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Block {
        uint32_t size;
        bool allocated;
    };
    struct Pool {
        uint32_t start, end;
    };

    size_t poolOf(uint32_t b) const {
        for (size_t i = 0; i < m_pools.size(); ++i)
            if (b >= m_pools[i].start && b < m_pools[i].end)
                return i;
        return 0;
    }
    bool isLast(uint32_t b) const { return b + m_blocks.at(b).size == m_pools[poolOf(b)].end; }
    // The free block right below b in its pool, or -1.
    int64_t previousFree(uint32_t b) const {
        auto it = m_blocks.find(b);
        if (b == m_pools[poolOf(b)].start)
            return -1;
        --it;
        return it->second.allocated ? -1 : int64_t{it->first};
    }

    void insert(uint32_t b) {
        const uint32_t size = m_blocks.at(b).size;
        if (size < 20) {
            m_small[size - 4].push_front(b);
            m_where[b] = m_small[size - 4].begin();
        } else {
            m_large[poolOf(b)][b] = size;
        }
    }
    void remove(uint32_t b) {
        const uint32_t size = m_blocks.at(b).size;
        if (size < 20) {
            auto it = m_where.find(b);
            m_small[size - 4].erase(it->second);
            m_where.erase(it);
        } else {
            m_large[poolOf(b)].erase(b);
        }
    }
    // The block after b in the free list that holds it, or kNone.
    uint32_t nextInList(uint32_t b) const {
        const uint32_t size = m_blocks.at(b).size;
        if (size < 20) {
            auto it = std::next(m_where.at(b));
            return it == m_small[size - 4].end() ? kNone : *it;
        }
        const std::map<uint32_t, uint32_t>& large = m_large[poolOf(b)];
        auto it = large.upper_bound(b);
        return it == large.end() ? kNone : it->first;
    }
    void addFree(uint32_t b, uint32_t size) {
        m_blocks[b] = {size, false};
        insert(b);
    }

    int64_t searchLarge(uint32_t n, bool top) const {
        for (const std::map<uint32_t, uint32_t>& large : m_large) {
            if (top) {
                for (auto it = large.rbegin(); it != large.rend(); ++it)
                    if (it->second >= n)
                        return it->first;
            } else {
                for (const auto& [offset, size] : large)
                    if (size >= n)
                        return offset;
            }
        }
        return -1;
    }
    int64_t search(uint32_t n, bool top) const {
        if (n >= 20)
            return searchLarge(n, top);
        if (!m_small[n - 4].empty())
            return m_small[n - 4].front();
        const int64_t b = searchLarge(n, top);
        if (b >= 0)
            return b;
        for (uint32_t size = n + 1; size < 20; ++size)
            if (!m_small[size - 4].empty())
                return m_small[size - 4].front();
        return -1;
    }

    int64_t allocate(int32_t bytes, bool top) {
        const uint32_t n = static_cast<uint32_t>(TScMemoryManager::blockWordsFor(bytes));
        int64_t found = search(n, top);
        if (found < 0) {
            compact();
            found = search(n, top);
        }
        if (found < 0)
            return -1;
        const uint32_t b = static_cast<uint32_t>(found);
        const uint32_t f = m_blocks[b].size;
        remove(b);
        if (f > n + 4) {
            ++m_blockCount;
            m_used += n;
            if (!top) {
                m_blocks[b] = {n, true};
                addFree(b + n, f - n);
                return b;
            }
            m_blocks[b].size = f - n;
            insert(b);
            m_blocks[b + f - n] = {n, true};
            return b + f - n;
        }
        m_blocks[b].allocated = true;
        m_used += f;
        return b;
    }
    void release(uint32_t b) {
        m_blocks[b].allocated = false;
        m_used -= m_blocks[b].size;
        insert(b);
    }
    // Block b (allocated) now spans joint words; keeps n of them and frees the rest when it
    // exceeds 4 words. gained: the words b took over from its free neighbour.
    void absorb(uint32_t b, uint32_t joint, uint32_t n, uint32_t gained) {
        const uint32_t m = joint - gained;
        if (joint > n + 4) {
            m_blocks[b].size = n;
            addFree(b + n, joint - n);
            m_used += n - m;
        } else {
            m_blocks[b].size = joint;
            --m_blockCount;
            m_used += gained;
        }
    }
    bool mergeForward(uint32_t b, uint32_t* successor) {
        bool merged = false;
        while (!isLast(b) && !m_blocks[b + m_blocks[b].size].allocated) {
            const uint32_t following = b + m_blocks[b].size;
            if (!merged) {
                remove(b);
                merged = true;
            }
            if (successor && *successor == following)
                *successor = nextInList(following);
            remove(following);
            m_blocks[b].size += m_blocks[following].size;
            m_blocks.erase(following);
            --m_blockCount;
        }
        if (merged)
            insert(b);
        return merged;
    }

    std::vector<Pool> m_pools;
    std::map<uint32_t, Block> m_blocks;
    std::list<uint32_t> m_small[16];
    std::unordered_map<uint32_t, std::list<uint32_t>::iterator> m_where;
    std::vector<std::map<uint32_t, uint32_t>> m_large;  // offset -> size, ascending addresses
    uint32_t m_total = 0;
    int64_t m_blockCount = 0;
    int64_t m_used = 0;
};

// The heap's blocks as (offset, words, allocated), read from its map.
std::vector<std::tuple<uint32_t, uint32_t, bool>> heapLayout(TScMemoryManager& heap) {
    std::vector<int32_t> cells(static_cast<size_t>(heap.getTotalWords()));
    heap.drawMap(cells.data(), heap.getTotalWords(), 1);
    std::vector<std::tuple<uint32_t, uint32_t, bool>> out;
    for (uint32_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == 0xffff)
            out.emplace_back(i, 0, cells[i + 1] == 0xc00000);
        ++std::get<1>(out.back());
    }
    return out;
}

struct MixCase {
    const char* name;
    std::vector<uint32_t> pools;
    int operations;
    int topEvery;      // every n-th allocation takes its block from the top (0: none)
    int reallocEvery;  // every n-th operation on a full slot reallocates it (0: none)
    int compactEvery;  // explicit compaction every n operations (0: none)
    bool runsOut;      // some requests must fail
};

}  // namespace

// Slots of 8 B to 4 KiB (log-uniform), each emptied or filled at random, as the heap benchmark
// does; variants add top allocations, reallocation and pools tight enough for failed searches,
// compactions and exhaustion.
TEST(TScMemoryManager, BlockChoiceMatchesTheFirstFitModel) {
    const MixCase cases[] = {
        {"game pools", {0x600000, 0x200000, 0x200000, 0x200000, 0x200000}, 1000000, 0, 0, 0, false},
        {"top and realloc", {0x600000, 0x200000, 0x200000}, 300000, 7, 5, 100000, false},
        {"tight pools", {0x100000, 0x40000, 0x40000}, 300000, 9, 4, 0, true},
    };
    constexpr int kSlots = 4096;
#if defined(TESSERA_SANITIZE)
    constexpr int kShorten = 5;  // the model's list walks are slow under the sanitizers
#else
    constexpr int kShorten = 1;
#endif
    TScMemoryManager heap;  // one heap, set up again for each case
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> sizes = c.pools;
        sizes.push_back(0);
        heap.init(sizes.data());
        HeapModel model(c.pools);
        const uint8_t* base = static_cast<const uint8_t*>(heap.rangeBegin());
        auto offsetOf = [&](const void* p) -> int64_t {
            return p ? (static_cast<const uint8_t*>(p) - base) / 4 - 1 : -1;
        };

        std::mt19937 rng(20261218);
        std::uniform_real_distribution<double> logSize(std::log(8.0), std::log(4096.0));
        std::vector<void*> slots(kSlots, nullptr);
        int allocations = 0, nulls = 0;
        for (int op = 0; op < c.operations / kShorten; ++op) {
            if (c.compactEvery && op % c.compactEvery == c.compactEvery - 1) {
                heap.compact();
                model.compact();
            }
            const size_t slot = rng() % kSlots;
            const int32_t bytes = static_cast<int32_t>(std::exp(logSize(rng)));
            void*& p = slots[slot];
            if (!p) {
                const bool top = c.topEvery && ++allocations % c.topEvery == 0;
                p = heap.alloc(bytes, top ? TScMemoryManager::kAllocTop : 0);
                ASSERT_EQ(offsetOf(p), model.alloc(bytes, top)) << "operation " << op;
                nulls += p ? 0 : 1;
            } else if (c.reallocEvery && rng() % c.reallocEvery == 0) {
                const int64_t expected = model.realloc(static_cast<uint32_t>(offsetOf(p)), bytes);
                void* q = heap.realloc(p, bytes);
                ASSERT_EQ(offsetOf(q), expected) << "operation " << op;
                if (q)
                    p = q;
                else
                    nulls += 1;
            } else {
                model.free(static_cast<uint32_t>(offsetOf(p)));
                heap.free(p);
                p = nullptr;
            }
            ASSERT_EQ(heap.getFreeMemory(), model.freeBytes()) << "operation " << op;
        }
        EXPECT_TRUE(heap.check());
        EXPECT_EQ(heapLayout(heap), model.layout());
        if (c.runsOut) {
            EXPECT_GT(nulls, 0) << "the pools should run out at times";
        }
    }
}
