/*
 * Builds one constant table of rules for the game's settings, each row tying a key in some scope
 * to the kind of value expected there, with optional limits and an optional second key that the
 * rule depends on. The rows written out by hand go through a helper that appends rows computed in
 * loops: one per sound effect, then those for race positions. The result is kept in a
 * function-local static, so the first call does all the work and later calls hand back the same
 * table. Rows refer to each other by key text alone, so renaming a key means changing it in each
 * row that mentions it.
 */
#include "tests/data/ContentRules.h"

#include <string>

#include "game/app/sound/SoundManager.h"

namespace tsc_test {

namespace {

using K = ContentRuleKind;
// Besides the hand-written rows that use it, this is the scope of all rows appended in code, both
// the effect keys and the position keys. The one hand-written row here with a placeholder is
// lang.%s, which names lang.list in its last field as the source of the codes to put in.
constexpr ContentScope GAME = ContentScope::GAME;
// The rows of kind K::LAYOUT are all in this scope, and their limits field is a widget list of
// name:type entries parted by commas. Long lists are split over several string literals, which the
// compiler joins with nothing in between, so the comma must be inside one of the pieces:
// "diffname:" and "label," join to "diffname:label,". Dropping a comma at a split would run two
// entries into one without any compile error.
constexpr ContentScope MENU = ContentScope::MENU;
// Most rows in this scope hold a placeholder, and each of those names in its last field the key
// that drives it: driver.count, cars, tracks or championship.leaguecount for %u, and lang.list for
// %s. The four counts have K::COUNT rules of their own in this scope, while lang.list is ruled
// under GAME. A new numbered key needs the matching count named in the same way, since nothing in
// the key text says which count it follows.
constexpr ContentScope PACK = ContentScope::PACK;
// Rows in this scope use the last field for the layout they belong to, not for a count, so
// dots.amount can be listed once for menu.selectcar and once for menu.selecttrack. Each layout
// named this way also has a MENU row of kind K::LAYOUT. The scope constant and the kind share a
// name but not a type, and the K:: prefix keeps them apart: {MENU, "menu.options", K::LAYOUT, ...}
// checks a layout, {LAYOUT, "background.image", ...} checks a key belonging to one.
constexpr ContentScope LAYOUT = ContentScope::LAYOUT;

// The widgets the championship bar looks up in its layouts.
constexpr const char* kBarWidgets =
    "background:panel,status:label,person1:button,person2:button,person3:button,person4:button,"
    "person5:button,poster:button,trophy:button,blackboard:button,chat:button,exit:button,up:button,"
    "down:button,cancel:button,continue:button,challengechoice:label,pointswager:button,carwager:button,"
    "arrowlpoints:button,points:label,arrowrpoints:button";

// The table with a rule for each effect the sound manager loads at start, under the keys it reads,
// and for the race's tables by position N of M racers (M = 1 to 4), which a race reads as 0 when
// missing.
std::vector<ContentRule> withEffectsAndPositions(std::vector<ContentRule> table) {
    // The ids run from 0 to SFX_COUNT - 1, and the key text comes from the sound manager itself,
    // so an effect added there gets its rule here with no new row. That is why the hand-written
    // table lists no single effects; adding one there would check the same key twice. The call
    // goes through the class, so no SoundManager object has to exist when the table is built.
    // These rows carry neither limits nor a second key.
    for (int32_t id = 0; id < SFX_COUNT; ++id)
        table.push_back({GAME, SoundManager::getEffectKey(id), K::SOUND});
    // The strings have to outlive this call, because the rows below are given bare character
    // pointers into them. A plain local vector would be destroyed on return and leave those
    // pointers dangling in the returned table. Being static, it is filled once by the lambda and
    // then left unchanged for the rest of the run. It is also finished before the static table in
    // contentRules() is, so at program exit the table is destroyed first and the strings after it.
    static const std::vector<std::string> positionKeys = [] {
        // The full list is gathered before any pointer into it is taken. Growing a vector can move
        // its strings, and a short string may keep its characters inside the object itself, so a
        // pointer taken while the list still grows could go stale.
        std::vector<std::string> keys;
        // The outer number is the size of the field and the inner one the place within it. Raising
        // the limit of 4 is enough to cover larger fields, as both kinds of key are made from the
        // same pair of numbers.
        for (int32_t m = 1; m <= 4; ++m) {
            // A place cannot be greater than the number of racers, so n stops at m. One racer
            // gives 1.of.1, two give 1.of.2 and 2.of.2, and so on, which makes 1 + 2 + 3 + 4 = 10
            // places in total. A key such as 3.of.2 is never asked for.
            for (int32_t n = 1; n <= m; ++n) {
                // The numbers are written in plain decimal without padding, as the text must match
                // the setting's key exactly. With n = 2 and m = 3 this is "2.of.3", the ending
                // shared by both keys below.
                const std::string place = std::to_string(n) + ".of." + std::to_string(m);
                // For second place of three this is game.position.multiplier.2.of.3. The prefix
                // ends in a dot because the place text does not start with one.
                keys.push_back("game.position.multiplier." + place);
                // Each place adds its points key right after its multiplier key, so the 10 places
                // leave 20 keys in the list, two by two. Both are needed for each place, since a
                // race reads either one as 0 when it is missing, which would lose a result quietly
                // instead of stopping with an error.
                keys.push_back("game.finish.points." + place);
            }
        }
        // The local list is moved or built straight into the static, so the strings are not copied
        // one by one. After this nothing adds to it or removes from it, which is what keeps the
        // pointers handed out below valid.
        return keys;
    }();
    // The loop variable has to be a reference. With a copy, c_str() would point into a string that
    // dies at the end of each pass, and the rows would hold dangling pointers even though the list
    // itself is static. Multipliers and points share the one range of 0 to 100000, so giving them
    // different limits would mean telling the two kinds of key apart here.
    for (const std::string& key : positionKeys) table.push_back({GAME, key.c_str(), K::RANGE, "0,100000"});
    // The table came in by value, so it is moved out to the caller and not copied again. Its order
    // is fixed: the hand-written rows first, then the effects by id, then the 20 position rows by
    // number of racers and place.
    return table;
}

}  // namespace

// Gives every caller the same read-only table. The reference stays good until the program ends, so
// it can be kept, and so can pointers to single rows, because the vector does not change once
// built. The language makes the first call's set-up run once even if several threads arrive
// together.
const std::vector<ContentRule>& contentRules() {
    // A row reads scope, key, kind, limits, second key, and fields left off at the end take their
    // defaults. A row with a second key but no limits needs nullptr as a filler, as in lang.%s;
    // without it lang.list would be taken for the limits. What the limits mean depends on the
    // kind: two numbers for K::RANGE, a widget list for K::LAYOUT, another key for K::LIST or
    // K::TEXT_LENGTH. Some values are tied across rows: the win and lose patterns are held to
    // exactly 43 and 46, and both must stay in the list for music.all.
    static const std::vector<ContentRule> rules = withEffectsAndPositions({
        // Start-up: the save file, the menu resources and the languages.
        {GAME, "persistent.data.file", K::FILE_NAME},
        {GAME, "menu.common", K::SETTINGS},
        {GAME, "lang.list", K::CODES, "3"},
        {GAME, "lang.%s", K::SETTINGS, nullptr, "lang.list"},
        {GAME, "language", K::TEXT},
        // The race's warning to a car going the wrong way.
        {GAME, "wrong.way.text", K::TEXT_OF},

        // The menu music and the race's jingles; the sound manager's effects are added under its own keys.
        {GAME, "music.all", K::MUSIC, "0,1-12,21,32,41,43,46"},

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

        // The race: its start, the stunt scoring and the timed texts with the numbers they show.
        {GAME, "race.start.delay", K::RANGE, "0,600000"},
        {GAME, "startlight.light.delay", K::RANGE, "1,60000"},
        {GAME, "jump.min.duration", K::VALUE},
        {GAME, "jump.points.mul", K::VALUE},
        {GAME, "crowd.shout.threshold", K::VALUE},
        {GAME, "game.stuntjump", K::TEXT_FORMAT, "d,d,s"},
        {GAME, "game.stuntjump2", K::TEXT_FORMAT, "d"},
        {GAME, "game.stuntmultiplier", K::TEXT_FORMAT, "d,d"},
        {GAME, "game.totalpoints", K::TEXT_FORMAT, "d"},
        {GAME, "game.lapcompleted", K::TEXT_FORMAT, "d,d,s"},
        {GAME, "game.carwrecked", K::TEXT_FORMAT, ""},
        {GAME, "game.carwrecked.continue", K::TEXT_FORMAT, ""},

        // Widget types whose widgets are not made without a printer.
        {MENU, "default.button.printer", K::PRINTER_OF},
        {MENU, "default.label.printer", K::PRINTER_OF},
        {MENU, "default.textfield.printer", K::PRINTER_OF},

        // The menu screens' layouts with the widgets each screen looks up. The main menu's other
        // entries come with their screens.
        {MENU, "menu.main", K::LAYOUT, "quickrace:button,multiplayer:button,quit:button"},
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
        {MENU, "menu.multiplayer", K::LAYOUT,
         "hostname:label,host:button,join:button,refresh:button,arrowl:button,arrowr:button,back:button"},
        {MENU, "menu.multiplayer.connecting", K::LAYOUT, "title:label,cancel:button"},
        {MENU, "menu.multiplayer.client", K::LAYOUT,
         "carname:label,trackname:label,car:button,arrowlcar:button,arrowrcar:button,start:button,back:"
         "button"},
        {MENU, "menu.multiplayer.host", K::LAYOUT,
         "carname:label,trackname:label,car:button,track:button,arrowlcar:button,arrowrcar:button,"
         "arrowltrack:button,arrowrtrack:button,start:button,back:button"},
        {MENU, "menu.multiplayer.lostconn", K::LAYOUT, "back:button"},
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
        {LAYOUT, "camera.model", K::SCENE_FILE, "camera.name", "menu.selectcar"},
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
        {LAYOUT, "hostname.maxlength", K::RANGE, "1,64", "menu.multiplayer"},
        // The server list shows the search's state where a host's name goes, cut as a name is.
        {LAYOUT, "m.mp.notsearched", K::TEXT_LENGTH, "hostname.maxlength", "menu.multiplayer"},
        {LAYOUT, "m.mp.searching", K::TEXT_LENGTH, "hostname.maxlength", "menu.multiplayer"},
        {LAYOUT, "m.mp.noservers", K::TEXT_LENGTH, "hostname.maxlength", "menu.multiplayer"},
        {LAYOUT, "title.text.conn", K::TEXT_OF, nullptr, "menu.multiplayer.connecting"},
        {LAYOUT, "title.text.wait", K::TEXT_OF, nullptr, "menu.multiplayer.connecting"},

        // The activity bars of the lobby: pictures that do not load end the game.
        {MENU, "mpmenu.progress.dot", K::IMAGE_FILE},
        {MENU, "mpmenu.progress.bar", K::IMAGE_FILE},
        {MENU, "mpmenu.progress.bar.pos", K::VALUE},
        {MENU, "mpmenu.progress.bar.minmaxindex", K::VALUE},
        {MENU, "mpmenu.progress.bar.activitydelay", K::RANGE, "1,60000"},
        {MENU, "mpconn.progress.dot", K::IMAGE_FILE},
        {MENU, "mpconn.progress.bar", K::IMAGE_FILE},
        {MENU, "mpconn.progress.bar.pos", K::VALUE},
        {MENU, "mpconn.progress.bar.minmaxindex", K::VALUE},
        {MENU, "mpconn.progress.bar.activitydelay", K::RANGE, "1,60000"},
        {MENU, "m.mp.nonameserv", K::TEXT},
        {MENU, "m.mp.notsearched", K::TEXT},
        {MENU, "m.mp.searching", K::TEXT},
        {MENU, "m.mp.noservers", K::TEXT},
        {MENU, "m.mp.connlost", K::TEXT},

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

        // The race's head-up display: its printer, every picture it draws, the layout it cannot do
        // without, the texts it shows (the results' formats with the values they are given) and
        // the demo race's end.
        {GAME, "game.onscreen.printer", K::PRINTER},
        {GAME, "game.onscreen.printer.line.spacing", K::RANGE, "1,480"},
        {GAME, "game.onscreen.values.spacing", K::RANGE, "0,640"},
        {GAME, "game.onscreen.times.bounds", K::VALUE},
        {GAME, "game.onscreen.points.bounds", K::VALUE},
        {GAME, "game.onscreen.incar.viewport", K::VALUE},
        {GAME, "game.onscreen.outside.viewport", K::VALUE},
        {GAME, "game.onscreen.positions", K::VALUE},
        {GAME, "game.onscreen.wheel.area", K::VALUE},
        {GAME, "game.onscreen.nitro.line", K::VALUE},
        {GAME, "game.onscreen.velocity.line", K::VALUE},
        {GAME, "game.onscreen.buttons", K::IMAGE},
        {GAME, "game.onscreen.cockpit.top", K::IMAGE},
        {GAME, "game.onscreen.cockpit.bottom", K::IMAGE},
        {GAME, "game.onscreen.cockpit.light", K::IMAGE},
        {GAME, "game.onscreen.damage.bg", K::IMAGE},
        {GAME, "game.onscreen.damage.meter", K::IMAGE},
        {GAME, "game.onscreen.wheel.left.1", K::IMAGE},
        {GAME, "game.onscreen.wheel.left.2", K::IMAGE},
        {GAME, "game.onscreen.wheel.left.3", K::IMAGE},
        {GAME, "game.onscreen.wheel.left.4", K::IMAGE},
        {GAME, "game.onscreen.wheel.middle", K::IMAGE},
        {GAME, "game.onscreen.wheel.right.1", K::IMAGE},
        {GAME, "game.onscreen.wheel.right.2", K::IMAGE},
        {GAME, "game.onscreen.wheel.right.3", K::IMAGE},
        {GAME, "game.onscreen.wheel.right.4", K::IMAGE},
        {GAME, "game.onscreen.wheel.indicator", K::IMAGE},
        {GAME, "game.onscreen.position.background", K::IMAGE},
        {GAME, "game.onscreen.player.dot", K::IMAGE},
        {GAME, "game.onscreen.ai.dot", K::IMAGE},
        {GAME, "game.onscreen.position.1", K::IMAGE},
        {GAME, "game.onscreen.position.2", K::IMAGE},
        {GAME, "game.onscreen.position.3", K::IMAGE},
        {GAME, "game.onscreen.outside.nitro.on", K::IMAGE},
        {GAME, "game.onscreen.outside.nitro.off", K::IMAGE},
        {GAME, "game.onscreen.lap.time", K::TEXT_FORMAT},
        {GAME, "game.onscreen.total.time", K::TEXT_FORMAT},
        {GAME, "game.onscreen.best.lap.time", K::TEXT_FORMAT},
        {GAME, "game.onscreen.lap.counter", K::TEXT_FORMAT},
        {GAME, "game.onscreen.points", K::TEXT_FORMAT},
        {GAME, "game.onscreen.pause", K::TEXT_FORMAT},
        {GAME, "game.onscreen.view", K::TEXT_FORMAT},
        {GAME, "game.onscreen.demomode", K::TEXT_FORMAT},
        {GAME, "game.pause.title", K::TEXT_FORMAT},
        {GAME, "game.pause.continue", K::TEXT_FORMAT},
        {GAME, "game.pause.exit", K::TEXT_FORMAT},
        {GAME, "game.endrace.title", K::TEXT_FORMAT},
        {GAME, "game.endrace.continue", K::TEXT_FORMAT},
        {GAME, "game.endrace.exit", K::TEXT_FORMAT},
        {GAME, "game.results.lap", K::TEXT_FORMAT, "d,s"},
        {GAME, "game.results.beststuntjump", K::TEXT_FORMAT, "d"},
        {GAME, "game.results.total", K::TEXT_FORMAT},
        {GAME, "game.results.continue", K::TEXT_FORMAT},
        {GAME, "game.results.new.lap.record", K::TEXT_FORMAT},
        {GAME, "game.results.new.totaltime.record", K::TEXT_FORMAT},
        {GAME, "game.results.new.stuntjump.record", K::TEXT_FORMAT},
        {GAME, "game.raceover.1", K::TEXT_FORMAT},
        {GAME, "game.raceover.2", K::TEXT_FORMAT},
        {GAME, "game.raceover.3", K::TEXT_FORMAT},
        {GAME, "game.raceover.4", K::TEXT_FORMAT},
        {GAME, "demomode.enddelay", K::RANGE, "1,3600000"},
        // The race's end jingles: the orders the music rule holds to exist.
        {GAME, "game.win.pattern", K::RANGE, "43,43"},
        {GAME, "game.lose.pattern", K::RANGE, "46,46"},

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

        // The championship: the bar's layouts, pictures and printers, the stakes, the bar music;
        // in the packs the leagues, their dialogues, backgrounds and tournaments, the drivers'
        // pictures and challenge texts, and the race event's posters.
        {GAME, "music.bars", K::MUSIC, "0-3,4-9"},
        {MENU, "menu.main", K::LAYOUT,
         "championship:button,arrowlchampionship:button,arrowrchampionship:button,championshipname:label"},
        // The league count is the pack's; the bar's layout keys are the game's, one per league.
        {MENU, "menu.championship.league.1", K::LAYOUT, kBarWidgets},
        {MENU, "menu.championship.league.2", K::LAYOUT, kBarWidgets},
        {MENU, "menu.championshiprace", K::LAYOUT,
         "background:panel,carname:label,arrowlcar:button,arrowrcar:button,selcar:button,startrace:button,"
         "cancel:button"},
        {MENU, "menu.championshipladder", K::LAYOUT, "background:panel,cancel:button,continue:button"},
        {MENU, "menu.championshipvictory", K::LAYOUT, "background:panel"},
        {MENU, "championship.stuntpoint.wagercount", K::RANGE, "0,256"},
        {MENU, "championship.stuntpoint.wager.%u", K::RANGE, "1,1000000",
         "championship.stuntpoint.wagercount"},
        {MENU, "championship.chat.blink.rate", K::RANGE, "1,60000"},
        {MENU, "menu.championship.pointer", K::IMAGE},
        {MENU, "menu.championship.textfield", K::IMAGE},
        {MENU, "menu.championship.dialogue", K::IMAGE},
        {MENU, "menu.championship.popup", K::IMAGE},
        {MENU, "menu.championship.blackboard", K::IMAGE},
        {MENU, "menu.championship.uparrow", K::IMAGE},
        {MENU, "menu.championship.downarrow", K::IMAGE},
        {MENU, "menu.championship.tournament.trophy", K::IMAGE},
        {MENU, "menu.championship.blackboard.printer", K::PRINTER},
        {MENU, "menu.championship.name.printer", K::PRINTER},
        {MENU, "menu.championship.dialogue.clip", K::TEXT_CLIP, "menu.championship.name.printer"},
        {MENU, "menu.championship.popup.clip", K::TEXT_CLIP, "menu.championship.name.printer"},
        {MENU, "menu.championship.ladder.box", K::IMAGE},
        {MENU, "menu.championship.ladder.arrow", K::IMAGE},
        {MENU, "menu.championship.ladder.printer", K::PRINTER},
        {MENU, "menu.championship.ladder.area", K::VALUE},
        {MENU, "menu.championship.victory.printer", K::PRINTER},
        {PACK, "championship.leaguecount", K::COUNT},
        {PACK, "championship.rankcount", K::COUNT},
        {PACK, "championship.league.%u.opponentcount", K::RANGE, "5,255", "championship.leaguecount"},
        {PACK, "championship.league.%u.episodecount", K::RANGE, "1,65535", "championship.leaguecount"},
        {PACK, "championship.league.%u.dialogue", K::SETTINGS, nullptr, "championship.leaguecount"},
        {PACK, "championship.league.%u.name", K::TEXT_OF, nullptr, "championship.leaguecount"},
        {PACK, "championship.league.%u.background.default", K::IMAGE_OF, nullptr, "championship.leaguecount"},
        {PACK, "championship.league.%u.background.open", K::IMAGE_OF, nullptr, "championship.leaguecount"},
        {PACK, "championship.finaltournament.background", K::IMAGE_OF},
        {PACK, "championship.finaltournament.background.won", K::IMAGE_OF},
        {PACK, "championship.tournament.noaccess", K::TEXT_OF},
        {PACK, "championship.menuimage.%u", K::IMAGE, nullptr, "driver.count"},
        {PACK, "championship.menudarkenedimage.%u", K::IMAGE, nullptr, "driver.count"},
        {PACK, "championship.menumaskimage.%u", K::IMAGE, nullptr, "driver.count"},
        {PACK, "championship.dialogueimage.%u", K::IMAGE, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.start", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.ok", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.ai_no_points", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.human_no_points", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.criterion.points", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.criterion.jumppoints", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.criterion.races", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.criterion.laptime", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "driver.%u.challenge.criterion.racetime", K::TEXT_OF, nullptr, "driver.count"},
        {PACK, "track.%u.poster.filename", K::IMAGE_FILE, nullptr, "tracks"},

        // Packs: what a race reads of its track (a missing level is fatal) and the computer
        // drivers each difficulty draws from.
        {PACK, "track.%u.model", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.spawn.ground.level", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.gravity", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.linear.damping", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.angular.damping", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.restitution.coefficient.car.to.car", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.restitution.coefficient", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.sliding.friction", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.static.friction", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.perspective.lod.limit", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.texturing.lod.limit", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.car.camera.farclip", K::VALUE, nullptr, "tracks"},
        {PACK, "track.%u.lod.low.limit.sq", K::VALUE, nullptr, "tracks"},
        {PACK, "drivers.easy", K::LIST, "driver.count"},
        {PACK, "drivers.normal", K::LIST, "driver.count"},
        {PACK, "drivers.hard", K::LIST, "driver.count"},
    });
    // The key alone does not identify a row. menu.main has three rows, each with other widgets,
    // driver.name.key.format has one as K::FORMAT and one as K::TEXT_KEYS, and m.mp.searching is
    // ruled under both MENU and LAYOUT. Loading the table into a map by key would therefore drop
    // rules. A row may also name a key whose own rule comes later, as driver.%u.car does with
    // cars, so the order of rows is no order of dependence. The championship bar has written-out
    // rows for leagues 1 and 2 only, so a third league needs its own row.
    return rules;
}

}  // namespace tsc_test
