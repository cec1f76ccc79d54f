/*
 * Decodes TGA images, colour-mapped or true colour, raw or run-length packed, into top-down
 * arrays: 8-bit indices with an RGB palette, or 32-bit ARGB pixels. Queries and loads both start
 * at readHeader, which turns away unsupported kinds, so later code can rely on the depth and map
 * format it let through. decode then branches: raw pixels are read from the file into the output,
 * while run-length data is first loaded whole and unpacked from memory. Both branches check the
 * data length before allocating output. A failed decode leaves the Image empty; after success its
 * arrays belong to whoever called decode.
 */
#include "engine/graphics/images/TScTgaLoader.h"

#include <cstring>
#include <new>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Lets readRawPixels load 32-bit pixels without converting them. Where the byte-order macros are
// absent it is false, which costs a conversion but gives the same pixels.
#define TSC_LITTLE_ENDIAN true
#else
#define TSC_LITTLE_ENDIAN false
#endif

#include "engine/core/io/TScFile.h"

namespace {

constexpr int32_t kHeaderSize = 18;

// The run-length types are the raw ones plus 8: 1 and 9 are colour-mapped, 2 and 10 true colour.
bool isColourMapped(uint8_t type) {
    return type == 1 || type == 9;
}
bool isRunLength(uint8_t type) {
    return type == 9 || type == 10;
}

// The whole file from `offset` to its end as a new[] buffer; null when it cannot be read.
uint8_t* readRest(TScFile* file, int32_t offset, int32_t* size) {
    if (file->seek(0, 2) != 0)
        return nullptr;
    int32_t end = file->tell();
    if (end < offset || file->seek(offset, 0) != 0)
        return nullptr;
    *size = end - offset;
    // At least one byte is allocated, so an empty rest still gives a non-null buffer and null
    // keeps meaning failure. The caller frees it with delete[].
    uint8_t* data = new (std::nothrow) uint8_t[*size > 0 ? *size : 1];
    if (data && *size > 0 && file->read(data, 1, uint32_t(*size)) != *size) {
        delete[] data;
        return nullptr;
    }
    return data;
}

// One stored pixel as 0xAARRGGBB. It is assembled byte by byte, so neither alignment nor host byte
// order matters; p must have depth / 8 readable bytes.
uint32_t pixelFrom(const uint8_t* p, int32_t depth) {
    switch (depth) {
        case 16: {
            uint32_t v = p[0] | uint32_t(p[1]) << 8;
            // Five-bit channels are scaled by 8, so the brightest value is 31 * 8 = 248, not 255.
            // Alpha is bit 15 alone: 0x7FFF becomes 0x00F8F8F8 and 0xFFFF becomes 0xFFF8F8F8.
            uint32_t b = (v & 0x1F) * 8;
            uint32_t g = ((v >> 5) & 0x1F) * 8;
            uint32_t r = ((v >> 10) & 0x1F) * 8;
            uint32_t a = (v & 0x8000) ? 0xFFu : 0u;
            return a << 24 | r << 16 | g << 8 | b;
        }
        case 24:
            return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        default:
            return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
}

// Bytes of the colour map as stored.
int64_t colourMapBytes(const TScTgaLoader::Header& h) {
    // Also counts a map attached to a true-colour image: its colours are not used, but its bytes
    // must be skipped to reach the pixels.
    return h.colourMapType == 1 ? int64_t(h.colourMapLength) * h.colourMapEntrySize / 8 : 0;
}

// Fills the palette from the stored colour map entries.
void readColourMap(const TScTgaLoader::Header& h, const uint8_t* map, uint8_t* palette) {
    int32_t entryBytes = h.colourMapEntrySize / 8;
    for (int32_t i = 0; i < h.colourMapLength; ++i) {
        // The stored entries start at palette slot colourMapFirst. With first 250 and length 10,
        // slots 250 to 255 are filled and the last four entries are dropped; slots outside the map
        // keep what they held.
        int32_t index = h.colourMapFirst + i;
        if (index > 255)
            break;
        const uint8_t* e = map + int64_t(i) * entryBytes;
        uint8_t* c = palette + 3 * index;
        if (entryBytes == 2) {
            uint32_t v = e[0] | uint32_t(e[1]) << 8;
            // Moves each five-bit channel to the top of its byte, matching the times 8 in
            // pixelFrom: red bits 10 to 14 shift down by 7, so 0x7C00 gives 0xF8. The mask removes
            // bit 15.
            c[0] = uint8_t((v >> 7) & 0xF8);
            c[1] = uint8_t((v >> 2) & 0xF8);
            c[2] = uint8_t((v << 3) & 0xFF);
        } else {
            // Entries are stored blue first while the palette is red first. The fourth byte of a
            // 32-bit entry is ignored.
            c[0] = e[2];
            c[1] = e[1];
            c[2] = e[0];
        }
    }
}

// Walks the pixels in stored order and maps each to its place in the top-down output.
struct PixelCursor {
    // Bottom-up images start at the last output row and step back by one width: for 4 by 3 pixels
    // the indices run 8 to 11, 4 to 7, then 0 to 3.
    PixelCursor(int32_t w, int32_t h, bool topDown)
        : width(w),
          left(int64_t(w) * h),
          step(topDown ? w : -int64_t(w)),
          rowStart(topDown ? 0 : int64_t(h - 1) * w) {}

    bool done() const { return left == 0; }
    // Output index of the next pixel.
    int64_t next() {
        // Call only while done() is false. After the final pixel of a bottom-up image rowStart is
        // negative, which is harmless because it is not used again.
        const int64_t at = rowStart + column;
        --left;
        if (++column == width) {
            column = 0;
            rowStart += step;
        }
        return at;
    }

    int32_t width;
    int64_t left;
    int64_t step;
    int64_t rowStart;
    int32_t column = 0;
};

// The return type follows Depth: a byte for indices, a 32-bit word otherwise. This needs if
// constexpr, since a plain if would deduce two conflicting types.
template <int Depth>
auto valueAt(const uint8_t* p) {
    if constexpr (Depth == 8) {
        return p[0];
    } else {
        return pixelFrom(p, Depth);
    }
}

// Fills every output pixel from run-length packets, which may cross rows; false when the data
// ends first. Every pixel is written on success.
template <int Depth, typename Out>
bool decodePixels(const TScTgaLoader::Header& h, bool topDown, const uint8_t* data, int64_t size, Out* out) {
    constexpr int32_t bytes = Depth / 8;
    PixelCursor cursor{h.width, h.height, topDown};
    int64_t pos = 0;
    while (!cursor.done()) {
        if (pos >= size)
            return false;
        const uint8_t header = data[pos++];
        // The low seven bits hold the pixel count minus one, and the top bit marks a run. 0x83
        // repeats one value over 4 pixels; 0x02 is followed by 3 separate pixels.
        const int32_t n = (header & 0x7F) + 1;
        if (header & 0x80) {
            if (pos + bytes > size)
                return false;
            const auto value = valueAt<Depth>(data + pos);
            // The done() test cuts off a packet that claims more pixels than remain, so it cannot
            // write past the output.
            for (int32_t i = 0; i < n && !cursor.done(); ++i) out[cursor.next()] = value;
            pos += bytes;
        } else {
            // The whole packet must be present, even when the image needs only part of it.
            if (pos + int64_t(n) * bytes > size)
                return false;
            for (int32_t i = 0; i < n && !cursor.done(); ++i)
                out[cursor.next()] = valueAt<Depth>(data + pos + i * bytes);
            pos += int64_t(n) * bytes;
        }
    }
    return true;
}

}  // namespace

TScTgaLoader* TScTgaLoader::create() {
    return new (std::nothrow) TScTgaLoader();
}

// Rewinds first, so the file's current position does not matter. The fields are already filled in
// when a header is rejected, so use h only after true.
bool TScTgaLoader::readHeader(TScFile* file, Header* h) {
    uint8_t b[kHeaderSize];
    if (!file || file->seek(0, 0) != 0 || file->read(b, 1, kHeaderSize) != kHeaderSize)
        return false;
    h->idLength = b[0];
    h->colourMapType = b[1];
    h->imageType = b[2];
    h->colourMapFirst = uint16_t(b[3] | b[4] << 8);
    h->colourMapLength = uint16_t(b[5] | b[6] << 8);
    h->colourMapEntrySize = b[7];
    // Sizes are taken as signed 16-bit values, so a stored 40000 arrives at the size check as
    // -25536.
    h->width = int16_t(uint16_t(b[12] | b[13] << 8));
    h->height = int16_t(uint16_t(b[14] | b[15] << 8));
    h->depth = b[16];
    h->descriptor = b[17];

    if (!tscImageSizeAllowed(h->width, h->height))
        return false;
    if (h->colourMapType > 1)
        return false;
    if (isColourMapped(h->imageType)) {
        // Only 8-bit indices into a stored colour map are read.
        int32_t e = h->colourMapEntrySize;
        return h->depth == 8 && h->colourMapType == 1 && (e == 16 || e == 24 || e == 32);
    }
    // True-colour images may carry a colour map; it is accepted here and skipped when decoding.
    if (h->imageType == 2 || h->imageType == 10) {
        return h->depth == 16 || h->depth == 24 || h->depth == 32;
    }
    return false;
}

namespace {

// The image's output arrays: indices and a cleared palette for colour-mapped images, else pixels.
// False (nothing held) when memory runs out.
bool allocateImage(const TScTgaLoader::Header& h, TScTgaLoader::Image* image) {
    // Widened before multiplying, so the product of two 16-bit sizes cannot overflow.
    const int64_t total = int64_t(h.width) * h.height;
    *image = TScTgaLoader::Image();
    image->width = h.width;
    image->height = h.height;
    image->depth = h.depth;
    if (h.depth != 8) {
        image->pixels = new (std::nothrow) uint32_t[total];
        return image->pixels != nullptr;
    }
    image->indices = new (std::nothrow) uint8_t[total];
    // The trailing parentheses zero the 256 RGB triples, so an index that the stored map does not
    // cover comes out black.
    image->palette = new (std::nothrow) uint8_t[768]();
    if (image->indices && image->palette)
        return true;
    // One of the two allocations may have succeeded; deleting the null one does nothing.
    delete[] image->indices;
    delete[] image->palette;
    *image = TScTgaLoader::Image();
    return false;
}

// Keeps the decoded image, or frees it and leaves image empty.
bool keepWhen(bool ok, TScTgaLoader::Image* image) {
    // Frees all three arrays whatever the depth, which relies on a fresh Image holding null for
    // those not allocated.
    if (!ok) {
        delete[] image->indices;
        delete[] image->palette;
        delete[] image->pixels;
        *image = TScTgaLoader::Image();
    }
    return ok;
}

// One stored row of raw pixels in the output's form: 32-bit pixels are the stored bytes as a
// little-endian word, other depths go through pixelFrom.
template <int Depth, typename Out>
void convertRow(const uint8_t* row, int32_t width, Out* out) {
    for (int32_t x = 0; x < width; ++x) out[x] = valueAt<Depth>(row + int64_t(x) * (Depth / 8));
}

// Raw pixels read straight from the file into their output rows (bottom-up files fill the rows
// from the last one up); depths that need converting pass through one row of stored bytes.
template <int Depth, typename Out>
bool readRawPixels(TScFile* file, const TScTgaLoader::Header& h, bool topDown, Out* out) {
    constexpr int32_t bytes = Depth / 8;
    const size_t rowBytes = size_t(h.width) * bytes;
    // True when the file bytes already are the output elements: 8-bit indices, or 32-bit pixels on
    // a little-endian host. 16-bit and 24-bit pixels fail the size test, as they widen to four
    // bytes.
    constexpr bool stored = sizeof(Out) == bytes && (Depth == 8 || TSC_LITTLE_ENDIAN);
    // File and output rows then match in order and have no gaps, so one read fills the image.
    if (stored && topDown)
        return file->read(out, uint32_t(rowBytes), uint32_t(h.height)) == h.height;
    uint8_t* row = stored ? nullptr : new (std::nothrow) uint8_t[rowBytes];
    if (!stored && !row)
        return false;
    bool ok = true;
    for (int32_t r = 0; r < h.height && ok; ++r) {
        Out* line = out + int64_t(topDown ? r : h.height - 1 - r) * h.width;
        if (stored) {
            ok = file->read(line, uint32_t(rowBytes), 1) == 1;
        } else {
            ok = file->read(row, uint32_t(rowBytes), 1) == 1;
            if (ok)
                convertRow<Depth>(row, h.width, line);
        }
    }
    delete[] row;
    return ok;
}

// Uncompressed images: the colour map and the rows are read where they lie, with the same
// length check the whole-file path makes.
bool decodeRaw(TScFile* file, const TScTgaLoader::Header& h, TScTgaLoader::Image* image) {
    if (file->seek(0, 2) != 0)
        return false;
    // Sizes and offsets here count from the end of the header, as in the buffer of the run-length
    // path, so kHeaderSize is added back for each seek. With a 10-byte id and 256 map entries of
    // 24 bits, pixelStart is 778 and the pixels start at file offset 796.
    const int64_t size = int64_t(file->tell()) - kHeaderSize;
    const int64_t total = int64_t(h.width) * h.height;
    const int64_t mapBytes = colourMapBytes(h);
    const int64_t pixelStart = h.idLength + mapBytes;
    if (size < 0 || pixelStart + total * (h.depth / 8) > size)
        return false;

    if (!allocateImage(h, image))
        return false;
    bool ok = true;
    if (h.depth == 8 && mapBytes > 0) {
        uint8_t* map = new (std::nothrow) uint8_t[mapBytes];
        ok = map && file->seek(kHeaderSize + h.idLength, 0) == 0 &&
             file->read(map, 1, uint32_t(mapBytes)) == mapBytes;
        if (ok)
            readColourMap(h, map, image->palette);
        delete[] map;
    }
    // Needed even after reading the map: the length check left the file at its end, and a
    // true-colour image's map has not been passed over.
    ok = ok && file->seek(int32_t(kHeaderSize + pixelStart), 0) == 0;
    if (ok) {
        // Descriptor bit 0x20 set means the first stored row is the top one.
        const bool topDown = (h.descriptor & 0x20) != 0;
        switch (h.depth) {
            case 8:
                ok = readRawPixels<8>(file, h, topDown, image->indices);
                break;
            case 16:
                ok = readRawPixels<16>(file, h, topDown, image->pixels);
                break;
            case 24:
                ok = readRawPixels<24>(file, h, topDown, image->pixels);
                break;
            default:
                ok = readRawPixels<32>(file, h, topDown, image->pixels);
                break;
        }
    }
    return keepWhen(ok, image);
}

}  // namespace

bool TScTgaLoader::decode(TScFile* file, Image* image) {
    *image = Image();
    Header h;
    if (!readHeader(file, &h))
        return false;
    if (!isRunLength(h.imageType))
        return decodeRaw(file, h, image);
    int32_t size = 0;
    uint8_t* data = readRest(file, kHeaderSize, &size);
    if (!data)
        return false;

    const int32_t bytesPerPixel = h.depth / 8;
    const int64_t total = int64_t(h.width) * h.height;
    int64_t pos = h.idLength;
    const int64_t mapBytes = colourMapBytes(h);
    const int64_t pixelStart = pos + mapBytes;
    // Cheapest possible encoding of the pixels: one run packet per 128 pixels.
    const int64_t minimum = (total + 127) / 128 * (1 + bytesPerPixel);
    // Turns away data too short for even the best packing before the output is allocated. 300
    // pixels of 24 bits need 3 packets of 4 bytes, so at least 12 bytes. decodePixels still checks
    // each packet.
    if (pixelStart + minimum > size) {
        delete[] data;
        return false;
    }

    if (!allocateImage(h, image)) {
        delete[] data;
        return false;
    }
    if (h.depth == 8)
        readColourMap(h, data + pos, image->palette);
    pos = pixelStart;

    const bool topDown = (h.descriptor & 0x20) != 0;
    const uint8_t* from = data + pos;
    const int64_t available = size - pos;
    bool ok = false;
    switch (h.depth) {
        case 8:
            ok = decodePixels<8>(h, topDown, from, available, image->indices);
            break;
        case 16:
            ok = decodePixels<16>(h, topDown, from, available, image->pixels);
            break;
        case 24:
            ok = decodePixels<24>(h, topDown, from, available, image->pixels);
            break;
        default:
            ok = decodePixels<32>(h, topDown, from, available, image->pixels);
            break;
    }
    // The outputs are separate arrays, so the file buffer can go whether or not decoding
    // succeeded.
    delete[] data;
    return keepWhen(ok, image);
}

// The extension is tested first, so other names cause no file access. Only the header is examined:
// a file with cut-off pixel data passes here and fails in decode.
bool TScTgaLoader::canLoad(const char* path, TScFile* file) {
    return tscImageHasExtension(path, "TGA") && getInfo(path, file, nullptr, nullptr, nullptr, nullptr);
}

bool TScTgaLoader::getInfo(const char*, TScFile* file, int32_t* width, int32_t* height, bool* hasAlpha,
                           bool* paletted) {
    Header h;
    if (!readHeader(file, &h))
        return false;
    tscStoreImageInfo(h.width, h.height, h.depth == 32, h.depth == 8, width, height, hasAlpha, paletted);
    return true;
}

uint32_t* TScTgaLoader::loadPixels(const char*, TScFile* file) {
    Image image;
    if (!decode(file, &image))
        return nullptr;
    // A non-null pixels array marks a true-colour image; it is handed over as it is, and the
    // caller must delete[] it.
    if (image.pixels)
        return image.pixels;
    // Colour-mapped: every palette colour opaque, as the base expansion does.
    int64_t total = int64_t(image.width) * image.height;
    uint32_t* pixels = new (std::nothrow) uint32_t[total];
    if (pixels) {
        // Packs the palette into words once, so each pixel costs a single lookup.
        uint32_t table[256];
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* c = image.palette + 3 * i;
            table[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        for (int64_t i = 0; i < total; ++i) pixels[i] = table[image.indices[i]];
    }
    // Freed even when the pixel allocation failed, in which case null is returned.
    delete[] image.indices;
    delete[] image.palette;
    return pixels;
}

// Both outputs stay null on failure and for true-colour images. Otherwise the caller receives the
// 768-byte palette and one index per pixel, and must delete[] both.
void TScTgaLoader::loadPaletted(const char*, TScFile* file, uint8_t** palette, uint8_t** indices) {
    *palette = nullptr;
    *indices = nullptr;
    Image image;
    if (!decode(file, &image))
        return;
    if (image.depth != 8) {
        delete[] image.pixels;
        return;
    }
    *palette = image.palette;
    *indices = image.indices;
}
