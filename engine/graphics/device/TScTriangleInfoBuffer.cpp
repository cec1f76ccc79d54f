/*
 * Allocates a block of stride times count bytes and records where each attribute group starts
 * within a triangle's bytes, with the stride taken from the caller and not derived from the
 * groups.
 */
#include "engine/graphics/device/TScTriangleInfoBuffer.h"

#include <cstddef>
#include <new>

TScTriangleInfoBuffer* TScTriangleInfoBuffer::create(uint32_t flags, int32_t stride, int32_t count) {
    if (stride < 0 || count < 0)
        return nullptr;
    // Multiplied in 64 bits so that an oversized product is caught instead of wrapping.
    const int64_t bytes = static_cast<int64_t>(stride) * count;
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    TScTriangleInfoBuffer* b = new (std::nothrow) TScTriangleInfoBuffer;
    if (b == nullptr)
        return nullptr;
    b->stride = stride;
    b->count = count;
    b->flags = flags;
    int32_t at = 0;
    b->offsetGroup1 = -1;
    b->offsetGroup2 = -1;
    b->offsetGroup4 = -1;
    // Groups are packed in flag order: flags 5 puts group 1 at 0 and group 4 at 12, and leaves
    // group 2 at -1.
    if (flags & 1) {
        b->offsetGroup1 = at;
        at += 12;
    }
    if (flags & 2) {
        b->offsetGroup2 = at;
        at += 12;
    }
    if (flags & 4)
        b->offsetGroup4 = at;
    b->data = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (b->data == nullptr) {
        delete b;
        return nullptr;
    }
    return b;
}

void TScTriangleInfoBuffer::releaseData() {
    delete[] data;
    data = nullptr;
}
