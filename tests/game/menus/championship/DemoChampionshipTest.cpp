// The demo championship on the built set, entered by the application: the bar plays the bars' own
// module from the league's first bar order, and the music, mixed on for more than a whole round,
// stays inside that league's orders and comes back to the first; the bar's printers keep their
// line spacing when the race's display takes its own away.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "tests/engine/audio/MixOneBlock.h"
#include "tests/game/app/flow/GameAppTestSupport.h"

namespace {

const std::string kBin = TESSERA_BINARY_DIR "/bin";

// Printers with a line spacing, as a font's line height gives one; no pictures.
class PrinterBuilder : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char*, int32_t, uint32_t) override { return nullptr; }
    void destroyImage(TSc2DImage* image) override { delete image; }
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override {
        auto* printer = new TScFontPrinter();
        printer->setLineSpacing(12);
        return printer;
    }
    void destroyPrinter(TScFontPrinter* printer) override { delete printer; }
};

class DemoChampionshipTest : public app_test::GameAppTest {
protected:
    void SetUp() override {
        GameAppTest::SetUp();
        TScResourceDatabase::setDefaultBuilder(&builder);
        for (const char* library : {"BRD-mira.cfl", "BRD_pack_demo.cfl"})
            std::filesystem::copy_file(kBin + "/" + library, path(library));
    }
    // The application on the set, its first profile in the demo pack's championship at `league`
    // (0-based), entering the bar.
    void enterBar(uint8_t league) {
        startApp();
        Profile* profile = hub->getSaveData()->getProfile(0);
        profile->setInUse();
        profile->setName("Ada");
        profile->setCurrentPack(1);
        hub->getSaveData()->selectProfile(0);
        PackProgress* progress = profile->getPackProgress(1);
        ASSERT_NE(progress, nullptr);
        progress->setLeague(league);
        // The menus' resources, as the splashes load them.
        ASSERT_TRUE(hub->loadMenuResources());
        app->playMenuMusic(0);
        hub->applyState(STATE_CHAMPIONSHIP_BAR);
    }
    // Mixes one output block; the order whose row the music played last.
    int32_t mixBlock() {
        tsc_test::mixOneBlock(mixer());
        return hub->getSoundManager()->getMusicPlayer()->getPlayedOrder();
    }
    PrinterBuilder builder;
    double blockSeconds() {
        return mixer()->getOutputFormat().length / double(mixer()->getOutputFormat().rate);
    }
};

TEST_F(DemoChampionshipTest, EachLeagueLoopsItsOwnOrdersOfTheBarsModule) {
    // The score's rounds (data/BRD-mira/music/bars.score): the street league's trio over orders
    // 0-3 (48 rows of 8 ticks at 100 bpm: 9.6 s an order), the pro league's shuffle over 4-9
    // (48 rows of 6 ticks: 7.2 s an order).
    struct Case {
        uint8_t league;  // 0-based
        int32_t first, last;
        double round;  // seconds
    };
    const Case cases[] = {{0, 0, 3, 4 * 9.6}, {1, 4, 9, 6 * 7.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("league " + std::to_string(c.league + 1));
        ASSERT_NO_FATAL_FAILURE(enterBar(c.league));
        SoundManager* sound = hub->getSoundManager();
        ASSERT_STREQ(sound->getMusicName(), "music.bars");
        ASSERT_NE(sound->getMusicPlayer(), nullptr);
        // The bars' module: its first instrument is the trio's kick, its second the brushes.
        const TScXmPlayer* player = sound->getMusicPlayer();
        ASSERT_NE(player->getInstrument(1), nullptr);
        EXPECT_STREQ(player->getInstrument(1)->name, "brush") << "not the menu module";
        EXPECT_EQ(player->getSong().songLength, 10);
        EXPECT_EQ(sound->getLoopStart(), c.first);
        EXPECT_EQ(sound->getLoopEnd(), c.last);

        std::vector<int32_t> played;
        const int32_t blocks = int32_t((c.round + 5.0) / blockSeconds()) + 1;
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t order = mixBlock();
            if (played.empty() || played.back() != order)
                played.push_back(order);
        }
        std::vector<int32_t> expected;
        for (int32_t o = c.first; o <= c.last; ++o) expected.push_back(o);
        expected.push_back(c.first);
        EXPECT_EQ(played, expected) << "one round of the league's orders, then its first again";
        endApp();
    }
}

// A printer is one per description in its settings, and the race's display prints without line
// spacing on its own: the blackboard's rows, the dialogue names and the ladder's boxes must not
// lose theirs after a race.
TEST_F(DemoChampionshipTest, TheRaceDisplaysLineSpacingLeavesTheBarsPrinters) {
    ASSERT_NO_FATAL_FAILURE(enterBar(0));
    ResourceStack* stack = hub->getResourceStack();
    TScFontPrinter* display = stack->getPrinter("game.onscreen.printer");
    ASSERT_NE(display, nullptr);
    display->setLineSpacing(0);
    for (const char* name : {"menu.championship.blackboard.printer", "menu.championship.name.printer",
                             "menu.championship.ladder.printer"}) {
        TScFontPrinter* printer = stack->getPrinter(name);
        ASSERT_NE(printer, nullptr) << name;
        EXPECT_GT(printer->getLineSpacing(), 0) << name;
    }
}

}  // namespace
