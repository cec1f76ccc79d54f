// The content check over the built demo set, which must pass every rule, and over copies of it
// with one mistake each, which the check must name by file and key. Rules the demo set does not
// use yet (layouts, divisors, formatted texts) are tried with rules and files the cases add.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScResourceDatabase.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "tests/data/ContentCheck.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/Fake2DLayer.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/tools/ContentTestSupport.h"
#include "tools/lib/audio/XmWriter.h"

using namespace tsc_test;

namespace {

// The build's output folder, which must hold the finished set before these tests run. The first
// test checks it in place; the fixture reads its two libraries into memory once, each case changes
// copies of them, and check() writes those copies to a scratch folder and runs the content check
// there. The tests open the built files for reading and never write them.
const std::string kBin = TESSERA_BINARY_DIR "/bin";
// The scratch copies keep these two file names because the check finds the main library and the
// packs by name, and because the expected problems below begin with them.
const char kMain[] = "BRD-mira.cfl";
const char kPack[] = "BRD_pack_demo.cfl";

// One indented line per problem, for the failure messages. PacksKeepToThemselves also searches
// this text, so the lines must hold the problems unaltered.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line + "\n";
    return out;
}

// The entries of a library, by name.
using Library = std::map<std::string, Bytes>;

// Reads a library into memory through the same filters the game uses, so the bytes in the map are
// the decoded contents of the entries. A file that does not open or mount gives an empty map and
// no failure here; NamesWhatABrokenSetLacks asserts that both maps hold something before it uses
// them.
Library readLibrary(const std::string& path) {
    // Declared before the set, which keeps working with these filters: locals go in reverse order,
    // so the filters outlive it.
    GameFilters game;
    TScCflSet set(&game.filters);
    Library out;
    TScFile* f = TScFile::open(path.c_str(), "rb", TSC_FILE_SOURCE_HOST);
    if (!f || !set.mountStream(f)) {
        // After a failed mount the file is still ours to close. After a successful one it stays
        // open, since the entries are read through the set below.
        if (f)
            f->close();
        return out;
    }
    // The entries form a linked list. Each is loaded while the set is still mounted, and the map
    // holds its own bytes, so the result stays valid once the set is gone.
    for (const TScCflEntry* e = set.getEntries(); e; e = e->next) out[e->name] = loadEntry(set, e->name);
    return out;
}

// The settings text with the line of `key` replaced by `line` (removed when empty, appended when
// the key has none).
void setLine(Bytes& settings, const std::string& key, const std::string& line) {
    // The text is rebuilt line by line in `out`, so lines that do not match keep their order and
    // content. Section headers get no special treatment: a key is matched wherever it stands, and
    // if it occurs twice, both lines are replaced.
    std::string text(settings.begin(), settings.end()), out;
    bool found = false;
    for (size_t at = 0; at < text.size();) {
        // A last line without a line break ends at the end of the text: find gives npos, which min
        // turns into the size. That line gets a break when it is copied, so an appended line never
        // runs into it.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string current = text.substr(at, end - at);
        const size_t equals = current.find('=');
        // The name is what stands before the first "=", without the blanks at its end. In
        // "lang.list = en, de" the "=" is at 10, the last character that is no blank before it at
        // 8, so the first 9 characters, "lang.list", are compared. Prefixes belong to the name:
        // "title" does not match "t:title". Blanks before a name are not skipped.
        const bool match = equals != std::string::npos &&
                           current.substr(0, current.find_last_not_of(" \t", equals - 1) + 1) == key;
        if (match) {
            found = true;
            // An empty `line` drops the key altogether, whereas "lang.list =" keeps it with an
            // empty value. The cases need both, since the check reports the first as missing and
            // the second as empty.
            if (!line.empty())
                out += line + "\n";
        } else {
            out += current + "\n";
        }
        at = end + 1;
    }
    // Removing a key that is not there adds just a blank line. A case with a mistyped key
    // therefore leaves the set as it was and fails because its problem is not reported.
    if (!found)
        out += line + "\n";
    settings = bytesOf(out);
}

