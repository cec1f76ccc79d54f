// The race HUD's times and points, headless on Mesa's llvmpipe through the real GL device and 2D
// layer: the HUD's way (labels kept as textures, values as quads of the numeric font in one batch)
// against printing the same labels and values with the text printer every frame. The block font
// and the digit font are the same size, so both draw the same number of glyphs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/MesaGame.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/data/ResourceStack.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/screen/RaceHud.h"
#include "tools/lib/PcxWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

class BenchRace : public RaceRules {
public:
    explicit BenchRace(TSeGraph* graph) : RaceRules(RACE_QUICK, graph) {}
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return true; }
    void start() override {}
};

// A grid font 16 pixels wide with cells from '!' to 0xFF, each glyph 10 columns of white.
std::string blockFont() {
    tsc_tools::TgaFileLayout tga;
    tga.depth = 32;
    tga.topDown = true;
    tga.width = 16;
    tga.height = 16 * (0x100 - '!');
    for (int32_t y = 0; y < tga.height; ++y) {
        for (int32_t x = 0; x < 16; ++x) tga.stored.push_back(x >= 3 && x <= 12 ? 0xFFFFFFFFu : 0x00000000u);
    }
    const tsc_tools::Bytes bytes = tsc_tools::makeTga(tga);
    return std::string(bytes.begin(), bytes.end());
}

// 64 x 64 on pure blue, each of the first twelve 16-pixel cells with a white block.
std::string numericFont() {
    tsc_tools::IndexedPicture font;
    font.width = font.height = 64;
    font.indices.assign(64 * 64, 0);
    font.setColour(0, 0x0000FF);
    font.setColour(1, 0xFFFFFF);
    for (int32_t cell = 0; cell < 12; ++cell) {
        for (int32_t y = 2; y <= 13; ++y) {
            for (int32_t x = 3; x <= 12; ++x) font.set(16 * (cell % 4) + x, 16 * (cell / 4) + y, 1);
        }
    }
    const tsc_tools::Bytes bytes = tsc_tools::encodePcx(font);
    return std::string(bytes.begin(), bytes.end());
}

// A scratch engine with a headless GL device, the game's data hub with the HUD's keys, a race of
// two racers 62 minutes in, and the HUD with its labels prepared.
class HudFixture : public MesaGame {
public:
    HudFixture() {
        TScPcxLoader::create();
        if (!openDevice())
            return;
        createGame({{"BRD.ini",
                     "persistent.data.file=save.dat\nlang.list=eng\nlang.eng=eng.txt\n"
                     "printer:game.onscreen.printer=font.tga,1,0\n"
                     "game.onscreen.printer.line.spacing=20\ngame.onscreen.values.spacing=8\n"
                     "t:game.onscreen.lap.time=,hud.lap\nt:game.onscreen.total.time=,hud.total\n"
                     "t:game.onscreen.best.lap.time=,hud.best\nt:game.onscreen.lap.counter=,hud.laps\n"
                     "t:game.onscreen.points=,hud.points\n"
                     "game.onscreen.times.bounds=300,36,0,0\ngame.onscreen.points.bounds=300,130,0,0\n"},
                    {"eng.txt",
                     "language=English\nhud.lap=Lap\nhud.total=Race\nhud.best=Best lap\nhud.laps=Laps\n"
                     "hud.points=Points\n"},
                    {"font.tga", blockFont()},
                    {"numeric_font.pcx", numericFont()}});
        BenchRace* race = new BenchRace(graph);
        gameData->setRaceMode(race);
        if (!race->setupRacers(2, 3))
            std::abort();
        race->startClock(0);
        graph->setTime(62 * 60000 + 3450);
        hud = RaceHud::create(graph, nullptr, &device);
        if (!hud)
            std::abort();
        hud->cockpit = hud->buttons = hud->damage = hud->messages = false;
        TSc2DImageManager* images = tscGetImageManager();
        images->begin2D();
        hud->prepare();
        images->end2D();
        ready = true;
    }
    ~HudFixture() {
        delete hud;
        if (gameData)
            gameData->releaseRace();
    }

    RaceHud* hud = nullptr;
    bool ready = false;
};

void BM_RaceHudTimesAndPoints(benchmark::State& state) {
    HudFixture f;
    if (!f.ready) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    for (auto _ : state) {
        f.hud->paint();
        f.device.invalidateRect(nullptr);
        f.device.present();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("labels as textures, 28 digit quads");
}
BENCHMARK(BM_RaceHudTimesAndPoints)->Unit(benchmark::kMicrosecond);

void BM_RaceHudTimesAndPointsPrinted(benchmark::State& state) {
    HudFixture f;
    if (!f.ready) {
        state.SkipWithError("no headless EGL/GLES device");
        return;
    }
    TScFontPrinter* printer = f.gameData->getResourceStack()->getPrinter("game.onscreen.printer");
    TSc2DImageManager* images = tscGetImageManager();
    const char* const lines[] = {"Lap 62:03:45", "Race 62:03:45", "Best lap 00:00:00", "Laps 1/3",
                                 "Points 0"};
    const int32_t ys[] = {36, 56, 76, 96, 130};
    for (auto _ : state) {
        images->begin2D();
        for (int32_t i = 0; i < 5; ++i)
            printer->print(nullptr, 300, ys[i], lines[i], BLEND_COPY, 127, nullptr);
        images->end2D();
        f.device.invalidateRect(nullptr);
        f.device.present();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("the same texts through the printer");
}
BENCHMARK(BM_RaceHudTimesAndPointsPrinted)->Unit(benchmark::kMicrosecond);

}  // namespace
