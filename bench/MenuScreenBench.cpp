// A main-menu frame and the entry of a menu screen, headless on Mesa's llvmpipe through the real
// GL device and 2D layer (informational: no other implementation of the same screens exists).
// The layout holds twelve widgets: a background panel, six captioned buttons, two labels, a
// check box, a slider and a text field, with their pictures and the menu printer from the common
// menu resources. A frame is GameData's update: the screen's update and paint, then the present.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/MesaGame.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/screens/MenuScreen.h"
#include "tools/lib/TgaWriter.h"

namespace {

class BenchMenuScreen : public MenuScreen {
public:
    BenchMenuScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
};

// A picture of one colour with a lighter border, as a TGA file.
std::string picture(int32_t width, int32_t height, uint32_t colour) {
    tsc_tools::TgaFileLayout tga;
    tga.depth = 32;
    tga.topDown = true;
    tga.width = width;
    tga.height = height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            tga.stored.push_back(border ? 0xFFFFFFFFu : colour);
        }
    }
    const tsc_tools::Bytes bytes = tsc_tools::makeTga(tga);
    return std::string(bytes.begin(), bytes.end());
}

// A grid font 8 pixels wide with cells from '!' to 0xFF, each glyph 5 columns of white.
std::string blockFont() {
    tsc_tools::TgaFileLayout tga;
    tga.depth = 32;
    tga.topDown = true;
    tga.width = 8;
    tga.height = 8 * (0x100 - '!');
    for (int32_t y = 0; y < tga.height; ++y) {
        for (int32_t x = 0; x < 8; ++x) tga.stored.push_back(x >= 1 && x <= 5 ? 0xFFFFFFFFu : 0x00000000u);
    }
    const tsc_tools::Bytes bytes = tsc_tools::makeTga(tga);
    return std::string(bytes.begin(), bytes.end());
}

std::string layout() {
    std::string text =
        "0.type=panel\n0.name=background\nbackground.image=menu.background\n"
        "1.type=label\n1.name=title\ntitle.text=Boltrun Derby\ntitle.position=320,20\ntitle.halign=center\n"
        "2.type=label\n2.name=hint\nhint.text=Choose with the "
        "arrows\nhint.position=320,450\nhint.halign=center\n";
    const char* const captions[] = {"Championship", "Quick race", "Two players",
                                    "High scores",  "Options",    "Quit"};
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(3 + i);
        const std::string name = "button" + std::to_string(i);
        text += n + ".type=button\n" + n + ".name=" + name + "\n" + name + ".text=" + captions[i] + "\n" +
                name + ".position=200," + std::to_string(80 + 40 * i) + "\n" + name +
                ".focus=" + std::to_string(i) + "\n";
    }
    text +=
        "9.type=checkbox\n9.name=sound\nsound.position=460,80\n"
        "10.type=slider\n10.name=volume\nvolume.position=420,140\n"
        "11.type=textfield\n11.name=name\nname.position=420,200\nname.text=Ada\n";
    return text;
}

// A scratch engine with a headless GL device, the game's data hub over a small data set, the game
// graph and a menu screen that has loaded its layout.
class MenuFixture : public MesaGame {
public:
    MenuFixture() {
        if (!openDevice())
            return;
        createGame({{"BRD.ini",
                     "persistent.data.file=save.dat\nlang.list=eng\nlang.eng=eng.txt\n"
                     "menu.common=common.ini\nmenu.bench=bench.ini\n"},
                    {"eng.txt", "language=English\n"},
                    {"common.ini",
                     "printer:menu=font.tga,1,0\nimage:menu.background=background.tga\n"
                     "image:menu.button=button.tga\nimage:menu.button.focused=button_focused.tga\n"
                     "image:menu.check=check.tga\nimage:menu.track=track.tga\nimage:menu.thumb=thumb.tga\n"
                     "image:menu.field=field.tga\n"
                     "default.button.printer=menu\ndefault.button.image=menu.button\n"
                     "default.button.image.focused=menu.button.focused\ndefault.label.printer=menu\n"
                     "default.checkbox.image.on=menu.check\ndefault.checkbox.image.off=menu.check\n"
                     "default.slider.image=menu.track\ndefault.slider.image.thumb=menu.thumb\n"
                     "default.textfield.printer=menu\ndefault.textfield.image=menu.field\n"},
                    {"bench.ini", layout()},
                    {"font.tga", blockFont()},
                    {"background.tga", picture(640, 480, 0xFF203040)},
                    {"button.tga", picture(240, 32, 0xFF406080)},
                    {"button_focused.tga", picture(240, 32, 0xFF80A0C0)},
                    {"check.tga", picture(24, 24, 0xFF608040)},
                    {"track.tga", picture(160, 12, 0xFF404040)},
                    {"thumb.tga", picture(12, 20, 0xFFC0C0C0)},
                    {"field.tga", picture(180, 28, 0xFF102030)}});
        gameData->loadMenuResources();
        screen = new BenchMenuScreen(&device, graph);
        if (!screen->init(&device) ||
            !screen->loadLayout(gameData->getResourceStack()->getString("menu.bench")))
            std::abort();
        ready = true;
    }
    ~MenuFixture() { delete screen; }

    BenchMenuScreen* screen = nullptr;
    bool ready = false;
};

void BM_MenuFrame(benchmark::State& state) {
    MenuFixture f;
    if (!f.ready) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    f.gameData->setController(f.screen);
    for (auto _ : state) {
        f.gameData->update();
        f.device.present();
    }
    f.gameData->setController(nullptr);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("12 widgets");
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuScreenEntry(benchmark::State& state) {
    MenuFixture f;
    if (!f.ready) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    for (auto _ : state) {
        f.screen->enter();
        benchmark::DoNotOptimize(f.screen->getFirstWidget());
        f.screen->leave();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("layout to 12 widgets");
}
BENCHMARK(BM_MenuScreenEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
