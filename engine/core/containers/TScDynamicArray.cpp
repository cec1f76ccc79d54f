/*
 * Stores elements as raw bytes in one heap block, so no constructor or destructor runs for them
 * and whatever they point to stays the caller's concern. The block is replaced in resize alone,
 * which allocate, setCapacity and a full insertCopied go through, and pointers obtained from get
 * are stale afterwards. insert first copies an element that lies in the array's own storage, then
 * hands the work to insertCopied.
 */
#include "engine/core/containers/TScDynamicArray.h"

#include <cstring>
#include <new>

namespace {

// Byte size of n elements, or -1 when it cannot be addressed.
int64_t bytesFor(int32_t n, int32_t elementSize) {
    const int64_t bytes = static_cast<int64_t>(n) * elementSize;
    return bytes > INT32_MAX ? -1 : bytes;
}

}  // namespace

TScDynamicArray::TScDynamicArray(int32_t size) : elementSize(size > 0 ? size : 0) {}

TScDynamicArray::~TScDynamicArray() {
    delete[] data;
}

bool TScDynamicArray::resize(int32_t newCapacity) {
    const int64_t bytes = bytesFor(newCapacity, elementSize);
    // The count is tested on its own because an element size of 0 turns a negative count into 0
    // bytes.
    if (newCapacity < 0 || bytes < 0)
        return false;
    uint8_t* fresh = nullptr;
    if (newCapacity > 0) {
        fresh = new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1];
        if (!fresh)
            return false;
    }
    // Nothing has been changed up to here, so a failed allocation leaves the array as it was.
    // Shrinking cuts count to the new capacity.
    const int32_t kept = count < newCapacity ? count : newCapacity;
    if (kept > 0)
        std::memcpy(fresh, data, static_cast<size_t>(bytesFor(kept, elementSize)));
    delete[] data;
    data = fresh;
    capacity = newCapacity;
    count = kept;
    return true;
}

bool TScDynamicArray::allocate(int32_t newCapacity) {
    if (newCapacity <= 0)
        return false;
    const int32_t oldCount = count;
    // With count at 0, resize carries over none of the old elements; a failure puts the count
    // back.
    count = 0;
    if (!resize(newCapacity)) {
        count = oldCount;
        return false;
    }
    return true;
}

void TScDynamicArray::setCapacity(int32_t newCapacity) {
    resize(newCapacity);
}

bool TScDynamicArray::overlapsStorage(const void* element) const {
    const uint8_t* p = static_cast<const uint8_t*>(element);
    // Compared as integers: the pointer may belong to another allocation altogether.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + static_cast<uintptr_t>(bytesFor(capacity, elementSize));
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // Partial overlap counts too: for 8-byte elements in storage from 1000 up to 1080, addresses
    // 993 to 1079 give true.
    return data && at + static_cast<uintptr_t>(elementSize) > begin && at < end;
}

int32_t TScDynamicArray::insert(int32_t index, const void* element) {
    if (index < 0 || index > count)
        return count;
    // One of our own elements moves when the tail shifts and is freed when the storage grows.
    uint8_t local[64];
    uint8_t* copy = nullptr;
    if (elementSize > 0 && overlapsStorage(element)) {
        copy = elementSize <= static_cast<int32_t>(sizeof local) ? local
                                                                 : new (std::nothrow) uint8_t[elementSize];
        if (!copy)
            return count;
        std::memcpy(copy, element, static_cast<size_t>(elementSize));
        element = copy;
    }
    const int32_t result = insertCopied(index, element);
    // copy is still null when the element lay outside the storage, which delete[] accepts.
    if (copy != local)
        delete[] copy;
    return result;
}

int32_t TScDynamicArray::insertCopied(int32_t index, const void* element) {
    if (count >= capacity) {
        if (growStep <= 0 || capacity > INT32_MAX - growStep || !resize(capacity + growStep))
            return count;
    }
    // Looked up only after any growth, since resize moves the storage. Inserting at 1 among three
    // 4-byte elements shifts 8 bytes up by 4.
    uint8_t* at = static_cast<uint8_t*>(get(index));
    if (index < count)
        std::memmove(at + elementSize, at, static_cast<size_t>(bytesFor(count - index, elementSize)));
    if (elementSize > 0)
        std::memcpy(at, element, static_cast<size_t>(elementSize));
    return ++count;
}

void TScDynamicArray::set(int32_t index, const void* element) {
    if (index < 0 || index > count)
        return;
    if (index == count) {
        insert(index, element);
    } else if (elementSize > 0) {
        // The source may be this very element.
        std::memmove(get(index), element, static_cast<size_t>(elementSize));
    }
}

int32_t TScDynamicArray::remove(int32_t index) {
    if (index < 0 || index >= count)
        return count;
    uint8_t* at = static_cast<uint8_t*>(get(index));
    const int32_t after = count - index - 1;
    if (after > 0)
        std::memmove(at, at + elementSize, static_cast<size_t>(bytesFor(after, elementSize)));
    // Removing one of three elements returns 3, just as an index out of range does; only size()
    // tells the two apart.
    return count--;
}

int32_t TScDynamicArray::find(const void* element) const {
    for (int32_t i = 0; i < count; ++i) {
        // Padding bytes inside an element are compared as well, so callers must fill them
        // consistently.
        if (elementSize == 0 || std::memcmp(get(i), element, static_cast<size_t>(elementSize)) == 0)
            return i;
    }
    return -1;
}

void TScDynamicArray::removeValue(const void* element) {
    const int32_t i = find(element);
    if (i >= 0)
        remove(i);
}
