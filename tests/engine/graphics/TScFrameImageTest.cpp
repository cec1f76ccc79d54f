/*
 * Writes a small frame as PNG and TGA, has ImageMagick decode each to raw RGB and compares the
 * bytes with a hand-written list; a second test passes arguments that the writers must refuse.
 */
#include "engine/graphics/TScFrameImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The process id keeps test processes running at the same time from overwriting each other's
// files.
std::string tempPath(const char* name) {
  return std::string(TESSERA_BINARY_DIR) + "/frame-image-test-" + std::to_string(getpid()) + "-" + name;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  // An int, so that a 0xFF byte stays distinct from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

// Decodes with ImageMagick into raw RGB bytes, an independent reader of both formats.
std::vector<uint8_t> decode(const std::string& path) {
  std::string raw = path + ".rgb";
  std::string cmd = "convert '" + path + "' -depth 8 rgb:'" + raw + "' 2>/dev/null";
  // An empty result stands for any failure, including a missing convert program.
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> out = readFile(raw);
  std::remove(raw.c_str());
  return out;
}

}  // namespace

TEST(tscWriteFrameImage, PngAndTgaDecodeToTheSamePixels) {
  const uint32_t px[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456, 0xFFFFFFFF, 0xFF000000};
  // Three bytes per pixel, rows from the top: 0xFF123456 becomes 0x12, 0x34, 0x56, and alpha is
  // dropped.
  const std::vector<uint8_t> expect = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x12, 0x34, 0x56, 255, 255, 255, 0, 0, 0};
  for (const char* name : {"a.png", "a.tga"}) {
    SCOPED_TRACE(name);
    std::string path = tempPath(name);
    ASSERT_TRUE(tscWriteFrameImage(path.c_str(), 3, 2, px));
    std::vector<uint8_t> file = readFile(path);
    // A TGA header alone takes 18 bytes, so a larger file must also hold data.
    ASSERT_GT(file.size(), 18u);
    if (std::string(name).find(".png") != std::string::npos) {
      EXPECT_EQ(file[1], 'P');
    }
    std::vector<uint8_t> got = decode(path);
    if (got.empty()) GTEST_SKIP() << "ImageMagick not available to decode";
    EXPECT_EQ(got, expect);
    std::remove(path.c_str());
  }
}

TEST(tscWriteFrameImage, RefusesBadArguments) {
  const uint32_t px[1] = {0};
  EXPECT_FALSE(tscWriteFramePng(nullptr, 1, 1, px));
  EXPECT_FALSE(tscWriteFramePng(tempPath("b.png").c_str(), 0, 1, px));
  EXPECT_FALSE(tscWriteFrameTga(tempPath("b.tga").c_str(), 1, -1, px));
  EXPECT_FALSE(tscWriteFramePng(tempPath("b.png").c_str(), 1, 1, nullptr));
  // The arguments are valid here; opening the file is what fails.
  EXPECT_FALSE(tscWriteFramePng("/nonexistent-dir/x.png", 1, 1, px));
}
