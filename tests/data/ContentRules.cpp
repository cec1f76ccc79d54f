#include "tests/data/ContentRules.h"

#include "game/app/sound/SoundManager.h"

namespace tsc_test {

namespace {

using K = ContentRuleKind;
constexpr ContentScope GAME = ContentScope::GAME;
constexpr ContentScope MENU = ContentScope::MENU;
constexpr ContentScope PACK = ContentScope::PACK;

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

        // The menu music; the sound manager's effects are added under its own keys.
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
    });
    return rules;
}

}  // namespace tsc_test