// A module of `length` orders of one empty row, without jumps.
Bytes plainModule(int32_t length) {
    XmWriter::Module m;
    m.name = "plain";
    m.channels = 1;
    // Every order plays pattern 0, the single pattern added below. Orders count from 0, so 30 of
    // them end at order 29 and lack order 32, while 40 include it but, having no jump, go on from
    // order 12 to 13 instead of looping.
    m.orders.assign(size_t(length), 0);
    m.patterns.emplace_back(1, 1);
    return XmWriter::write(m);
}

// Shares the two built libraries among its tests, as reading them once is enough. Tests must copy
// them before a change, or a mistake made for one case would show up in the following ones.
class ContentCheckTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Even when reading fails this is an empty library and no null pointer, so the tests can
        // call empty() on it.
        builtMain = new Library(readLibrary(kBin + "/" + kMain));
        builtPack = new Library(readLibrary(kBin + "/" + kPack));
    }
    static void TearDownTestSuite() {
        delete builtMain;
        delete builtPack;
    }

    // Writes the libraries that are not empty into a scratch folder and checks them with the rules.
    std::vector<std::string> check(const std::map<std::string, Library>& libraries,
                                   const std::vector<ContentRule>& rules) {
        // Has to live until checkContent returns, since the check reads the libraries from its
        // folder.
        ScratchFileSystem scratch;
        GameFilters game;
        for (const auto& [name, library] : libraries) {
            std::vector<CflInput> inputs;
            for (const auto& [entry, bytes] : library) inputs.push_back({entry, bytes, 0});
            // Skipping an empty library leaves its file out of the folder altogether. The case "no
            // main library" relies on this: it clears the map, and the check then finds no
            // BRD-mira.cfl.
            if (!library.empty()) {
                // An EXPECT, because the ASSERT macros return without a value and cannot be used
                // in a function that returns one. The check still runs after a failed write, so
                // the name printed here tells which library caused the problems that follow.
                EXPECT_TRUE(writeLibrary(game.filters, name, inputs, 0)) << name;
            }
        }
        return checkContent(scratch.root, rules);
    }

    // Pointers, so that the libraries are read in SetUpTestSuite and freed in TearDownTestSuite,
    // not at program start and exit.
    static Library* builtMain;
    static Library* builtPack;
};

Library* ContentCheckTest::builtMain = nullptr;
Library* ContentCheckTest::builtPack = nullptr;

}  // namespace

