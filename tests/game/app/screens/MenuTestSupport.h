#pragma once
// Menu screens over the game's real data hub: a resource builder whose images are surfaces of the
// size their file name says ("40x20.tga"; "mask-<rows>x<columns>.tga" a mask whose left half is
// set) and whose printers measure every byte as a 6 x 10 cell, a recording device, the game graph
// with the hub as its state manager, sounds for the menu's clicks, and a screen that records what
// it is asked to do.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/screens/MenuScreen.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/sound/SoundManager.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

namespace menu_test {

// A font printer that measures each byte as 6 x 10 and records its prints.
class CellPrinter : public TScFontPrinter {
public:
    static constexpr int32_t kCellWidth = 6;
    static constexpr int32_t kCellHeight = 10;
    int32_t print(TScSurface*, int32_t x, int32_t y, const char* text, TScBlendMode, int32_t,
                  const TScRectangle*) override {
        prints.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
        return kCellHeight;
    }
    void measure(const char* text, int32_t& width, int32_t& height) override {
        const int32_t n = static_cast<int32_t>(std::strlen(text));
        width = n * kCellWidth;
        height = n > 0 ? kCellHeight : 0;
    }
    std::vector<std::string> prints;
};

// A stub image whose surface can be locked, as masks must be, and that takes a source rectangle,
// the whole image at first as on the device.
class StubImage : public tsc_test::FakeImage {
public:
    StubImage(TScSurface* s, uint32_t f, tsc_test::FakeImageLog* l) : FakeImage(s, f, l) {
        source.set(0, 0, s->getWidth(), s->getHeight());
    }
    TScSurface* lock(uint32_t) override { return surface; }
    void unlock() override {}
    bool setSourceRect(const TScRectangle& r) override {
        source = r;
        add("source " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
            "," + std::to_string(r.height));
        return true;
    }
    TScRectangle getSourceRect() override { return source; }
    TScBlendMode getBlendMode() override { return static_cast<TScBlendMode>(mode); }
    int32_t getOpacity() override { return opacity; }
    TScRectangle source;
};

class StubBuilder : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char* file, int32_t, uint32_t flags) override {
        built.push_back(std::string(file) + " " + std::to_string(flags));
        int32_t w = 0, h = 0;
        const bool mask = std::strncmp(file, "mask-", 5) == 0;
        if (std::sscanf(mask ? file + 5 : file, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
            return nullptr;
        TScSurface* surface = TScSurface::create(w, h, PF_RGB555_16);
        surface->clear(mask ? 0xFF000000u : 0xFFFFFFFFu);
        if (mask)
            surface->fillRect(0, 0, w / 2, h, 0xFFFFFFFFu);
        return new StubImage(surface, flags, &log);
    }
    void destroyImage(TSc2DImage* image) override { delete image; }
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override { return new CellPrinter(); }
    void destroyPrinter(TScFontPrinter* printer) override { delete printer; }

    std::vector<std::string> built;
    tsc_test::FakeImageLog log;
};

// Records its back and action calls by widget name.
class TestMenuScreen : public MenuScreen {
public:
    static TestMenuScreen* create(TScGraphicsDevice* device, TSeGraph* graph) {
        TestMenuScreen* screen = new TestMenuScreen(device, graph);
        if (!screen->init(device)) {
            delete screen;
            return nullptr;
        }
        return screen;
    }
    void back(TSeGuiComponent* widget, int32_t key) override {
        calls.push_back("back " + name(widget) + " " + std::to_string(key));
    }
    void onAction(TSeGuiComponent* widget) override {
        calls.push_back("action " + name(widget));
        MenuScreen::onAction(widget);
    }
    std::string name(const TSeGuiComponent* widget) const {
        for (WidgetRecord* r = getFirstWidget(); r; r = r->getNext()) {
            if (r->getWidget() == widget)
                return r->getName();
        }
        return widget ? "?" : "-";
    }
    TSeGuiComponent* widget(const char* name) const {
        WidgetRecord* r = findWidget(name);
        return r ? r->getWidget() : nullptr;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;

private:
    TestMenuScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};

inline std::string wavFile() {
    const std::vector<uint8_t> bytes = WavWriter::pcm16(1, 11025, std::vector<int16_t>(4000, 1000));
    return std::string(bytes.begin(), bytes.end());
}

class MenuScreenTest : public game_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        TScResourceDatabase::setDefaultBuilder(&builder);
        TScCore::getContext()->imageManager = &images;
    }
    void TearDown() override {
        delete screen;
        screen = nullptr;
        if (graph) {
            graph->setStateManager(nullptr);
            delete graph;
        }
        // The manager is the fixture's, not the context's to delete.
        TScCore::getContext()->imageManager = nullptr;
        GameDataTest::TearDown();
    }
    // The game (settings extended by `settings`) with the layout file "layout.ini", the hub on
    // the graph, and a screen that has loaded the layout (not yet entered).
    void start(const std::string& layout, const std::string& settings = "") {
        game_test::Files files = game_test::standardGameFiles();
        files.push_back({"layout.ini", layout});
        files.push_back({"move.wav", wavFile()});
        files.push_back({"select.wav", wavFile()});
        writeGame(game_test::standardSettings() +
                      "sound:sound.menu.move = move.wav\nsound:sound.menu.select = select.wav\n"
                      "printer:p1 = font.tga,1,0\nprinter:p2 = font2.tga,1,0\n" +
                      settings,
                  files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
        ASSERT_NE(createGameData(), nullptr);
        graph = TSeGraph::create();
        ASSERT_NE(graph, nullptr);
        graph->setStateManager(gameData);
        screen = TestMenuScreen::create(&device, graph);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->loadLayout("layout.ini"));
    }
    // The effect's channel changes when it plays.
    uint32_t channel(int32_t effect) const { return gameData->getSoundManager()->getEffectChannel(effect); }

    StubBuilder builder;
    tsc_test::FakeImageManager images;
    tsc_test::Fake2DDevice device;
    TSeGraph* graph = nullptr;
    TestMenuScreen* screen = nullptr;
};

}  // namespace menu_test
