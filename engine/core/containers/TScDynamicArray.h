#pragma once
// A growable array of fixed-size elements copied in by value and compared byte for byte. It grows
// by a fixed step, not by doubling. Allocation failures leave the array unchanged and show in the
// return value; nothing throws.

#include <cstdint>

class TScDynamicArray {
public:
    explicit TScDynamicArray(int32_t elementSize);
    virtual ~TScDynamicArray();
    TScDynamicArray(const TScDynamicArray&) = delete;
    TScDynamicArray& operator=(const TScDynamicArray&) = delete;

    // Gives the array fresh storage for `capacity` elements (count 0); false when it cannot be had
    // or the capacity is not positive.
    bool allocate(int32_t capacity);
    // Resizes the storage, keeping the contents that fit; unchanged when the storage cannot be had.
    void setCapacity(int32_t capacity);

    int32_t size() const { return count; }
    int32_t getCapacity() const { return capacity; }
    int32_t getElementSize() const { return elementSize; }
    bool isEmpty() const { return count == 0; }
    void clear() { count = 0; }
    int32_t getGrowStep() const { return growStep; }
    void setGrowStep(int32_t step) { growStep = step; }

    // Element i, i below size(); not checked.
    void* get(int32_t i) { return data + static_cast<int64_t>(i) * elementSize; }
    const void* get(int32_t i) const { return data + static_cast<int64_t>(i) * elementSize; }
    // The last element, or null when empty.
    void* last() { return count > 0 ? get(count - 1) : nullptr; }

    // Appends; returns the new count, or the old one when the storage cannot grow. The element
    // may be one of this array's own.
    int32_t add(const void* element) { return insert(count, element); }
    // Inserts before `index` (0..count); any other index changes nothing and returns count.
    // The element may be one of this array's own.
    int32_t insert(int32_t index, const void* element);
    // Overwrites element `index`; index == count appends; anything else changes nothing. The
    // element may be one of this array's own.
    void set(int32_t index, const void* element);
    // Removes element `index` and returns the old count; an index out of range returns count.
    int32_t remove(int32_t index);
    // Index of the first element equal byte for byte, or -1.
    int32_t find(const void* element) const;
    void removeValue(const void* element);

private:
    bool resize(int32_t newCapacity);
    bool overlapsStorage(const void* element) const;
    // insert, for an element that lies outside the storage.
    int32_t insertCopied(int32_t index, const void* element);

    int32_t count = 0;
    int32_t elementSize;
    uint8_t* data = nullptr;
    int32_t growStep = 10;
    int32_t capacity = 0;
};
