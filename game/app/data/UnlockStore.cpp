/*
 * Reads and writes per-pack unlock bytes in lists supplied by an UnlockStore. Reads go through
 * byteAt and never change a list, while writes go through grownTo, which lengthens a short list
 * first. A missing store or list reads as 0 and makes a write do nothing.
 */
#include "game/app/data/UnlockStore.h"

#include "engine/core/containers/TScDynamicArray.h"
#include "game/app/data/SaveFormat.h"

uint8_t UnlockStore::byteAt(const TScDynamicArray* list, int32_t index) {
    if (!list || index < 0 || index >= list->size())
        return 0;
    return *static_cast<const uint8_t*>(list->get(index));
}

uint8_t* UnlockStore::grownTo(TScDynamicArray* list, int32_t index) {
    if (!list || index < 0 || index >= save_format::kMaxFlagBytes)
        return nullptr;
    const uint8_t zero = 0;
    while (list->size() <= index) {
        const int32_t before = list->size();
        // A returned count equal to the old size means nothing was added; stopping here avoids an
        // endless loop.
        if (list->add(&zero) == before)
            return nullptr;
    }
    return static_cast<uint8_t*>(list->get(index));
}

// The list grows even when bits are cleared or the mask is 0.
bool UnlockStore::changeBits(TScDynamicArray* list, int32_t index, uint8_t mask, bool on) {
    uint8_t* byte = grownTo(list, index);
    if (byte)
        *byte = on ? static_cast<uint8_t>(*byte | mask) : static_cast<uint8_t>(*byte & ~mask);
    return byte != nullptr;
}

bool UnlockStore::setByte(TScDynamicArray* list, int32_t index, uint8_t value) {
    uint8_t* byte = grownTo(list, index);
    if (byte)
        *byte = value;
    return byte != nullptr;
}

uint8_t UnlockStore::getCarFlags(UnlockStore* store, uint16_t packId, int32_t car) {
    return store ? byteAt(store->getCarFlagList(packId), car) : 0;
}

uint8_t UnlockStore::getTrackFlag(UnlockStore* store, uint16_t packId, int32_t track) {
    return store ? byteAt(store->getTrackFlagList(packId), track) : 0;
}

// Returns the masked bit, not 0 or 1: bit 3 gives 8 when set.
uint8_t UnlockStore::hasCarFlag(UnlockStore* store, uint16_t packId, int32_t car, int32_t bit) {
    return getCarFlags(store, packId, car) & bitMask(bit);
}

void UnlockStore::setCarFlag(UnlockStore* store, uint16_t packId, int32_t car, int32_t bit, bool on) {
    if (store)
        changeBits(store->getCarFlagList(packId), car, bitMask(bit), on);
}

void UnlockStore::unlockTrack(UnlockStore* store, uint16_t packId, int32_t track) {
    if (store)
        setByte(store->getTrackFlagList(packId), track, 1);
}
