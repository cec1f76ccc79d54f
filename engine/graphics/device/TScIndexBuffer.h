#pragma once
// 16-bit indices; the GL device draws them straight from this array. Callers write the indices
// between lock and unlock: unlock measures the largest one, which the GL device checks against
// the vertex count before it lets the driver read vertices through them.

#include <cstdint>

class TScIndexBuffer {
public:
    int32_t count = 0;
    uint16_t* indices = nullptr;
    uint32_t deviceHandle = 0;  // never used by the GL device
    // Largest index as of the last unlock or upload; -1 while unknown (never unlocked, or locked).
    int32_t largestIndex = -1;

    TScIndexBuffer() = default;
    TScIndexBuffer(const TScIndexBuffer&) = delete;
    TScIndexBuffer& operator=(const TScIndexBuffer&) = delete;
    // Releases the indices through the device.
    ~TScIndexBuffer();

    void clear();
    bool allocate(int32_t indexCount);
    void lock(int32_t lockMode);
    void unlock();
    void upload();
    void release();
};
