/*
 * Collects the unlocked cars and tracks of each added pack into two arrays of owned entries.
 * addPack runs addKind on the pack's data once for cars and once for tracks; addKind asks the
 * UnlockStore about each index, looks the name up through the registry and appends an entry. A
 * position in the list is not the index in the pack, so find maps a pack and index back to a
 * position.
 */
#include "game/app/data/ContentList.h"

#include <initializer_list>
#include <new>

#include "engine/core/math/TScRectangle.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/UnlockStore.h"

ContentListEntry* ContentListEntry::create(uint16_t packId, uint8_t index, const char* name) {
    char* copy = tscStrdup(name);
    ContentListEntry* entry = copy ? new (std::nothrow) ContentListEntry(packId, index, copy) : nullptr;
    if (!entry)
        delete[] copy;
    return entry;
}

ContentListEntry::~ContentListEntry() {
    delete[] name;
}

ContentList* ContentList::create(UnlockStore* store, const ContentRegistry* registry) {
    return new (std::nothrow) ContentList(store, registry);
}

ContentList::~ContentList() {
    for (const TScDynamicArray* entries : {&m_cars, &m_tracks}) {
        for (int32_t i = 0; i < entries->size(); ++i) delete entryAt(*entries, i);
    }
}

const ContentListEntry* ContentList::entryAt(const TScDynamicArray& entries, int32_t position) {
    if (position < 0 || position >= entries.size())
        return nullptr;
    // The array stores pointers, so get yields the address of a pointer, not of an entry.
    return *static_cast<ContentListEntry* const*>(entries.get(position));
}

bool ContentList::addPack(ContentPack* pack) {
    // The pack's own keys: another loaded pack must not name this one's cars.
    GameResourceDatabase* data = pack->getResource();
    // Cars added before a failure stay in the list; the tracks are then not tried.
    return addKind(data, pack->getId(), "car", true, &m_cars) &&
           addKind(data, pack->getId(), "track", false, &m_tracks);
}

bool ContentList::addKind(GameResourceDatabase* data, uint16_t packId, const char* kind, bool cars,
                          TScDynamicArray* entries) {
    const int32_t count = data->getInt(cars ? "cars" : "tracks");
    // Indices are bytes.
    const int32_t limit = count < 0 ? 0 : count > 256 ? 256 : count;
    for (int32_t i = 0; i < limit; ++i) {
        const uint8_t flags = cars ? UnlockStore::getCarFlags(m_store, packId, i)
                                   : UnlockStore::getTrackFlag(m_store, packId, i);
        // Locked items leave no gap: with only items 0 and 2 unlocked, they take positions 0 and 1
        // but keep index 0 and 2.
        if (flags == 0)
            continue;
        char key[64];
        tscSnprintf(key, sizeof key, "%s.%d.name", kind, i + 1);
        const char* nameKey = data->getString(key);
        if (!nameKey) {
            gameTrace("%s %d name missing in content pack %d!", cars ? "Car" : "track", i + 1, packId);
            continue;
        }
        // Without a text for it, the name key itself becomes the name.
        const char* localised = m_registry ? m_registry->getText(nameKey) : nullptr;
        ContentListEntry* entry =
            ContentListEntry::create(packId, static_cast<uint8_t>(i), localised ? localised : nameKey);
        if (!entry)
            return false;
        TScRectangle values;
        tscSnprintf(key, sizeof key, "%s.%d.characteristics", kind, i + 1);
        if (!data->getRectangle(values, key))
            values.clear();
        // The rectangle only carries numbers here; x and y keep their low 8 bits, width its low
        // 16.
        entry->first = static_cast<uint8_t>(values.x);
        entry->second = static_cast<uint8_t>(values.y);
        entry->third = static_cast<uint16_t>(values.width);
        const int32_t before = entries->size();
        // An unchanged size means the array did not take the pointer, so the entry is still owned
        // here.
        if (entries->add(&entry) == before) {
            delete entry;
            return false;
        }
    }
    return true;
}

// A result of 0 can also be the first entry, so a caller that must know checks that entry's packId
// and index.
int32_t ContentList::find(const TScDynamicArray& entries, uint16_t packId, int32_t index) {
    for (int32_t i = 0; i < entries.size(); ++i) {
        const ContentListEntry* entry = entryAt(entries, i);
        if (entry->packId == packId && entry->index == index)
            return i;
    }
    return 0;
}

int32_t ContentList::findCar(uint16_t packId, int32_t index) const {
    return find(m_cars, packId, index);
}

int32_t ContentList::findTrack(uint16_t packId, int32_t index) const {
    return find(m_tracks, packId, index);
}
