#pragma once
// Parallel per-vertex arrays handed to the graphics device; the bits of TScVertexFormat choose
// which arrays exist.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

enum TScVertexFormat : uint32_t {
    VF_POSITION = 0x1,    // x, y, z
    VF_EXTRA_A = 0x2,     // one word, not drawn by the GL device
    VF_NORMAL = 0x4,      // x, y, z
    VF_COLOUR = 0x8,      // 0xAARRGGBB
    VF_EXTRA_B = 0x10,    // one word, not drawn by the GL device
    VF_TEXCOORD0 = 0x20,  // u, v
    VF_TEXCOORD1 = 0x40,
    VF_TEXCOORD2 = 0x80,
    VF_TEXCOORD3 = 0x100,
};

struct TScGLVertexRecord;

class TScVertexBuffer {
public:
    int32_t count;
    TScFixed* position;  // 3 per vertex
    uint32_t* extraA;
    TScFixed* normal;       // 3 per vertex
    TScFixed* texCoord[4];  // 2 per vertex each
    uint32_t* colour;
    uint32_t* extraB;
    TScGLVertexRecord* deviceRecord;  // owned by the device; null until uploaded

    void clear();
    // Allocates the requested arrays in field order; false at the first failure (arrays made before
    // it stay in the record, so callers release it).
    bool allocate(int32_t vertexCount, uint32_t format);
    void lock(int32_t lockMode);
    void unlock();
    void upload();
    // Tells the device to forget the buffer, then frees every array and zeroes the record.
    void release();
};
