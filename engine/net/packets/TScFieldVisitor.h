#pragma once
#include <cstdint>

// Reads packets: a packet hands its fields to a visitor in wire order. Every operation does
// nothing unless overridden.
class TScFieldVisitor {
public:
    enum : int32_t { ERROR_MALFORMED = 1 };

    virtual ~TScFieldVisitor() = default;
    virtual void onError(int32_t /*code*/) {}
    // A pointer into the packet, valid while the packet is.
    virtual void onBytes(const uint8_t* /*data*/, int32_t /*length*/) {}
    virtual void onU8(uint8_t /*value*/) {}
    virtual void onU16(uint16_t /*value*/) {}
    virtual void onU32(uint32_t /*value*/) {}
};
