#pragma once
// The championship screens over the menus' test game: pack 2 is a championship of six drivers in
// two leagues (five opponents in the first, four in the second) with menu, darkened, mask and
// dialogue pictures whose widths tell them apart (menu image n: 20 + n, darkened: 40 + n, head:
// 60 + n), the bar's layout with every widget, the bar's settings, and a printer that counts the
// lines it prints so that dialogue texts can scroll.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/app/data/PackProgress.h"
#include "game/app/data/Profile.h"
#include "game/race/rules/TournamentRace.h"
#include "tests/game/menus/MenusTestSupport.h"

namespace champ_test {

// Prints are recorded as "x,y text"; the height printed is 10 per line, the width 6 per byte of
// the longest line.
class LinePrinter : public TScFontPrinter {
public:
    LinePrinter() { setLineSpacing(10); }
    int32_t print(TScSurface*, int32_t x, int32_t y, const char* text, TScBlendMode, int32_t,
                  const TScRectangle*) override {
        prints.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
        int32_t lines = 1;
        for (const char* c = text; *c; ++c) lines += *c == '\n' ? 1 : 0;
        return lines * 10;
    }
    void measure(const char* text, int32_t& width, int32_t& height) override {
        int32_t longest = 0;
        int32_t run = 0;
        int32_t lines = *text ? 1 : 0;
        for (const char* c = text; *c; ++c) {
            run = *c == '\n' ? 0 : run + 1;
            lines += *c == '\n' ? 1 : 0;
            longest = run > longest ? run : longest;
        }
        width = longest * 6;
        height = lines * 10;
    }
    std::vector<std::string> prints;
};

class LineBuilder : public menu_test::StubBuilder {
public:
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override {
        auto* printer = new LinePrinter();
        printers.push_back(printer);
        return printer;
    }
    void destroyPrinter(TScFontPrinter* printer) override {
        for (auto& p : printers) p = p == printer ? nullptr : p;
        delete printer;
    }
    // Every print of every printer still alive, in no particular order.
    std::vector<std::string> allPrints() const {
        std::vector<std::string> out;
        for (const LinePrinter* p : printers) {
            if (p)
                out.insert(out.end(), p->prints.begin(), p->prints.end());
        }
        return out;
    }
    void clearPrints() {
        for (LinePrinter* p : printers) {
            if (p)
                p->prints.clear();
        }
    }
    std::vector<LinePrinter*> printers;
};

inline std::string button(int i, const std::string& name, int x, int y, const std::string& extra = "") {
    return std::to_string(i) + ".type=button\n" + std::to_string(i) + ".name=" + name + "\n" + name +
           ".position=" + std::to_string(x) + "," + std::to_string(y) + "\n" + extra;
}

inline std::string label(int i, const std::string& name, int x, int y) {
    return std::to_string(i) + ".type=label\n" + std::to_string(i) + ".name=" + name + "\n" + name +
           ".text=?\n" + name + ".position=" + std::to_string(x) + "," + std::to_string(y) + "\n";
}

// The bar: the scene objects at (10 x, 20) with arrows at (object + 1, 7), the dialogue buttons
// and the challenge widgets.
inline std::string barLayout() {
    std::string l = "0.type=panel\n0.name=background\n" + label(1, "status", 5, 225);
    const char* objects[] = {"person1", "person2", "person3", "person4",    "person5",
                             "exit",    "chat",    "trophy",  "blackboard", "poster"};
    int i = 2;
    for (int o = 0; o < 10; ++o, ++i)
        l += button(i, objects[o], 10 * o, 20) + objects[o] + std::string(".arrow.position=") +
             std::to_string(o + 1) + ",7\n";
    l += button(i++, "up", 200, 100, "up.focus=none\n") + button(i++, "down", 200, 150, "down.focus=none\n") +
         button(i++, "cancel", 20, 200) + button(i++, "continue", 120, 200) +
         label(i++, "challengechoice", 30, 110) + button(i++, "pointswager", 30, 130) +
         button(i++, "carwager", 30, 160) +
         button(i++, "arrowlpoints", 80, 130, "arrowlpoints.focus=none\n") + label(i++, "points", 100, 130) +
         button(i++, "arrowrpoints", 130, 130, "arrowrpoints.focus=none\n");
    return l;
}

inline std::string barSettings(int wagers = 3) {
    std::string s =
        "menu.championship.league.1=bar.ini\nmenu.championship.league.2=bar.ini\n"
        "championship.chat.blink.rate=100\nchampionship.chat.blink.duration=1000\n"
        "championship.stuntpoint.wagercount=" +
        std::to_string(wagers) +
        "\nchampionship.stuntpoint.wager.1=100\nchampionship.stuntpoint.wager.2=200\n"
        "championship.stuntpoint.wager.3=500\n"
        "menu.championship.cancel.prefix=<\nmenu.championship.continue.prefix=>\n"
        "image:menu.championship.pointer=8x8.tga\nimage:menu.championship.textfield=100x12.tga\n"
        "image:menu.championship.dialogue=200x80.tga\nimage:menu.championship.popup=120x60.tga\n"
        "image:menu.championship.blackboard=160x120.tga\nimage:menu.championship.uparrow=9x9.tga\n"
        "image:menu.championship.downarrow=10x10.tga\nimage:menu.championship.tournament.trophy=30x40.tga\n"
        "menu.championship.textfield.blend=200\nmenu.championship.dialogue.blend=180\n"
        "menu.championship.popup.blend=190\n"
        "printer:menu.championship.blackboard.printer=font.tga,1,0\n"
        "printer:menu.championship.name.printer=font.tga,1,0\n"
        "menu.championship.blackboard.text.position=10,5\nmenu.championship.textfield.position=0,220\n"
        "menu.championship.dialogue.position=20,100\nmenu.championship.head.position=50,60\n"
        "menu.championship.dialogue.clip=10,10,180,20\nmenu.championship.popup.clip=5,5,110,50\n"
        "menu.championship.name.position=100,90\nmenu.championship.name.halign=center\n";
    return s;
}

// Pack 2's additions: pictures, names, a fifth opponent in league 1, dialogue episodes.
inline std::string packExtra() {
    std::string s =
        "championship.league.1.opponentcount=5\nchampionship.league.1.opponent.5=5\n"
        "championship.league.1.opponent.5.rank=3\n"
        "championship.league.1.background.default=bg.default\nchampionship.league.1.background.open=bg.open\n"
        "championship.league.2.background.default=bg.default\nchampionship.league.2.background.open=bg.open\n"
        "championship.finaltournament.background=bg.final\nchampionship.finaltournament.background.won=bg."
        "won\n"
        "image:bg.default=64x48.tga\nimage:bg.open=65x48.tga\nimage:bg.final=66x48.tga\nimage:bg.won=67x48."
        "tga\n"
        "championship.league.1.finalepisode=3\nchampionship.league.2.finalepisode=3\n"
        "championship.finaltournamentepisode=4\n"
        "championship.tournament.noaccess=note.noaccess\n";
    for (int n = 1; n <= 8; ++n) {
        const std::string k = std::to_string(n);
        s += "image:championship.menuimage." + k + "=" + std::to_string(20 + n) + "x30.tga\n" +
             "image:championship.menudarkenedimage." + k + "=" + std::to_string(40 + n) + "x30.tga\n" +
             "image:championship.menumaskimage." + k + "=mask-" + std::to_string(20 + n) + "x30.tga\n" +
             "image:championship.dialogueimage." + k + "=" + std::to_string(60 + n) + "x20.tga\n";
    }
    return s;
}

inline std::string packTexts() {
    return "champ.name=The Cup\ndrivername.1=Ada\ndrivername.2=Bea\ndrivername.3=Cy\ndrivername.4=Dee\n"
           "drivername.5=Eve\ndrivername.6=Flo\n"
           "m.championship.challenge.g=Race %s?\nm.championship.challengefor=Challenge %s\n"
           "m.championship.chat.g=Talk\nm.championship.tournament.g=Tournament\n"
           "m.championship.viewrankings.g=Rankings\nm.championship.raceevent.g=Race event\n"
           "m.championship.exit.g=Leave\nm.championship.cancel=Cancel\nm.championship.continue=Go\n"
           "note.noaccess=Needs %d points\nbar.hello=Hello\nbar.bye=Bye\\nfor\\nnow\n";
}

class ChampionshipTest : public menus_test::MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        TScResourceDatabase::setDefaultBuilder(&lines);
    }
    // A tournament's race mode reaches the graph as it goes: it goes before the graph does.
    void TearDown() override {
        if (gameData)
            gameData->releaseRace();
        MenusTest::TearDown();
    }

    // The game with pack 2 (its data extended by `extra`, league dialogues `dialogue`), profile
    // "Zoe" showing pack 2, and its progress.
    void startChampionship(const std::string& extra = "", const std::string& dialogue = "1.1=end\n",
                           int wagers = 3, const std::string& moreSettings = "") {
        game_test::Files champ = game_test::championshipPack(2);
        champ[1].second += packExtra() + extra;
        champ[2].second = packTexts() + texts;
        champ[3].second = dialogue;
        champ.push_back({"champ/league2.txt", dialogue});
        start(barSettings(wagers) + moreSettings, menus_test::carsAndTracks(), {{"bar.ini", barLayout()}},
              {{"BRD_pack_2.cfl", champ}});
        RaceModeFactory factory;
        factory.createSingle = [](RaceType type, int32_t racers, int32_t, TSeGraph*) -> RaceRules* {
            menus_test::madeRace() = new menus_test::RecordingRace(type, racers);
            return menus_test::madeRace();
        };
        factory.createTournament = [](int32_t size, int32_t laps, TSeGraph* g) {
            return TournamentRace::create(size, laps, g);
        };
        gameData->setRaceModeFactory(factory);
        // The pack first: selecting the profile gives the roster that pack's drivers.
        Profile* profile = gameData->getSaveData()->getProfile(0);
        profile->setInUse();
        profile->setName("Zoe");
        profile->setCurrentPack(2);
        gameData->getSaveData()->selectProfile(0);
        progress = profile->getPackProgress(2);
        ASSERT_NE(progress, nullptr);
    }

    // A new game for the next case of a table.
    void restart() {
        TearDown();
        graph = nullptr;
        texts.clear();
        gameFiles.clear();
        SetUp();
    }

    LineBuilder lines;
    // More texts of pack 2.
    std::string texts;
    PackProgress* progress = nullptr;
};

}  // namespace champ_test
