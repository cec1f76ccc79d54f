#pragma once
// 16-bit indices; the GL device draws them straight from this array.

#include <cstdint>

class TScIndexBuffer {
public:
    int32_t count = 0;
    uint16_t* indices = nullptr;
    uint32_t deviceHandle = 0;  // never used by the GL device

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
