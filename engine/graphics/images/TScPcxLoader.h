#pragma once
// Reader of 8-bit single-plane run-length PCX files with a 256-colour palette trailer (the byte 12
// and 768 bytes of RGB triples at the end of the file). Registers itself when constructed.

#include "engine/graphics/images/TScImageLoader.h"

class TScPcxLoader : public TScImageLoader {
public:
    // Allocates and registers a loader; null when out of memory.
    static TScPcxLoader* create();

    bool canLoad(const char* path, TScFile* file) override;
    bool getInfo(const char* path, TScFile* file, int32_t* width, int32_t* height, bool* hasAlpha,
                 bool* paletted) override;
    void loadPaletted(const char* path, TScFile* file, uint8_t** palette, uint8_t** indices) override;

    // Width and height from the header; false for a header this loader does not recognise or a
    // size outside the image limits (including a maximum below its minimum).
    static bool readSize(TScFile* file, int32_t* width, int32_t* height);
    // width x height index bytes (new[]), or null when the file is not a decodable PCX.
    static uint8_t* decodeIndices(TScFile* file, int32_t* width, int32_t* height);
    // The 768-byte palette (new[]), or null.
    static uint8_t* readPalette(TScFile* file);

private:
    TScPcxLoader() = default;
};
