#include "engine/graphics/device/TScIndexBuffer.h"

#include <cstddef>
#include <new>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

TScIndexBuffer::~TScIndexBuffer() {
    release();
}

void TScIndexBuffer::clear() {
    count = 0;
    indices = nullptr;
    deviceHandle = 0;
}

bool TScIndexBuffer::allocate(int32_t indexCount) {
    if (indexCount < 0)
        return false;
    count = indexCount;
    indices = new (std::nothrow) uint16_t[static_cast<size_t>(indexCount)];
    return indices != nullptr;
}

void TScIndexBuffer::lock(int32_t lockMode) {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->lockIndexBuffer(this, static_cast<uint32_t>(lockMode));
}

void TScIndexBuffer::unlock() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->unlockIndexBuffer(this);
}

void TScIndexBuffer::upload() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->uploadIndexBuffer(this);
}

void TScIndexBuffer::release() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->releaseIndexBuffer(this);
    delete[] indices;
    clear();
}
