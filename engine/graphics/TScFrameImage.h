#pragma once
// Writes a frame read back from the device as an image file: PNG (zlib-compressed, 8-bit RGB)
// or uncompressed 24-bit TGA. Rows are given top first, pixels as 0xAARRGGBB words.

#include <cstdint>

bool tscWriteFramePng(const char* path, int width, int height, const uint32_t* pixels);
bool tscWriteFrameTga(const char* path, int width, int height, const uint32_t* pixels);
// By the file name's extension: ".tga" writes TGA, anything else PNG.
bool tscWriteFrameImage(const char* path, int width, int height, const uint32_t* pixels);
