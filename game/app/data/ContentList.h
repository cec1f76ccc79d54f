#pragma once
// What the selection screens offer: every unlocked car and track of one or more packs, in the
// packs' numbering and in the order the packs were added, with the localised name and three
// characteristic values of each. GameData owns the current list; the list owns its entries but
// not the UnlockStore it reads.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"

class ContentPack;
class ContentRegistry;
class GameResourceDatabase;
class UnlockStore;

class ContentListEntry {
public:
    // Copies the name; null when out of memory.
    static ContentListEntry* create(uint16_t packId, uint8_t index, const char* name);
    virtual ~ContentListEntry();

    uint16_t packId;
    uint8_t index;  // 0-based, in the pack
    char* name;     // owned
    uint8_t first = 0;
    uint8_t second = 0;
    uint16_t third = 0;

private:
    ContentListEntry(uint16_t packId, uint8_t index, char* name) : packId(packId), index(index), name(name) {}
    ContentListEntry(const ContentListEntry&) = delete;
    ContentListEntry& operator=(const ContentListEntry&) = delete;
};

class ContentList {
public:
    // An empty list over the store; null when out of memory.
    static ContentList* create(UnlockStore* store, const ContentRegistry* registry);
    virtual ~ContentList();

    // Appends the pack's unlocked cars and tracks; a car or track without a name key is traced
    // and left out. False when out of memory.
    bool addPack(ContentPack* pack);
    // The position of the matching entry; 0 when there is none.
    int32_t findCar(uint16_t packId, int32_t index) const;
    int32_t findTrack(uint16_t packId, int32_t index) const;

    int32_t getCarCount() const { return m_cars.size(); }
    int32_t getTrackCount() const { return m_tracks.size(); }
    // Null beyond the count.
    const ContentListEntry* getCar(int32_t position) const { return entryAt(m_cars, position); }
    const ContentListEntry* getTrack(int32_t position) const { return entryAt(m_tracks, position); }

private:
    ContentList(UnlockStore* store, const ContentRegistry* registry)
        : m_store(store),
          m_registry(registry),
          m_cars(sizeof(ContentListEntry*)),
          m_tracks(sizeof(ContentListEntry*)) {}
    ContentList(const ContentList&) = delete;
    ContentList& operator=(const ContentList&) = delete;

    static const ContentListEntry* entryAt(const TScDynamicArray& entries, int32_t position);
    static int32_t find(const TScDynamicArray& entries, uint16_t packId, int32_t index);
    // One kind ("car" or "track") of the pack's data into the entries.
    bool addKind(GameResourceDatabase* data, uint16_t packId, const char* kind, bool cars,
                 TScDynamicArray* entries);

    UnlockStore* m_store;
    const ContentRegistry* m_registry;
    TScDynamicArray m_cars;    // ContentListEntry*
    TScDynamicArray m_tracks;  // ContentListEntry*
};
