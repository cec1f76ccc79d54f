#include "tests/data/ContentRules.h"

#include "game/app/sound/SoundManager.h"

namespace tsc_test {

namespace {

using K = ContentRuleKind;
constexpr ContentScope GAME = ContentScope::GAME;
constexpr ContentScope MENU = ContentScope::MENU;
constexpr ContentScope PACK = ContentScope::PACK;
constexpr ContentScope LAYOUT = ContentScope::LAYOUT;

// The table with a rule for each effect the sound manager loads at start, under the keys it reads.
std::vector<ContentRule> withEffects(std::vector<ContentRule> table) {
    for (int32_t id = 0; id < SFX_COUNT; ++id)
        table.push_back({GAME, SoundManager::getEffectKey(id), K::SOUND});
    return table;
}

}  // namespace

const std::vector<ContentRule>& contentRules() {
    static const std::vector<ContentRule> rules = withEffects({
        // Start-up: the save file, the menu resources and the languages.
        {GAME, "persistent.data.file", K::FILE_NAME},
        {GAME, "menu.common", K::SETTINGS},
        {GAME, "lang.list", K::CODES, "3"},
        {GAME, "lang.%s", K::SETTINGS, nullptr, "lang.list"},
        {GAME, "language", K::TEXT},
        // The race's warning to a car going the wrong way.
        {GAME, "wrong.way.text", K::TEXT_OF},

        // The menu music; the sound manager's effects are added under its own keys.
        {GAME, "music.all", K::MUSIC, "0,1-12,21,32"},

        // The splash screens: a picture that does not load ends the game.
        {GAME, "splash.tessera", K::IMAGE_FILE},
        {GAME, "splash.tessera.delay", K::RANGE, "1,600000"},
        {GAME, "splash.tessera.fadein", K::VALUE},
        {GAME, "splash.tessera.fadein.length", K::RANGE, "0,600000"},
        {GAME, "splash.tessera.fadeout", K::VALUE},
        {GAME, "splash.tessera.fadeout.length", K::RANGE, "0,600000"},
        {GAME, "splash.game.title", K::IMAGE_FILE},
        {GAME, "splash.game.title.delay", K::RANGE, "1,600000"},
        {GAME, "splash.game.fadein", K::VALUE},
        {GAME, "splash.game.fadein.length", K::RANGE, "0,600000"},
        {GAME, "splash.game.fadeout", K::VALUE},
        {GAME, "splash.game.fadeout.length", K::RANGE, "0,600000"},

        // Widget types whose widgets are not made without a printer.
        {MENU, "default.button.printer", K::PRINTER_OF},
        {MENU, "default.label.printer", K::PRINTER_OF},
        {MENU, "default.textfield.printer", K::PRINTER_OF},

        // The menu screens' layouts with the widgets each screen looks up. The main menu's other
        // entries come with their screens.
        {MENU, "menu.main", K::LAYOUT, "quickrace:button,quit:button"},
        {MENU, "menu.quickrace", K::LAYOUT,
         "selcar:button,seltrack:button,seldiff:button,arrowlcar:button,arrowrcar:button,arrowltrack:button,"
         "arrowrtrack:button,arrowldiff:button,arrowrdiff:button,carname:label,trackname:label,diffname:"
         "label,"
         "startrace:button,cancel:button"},
        {MENU, "menu.selectdifficulty", K::LAYOUT, "easy:button,normal:button,hard:button"},
        {MENU, "menu.selectcar", K::LAYOUT,
         "previous:button,next:button,ok:button,carname:label,title:label"},
        {MENU, "menu.selecttrack", K::LAYOUT, "previous:button,next:button,ok:button,trackname:label"},
        {MENU, "menu.selectprofile", K::LAYOUT,
         "slot1:label,slot2:label,slot3:label,slot1act:label,slot2act:label,slot3act:label,slot1sel:button,"
         "slot1ren:button,slot1del:button,slot2sel:button,slot2ren:button,slot2del:button,slot3sel:button,"
         "slot3ren:button,slot3del:button,back:button,background:panel"},
        {MENU, "menu.inputname", K::LAYOUT, "name:textfield,ok:button,cancel:button"},
        {MENU, "menu.deleteprofile", K::LAYOUT, "name:label,delete:button,cancel:button"},
        {MENU, "menu.lowbattery", K::LAYOUT, "text:label,ok:button"},
        {MENU, "demomode.delay", K::RANGE, "1,3600000"},
        // Texts the menu screens show.
        {MENU, "m.defaultname", K::TEXT},
        {MENU, "m.easy", K::TEXT},
        {MENU, "m.normal", K::TEXT},
        {MENU, "m.hard", K::TEXT},

        // The keys of the car and track choices' own layouts: their dot rows, name points, the car's
        // camera and the title of a won car.
        {LAYOUT, "dots.amount", K::RANGE, "1,64", "menu.selectcar"},
        {LAYOUT, "dot.lit", K::IMAGE, nullptr, "menu.selectcar"},
        {LAYOUT, "dot.unlit", K::IMAGE, nullptr, "menu.selectcar"},
        {LAYOUT, "handlingdots.position", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "topspeeddots.position", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "acceldots.position", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "dots.nextoffset", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "carname.position", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "camera.view", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "camera.name", K::VALUE, nullptr, "menu.selectcar"},
        {LAYOUT, "title.text.unlocked", K::TEXT_OF, nullptr, "menu.selectcar"},
        {LAYOUT, "dots.amount", K::RANGE, "1,64", "menu.selecttrack"},
        {LAYOUT, "dot.lit", K::IMAGE, nullptr, "menu.selecttrack"},
        {LAYOUT, "dot.unlit", K::IMAGE, nullptr, "menu.selecttrack"},
        {LAYOUT, "diffdots.position", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "lengthdots.position", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "stuntfdots.position", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "dots.nextoffset", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "trackname.position", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "trackimage.position", K::VALUE, nullptr, "menu.selecttrack"},
        {LAYOUT, "slot.active.char", K::VALUE, nullptr, "menu.selectprofile"},

        // The information screens: the main menu's ways to them, their layouts with the widgets and
        // keys each screen looks up, the credits' settings, and the texts the screens read whole.
        {MENU, "menu.main", K::LAYOUT, "highscores:button,options:button,instructions:button"},
        {MENU, "menu.options", K::LAYOUT,
         "fxsli:slider,volsli:slider,checkfx:checkbox,checkmusic:checkbox,fxbut:button,musicbut:button,"
         "language:button,prevlang:button,nextlang:button,langname:label,creds:button,career:button,"
         "ok:button,background:panel"},
        {LAYOUT, "background.image", K::IMAGE_OF, nullptr, "menu.options"},
        {MENU, "menu.selecthighscores", K::LAYOUT,
         "laptimes:button,racetimes:button,stuntjumps:button,halloffame:button,back:button"},
        {MENU, "menu.highscores", K::LAYOUT,
         "title:label,listname:label,arrowl:button,arrowr:button,highscores:label,back:button"},
        {LAYOUT, "title.text.laptimes", K::TEXT_OF, nullptr, "menu.highscores"},
        {LAYOUT, "title.text.racetimes", K::TEXT_OF, nullptr, "menu.highscores"},
        {LAYOUT, "title.text.stuntjumps", K::TEXT_OF, nullptr, "menu.highscores"},
        {LAYOUT, "title.text.halloffame", K::TEXT_OF, nullptr, "menu.highscores"},
        {LAYOUT, "highscores.row.offset", K::RANGE, "1,480", "menu.highscores"},
        {LAYOUT, "highscores.name.x", K::VALUE, nullptr, "menu.highscores"},
        {LAYOUT, "highscores.score.x", K::VALUE, nullptr, "menu.highscores"},
        {MENU, "menu.instructions", K::LAYOUT, "text:label,prev:button,next:button,ok:button"},
        {LAYOUT, "text.filename", K::TEXT_FILE, nullptr, "menu.instructions"},
        {MENU, "menu.default.background", K::IMAGE},
        {MENU, "menu.credits.printer", K::PRINTER_OF},
        {MENU, "menu.credits.text.file", K::TEXT_FILE},
        {MENU, "menu.credits.scrollspeed", K::RANGE, "1,10000"},
        {MENU, "menu.credits.scrollstart", K::VALUE},
        {MENU, "menu.credits.top.margin", K::VALUE},
        {MENU, "menu.credits.bottom.margin", K::VALUE},
        {MENU, "menu.credits.left.margin", K::VALUE},
        {MENU, "menu.credits.exit.delay.ms", K::RANGE, "1,3600000"},

        // Packs: texts and drivers.
        {PACK, "pack.lang.%s", K::SETTINGS, nullptr, "lang.list"},
        {PACK, "driver.name.key.format", K::FORMAT, "d"},
        {PACK, "driver.count", K::COUNT},
        {PACK, "driver.name.key.format", K::TEXT_KEYS, nullptr, "driver.count"},
        {PACK, "driver.%u.skill", K::RANGE, "0,100", "driver.count"},
        {PACK, "driver.%u.accuracy", K::RANGE, "0,100", "driver.count"},
        {PACK, "driver.%u.nitrohappiness", K::RANGE, "0,100", "driver.count"},
        {PACK, "driver.%u.aggression", K::RANGE, "0,100", "driver.count"},
        {PACK, "driver.%u.car", K::LIST, "cars", "driver.count"},

        // Packs: the cars and tracks the menus offer (the demo race picks a track by number).
        {PACK, "cars", K::COUNT},
        {PACK, "car.%u.name", K::TEXT_OF, nullptr, "cars"},
        {PACK, "car.%u.characteristics", K::VALUE, nullptr, "cars"},
        {PACK, "car.%u.physics", K::SETTINGS, nullptr, "cars"},
        {PACK, "tracks", K::COUNT},
        {PACK, "track.%u.name", K::TEXT_OF, nullptr, "tracks"},
        {PACK, "track.%u.characteristics", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.image.filename", K::IMAGE_FILE, nullptr, "tracks"},
    });
    return rules;
}

}  // namespace tsc_test
