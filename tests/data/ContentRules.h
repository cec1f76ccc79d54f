#pragma once
// What the game needs of its data, as rules the content check holds every data set to: the keys
// whose absence ends the game with a fatal text or breaks a feature, the values the game divides
// by or picks from, the files that keys name, the texts used as formats and the widgets screens
// look up in their layouts. The table lives in ContentRules.cpp; every part of the game adds the
// keys it reads there, next to the others.

#include <vector>

namespace tsc_test {

// Which settings a key is read through, as the game's settings stack holds them at the time.
enum class ContentScope {
    GAME,  // the game settings "BRD.ini" alone, as start-up reads them
    MENU,  // the common menu resources over the game settings, while menus are shown
    PACK,  // each content pack's data over the game settings
    // The layout file named by the settings key `each`, over the menu resources, checked where
    // the LAYOUT rule of that key checks the file: the screen's own keys of its layout.
    LAYOUT,
};

enum class ContentRuleKind {
    VALUE,       // present and not empty
    COUNT,       // a whole number of at least 1: a count the game picks from
    DIVISOR,     // a number other than 0
    RANGE,       // a whole number within the argument "MIN,MAX"
    FILE_NAME,   // a plain file name without folders
    SETTINGS,    // names a settings file of the set that loads
    IMAGE_FILE,  // names a picture file of the set that loads, as the game loads pictures itself
    TEXT_FILE,   // names a text file of the set that the text screens read whole, and not empty
    // Names a graph file of the set that loads; with an argument, it holds a camera under the name
    // the argument's key gives.
    SCENE_FILE,
    // A list of comma-separated items, not empty. With an argument, the items are numbers from 1
    // to the value of the argument's key, which holds them against it once it exists.
    LIST,
    // A list as LIST of codes of at most the argument's number of characters: the game keeps a
    // longer code cut short and finds nothing under it.
    CODES,
    // The key is the name of a resource of that type, which loads. MUSIC's argument lists the
    // orders the game plays ("0,1-12"): each must exist, and after the last order of a range the
    // module must go on inside the range.
    IMAGE,
    PRINTER,
    SOUND,
    MUSIC,
    // The key's value names an image or printer resource, which loads.
    IMAGE_OF,
    PRINTER_OF,
    FORMAT,   // a printf format reading exactly the conversions of the argument ("d,s")
    TEXT,     // a text key that every language has a text for
    TEXT_OF,  // names a text key that every language has a text for
    // A text key that every language has a text for, of at most as many bytes as the argument's
    // key holds: the game shows only that many.
    TEXT_LENGTH,
    TEXT_FORMAT,  // the "t:" or "f:" text of that name reads exactly the argument's conversions
    // A format of one integer whose text keys, for 1 to the value of `each`, every language has.
    TEXT_KEYS,
    // A clip rectangle "x,y,width,height" for text of the printer the argument names: its height
    // holds whole lines, or the line below the last one shows cut at the clip's bottom.
    TEXT_CLIP,
    // Names a layout file holding the widgets of the argument, "NAME" or "NAME:TYPE" separated by
    // commas.
    LAYOUT,
};

struct ContentRule {
    ContentScope scope;
    // "%u" in the key is checked for 1 to the value of `each`; "%s" for every item of the list
    // `each`. A LAYOUT-scope rule's `each` is the settings key that names its layout.
    const char* key;
    ContentRuleKind kind;
    const char* argument = nullptr;
    const char* each = nullptr;
};

// Every rule of the demo set and of any other set in the same formats.
const std::vector<ContentRule>& contentRules();

}  // namespace tsc_test
