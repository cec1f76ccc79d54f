/*
 * Reads run-length coded PCX images with 8 bits per pixel and one plane into a palette and index
 * bytes. getInfo needs only the header, while loadPaletted first decodes the indices and then
 * fetches the palette from the end of the file. Both of those steps go through checkDecodable,
 * which validates the file and leaves it positioned at the palette. The class has no loadPixels
 * here; the base class can build pixels from these arrays.
 */
#include "engine/graphics/images/TScPcxLoader.h"

#include <new>

#include "engine/core/io/TScFile.h"

namespace {

constexpr int32_t kHeaderSize = 128;
constexpr int32_t kPaletteTrailer = 769;  // the byte 12 and 256 RGB triples

struct Header {
    uint8_t bytes[kHeaderSize];
    // Assembled from two bytes, low byte first, so neither the machine's byte order nor alignment
    // matters.
    int32_t u16(int32_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    uint8_t manufacturer() const { return bytes[0]; }
    uint8_t version() const { return bytes[1]; }
    uint8_t encoding() const { return bytes[2]; }
    uint8_t bitsPerPixel() const { return bytes[3]; }
    // The stored bounds are inclusive: 0 and 319 give 320. Swapped bounds give zero or less, which
    // tscImageSizeAllowed turns away.
    int32_t width() const { return u16(8) - u16(4) + 1; }
    int32_t height() const { return u16(10) - u16(6) + 1; }
    uint8_t planes() const { return bytes[65]; }
    int32_t bytesPerLine() const { return u16(66); }
};

bool readHeader(TScFile* file, Header* header) {
    return file && file->seek(0, 0) == 0 && file->read(header->bytes, 1, kHeaderSize) == kHeaderSize;
}

// The header and trailer checks that decoding needs; the file size is returned for bounds.
bool checkDecodable(TScFile* file, Header* header, int32_t* fileSize) {
    if (!readHeader(file, header))
        return false;
    if (header->manufacturer() != 10 || header->version() <= 4 || header->encoding() != 1 ||
        header->bitsPerPixel() != 8 || header->planes() != 1) {
        return false;
    }
    if (!tscImageSizeAllowed(header->width(), header->height()))
        return false;
    // Shorter lines would leave the right-hand pixels of each row without data.
    if (header->bytesPerLine() < header->width())
        return false;
    if (file->seek(0, 2) != 0)
        return false;
    *fileSize = file->tell();
    if (*fileSize < kHeaderSize + kPaletteTrailer || file->seek(-kPaletteTrailer, 2) != 0)
        return false;
    // Reading this byte also moves the file to the first palette triple, where readPalette
    // continues.
    return file->getChar() == 12;
}

}  // namespace

TScPcxLoader* TScPcxLoader::create() {
    return new (std::nothrow) TScPcxLoader();
}

// Looser than checkDecodable: version, depth, planes and trailer are not examined, so a size
// reported here does not promise that loadPaletted succeeds. Both outputs must be non-null.
bool TScPcxLoader::readSize(TScFile* file, int32_t* width, int32_t* height) {
    Header header;
    if (!readHeader(file, &header) || header.manufacturer() != 10 || header.encoding() != 1)
        return false;
    if (!tscImageSizeAllowed(header.width(), header.height()))
        return false;
    *width = header.width();
    *height = header.height();
    return true;
}

uint8_t* TScPcxLoader::decodeIndices(TScFile* file, int32_t* width, int32_t* height) {
    Header header;
    int32_t fileSize = 0;
    if (!checkDecodable(file, &header, &fileSize))
        return nullptr;
    const int32_t w = header.width();
    const int32_t h = header.height();
    const int32_t bytesPerLine = header.bytesPerLine();
    // Not negative, because checkDecodable demands at least 128 + 769 bytes. With 100 data bytes
    // the limit below is 3150, so ten lines of 320 bytes are refused before any allocation.
    const int32_t dataSize = fileSize - kHeaderSize - kPaletteTrailer;
    // A run byte pair gives at most 63 bytes; fewer data bytes cannot fill the lines.
    if (int64_t(dataSize) * 63 / 2 < int64_t(bytesPerLine) * h)
        return nullptr;
    uint8_t* data = new (std::nothrow) uint8_t[dataSize > 0 ? dataSize : 1];
    uint8_t* indices = new (std::nothrow) uint8_t[int64_t(w) * h]();
    bool ok = data && indices && file->seek(kHeaderSize, 0) == 0 &&
              (dataSize == 0 || file->read(data, 1, uint32_t(dataSize)) == dataSize);
    int32_t pos = 0;
    for (int32_t y = 0; ok && y < h; ++y) {
        uint8_t* line = indices + int64_t(y) * w;
        int32_t produced = 0;
        // Counts the stored line length, not the width, so that padding bytes are consumed too and
        // the next line starts at the right place.
        while (produced < bytesPerLine) {
            if (pos >= dataSize) {
                ok = false;  // the lines run into the palette trailer
                break;
            }
            uint8_t byte = data[pos++];
            int32_t count = 1;
            // The two top bits mark a run and the low six hold its length: C5 2A yields five
            // pixels of 2A. A pixel value of C0 or above therefore has to be stored as a run, such
            // as C1 F0.
            if (byte >= 0xC0) {
                if (pos >= dataSize) {
                    ok = false;
                    break;
                }
                count = byte & 0x3F;
                byte = data[pos++];
            }
            // A run does not continue into the next line; what exceeds the line is dropped. A
            // count of 0 produces nothing but still consumes its two bytes, so the loop always
            // advances.
            for (int32_t i = 0; i < count && produced < bytesPerLine; ++i, ++produced) {
                // Padding beyond the width is counted but not stored.
                if (produced < w)
                    line[produced] = byte;
            }
        }
    }
    delete[] data;
    if (!ok) {
        delete[] indices;
        return nullptr;
    }
    *width = w;
    *height = h;
    return indices;
}

uint8_t* TScPcxLoader::readPalette(TScFile* file) {
    Header header;
    int32_t fileSize = 0;
    // Repeated although decodeIndices has made the same checks, because decoding moved the file
    // away from the palette.
    if (!checkDecodable(file, &header, &fileSize))
        return nullptr;
    uint8_t* palette = new (std::nothrow) uint8_t[768];
    if (palette && file->read(palette, 1, 768) != 768) {
        delete[] palette;
        palette = nullptr;
    }
    return palette;
}

bool TScPcxLoader::canLoad(const char* path, TScFile* file) {
    // The name is tested first, so files with other extensions are not read at all.
    return tscImageHasExtension(path, "PCX") && getInfo(path, file, nullptr, nullptr, nullptr, nullptr);
}

bool TScPcxLoader::getInfo(const char*, TScFile* file, int32_t* width, int32_t* height, bool* hasAlpha,
                           bool* paletted) {
    int32_t w = 0;
    int32_t h = 0;
    if (!readSize(file, &w, &h))
        return false;
    tscStoreImageInfo(w, h, false, true, width, height, hasAlpha, paletted);
    return true;
}

void TScPcxLoader::loadPaletted(const char*, TScFile* file, uint8_t** palette, uint8_t** indices) {
    *palette = nullptr;
    *indices = nullptr;
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* decoded = decodeIndices(file, &w, &h);
    // The palette is read only once the indices are known to be good.
    uint8_t* colours = decoded ? readPalette(file) : nullptr;
    // Covers both failures: the indices are freed if only the palette is missing, and the outputs
    // stay null together.
    if (!colours) {
        delete[] decoded;
        return;
    }
    *palette = colours;
    *indices = decoded;
}
