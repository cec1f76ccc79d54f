/*
 * Keeps vertex attributes in separate arrays, making just those the format asks for, and forwards
 * lock, unlock, upload and release to the graphics device when there is one. allocate overwrites
 * the array pointers without freeing them, so a buffer that holds arrays must go through release
 * first. After a failed allocate, the arrays already made stay in the buffer until release frees
 * them.
 */
#include "engine/graphics/device/TScVertexBuffer.h"

#include <cstddef>
#include <new>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"

namespace {

// Largest count whose biggest array (12 bytes per vertex) still fits in 31 bits.
constexpr int32_t kMaxVertices = 0x7FFFFFFF / 12;

// A count of zero still yields a non-null array, so an empty buffer counts as success.
template <typename T>
bool make(T*& array, int32_t count, int32_t perVertex) {
    array = new (std::nothrow) T[static_cast<size_t>(count) * perVertex];
    return array != nullptr;
}

}  // namespace

void TScVertexBuffer::clear() {
    count = 0;
    position = nullptr;
    extraA = nullptr;
    normal = nullptr;
    for (TScFixed*& t : texCoord) t = nullptr;
    colour = nullptr;
    extraB = nullptr;
    deviceRecord = nullptr;
}

bool TScVertexBuffer::allocate(int32_t vertexCount, uint32_t format) {
    // The limit is 178956970 vertices, whose 12-byte entries take 2147483640 bytes.
    if (vertexCount < 0 || vertexCount > kMaxVertices)
        return false;
    count = vertexCount;
    if ((format & VF_POSITION) && !make(position, count, 3))
        return false;
    if ((format & VF_EXTRA_A) && !make(extraA, count, 1))
        return false;
    if ((format & VF_NORMAL) && !make(normal, count, 3))
        return false;
    for (int set = 0; set < 4; ++set) {
        // The texture-coordinate flags are consecutive bits, so set 2 tests VF_TEXCOORD0 << 2.
        if ((format & (VF_TEXCOORD0 << set)) && !make(texCoord[set], count, 2))
            return false;
    }
    if ((format & VF_COLOUR) && !make(colour, count, 1))
        return false;
    if ((format & VF_EXTRA_B) && !make(extraB, count, 1))
        return false;
    return true;
}

void TScVertexBuffer::lock(int32_t lockMode) {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->lockVertexBuffer(this, static_cast<uint32_t>(lockMode));
}

void TScVertexBuffer::unlock() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->unlockVertexBuffer(this);
}

void TScVertexBuffer::upload() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->uploadVertexBuffer(this);
}

void TScVertexBuffer::release() {
    if (TScGraphicsDevice* device = tscGetGraphicsDevice())
        device->releaseVertexBuffer(this);
    delete[] position;
    delete[] extraA;
    delete[] normal;
    for (TScFixed* t : texCoord) delete[] t;
    delete[] colour;
    delete[] extraB;
    // Nulling the pointers leaves nothing for a second release to delete.
    clear();
}