TEST(checkContent, TheBuiltSetPassesEveryRule) {
    // Uses the shipped rules alone and the real folder, with whatever packs lie in it. If this
    // fails, the fault is in the built data, and the cases below are likely to fail along with it.
    const std::vector<std::string> problems = checkContent(kBin, contentRules());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST_F(ContentCheckTest, NamesWhatABrokenSetLacks) {
    // Checked first because the lines below would otherwise quietly create the settings files they
    // change in an empty library, and every case would fail with misleading problems.
    ASSERT_FALSE(builtMain->empty());
    ASSERT_FALSE(builtPack->empty());
    using K = ContentRuleKind;
    // Rules of kinds the demo set has no keys for yet, with the files their cases add.
    std::vector<ContentRule> rules = contentRules();
    // The argument lists the widgets the screen looks up, as name:type. Both the name and the type
    // have to match: a label named ok does not satisfy ok:button.
    rules.push_back({ContentScope::MENU, "menu.test", K::LAYOUT, "title:label,ok:button"});
    rules.push_back({ContentScope::GAME, "test.divisor", K::DIVISOR});
    // The rule names the key without its "t:" prefix. "d,d" stands for two whole numbers, which
    // "Lap %d of %d" reads and "Lap %s" does not.
    rules.push_back({ContentScope::MENU, "test.lap", K::TEXT_FORMAT, "d,d"});
    // The smallest layout that satisfies the rule above. Widgets are made in the order of their
    // numbers, so ok (1) may have title (0) as its parent; the case "parent made later" turns this
    // round and must be reported.
    const std::string layout =
        "0.type = label\n0.name = title\n0.text = language\n"
        "1.type = button\n1.name = ok\nok.parent = title\nok.image = menu.button\n";
    // Every case starts from the built set with the files of those rules added.
    Library base = *builtMain;
    // These additions must themselves be free of problems, which the first case proves. Indexing
    // with [] creates an entry that does not exist, so a mistyped file name here would add a new
    // file instead of failing.
    base["test/layout.ini"] = bytesOf(layout);
    setLine(base["BRD.ini"], "test.divisor", "test.divisor = 2.5");
    setLine(base["menu/common.ini"], "menu.test", "menu.test = test/layout.ini");
    setLine(base["menu/common.ini"], "t:test.lap", "t:test.lap = menu,lap.text");
    // The text is needed in both languages, since the check looks at each language of lang.list.
    setLine(base["text/en.ini"], "lap.text", "lap.text = Lap %d of %d");
    setLine(base["text/de.ini"], "lap.text", "lap.text = Runde %d von %d");
    // Gives a change that replaces the whole test layout. The inner lambda captures the text by
    // value because it runs later, in the loop, when the temporary strings passed in from the
    // table are gone.
    auto withLayout = [](const std::string& text) {
        return [text](Library& m, Library&) { m["test/layout.ini"] = bytesOf(text); };
    };

    // `change` gets fresh copies of both libraries and may alter or clear them. `problem` is a
    // part of the line the check must report; null means that the set must pass.
    struct Case {
        const char* what;
        std::function<void(Library& main, Library& pack)> change;
        const char* problem;
    };
    // The expected parts are as long as needed to tell the problem apart, and several leave out
    // the library and file. Some contain figures of the demo set, such as the 88200 frames of a
    // sound or the loop 1-12 of the menu music, so a change of that data needs a change here.
    const Case cases[] = {
        {"nothing changed", [](Library&, Library&) {}, nullptr},
        // The frame of the set.
        {"no main library", [](Library& m, Library&) { m.clear(); },
         "BRD-mira.cfl: missing or not a library"},
        {"no game settings", [](Library& m, Library&) { m.erase("BRD.ini"); },
         "BRD-mira.cfl:BRD.ini: missing or unreadable"},
        {"no pack 1", [](Library&, Library& p) { setLine(p["pack.ini"], "id", "id = 2"); },
         "BRD_pack_*.cfl: no pack has id 1"},
        {"pack data missing", [](Library&, Library& p) { p.erase("p1/data.ini"); },
         "BRD_pack_demo.cfl:pack.ini: ini: p1/data.ini does not load"},
        {"pack shadows the game settings", [](Library&, Library& p) { p["BRD.ini"] = bytesOf("x = 1\n"); },
         "BRD_pack_demo.cfl: BRD.ini: shadows the entry of BRD-mira.cfl"},
        // Start-up keys.
        {"save file in a folder",
         [](Library& m, Library&) {
             // The value is a well-formed path; it is the folder in front of the name that breaks
             // the rule.
             setLine(m["BRD.ini"], "persistent.data.file", "persistent.data.file = saves/BRD.sav");
         },
         "BRD-mira.cfl:BRD.ini: persistent.data.file: \"saves/BRD.sav\" is no plain file name"},
        {"no languages", [](Library& m, Library&) { setLine(m["BRD.ini"], "lang.list", "lang.list ="); },
         "BRD-mira.cfl:BRD.ini: lang.list: empty"},
        {"language without table",
         [](Library& m, Library&) { setLine(m["BRD.ini"], "lang.list", "lang.list = en, de, fr"); },
         "BRD-mira.cfl:BRD.ini: lang.fr: missing"},
        {"language code too long",
         [](Library& m, Library&) {
             // The second line gives the code an existing text table. Without it the check would
             // also have a missing lang.english to report, as it does for lang.fr above, and the
             // case would hold two mistakes.
             setLine(m["BRD.ini"], "lang.list", "lang.list = english");
             setLine(m["BRD.ini"], "lang.english", "lang.english = text/en.ini");
         },
         "BRD-mira.cfl:BRD.ini: lang.list: \"english\" is longer than 3 characters: the game looks it up as "
         "\"eng\""},
        {"language without its name", [](Library& m, Library&) { setLine(m["text/en.ini"], "language", ""); },
         "BRD-mira.cfl:BRD.ini: language: the text \"language\" is missing in language en"},
        // Sounds and music.
        {"sound key missing", [](Library& m, Library&) { setLine(m["BRD.ini"], "s:sound.menu.move", ""); },
         "BRD-mira.cfl:BRD.ini: sound.menu.move: no sound resource \"sound.menu.move\""},
        {"sound file unreadable", [](Library& m, Library&) { m["menu/move.wav"] = bytesOf("RIFF"); },
         "sound sound.menu.move: menu/move.wav does not load"},
        {"loop beyond the sound",
         [](Library& m, Library&) {
             // The last two values are the loop, as the problem's "0-999999" shows. Its end lies
             // far beyond the 88200 frames of the sound.
             setLine(m["BRD.ini"], "s:sound.crowd.general",
                     "s:sound.crowd.general = race/crowd_general.wav,-1,-1,-1,-1,1,0,999999");
         },
         "sound.crowd.general: sound sound.crowd.general: race/crowd_general.wav: the loop 0-999999 is not "
         "inside its 88200 frames"},
        {"module missing", [](Library& m, Library&) { m.erase("menus.xm"); },
         "music.all: music music.all: menus.xm does not load"},
        {"music rate 0",
         [](Library& m, Library&) { setLine(m["BRD.ini"], "m:music.all", "m:music.all = menus.xm,0,1,1"); },
         "music music.all: menus.xm: the output rate is not above 0"},
        {"module without the car cue", [](Library& m, Library&) { m["menus.xm"] = plainModule(30); },
         "menus.xm: the game plays order 32, which the module lacks"},
        {"menu loop runs on", [](Library& m, Library&) { m["menus.xm"] = plainModule(40); },
         "menus.xm: after order 12 the music goes on at order 13, outside the loop 1-12"},
        // The menus' look.
        {"label default printer missing",
         [](Library& m, Library&) { setLine(m["menu/common.ini"], "default.label.printer", ""); },
         "BRD-mira.cfl:menu/common.ini: default.label.printer: missing"},
        {"font missing", [](Library& m, Library&) { m.erase("menu_font.tga"); },
         "default.label.printer: printer menu: its font menu_font.tga does not load"},
        {"widget picture missing", [](Library& m, Library&) { m.erase("menu/button.tga"); },
         "BRD-mira.cfl:menu/common.ini: default.button.image: image menu.button: menu/button.tga does not "
         "load"},
        {"widget picture misnamed",
         [](Library& m, Library&) {
             // Here the resource name itself is unknown, whereas in the case before it the image
             // is declared but its file is gone. The check words the two differently, so each has
             // its own case.
             setLine(m["menu/common.ini"], "default.slider.image", "default.slider.image = menu.sliders");
         },
         "BRD-mira.cfl:menu/common.ini: default.slider.image: no image resource \"menu.sliders\""},
        // Packs and drivers.
        {"no drivers",
         [](Library&, Library& p) { setLine(p["p1/data.ini"], "driver.count", "driver.count = 0"); },
         "BRD_pack_demo.cfl:p1/data.ini: driver.count: \"0\" is no count of 1 or more"},
        {"driver names by text",
         [](Library&, Library& p) {
             // The driver's number is put into this format, which makes names like "drivername.2"
             // in the next case. With %s the number would be read as a text, hence the demand for
             // "d".
             setLine(p["p1/data.ini"], "driver.name.key.format", "driver.name.key.format = driver%s");
         },
         "driver.name.key.format: \"driver%s\" is used as a format of \"d\" but reads other values"},
        {"driver name untranslated",
         [](Library&, Library& p) { setLine(p["p1/text/en.ini"], "drivername.2", ""); },
         "driver.name.key.format: the text \"drivername.2\" is missing in language en"},
        {"pack without texts", [](Library&, Library& p) { p.erase("p1/text/en.ini"); },
         "BRD_pack_demo.cfl:p1/data.ini: pack.lang.en: the settings file p1/text/en.ini does not load"},
        {"skill above 100",
         [](Library&, Library& p) { setLine(p["p1/data.ini"], "driver.1.skill", "driver.1.skill = 120"); },
         "driver.1.skill: \"120\" is not a whole number from 0 to 100"},
        {"driver without cars",
         [](Library&, Library& p) { setLine(p["p1/data.ini"], "driver.3.car", "driver.3.car ="); },
         "BRD_pack_demo.cfl:p1/data.ini: driver.3.car: empty"},
        {"driver's car list with a hole",
         [](Library&, Library& p) { setLine(p["p1/data.ini"], "driver.2.car", "driver.2.car = 1,,2"); },
         "driver.2.car: an empty item"},
        {"driver's car beyond the cars",
         [](Library&, Library& p) {
             // Lowering the count to 2 makes the case independent of how many cars the demo pack
             // has. Of the driver's list "2, 3", car 2 is still in range and car 3 is the first
             // one beyond it.
             setLine(p["p1/data.ini"], "cars", "cars = 2");
             setLine(p["p1/data.ini"], "driver.2.car", "driver.2.car = 2, 3");
         },
         "driver.2.car: \"3\" is beyond cars (2)"},
        // The menu screens: splash pictures, their layouts' own keys, the cars and tracks offered.
        {"splash picture missing", [](Library& m, Library&) { m.erase("splash/title.tga"); },
         "BRD-mira.cfl:BRD.ini: splash.game.title: the picture splash/title.tga does not load"},
        {"splash without an end",
         [](Library& m, Library&) { setLine(m["BRD.ini"], "splash.tessera.delay", ""); },
         "BRD-mira.cfl:BRD.ini: splash.tessera.delay: missing"},
        {"car view missing",
         [](Library& m, Library&) { setLine(m["menu/selectcar.ini"], "camera.view", ""); },
         "BRD-mira.cfl:menu/selectcar.ini: camera.view: missing"},
        {"car scene missing", [](Library& m, Library&) { m.erase("menu/turntable.scene"); },
         "BRD-mira.cfl:menu/selectcar.ini: camera.model: the scene menu/turntable.scene does not load"},
        {"car scene without the layout's camera",
         [](Library& m, Library&) { setLine(m["menu/selectcar.ini"], "camera.name", "camera.name = Lens"); },
         "camera.model: the scene menu/turntable.scene holds no camera Lens"},
        {"dot picture missing",
         [](Library& m, Library&) { setLine(m["menu/selecttrack.ini"], "image:dot.lit", ""); },
         "BRD-mira.cfl:menu/selecttrack.ini: dot.lit: no image resource \"dot.lit\""},
        {"won car title untranslated",
         [](Library& m, Library&) { setLine(m["text/en.ini"], "m.title.unlocked", ""); },
         "title.text.unlocked: the text \"m.title.unlocked\" is missing in language en"},
        {"profile grid without back",
         [](Library& m, Library&) { setLine(m["menu/selectprofile.ini"], "18.name", "18.name = exit"); },
         "BRD-mira.cfl:menu/selectprofile.ini: lacks the widget back:button that its screen looks up"},
        {"credits text missing", [](Library& m, Library&) { m.erase("text/credits.txt"); },
         "BRD-mira.cfl:BRD.ini: menu.credits.text.file: the text file text/credits.txt does not open"},
        {"instructions without their fallback text",
         [](Library& m, Library&) { setLine(m["menu/instructions.ini"], "text.filename", ""); },
         "text.filename: missing"},
        {"car name untranslated", [](Library&, Library& p) { setLine(p["p1/text/en.ini"], "car.dune", ""); },
         "BRD_pack_demo.cfl:p1/data.ini: car.2.name: the text \"car.dune\" is missing in language en"},
        {"track picture missing", [](Library&, Library& p) { p.erase("p1/tracks/canyon.tga"); },
         "BRD_pack_demo.cfl:p1/data.ini: track.2.image.filename: the picture p1/tracks/canyon.tga does not "
         "load"},
        {"no tracks", [](Library&, Library& p) { setLine(p["p1/data.ini"], "tracks", "tracks = 0"); },
         "BRD_pack_demo.cfl:p1/data.ini: tracks: \"0\" is no count of 1 or more"},
        {"server list state cut",
         [](Library& m, Library&) {
             // The text has 20 bytes and the bound is 12, so "Keine Hosts " remains, with the
             // blank as its twelfth byte. Only the German text is changed, which shows that
             // languages other than the first are measured too. The next case takes away
             // hostname.maxlength, and with it the bound.
             setLine(m["text/de.ini"], "m.mp.noservers", "m.mp.noservers = Keine Hosts gefunden");
         },
         "BRD-mira.cfl:menu/multiplayer.ini: m.mp.noservers: the de text of \"m.mp.noservers\" is longer "
         "than 12 bytes: the game shows it cut, as \"Keine Hosts \""},
        {"server list bound missing",
         [](Library& m, Library&) { setLine(m["menu/multiplayer.ini"], "hostname.maxlength", ""); },
         "m.mp.searching: its bound is no count"},
        {"one-line label too narrow for a language",
         [](Library& m, Library&) {
             // The expected part stops after "is ", before the measured width, so that the case
             // does not depend on the exact widths of the font's characters.
             setLine(
                 m["text/de.ini"], "m.hint.highscores",
                 "m.hint.highscores = Links und rechts wählen die Strecke einer Zeitliste; Tab geht zurück");
         },
         "BRD-mira.cfl:menu/highscores.ini: hint.text: the de text \"Links und rechts wählen die Strecke "
         "einer Zeitliste; Tab geht zurück\" is "},
        {"one-line label narrower than its literal text",
         [](Library& m, Library&) { setLine(m["menu/highscores.ini"], "hint.size", "hint.size = 40,-1"); },
         "menu/highscores.ini: hint.text: the en text \"Left and right"},
        {"dialogue clip with part of a line",
         [](Library& m, Library&) {
             // The last value is the height: 46 is two lines of 20 pixels and 6 left over, so part
             // of a third line would show. 40 or 60 would pass.
             setLine(m["BRD.ini"], "menu.championship.dialogue.clip",
                     "menu.championship.dialogue.clip = 130,56,440,46");
         },
         "menu.championship.dialogue.clip: its height 46 is no whole number of lines of 20 pixels"},
        // Layouts, divisors and formatted texts.
        {"layout missing", [](Library& m, Library&) { m.erase("test/layout.ini"); },
         "BRD-mira.cfl:menu/common.ini: menu.test: the layout test/layout.ini does not load"},
        {"layout without a widget", withLayout("0.type = label\n0.name = title\n"),
         "BRD-mira.cfl:test/layout.ini: lacks the widget ok:button that its screen looks up"},
        {"widget of another type",
         withLayout("0.type = label\n0.name = title\n1.type = label\n1.name = ok\n"),
         "lacks the widget ok:button"},
        {"widget type unknown", withLayout(layout + "2.type = knob\n2.name = k\n"),
         "BRD-mira.cfl:test/layout.ini: 2.type: \"knob\" is no widget type"},
        {"parent made later", withLayout(layout + "title.parent = ok\n"),
         "BRD-mira.cfl:test/layout.ini: title.parent: \"ok\" is no widget made before it"},
        {"label without printer", withLayout(layout + "title.printer = none\n"),
         "the label title has no printer: it is not made"},
        {"layout picture missing", withLayout(layout + "ok.image.pressed = menu.nothing\n"),
         "BRD-mira.cfl:test/layout.ini: ok.image.pressed: no image resource \"menu.nothing\""},
        {"divisor 0",
         [](Library& m, Library&) { setLine(m["BRD.ini"], "test.divisor", "test.divisor = 0.0"); },
         "BRD-mira.cfl:BRD.ini: test.divisor: \"0.0\" is 0 or no number: the game divides by it"},
        {"format text with other values",
         [](Library& m, Library&) { setLine(m["text/en.ini"], "lap.text", "lap.text = Lap %s"); },
         "test.lap: the en text of \"lap.text\" is used as a format of \"d,d\" but reads other values: Lap "
         "%s"},
        {"text of a t: key missing",
         [](Library& m, Library&) {
             // None of the rules added above names this key. The check looks at the text of every
             // "t:" key a settings file declares, and the problem gives the key with its prefix.
             setLine(m["menu/common.ini"], "t:title", "t:title = menu,no.such.text");
         },
         "BRD-mira.cfl:menu/common.ini: t:title: the text \"no.such.text\" is missing in language en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so one mistake never carries over into the next.
        Library main = base, pack = *builtPack;
        c.change(main, pack);
        const std::vector<std::string> problems = check({{kMain, main}, {kPack, pack}}, rules);
        // Has to come before the search below, as a null pointer must not be passed to find.
        if (!c.problem) {
            EXPECT_TRUE(problems.empty()) << joined(problems);
            continue;
        }
        bool named = false;
        // Other problems beside the expected one are accepted, because one mistake can break
        // several rules: a lost main library takes all its settings with it. The cases thus prove
        // that a mistake is named, not that it is the sole thing reported.
        for (const std::string& p : problems) named = named || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(named) << "expected: " << c.problem << "\ngot:\n" << joined(problems);
    }
}

TEST_F(ContentCheckTest, PacksKeepToThemselves) {
    // A copy of the demo pack under another name: same id, same folder inside.
    const std::map<std::string, Library> set = {
        {kMain, *builtMain}, {kPack, *builtPack}, {"BRD_pack_extra.cfl", *builtPack}};
    const std::vector<std::string> problems = check(set, contentRules());
    // Searched as one text. The last check below looks for the demo pack's name followed by a
    // colon and a blank, which is how a problem of a whole library begins. The two problems
    // expected of the extra pack mention the demo pack too, but without that colon, so they do not
    // match.
    const std::string all = joined(problems);
    EXPECT_NE(all.find("BRD_pack_extra.cfl: p1/data.ini: shadows the entry of BRD_pack_demo.cfl"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("BRD_pack_extra.cfl:pack.ini: id: 1 is the id of BRD_pack_demo.cfl already"),
              std::string::npos)
        << all;
    // The demo pack comes first in name order and keeps its id and names.
    EXPECT_EQ(all.find("BRD_pack_demo.cfl: "), std::string::npos) << all;
}

// Beyond the rules: the fonts of the menu printers are readable and the race display's digit font
// has its layout.
TEST_F(ContentCheckTest, TheFontsAreReadable) {
    ImageFiles files;
    // Declared before the database so that it outlives it: the fonts and images the database holds
    // are released while their manager still exists.
    FakeImageManager manager;
    GameFilters game;
    TScCflSet set(&game.filters);
    files.fs.setLibrarySet(&set);
    // The library itself is a file on the host, so the source is given explicitly. The entries
    // inside it become reachable by name once it is mounted in the set, which the file system was
    // given above.
    TScFile* f = TScFile::open((kBin + "/" + kMain).c_str(), "rb", TSC_FILE_SOURCE_HOST);
    ASSERT_TRUE(f && set.mountStream(f));
    // From here on a name without a source is looked up in the library. It has to precede the
    // loading of the settings and of the fonts they name, and it also serves the digit font at the
    // end.
    files.fs.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY);
    std::unique_ptr<TScResourceDatabase> menu(TScResourceDatabase::create());
    // The builder and lazy loading are both set before load, so that they are in force when the
    // file's declarations are read. A font is then loaded when its printer is asked for.
    menu->setBuilder(TScGraphicsResourceBuilder::get());
    menu->setLazyLoading(true);
    ASSERT_TRUE(menu->load("menu/common.ini"));
    for (const char* type : {"button", "label", "textfield"}) {
        // Two steps: the key "default.button.printer" gives the name of a printer, and that name
        // gives the printer itself. A failure of either stops the test, since the next line would
        // use a null pointer.
        const char* name = menu->getString((std::string("default.") + type + ".printer").c_str());
        ASSERT_NE(name, nullptr) << type;
        TScFontPrinter* printer = menu->getPrinter(name);
        ASSERT_NE(printer, nullptr) << type;
        // The cast is unchecked and holds as long as the menus' default printers use grid fonts. A
        // printer with another kind of font needs its own check here.
        expectReadableGridFont(static_cast<TScGridFont*>(printer->getFont())->getName());
    }
    // Named by its file, as this font belongs to the race display and is not reached through the
    // default printers of the menus.
    expectDigitFontLayout("numeric_font.pcx");
}
