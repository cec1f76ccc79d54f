#pragma once
// Image files for tests: the TGA and PCX writers of the tools library, a block font made with
// them, and a fixture that installs a scratch data root with the two loaders registered in a
// private list.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tools/lib/PcxWriter.h"
#include "tools/lib/TgaWriter.h"

namespace tsc_test {

using tsc_tools::makePcx;
using tsc_tools::makeTga;
using tsc_tools::PcxFileLayout;
using tsc_tools::TgaFileLayout;

// A grid font image 8 pixels wide with `cells` cells from '!' on: every cell white in columns 1-5
// on black, so each glyph draws 5 columns.
inline Bytes makeBlockFont(int32_t cells) {
    TgaFileLayout s;
    s.depth = 24;
    s.topDown = true;
    s.width = 8;
    s.height = 8 * cells;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < 8; ++x) s.stored.push_back(x >= 1 && x <= 5 ? 0xFFFFFFFF : 0xFF000000);
    }
    return makeTga(s);
}

// A scratch data root plus a private loader list holding the PCX loader, then the TGA loader
// (so the TGA loader is asked first, as in the game).
class ImageFiles : public ScratchFileSystem {
public:
    ImageFiles() {
        tscSetImageLoaderList(&list);
        TScPcxLoader::create();
        TScTgaLoader::create();
    }
    ~ImageFiles() {
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
    }
    TScImageLoader* list = nullptr;
};

}  // namespace tsc_test
