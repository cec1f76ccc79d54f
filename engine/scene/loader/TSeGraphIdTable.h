#pragma once
// The ids of one graph file mapped to the graph indices of their objects, for the duration of one
// load of that file. Indices come from the resource manager. Each entry keeps the type of the
// chunk that entered it, so that a chunk of another type never reaches that object.

#include <cstdint>

#include "engine/core/containers/TScHashTable.h"

class TSeGraphLoader;
class TSeGraphResourceManager;

class TSeGraphIdTable {
public:
    // Null when memory runs out. The loader is the one running the load.
    static TSeGraphIdTable* create(TSeGraphResourceManager* resources, TSeGraphLoader* loader);
    static void destroy(TSeGraphIdTable* table);

    // The index entered for the id, or -1.
    int32_t lookup(uint32_t id) const;
    // The type of the chunk that entered the id, or -1.
    int32_t lookupType(uint32_t id) const;
    // A new index from the resource manager, entered for the id (replacing an entry); -1 when the
    // entry cannot be made.
    int32_t allocate(uint32_t id, int32_t type);
    // The entered index when the id was entered by a chunk of the same type; a new one when it
    // was not entered; -1 when it was entered by a chunk of another type or memory runs out.
    int32_t getOrAllocate(uint32_t id, int32_t type);

    TSeGraphResourceManager* getResourceManager() const { return m_resources; }
    TSeGraphLoader* getLoader() const { return m_loader; }

private:
    struct Entry {
        int32_t index;
        int32_t type;
    };
    using Map = TScHashTable<uint32_t, Entry>;

    TSeGraphIdTable() = default;

    TSeGraphResourceManager* m_resources = nullptr;
    TSeGraphLoader* m_loader = nullptr;
    Map m_map;
};
