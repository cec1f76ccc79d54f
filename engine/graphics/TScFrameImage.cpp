/*
 * Encodes a frame as PNG or TGA, dropping the alpha byte, with the encoder picked from the path by
 * tscWriteFrameImage. The PNG writer builds and compresses the whole image in memory before it
 * opens the file, while the TGA writer opens the file first and then converts one row at a time.
 * Both return true only when every write and the close succeed; a write that fails part-way leaves
 * a partial file behind.
 */
#include "engine/graphics/TScFrameImage.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The upper limit keeps sizes in range: the largest raw PNG image is 49153 * 16384 = 805322752
// bytes, which fits a 32-bit chunk length, and each side fits the TGA header's 16 bits.
bool validSize(int width, int height) {
  return width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

void put32be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool writeChunk(FILE* f, const char* type, const uint8_t* data, uint32_t size) {
  uint8_t head[8];
  put32be(head, size);
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, head + 4, 4);
  // crc32 with a null buffer returns its starting value, which would throw away the sum over the
  // type for the empty IEND chunk.
  if (size > 0) crc = crc32(crc, data, size);
  uint8_t tail[4];
  put32be(tail, static_cast<uint32_t>(crc));
  return std::fwrite(head, 1, 8, f) == 8 && (size == 0 || std::fwrite(data, 1, size, f) == size) &&
         std::fwrite(tail, 1, 4, f) == 4;
}

bool finish(FILE* f, bool ok) {
  // fclose comes first so the file is closed even when ok is false; it also flushes, so a late
  // write error shows up here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool tscWriteFramePng(const char* path, int width, int height, const uint32_t* pixels) {
  if (path == nullptr || pixels == nullptr || !validSize(width, height)) return false;
  // The extra byte per row holds the filter type: width 2 takes 7 bytes.
  const size_t rowBytes = static_cast<size_t>(width) * 3 + 1;
  const size_t rawSize = rowBytes * height;
  uint8_t* raw = new (std::nothrow) uint8_t[rawSize];
  // Worst-case size for the buffer; compress() replaces it with the real length, which IDAT uses.
  uLongf packedSize = compressBound(static_cast<uLong>(rawSize));
  uint8_t* packed = new (std::nothrow) uint8_t[packedSize];
  bool ok = raw != nullptr && packed != nullptr;
  if (ok) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = raw + rowBytes * y;
      row[0] = 0;  // no filter
      const uint32_t* src = pixels + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        row[1 + 3 * x] = static_cast<uint8_t>(src[x] >> 16);
        row[2 + 3 * x] = static_cast<uint8_t>(src[x] >> 8);
        row[3 + 3 * x] = static_cast<uint8_t>(src[x]);
      }
    }
    ok = compress(packed, &packedSize, raw, static_cast<uLong>(rawSize)) == Z_OK;
  }
  FILE* f = ok ? std::fopen(path, "wb") : nullptr;
  if (f != nullptr) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    put32be(ihdr, static_cast<uint32_t>(width));
    put32be(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // colour type RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = 0;  // not interlaced
    ok = std::fwrite(signature, 1, 8, f) == 8 && writeChunk(f, "IHDR", ihdr, 13) &&
         writeChunk(f, "IDAT", packed, static_cast<uint32_t>(packedSize)) && writeChunk(f, "IEND", nullptr, 0);
    ok = finish(f, ok);
  } else {
    ok = false;
  }
  delete[] raw;
  delete[] packed;
  return ok;
}

bool tscWriteFrameTga(const char* path, int width, int height, const uint32_t* pixels) {
  if (path == nullptr || pixels == nullptr || !validSize(width, height)) return false;
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  uint8_t head[18] = {};
  head[2] = 2;  // uncompressed true colour
  // TGA stores sizes low byte first, unlike PNG: 1280 becomes 0, 5.
  head[12] = static_cast<uint8_t>(width);
  head[13] = static_cast<uint8_t>(width >> 8);
  head[14] = static_cast<uint8_t>(height);
  head[15] = static_cast<uint8_t>(height >> 8);
  head[16] = 24;
  head[17] = 0x20;  // rows top first
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  uint8_t* row = new (std::nothrow) uint8_t[static_cast<size_t>(width) * 3];
  ok = ok && row != nullptr;
  for (int y = 0; ok && y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // TGA pixels go blue, green, red, the reverse of PNG.
      row[3 * x] = static_cast<uint8_t>(src[x]);
      row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
    }
    ok = std::fwrite(row, 1, static_cast<size_t>(width) * 3, f) == static_cast<size_t>(width) * 3;
  }
  delete[] row;
  return finish(f, ok);
}

bool tscWriteFrameImage(const char* path, int width, int height, const uint32_t* pixels) {
  if (path == nullptr) return false;
  size_t n = std::strlen(path);
  // The length test keeps path + n - 4 inside the string; the match is case-sensitive, so "a.TGA"
  // gives a PNG.
  if (n >= 4 && std::strcmp(path + n - 4, ".tga") == 0) return tscWriteFrameTga(path, width, height, pixels);
  return tscWriteFramePng(path, width, height, pixels);
}
