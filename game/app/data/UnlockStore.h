#pragma once
// Which cars and tracks of a pack the player may choose: one flag byte per car and per track, in
// lists that an UnlockStore keeps per pack (the save data for the whole game, a profile for its
// championships). A car byte is a set of unlock bits (bit 1: free from the start; won cars get the
// bit of the driver who drove them); a track byte is 1 when the track is unlocked. The static
// functions read and change the bytes of any store; lists grow with zero bytes as needed.

#include <cstdint>

class TScDynamicArray;

class UnlockStore {
public:
    virtual ~UnlockStore() = default;

    // The pack's flag lists, or null when the store keeps none for it.
    virtual TScDynamicArray* getCarFlagList(uint16_t packId) = 0;
    virtual TScDynamicArray* getTrackFlagList(uint16_t packId) = 0;

    // 0 when the store has no list for the pack or the list is shorter.
    static uint8_t getCarFlags(UnlockStore* store, uint16_t packId, int32_t car);
    static uint8_t getTrackFlag(UnlockStore* store, uint16_t packId, int32_t track);
    // The car's byte masked with 1 << bit (0 for bits beyond the byte).
    static uint8_t hasCarFlag(UnlockStore* store, uint16_t packId, int32_t car, int32_t bit);
    // Nothing without a list; bits from 8 up cannot be stored.
    static void setCarFlag(UnlockStore* store, uint16_t packId, int32_t car, int32_t bit, bool on);
    static void unlockTrack(UnlockStore* store, uint16_t packId, int32_t track);

    // The byte at an index of a list; 0 beyond it or without a list.
    static uint8_t byteAt(const TScDynamicArray* list, int32_t index);
    // Grows the list with zero bytes to hold the index, then sets or clears the bits of the
    // mask. False for an index outside 0-255 or when out of memory.
    static bool changeBits(TScDynamicArray* list, int32_t index, uint8_t mask, bool on);
    // The same growth, then the byte becomes `value`.
    static bool setByte(TScDynamicArray* list, int32_t index, uint8_t value);
    // The byte of a bit number (0 from bit 8 up).
    static uint8_t bitMask(int32_t bit) { return bit >= 0 && bit < 8 ? static_cast<uint8_t>(1u << bit) : 0; }

private:
    // The list's byte at the index after growing it; null as for changeBits.
    static uint8_t* grownTo(TScDynamicArray* list, int32_t index);
};
