/*
 * Owns an array of 16-bit indices whose largest value is forgotten on lock and measured again on
 * unlock or upload, while each of those calls, like release, is passed on to the graphics device
 * when there is one.
 */
#include "engine/graphics/device/TScIndexBuffer.h"

#include <cstddef>
#include <new>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

TScIndexBuffer::~TScIndexBuffer() {
    release();
}

namespace {

int32_t largestOf(const uint16_t* indices, int32_t count) {
    // Starting below zero lets index 0 count as a maximum and leaves -1 for an empty array; {4, 0,
    // 9} gives 9.
    int32_t largest = -1;
    for (int32_t i = 0; i < count; ++i) largest = indices[i] > largest ? indices[i] : largest;
    return largest;
}

}  // namespace

void TScIndexBuffer::clear() {
    count = 0;
    indices = nullptr;
    deviceHandle = 0;
    largestIndex = -1;
}

bool TScIndexBuffer::allocate(int32_t indexCount) {
    if (indexCount < 0)
        return false;
    count = indexCount;
    largestIndex = -1;
    indices = new (std::nothrow) uint16_t[static_cast<size_t>(indexCount)];
    return indices != nullptr;
}

void TScIndexBuffer::lock(int32_t lockMode) {
    largestIndex = -1;
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->lockIndexBuffer(this, static_cast<uint32_t>(lockMode));
}

void TScIndexBuffer::unlock() {
    largestIndex = largestOf(indices, count);
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->unlockIndexBuffer(this);
}

void TScIndexBuffer::upload() {
    largestIndex = largestOf(indices, count);
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->uploadIndexBuffer(this);
}

void TScIndexBuffer::release() {
    // The device hears of the release first, while the array and its count are still in place.
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->releaseIndexBuffer(this);
    delete[] indices;
    clear();
}
