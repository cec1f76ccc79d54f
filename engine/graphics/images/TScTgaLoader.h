#pragma once
// Reader of Truevision TGA files: colour-mapped (types 1 and 9, 8-bit indices) and true-colour
// (types 2 and 10, 16, 24 or 32 bits), uncompressed or run-length, rows stored from the top or
// the bottom. Other types and depth combinations are refused, as are sides beyond the image
// limits and pixel data that ends early. Registers itself when constructed.

#include "engine/graphics/images/TScImageLoader.h"

class TScTgaLoader : public TScImageLoader {
public:
    // Allocates and registers a loader; null when out of memory.
    static TScTgaLoader* create();

    bool canLoad(const char* path, TScFile* file) override;
    bool getInfo(const char* path, TScFile* file, int32_t* width, int32_t* height, bool* hasAlpha,
                 bool* paletted) override;
    uint32_t* loadPixels(const char* path, TScFile* file) override;
    void loadPaletted(const char* path, TScFile* file, uint8_t** palette, uint8_t** indices) override;

    struct Header {
        uint8_t idLength;
        uint8_t colourMapType;
        uint8_t imageType;
        uint16_t colourMapFirst;
        uint16_t colourMapLength;
        uint8_t colourMapEntrySize;
        int16_t width;
        int16_t height;
        uint8_t depth;
        uint8_t descriptor;
    };

    // Result of a decode: 8-bit indices with a palette, or 32-bit pixels. Arrays are new[].
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        uint8_t* indices = nullptr;  // depth 8
        uint8_t* palette = nullptr;  // depth 8: 256 RGB triples
        uint32_t* pixels = nullptr;  // other depths: 0xAARRGGBB
    };

    // Reads the header at the start of the file; false when it is short or describes an image
    // this loader does not read.
    static bool readHeader(TScFile* file, Header* header);
    // Decodes the whole image; false (nothing allocated) on any fault.
    static bool decode(TScFile* file, Image* image);

private:
    TScTgaLoader() = default;
};
