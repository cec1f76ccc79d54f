#pragma once
// Whole copies of small files kept in memory while one scene loads: a prop graph file that
// sub-file chunks place many times, a particle definition that many emitters name. Copies are
// read-only memory streams named after their path, in a list ordered by last use, within a byte
// budget; the least recently used go first, unless they are in use. Lives inside the graph loader,
// which empties it before and after every top-level load. The cache owns its copies; failing to
// cache a file only means the caller reads its own stream. One thread.

#include <cstdint>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"

class TScFile;

class TSeGraphFileCache {
public:
    static constexpr int32_t kDefaultBudget = 10240;
    static constexpr int32_t kDefaultMaxFileSize = 1024;

    TSeGraphFileCache();
    ~TSeGraphFileCache();
    TSeGraphFileCache(const TSeGraphFileCache&) = delete;
    TSeGraphFileCache& operator=(const TSeGraphFileCache&) = delete;

    // The copy of exactly that path, rewound, moved to the front and in use until released; null
    // when not cached or when its copy is in use already (one reader at a time).
    TScFile* acquire(const char* path);
    // Gives back a stream from acquire: it moves to the front and is no longer in use.
    void release(TScFile* stream);
    // Keeps a copy of the whole stream when it is not above the max file size; the stream's
    // position is left as it was. A path already cached keeps its copy.
    void add(TScFile* stream);
    // Closes every copy.
    void clear();
    // Drops least recently used copies until the total fits the budget or the next one is in use.
    void evict();

    int32_t getBudget() const { return m_budget; }
    // Evicts at once.
    void setBudget(int32_t bytes);
    int32_t getMaxFileSize() const { return m_maxFileSize; }
    void setMaxFileSize(int32_t bytes) { m_maxFileSize = bytes; }
    int32_t getTotalSize() const { return m_totalSize; }
    int32_t getEntryCount() const { return m_map.size(); }

private:
    struct Entry {
        Entry* next;      // towards the tail
        Entry* previous;  // towards the head
        TScFile* stream;
        int32_t size;
        bool inUse;
    };
    using Map = TScHashTable<TScHashString, Entry*>;

    Entry* find(const char* path) const;
    void moveToFront(Entry* entry);
    void unlink(Entry* entry);
    void pushFront(Entry* entry);
    // Unlinks, unmaps and closes the entry.
    void drop(Entry* entry);

    int32_t m_budget = kDefaultBudget;
    int32_t m_maxFileSize = kDefaultMaxFileSize;
    int32_t m_totalSize = 0;
    Map m_map;
    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
};
