#pragma once
// Pixel formats of every software image and the converters between them. Converters are looked
// up once per operation by (from, to) and then applied per pixel or per span without format tests.

#include <cstdint>

enum TScPixelFormat : int32_t {
    PF_NONE = 0,  // default format 8 on creation, the surface's own format on lock
    PF_RGB565 = 1,
    PF_XRGB8888 = 2,
    PF_ARGB1555 = 3,
    PF_ARGB8888 = 4,
    PF_RGB565_SPREAD = 5,
    PF_ARGB1555_SPREAD = 6,
    PF_PALETTE8 = 7,
    PF_RGB555_16 = 8,  // native 16-bit format: RGB565 layout with green's lowest bit zero
    PF_RGBA5551_16 = 9,
    PF_ARGB8888_PREMULTIPLIED = 10,
};

constexpr int32_t TSC_PIXEL_FORMAT_COUNT = 11;

// One row of the constant format table; seven 32-bit words.
struct TScPixelFormatInfo {
    uint32_t bytesPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint32_t bitCounts;  // widths: A 24-31, R 16-23, G 8-15, B 0-7
    uint32_t shifts;     // positions: A 24-31, B 16-23, G 8-15, R 0-7
};

extern const TScPixelFormatInfo tscPixelFormatTable[TSC_PIXEL_FORMAT_COUNT];

// Index into the table, or null for values outside 0-10.
const TScPixelFormatInfo* tscGetPixelFormatInfo(int32_t format);
// Bytes per pixel, 0 for unknown formats.
uint32_t tscBytesPerPixel(int32_t format);
// True when the format's alpha width is non-zero (formats 3, 4, 6, 9, 10).
bool tscPixelFormatHasAlpha(int32_t format);

typedef uint32_t (*TScPixelConverter)(uint32_t value);
// Reads elements of the source width (16 or 32 bits), writes elements of the destination width.
typedef void (*TScSpanConverter)(const void* source, void* destination, int32_t count);

// Null when either format is 0, 7 or above 10.
TScPixelConverter tscGetPixelConverter(int32_t from, int32_t to);
TScSpanConverter tscGetSpanConverter(int32_t from, int32_t to);

// Callers never ask for pairs involving format 7; such pairs return the value unchanged
// (and convert nothing) rather than crash.
uint32_t tscConvertPixel(uint32_t value, int32_t from, int32_t to);
void tscConvertPixels(const void* source, void* destination, int32_t count, int32_t from, int32_t to);
