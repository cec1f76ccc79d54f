/*
 * Every query is one hash lookup with -1 for no entry, and getOrAllocate falls through to
 * allocate, which draws the index from the resource manager before it touches the map.
 */
#include "engine/scene/loader/TSeGraphIdTable.h"

#include <new>

#include "engine/scene/resources/TSeGraphResourceManager.h"

TSeGraphIdTable* TSeGraphIdTable::create(TSeGraphResourceManager* resources, TSeGraphLoader* loader) {
    if (!resources)
        return nullptr;
    TSeGraphIdTable* table = new (std::nothrow) TSeGraphIdTable();
    if (table) {
        table->m_resources = resources;
        table->m_loader = loader;
    }
    return table;
}

void TSeGraphIdTable::destroy(TSeGraphIdTable* table) {
    delete table;
}

int32_t TSeGraphIdTable::lookup(uint32_t id) const {
    const Map::Iterator it = m_map.find(id);
    return it.isEnd() ? -1 : it.value().index;
}

int32_t TSeGraphIdTable::lookupType(uint32_t id) const {
    const Map::Iterator it = m_map.find(id);
    return it.isEnd() ? -1 : it.value().type;
}

int32_t TSeGraphIdTable::allocate(uint32_t id, int32_t type) {
    const int32_t index = m_resources->allocateIndex(type);
    // Leaving before the insert keeps an earlier entry for the id as it was.
    if (index < 0)
        return -1;
    m_map.insert(id, Entry{index, type});
    // The table refuses an entry it cannot allocate without saying so.
    return lookup(id) == index ? index : -1;
}

int32_t TSeGraphIdTable::getOrAllocate(uint32_t id, int32_t type) {
    const Map::Iterator it = m_map.find(id);
    if (it.isEnd())
        return allocate(id, type);
    // With id 7 entered as type 3 at index 12, asking for type 3 gives 12 and asking for type 4
    // gives -1.
    return it.value().type == type ? it.value().index : -1;
}
