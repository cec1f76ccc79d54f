#include "tests/data/ContentRules.h"

namespace tsc_test {

namespace {

using K = ContentRuleKind;
constexpr ContentScope GAME = ContentScope::GAME;
constexpr ContentScope MENU = ContentScope::MENU;
constexpr ContentScope PACK = ContentScope::PACK;

}  // namespace

const std::vector<ContentRule>& contentRules() {
    static const std::vector<ContentRule> rules = {
        // Start-up: the save file, the menu resources and the languages.
        {GAME, "persistent.data.file", K::FILE_NAME},
        {GAME, "menu.common", K::SETTINGS},
        {GAME, "lang.list", K::LIST},
        {GAME, "lang.%s", K::SETTINGS, nullptr, "lang.list"},
        {GAME, "language", K::TEXT},

        // The sound manager's effects and the menu music.
        {GAME, "sound.startlight.short", K::SOUND},
        {GAME, "sound.startlight.long", K::SOUND},
        {GAME, "sound.menu.move", K::SOUND},
        {GAME, "sound.menu.select", K::SOUND},
        {GAME, "sound.engine.idle", K::SOUND},
        {GAME, "sound.engine.basic", K::SOUND},
        {GAME, "sound.engine.bots", K::SOUND},
        {GAME, "sound.stuntpoint", K::SOUND},
        {GAME, "sound.car.obstacle.crash", K::SOUND},
        {GAME, "sound.car.landing.bump", K::SOUND},
        {GAME, "sound.tire.screech.asphalt", K::SOUND},
        {GAME, "sound.metal.screech", K::SOUND},
        {GAME, "sound.crowd.ooh", K::SOUND},
        {GAME, "sound.crowd.general", K::SOUND},
        {GAME, "sound.engine.nitro", K::SOUND},
        {GAME, "music.all", K::MUSIC, "0,1-12,21,32"},

        // Widget types whose widgets are not made without a printer.
        {MENU, "default.button.printer", K::PRINTER_OF},
        {MENU, "default.label.printer", K::PRINTER_OF},
        {MENU, "default.textfield.printer", K::PRINTER_OF},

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
    };
    return rules;
}

}  // namespace tsc_test
