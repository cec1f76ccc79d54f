/*
 * Checks a folder of game data by loading it through the engine's own loaders and returns a list
 * of problem texts, empty when nothing is found. checkContent builds a Checker, whose environment
 * installs a file system and image loaders for its lifetime. The run goes from the game settings
 * to the menu resources and then to each pack in name order, walking the resources a file declares
 * and applying the caller's rules for that scope. Reads go through a Scope, a stack of databases
 * plus the text tables per language. Packs come last because each of them replaces the mounted
 * libraries.
 */
#include "tests/data/ContentCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/nodes/TSeGraphObject.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/info/MenuTextFile.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tests/engine/graphics/Fake2DLayer.h"

namespace tsc_test {

namespace {

namespace fs = std::filesystem;

constexpr char kMainLibrary[] = "BRD-mira.cfl";
constexpr char kGameSettings[] = "BRD.ini";
// Looked up by this bare name while a pack is mounted over the main library, so the pack's own
// copy is found first.
constexpr char kPackDescriptor[] = "pack.ini";
// Images as menus ask for them: position and pivot.
constexpr uint32_t kMenuImageFlags = 0x1008;
// A list key the game counts through is not expected to reach this far.
constexpr int32_t kMostIndices = 10000;
// Compared letter for letter with a layout's "<n>.type" values; a type not listed here is reported
// and its widget is treated as not made.
const char* const kWidgetTypes[] = {"panel",  "button",    "label",          "checkbox",
                                    "slider", "textfield", "virtualkeyboard"};

// Strips spaces and tabs at both ends and keeps those inside: " big font\t" becomes "big font".
// Text of blanks alone gives an empty string, which needs its own case because there is no first
// character to cut from.
std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The comma-separated items of a text, trimmed; none for null or empty text.
std::vector<std::string> listItems(const char* text) {
    std::vector<std::string> items;
    for (std::string rest = text ? text : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        items.push_back(trimmed(rest.substr(0, comma)));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        // A comma at the very end leaves nothing for another turn of the loop, so the empty item
        // after it is added here: "a," gives "a" and "". That lets the rules report a stray
        // trailing comma as an empty item.
        if (comma != std::string::npos && rest.empty())
            items.push_back("");
    }
    return items;
}

// The parsed value is stored in `out` even when the result is false, so callers test the result
// before they use the number. Empty text is refused here whatever the parser says of it.
bool wholeNumber(const std::string& text, int32_t* out) {
    bool ok = false;
    *out = tscParseInt(text.c_str(), &ok);
    return ok && !text.empty();
}

// The key with its first "%u" or "%s" replaced by the text.
std::string withIndex(const std::string& key, const std::string& index) {
    // "%u" is looked for before "%s" wherever they stand, and just one placeholder is replaced.
    // With the index "3", "level.%u.name" becomes "level.3.name"; a key with neither placeholder
    // comes back unchanged.
    size_t at = key.find("%u");
    if (at == std::string::npos)
        at = key.find("%s");
    return at == std::string::npos ? key : key.substr(0, at) + index + key.substr(at + 2);
}

// A settings file of the set as the game reads it, remembering its keys in file order and where
// it came from.
class RecordedDatabase : public GameResourceDatabase {
public:
    // Null when the file does not load.
    static std::unique_ptr<RecordedDatabase> load(const std::string& library, const std::string& name) {
        // The label is the library and file name joined by a colon, as in "BRD-mira.cfl:BRD.ini",
        // and opens the problem texts about this file. The constructor is private, so a database
        // can be had from here alone and is initialised before anyone sees it.
        std::unique_ptr<RecordedDatabase> db(new RecordedDatabase(library + ":" + name));
        if (!db->init())
            return nullptr;
        // Lazy loading and the builder are set before the file is read, so they are in force for
        // the whole load.
        db->setLazyLoading(true);
        db->setBuilder(TScGraphicsResourceBuilder::get());
        // The class name is spelled out because the static load of this class hides the inherited
        // one. When reading fails, the half-filled database is freed on return and the caller gets
        // null.
        return db->TScResourceDatabase::load(name.c_str()) ? std::move(db) : nullptr;
    }
    // Notes the key on its way to the real setter. A key set twice is noted twice, so its checks
    // run twice; the equal problem texts that result are merged in checkContent.
    void set(const char* key, const char* value) override {
        if (key && value)
            keys.push_back(key);
        GameResourceDatabase::set(key, value);
    }
    const std::vector<std::string>& getKeys() const { return keys; }
    const std::string& getLabel() const { return label; }

private:
    explicit RecordedDatabase(std::string label) : label(std::move(label)) {}

    std::vector<std::string> keys;
    const std::string label;
};

// What rules read through: the settings stack as the game holds it at the time, and for each
// language the text tables searched in order.
struct Scope {
    // Not owned. checkLayout pushes a layout onto it for a while, so the files seen through one
    // scope can change between calls.
    ResourceStack* stack;
    // Indexed like Checker::languages, with one inner list per language even when it is empty. The
    // tables are borrowed, so their owners must outlive the scope.
    std::vector<std::vector<const TScSettings*>> texts;

    // The cast relies on a rule of this code: only RecordedDatabase objects are pushed onto the
    // stacks. The stack must not be empty here.
    const RecordedDatabase* top() const {
        return static_cast<const RecordedDatabase*>(stack->getAt(stack->getCount() - 1));
    }
    // Where a key is reported: the file that holds it, else the topmost file.
    std::string where(const std::string& key) const {
        // The holder is asked again for its own value, with the class named so that no override
        // answers instead. Without a value there, as for a key that is missing everywhere, the
        // report goes to the topmost file.
        const GameResourceDatabase* holder = stack->findHolder(key.c_str());
        const bool held = holder && holder->TScSettings::getString(key.c_str());
        return static_cast<const RecordedDatabase*>(held ? holder : top())->getLabel();
    }
};

// The environment the game's loaders read through, installed for the check's life.
class DataEnvironment {
public:
    // The library set is built on the filters, so `filters` has to stay declared before `set`:
    // members are constructed in that order and destroyed in reverse.
    explicit DataEnvironment(const std::string& folder) : set(&filters.filters) {
        fileSystem.setDataRoot(folder.c_str());
        fileSystem.setLibrarySet(&set);
        // Names opened without a source are looked up in the mounted libraries. The libraries
        // themselves lie in the folder, which is why mount and libraryNames ask for the host
        // source.
        fileSystem.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY);
        // The file system current until now is remembered before it is replaced, so that the
        // destructor can put it back for whatever runs next in the process.
        previous = TScFileSystem::getCurrent();
        TScFileSystem::setCurrent(&fileSystem);
        // The list has to be in place before the two loaders are created, so that they are entered
        // in this object's list.
        tscSetImageLoaderList(&loaders);
        TScPcxLoader::create();
        TScTgaLoader::create();
    }
    // Undoes the constructor: the image loaders go while their list is still set, and then the
    // list and the file system are taken out of use. The set is cleared at the end, with its
    // filters still alive.
    ~DataEnvironment() {
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        TScFileSystem::setCurrent(previous);
        set.clear();
    }

    GameFilters filters;
    TScCflSet set;

private:
    TScFileSystem fileSystem;
    TScFileSystem* previous = nullptr;
    TScImageLoader* loaders = nullptr;
    FakeImageManager images;
};

// Holds the state shared by the checks: the mounted libraries, the game settings, the languages
// with their global texts, and the problems found. One object serves one run, since run appends to
// these members and does not reset them.
class Checker {
public:
    Checker(const std::string& folder, const std::vector<ContentRule>& rules)
        : folder(folder), rules(rules), environment(folder) {}

    std::vector<std::string> run();

private:
    // Problems are plain text and equal ones are merged at the end, so the wording of `where` and
    // `what` decides whether two findings count as one.
    void report(const std::string& where, const std::string& what) {
        problems.push_back(where + ": " + what);
    }

    // Mounts the libraries, the last one first in lookups; false (reported) when one does not mount.
    bool mount(const std::vector<std::string>& libraries);
    // The entry names of one library; false when it does not mount.
    bool libraryNames(const std::string& library, std::set<std::string>* names);
    // A scope over the stack whose texts are the global tables of each language.
    Scope scopeOf(ResourceStack* stack) const;
    // `owners` maps every entry name of the libraries checked so far to its library.
    void checkPacks(std::map<std::string, std::string>& owners);
    // `ids` maps each pack id taken so far to the library that took it. A pack that fails before
    // its descriptor is read adds no id.
    void checkPack(const std::string& library, std::map<std::string, std::string>& owners,
                   std::map<int32_t, std::string>& ids);

    // Every typed resource the file declares, read through the scope.
    void walkResources(const RecordedDatabase& db, const Scope& scope);
    // Every widget picture and printer a menu file names.
    void walkMenuProperties(const RecordedDatabase& db, const Scope& scope);
    void checkImage(const Scope& s, const std::string& where, const std::string& name);
    void checkPrinter(const Scope& s, const std::string& where, const std::string& name);
    // `printer` may be null; then only the form of the rectangle is checked.
    void checkTextClip(const Scope& s, const std::string& where, const std::string& text,
                       const char* printer);
    void checkSound(const Scope& s, const std::string& where, const std::string& name);
    // `orders` lists the song positions the game plays, as single orders or ranges such as
    // "0,4-9". Null checks just that the module loads.
    void checkMusic(const Scope& s, const std::string& where, const std::string& name, const char* orders);
    void checkText(const Scope& s, const std::string& where, const std::string& textKey, const char* format);
    void checkTextLength(const Scope& s, const std::string& where, const std::string& textKey,
                         const char* bound);
    // A label sized "W,-1" is one line: a text wider than W wraps onto lines the layout has no room for.
    void checkLabelWidth(const Scope& s, const RecordedDatabase& layout, const std::string& name,
                         const char* printerName);
    // The layout named by the settings key `layoutKey`, with its widgets and its LAYOUT rules.
    void checkLayout(Scope& s, const std::string& where, const std::string& file, const char* widgets,
                     const std::string& layoutKey);
    void checkImageFile(const std::string& where, const std::string& file);
    // `camera` is the name of a camera the scene must hold, or null when the rule asks for none.
    void checkSceneFile(const std::string& where, const std::string& file, const char* camera);

    void applyRules(ContentScope which, Scope& scope);
    void applyRule(const ContentRule& rule, const std::string& key, Scope& scope);

    const std::string folder;
    // A reference, not a copy: the caller's rules must live as long as the checker.
    const std::vector<ContentRule>& rules;
    // Declared before the databases and texts below, so they are destroyed while the file system
    // and library set they were loaded through still exist.
    DataEnvironment environment;
    // Loaded once by run and pushed as the lowest entry of each stack, so keys that a pack, menu
    // or layout file lacks can still be found in the game settings.
    std::unique_ptr<RecordedDatabase> game;
    std::vector<std::string> languages;
    std::vector<std::unique_ptr<TScSettings>> globalTexts;  // by language
    std::vector<std::string> problems;
};

std::vector<std::string> Checker::run() {
    std::set<std::string> mainNames;
    // The tests run from cheap to costly and stop at the first failure. libraryNames reports
    // nothing itself, so the message below speaks for it. The names gathered here later seed the
    // search for shadowed entries.
    if (!fs::is_regular_file(fs::path(folder) / kMainLibrary) || !libraryNames(kMainLibrary, &mainNames) ||
        !mount({kMainLibrary})) {
        report(kMainLibrary, "missing or not a library: the game stops at start");
        return problems;
    }
    game = RecordedDatabase::load(kMainLibrary, kGameSettings);
    if (!game) {
        report(std::string(kMainLibrary) + ":" + kGameSettings,
               "missing or unreadable: the game stops at start");
        return problems;
    }
    std::unique_ptr<ResourceStack> gameStack(ResourceStack::create());
    gameStack->push(game.get());
    // An absent "lang.list" gives no languages, and the text checks, which loop over the
    // languages, then find nothing to look at.
    languages = listItems(game->getString("lang.list"));
    for (const std::string& code : languages) {
        const char* table = game->getString(("lang." + code).c_str());
        // A table that is not named or does not load still takes its place as null, which keeps
        // globalTexts in step with languages. scopeOf skips the null, so the texts of that
        // language come out as missing.
        globalTexts.emplace_back(table ? TScSettings::createFromFile(table) : nullptr);
    }
    Scope gameScope = scopeOf(gameStack.get());
    walkResources(*game, gameScope);
    applyRules(ContentScope::GAME, gameScope);

    // The menus: the common menu resources over the game settings.
    std::unique_ptr<ResourceStack> menuStack(ResourceStack::create());
    // A second stack is used so that the menu resources lie over the game settings for the menu
    // rules alone; the game rules above have run without them.
    menuStack->push(game.get());
    std::unique_ptr<RecordedDatabase> menu;
    if (const char* common = game->getString("menu.common")) {
        menu = RecordedDatabase::load(kMainLibrary, common);
        if (menu)
            menuStack->push(menu.get());
    }
    Scope menuScope = scopeOf(menuStack.get());
    if (menu) {
        walkResources(*menu, menuScope);
        walkMenuProperties(*menu, menuScope);
    }
    // Applied even when the common menu file is not named or does not load. The scope then holds
    // the game settings alone, and keys found nowhere are reported under that file.
    applyRules(ContentScope::MENU, menuScope);
    // The stack holds one or two databases, so it is popped until nothing is left. This has to
    // happen before the function ends, because `menu` is declared after the stack and is destroyed
    // first.
    while (menuStack->pop()) {
    }
    gameStack->pop();

    std::map<std::string, std::string> owners;
    // The main library owns its names before any pack is looked at, so a pack entry of the same
    // name is reported as shadowing it.
    for (const std::string& name : mainNames) owners[name] = kMainLibrary;
    checkPacks(owners);
    return problems;
}

// Starts from an empty set each time, so whatever was mounted before is gone afterwards. On
// failure the libraries ahead of the bad one in the list stay mounted, and callers give up on that
// check.
bool Checker::mount(const std::vector<std::string>& libraries) {
    environment.set.clear();
    for (const std::string& library : libraries) {
        TScFile* file = TScFile::open((fs::path(folder) / library).c_str(), "rb", TSC_FILE_SOURCE_HOST);
        // The stream is closed here only when mountStream refuses it. One that was accepted is
        // left to the set.
        if (!file || !environment.set.mountStream(file)) {
            if (file)
                file->close();
            report(library, "does not mount");
            return false;
        }
    }
    return true;
}

// Uses a set of its own, so the libraries mounted for the running check are not disturbed. It
// reports nothing; the two callers word the failure differently.
bool Checker::libraryNames(const std::string& library, std::set<std::string>* names) {
    TScCflSet one(&environment.filters.filters);
    TScFile* file = TScFile::open((fs::path(folder) / library).c_str(), "rb", TSC_FILE_SOURCE_HOST);
    if (!file || !one.mountStream(file)) {
        if (file)
            file->close();
        return false;
    }
    // The names are copied out because the entries belong to the local set and go with it on
    // return.
    for (const TScCflEntry* e = one.getEntries(); e; e = e->next) names->insert(e->name);
    return true;
}

Scope Checker::scopeOf(ResourceStack* stack) const {
    // Sized by the languages and not by the tables, so that index i means the same language in
    // `texts`, `languages` and `globalTexts`.
    Scope scope{stack, std::vector<std::vector<const TScSettings*>>(languages.size())};
    for (size_t i = 0; i < languages.size(); ++i) {
        if (globalTexts[i])
            scope.texts[i].push_back(globalTexts[i].get());
    }
    return scope;
}

// Expects `owners` to hold the main library's names already, and each pack adds its own. The order
// of the packs matters for names and ids alike: the first to use one keeps it and later ones are
// reported.
void Checker::checkPacks(std::map<std::string, std::string>& owners) {
    std::vector<std::string> packs;
    // Looks at the folder itself and not below it. Directory order is not defined, so the names
    // are collected first and sorted afterwards.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && tscWildcardMatch("BRD_pack_*.cfl", name.c_str()))
            packs.push_back(name);
    }
    // The game scans them in name order; of two with one id, the first wins.
    std::sort(packs.begin(), packs.end());
    std::map<int32_t, std::string> ids;
    for (const std::string& pack : packs) checkPack(pack, owners, ids);
    // Asked after the loop because any of the packs may carry id 1. Packs whose descriptor was
    // missing or unreadable have entered no id, so this can follow from a problem reported above.
    if (ids.count(1) == 0)
        report("BRD_pack_*.cfl", "no pack has id 1, the default pack: the game stops at start");
}

// Checks one pack from the outside in: its names against the other libraries, its descriptor, then
// the data file that the descriptor points to. Each step needs the one before it, so a failure
// ends the pack, except for a bad id, which does not hinder reading the data.
void Checker::checkPack(const std::string& library, std::map<std::string, std::string>& owners,
                        std::map<int32_t, std::string>& ids) {
    std::set<std::string> names;
    if (!libraryNames(library, &names)) {
        report(library, "does not mount");
        return;
    }
    // The game mounts the packs beside the main library and each other: one name, one file.
    for (const std::string& name : names) {
        // The descriptor has the same name in every pack by design, so it is left out of the
        // comparison.
        if (name == kPackDescriptor)
            continue;
        const auto owner = owners.find(name);
        // The first owner stays in the map. If packs A, B and C share a name, B and C are both
        // reported against A.
        if (owner != owners.end())
            report(library, name + ": shadows the entry of " + owner->second);
        else
            owners[name] = library;
    }
    if (!names.count(kPackDescriptor)) {
        report(library, std::string("holds no ") + kPackDescriptor);
        return;
    }
    // The pack is mounted after the main library and so is searched first, which makes its own
    // descriptor and data win. A failure is reported by mount itself.
    if (!mount({kMainLibrary, library}))
        return;
    const std::string descriptorLabel = library + ":" + kPackDescriptor;
    std::unique_ptr<TScSettings> descriptor(TScSettings::createFromFile(kPackDescriptor));
    if (!descriptor) {
        report(descriptorLabel, "does not load");
        return;
    }
    int32_t id = 0;
    const char* idText = descriptor->getString("id");
    // The null test comes first because wholeNumber builds a string from the pointer. Both ends
    // are allowed: 1 and 65535 pass, 0 and 65536 do not.
    if (!idText || !wholeNumber(idText, &id) || id < 1 || id > 0xFFFF) {
        report(descriptorLabel, "id: expected a pack id from 1 to 65535");
    } else if (ids.count(id)) {
        // The earlier pack keeps the id and the later one is not entered, so a third pack with
        // that id is also reported against the first.
        report(descriptorLabel, "id: " + std::to_string(id) + " is the id of " + ids[id] + " already");
    } else {
        ids[id] = library;
    }
    const char* ini = descriptor->getString("ini");
    std::unique_ptr<RecordedDatabase> data = ini ? RecordedDatabase::load(library, ini) : nullptr;
    if (!data) {
        report(descriptorLabel,
               std::string("ini: ") + (ini ? std::string(ini) + " does not load" : "missing"));
        return;
    }

    std::unique_ptr<ResourceStack> stack(ResourceStack::create());
    stack->push(game.get());
    // The pack's data lies over the game settings, so its values are found first and the game's
    // fill the gaps.
    stack->push(data.get());
    Scope scope = scopeOf(stack.get());
    // The pack's own text tables come after the global ones.
    std::vector<std::unique_ptr<TScSettings>> packTexts;
    for (size_t i = 0; i < languages.size(); ++i) {
        const char* table = data->getString(("pack.lang." + languages[i]).c_str());
        // Kept in a local list because the scope holds bare pointers to the tables: they have to
        // live until the rules below are done. A null entry marks a language for which the pack
        // brings no texts, which is no problem in itself.
        packTexts.emplace_back(table ? TScSettings::createFromFile(table) : nullptr);
        if (packTexts.back())
            scope.texts[i].push_back(packTexts.back().get());
    }
    walkResources(*data, scope);
    applyRules(ContentScope::PACK, scope);
    stack->pop();
    stack->pop();
}

// Goes by the keys, which have the form "type:name", in long or one-letter spelling. Keys without
// a colon and types not named below are passed over. The keys come from this one file, but the
// resources are fetched through the whole scope, as they may build on files beneath it.
void Checker::walkResources(const RecordedDatabase& db, const Scope& scope) {
    for (const std::string& key : db.getKeys()) {
        const size_t colon = key.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string type = trimmed(key.substr(0, colon));
        std::string name = trimmed(key.substr(colon + 1));
        // Anything after a second colon is not part of the resource's name: "sound:click:loop" is
        // checked as "click".
        name = name.substr(0, name.find(':'));
        const std::string where = db.getLabel() + ": " + key;
        if (type == "image" || type == "i") {
            checkImage(scope, where, name);
        } else if (type == "printer" || type == "p") {
            checkPrinter(scope, where, name);
        } else if (type == "sound" || type == "s") {
            checkSound(scope, where, name);
        } else if (type == "music" || type == "m") {
            checkMusic(scope, where, name, nullptr);
        } else if (type == "t" || type == "f") {
            const std::string value = db.TScSettings::getString(key.c_str());
            // Only the first comma divides the value. For "t:title" with the value
            // "big,menu.title" the head is the printer "big" and the rest the text key
            // "menu.title"; an "f:" value has a number in front instead.
            const size_t comma = value.find(',');
            const std::string head = trimmed(value.substr(0, comma));
            int32_t number = 0;
            if (comma == std::string::npos) {
                report(where, "expected " + std::string(type == "t" ? "PRINTER" : "NUMBER") + ", TEXT KEY");
                continue;
            }
            // An empty printer name before the comma is accepted and skips the printer check; the
            // text key is checked all the same.
            if (type == "t" && !head.empty())
                checkPrinter(scope, where, head);
            if (type == "f" && !wholeNumber(head, &number))
                report(where, "\"" + head + "\" is no whole number");
            checkText(scope, where, value.substr(comma + 1), nullptr);
        }
    }
}

void Checker::walkMenuProperties(const RecordedDatabase& db, const Scope& scope) {
    for (const std::string& key : db.getKeys()) {
        // Keys with a colon declare resources and are the business of walkResources; what remains
        // are properties such as "ok.image".
        if (key.find(':') != std::string::npos)
            continue;
        // Widget properties: "image" and its variants name pictures, "printer" a printer.
        const bool image = key.find(".image.") != std::string::npos ||
                           (key.size() > 6 && key.compare(key.size() - 6, 6, ".image") == 0);
        // The size test asks for something in front of the suffix: "ok.printer" and
        // "default.label.printer" count, a bare ".printer" does not.
        const bool printer = key.size() > 8 && key.compare(key.size() - 8, 8, ".printer") == 0;
        const char* value = db.TScSettings::getString(key.c_str());
        const std::string where = db.getLabel() + ": " + key;
        if (image)
            checkImage(scope, where, value ? value : "");
        else if (printer)
            checkPrinter(scope, where, value ? value : "");
    }
}

// The test is the real fetch through the stack, with the flags menus use, so both a missing
// declaration and a picture that fails to load end up here. The "i:" key is read afterwards only
// to tell these two cases apart in the message.
void Checker::checkImage(const Scope& s, const std::string& where, const std::string& name) {
    if (s.stack->getImage(name.c_str(), kMenuImageFlags))
        return;
    const char* file = s.stack->getString(("i:" + name).c_str());
    report(where,
           file ? "image " + name + ": " + file + " does not load" : "no image resource \"" + name + "\"");
}

void Checker::checkTextClip(const Scope& s, const std::string& where, const std::string& text,
                            const char* printerName) {
    // Four parts are required, but only the last, the height, is read as a number; the other three
    // are merely counted.
    const std::vector<std::string> numbers = listItems(text.c_str());
    int32_t height = 0;
    if (numbers.size() != 4 || !wholeNumber(numbers[3], &height) || height < 1) {
        report(where, "\"" + text + "\" is no rectangle x,y,width,height with a height");
        return;
    }
    TScFontPrinter* printer = printerName ? s.stack->getPrinter(printerName) : nullptr;
    if (!printer)
        return;  // the printer's own rule reports it
    // A height of 48 with lines of 12 pixels holds four lines and passes, while 50 leaves 2 pixels
    // in which a cut fifth line shows. The test for a spacing above 0 also keeps the remainder
    // from dividing by zero.
    const int32_t spacing = printer->getLineSpacing();
    if (spacing > 0 && height % spacing != 0)
        report(where, "its height " + numbers[3] + " is no whole number of lines of " +
                          std::to_string(spacing) + " pixels (printer " + printerName +
                          "): the line below the last shows cut");
}

void Checker::checkPrinter(const Scope& s, const std::string& where, const std::string& name) {
    TScFontPrinter* printer = s.stack->getPrinter(name.c_str());
    if (!printer) {
        report(where, "no printer resource \"" + name + "\"");
        return;
    }
    // The cast assumes that the printers in this data carry grid fonts; a printer with another
    // kind of font would make the glyph count meaningless.
    const auto* font = static_cast<const TScGridFont*>(printer->getFont());
    // A printer can be there although its font has nothing to draw, so finding the printer is not
    // enough: a font without glyphs counts as not loaded.
    if (!font || font->getGlyphCount() <= 0)
        report(where, "printer " + name + ": its font " + (font && font->getName() ? font->getName() : "") +
                          " does not load");
}

void Checker::checkSound(const Scope& s, const std::string& where, const std::string& name) {
    const TScSoundResource* sound = s.stack->getSound(name.c_str());
    if (!sound || !sound->fileName) {
        report(where, "no sound resource \"" + name + "\"");
        return;
    }
    std::unique_ptr<TScAudioSample> sample(TScAudio::loadWav(sound->fileName));
    // Zero stands for both a failed load and a sample without frames; the message below tells them
    // apart by whether a sample exists.
    const int32_t length = sample ? sample->getChannel()->length : 0;
    const std::string what = "sound " + name + ": " + sound->fileName;
    if (length <= 0) {
        report(where, what + (sample ? " holds no frames" : " does not load"));
        return;
    }
    // Checked only when the resource sets a frequency. Written as "not above 0" so that a value
    // that is no number fails as well.
    if ((sound->present & TScSoundResource::HAS_FREQUENCY) && !(sound->frequency > 0.0f))
        report(where, what + ": the frequency is not above 0");
    // A loop point that is not given falls back to the sample's own edge. With 1000 frames and
    // only a start of 200 the loop is 200-1000 and passes, since the end may equal the length; an
    // end of 1200 is reported.
    const int32_t start = sound->present & TScSoundResource::HAS_LOOP_START ? sound->loopStart : 0;
    const int32_t end = sound->present & TScSoundResource::HAS_LOOP_END ? sound->loopEnd : length;
    if (start < 0 || end > length || start >= end)
        report(where, what + ": the loop " + std::to_string(start) + "-" + std::to_string(end) +
                          " is not inside its " + std::to_string(length) + " frames");
}

void Checker::checkMusic(const Scope& s, const std::string& where, const std::string& name,
                         const char* orders) {
    const TScMusicResource* music = s.stack->getMusic(name.c_str());
    if (!music || !music->fileName) {
        report(where, "no music resource \"" + name + "\"");
        return;
    }
    const std::string what = "music " + name + ": " + music->fileName;
    // The player divides by its output rate.
    if (!(music->rate > 0.0f)) {
        report(where, what + ": the output rate is not above 0");
        return;
    }
    const uint32_t flags = (music->sixteenBit ? TSCAUDIO_16BIT : 0u) | (music->stereo ? TSCAUDIO_STEREO : 0u);
    // The player is set up with the resource's own rate and format. Loading goes through it, so
    // what counts as a good module here is what the player itself accepts.
    TScXmPlayer player(music->rate, flags, 0);
    if (!player.init() || !player.load(music->fileName)) {
        report(where, what + " does not load");
        return;
    }
    const TScXmSong& song = player.getSong();
    // Null or empty orders give no items, so for music found by walkResources the check ends with
    // the module having loaded.
    for (const std::string& item : listItems(orders)) {
        int32_t first = 0, last = 0;
        // The search starts at the second character so that a leading minus is read as a sign. In
        // "4-9" the dash is at 1 and splits the item into 4 and 9; "-1" has no dash, is read as
        // one order and is reported as lacking.
        const size_t dash = item.find('-', 1);
        if (!wholeNumber(item.substr(0, dash), &first) ||
            !wholeNumber(dash == std::string::npos ? item : item.substr(dash + 1), &last)) {
            report(where, what + ": \"" + item + "\" is no order or range of the rule");
            continue;
        }
        for (int32_t order = first; order <= last; ++order) {
            // The order is held against the song's length before it is used as an index into the
            // table. An entry naming a pattern beyond the module's count is as bad as a missing
            // order.
            if (order < 0 || order >= song.songLength || song.orderTable[order] >= song.patternCount)
                report(where,
                       what + ": the game plays order " + std::to_string(order) + ", which the module lacks");
        }
        // A single order has no range to stay in, and a last order beyond the song, already
        // reported above, cannot be played.
        if (first == last || last >= song.songLength)
            continue;
        // Play the range's last order to its end: the module's own jumps keep the music in the range.
        player.setOrderPosition(last);
        // Room for 256 frames of two 16-bit channels, which suffices for mono and stereo output.
        std::vector<int16_t> block(size_t(256) * 2);
        // A limit of 1200 seconds of output, which is 52,920,000 frames at a rate of 44100. It
        // ends the loop for a module that never leaves the order.
        const int64_t most = int64_t(music->rate) * 1200;
        for (int64_t frames = 0; frames < most && player.isPlaying(); frames += 256) {
            player.render(block.data(), 256, 0, 256);
            // The order counts as left once the player names another one. A negative position is
            // not taken as an order, and rendering goes on.
            if (player.getPlayedOrder() != last && player.getPlayedOrder() >= 0)
                break;
        }
        // For the range "4-9" the player should now be at an order from 4 to 8. Still being at 9
        // means that the limit was reached or the order repeats itself, and a player that has
        // stopped has no loop either; both are reported as not ending.
        const int32_t next = player.getPlayedOrder();
        if (!player.isPlaying() || next == last)
            report(where, what + ": order " + std::to_string(last) + " does not end");
        else if (next < first || next > last)
            report(where, what + ": after order " + std::to_string(last) + " the music goes on at order " +
                              std::to_string(next) + ", outside the loop " + item);
    }
}

// Looks for the key in every language and reports each one that lacks it. With a `format`, the
// text is also checked as a format string for those values, since a translation that reads other
// values than the game passes would break the output in that language alone.
void Checker::checkText(const Scope& s, const std::string& where, const std::string& textKey,
                        const char* format) {
    for (size_t i = 0; i < languages.size(); ++i) {
        const char* text = nullptr;
        // The first table with the key wins, and global tables come before a pack's own, so a pack
        // cannot replace a global text.
        for (const TScSettings* table : s.texts[i]) {
            if ((text = table->getString(textKey.c_str())))
                break;
        }
        if (!text)
            report(where, "the text \"" + textKey + "\" is missing in language " + languages[i]);
        else if (format && !tscCheckFormat(text, format))
            report(where, "the " + languages[i] + " text of \"" + textKey + "\" is used as a format of \"" +
                              format + "\" but reads other values: " + text);
    }
}

void Checker::checkTextLength(const Scope& s, const std::string& where, const std::string& textKey,
                              const char* bound) {
    int32_t most = 0;
    // `bound` is the value of a settings key and may be null when the settings lack it. Without a
    // usable bound nothing is compared, not even whether the text exists.
    if (!bound || !wholeNumber(bound, &most) || most < 1) {
        report(where, "its bound is no count");
        return;
    }
    // Reports languages without the text, so the loop below can pass over them silently.
    checkText(s, where, textKey, nullptr);
    for (size_t i = 0; i < languages.size(); ++i) {
        for (const TScSettings* table : s.texts[i]) {
            const char* text = table->getString(textKey.c_str());
            if (!text)
                continue;
            // The game cuts bytes, so a letter of several bytes counts for each.
            if (std::strlen(text) > size_t(most))
                report(where, "the " + languages[i] + " text of \"" + textKey + "\" is longer than " +
                                  std::to_string(most) + " bytes: the game shows it cut, as \"" +
                                  std::string(text, size_t(most)) + "\"");
            // Only the first table that has the text counts, as in checkText; a longer text of
            // that key in a later table is never shown.
            break;
        }
    }
}

void Checker::checkLabelWidth(const Scope& s, const RecordedDatabase& layout, const std::string& name,
                              const char* printerName) {
    // Size and text are read from the layout file itself and not from the files beneath it.
    const char* size = layout.TScSettings::getString((name + ".size").c_str());
    const char* value = layout.TScSettings::getString((name + ".text").c_str());
    const std::vector<std::string> sides = listItems(size);
    int32_t width = 0, height = 0;
    // Only a label with a text, a positive width and a height of exactly -1 is measured. "200,-1"
    // is checked, while "200,40" has a fixed height and is left alone.
    if (!value || sides.size() != 2 || !wholeNumber(sides[0], &width) || !wholeNumber(sides[1], &height) ||
        width <= 0 || height != -1)
        return;
    // Used without a test: checkLayout calls this only after it has fetched a printer by the same
    // name from the same stack.
    TScFontPrinter* printer = s.stack->getPrinter(printerName);
    for (size_t i = 0; i < languages.size(); ++i) {
        // As the layout reads it: a text key's text, else the value itself.
        const char* text = nullptr;
        for (const TScSettings* table : s.texts[i]) {
            if ((text = table->getString(value)))
                break;
        }
        if (!text)
            text = value;
        int32_t wide = 0, high = 0;
        printer->measure(text, wide, high);
        // A text exactly as wide as the label still fits, so only a greater width is reported.
        if (wide > width)
            report(layout.getLabel() + ": " + name + ".text",
                   "the " + languages[i] + " text \"" + text + "\" is " + std::to_string(wide) +
                       " pixels wide, more than the label's " + std::to_string(width) +
                       ": it wraps onto a second line");
    }
}

// Decodes the whole picture by way of the installed loaders and frees it again; only success
// matters.
void Checker::checkImageFile(const std::string& where, const std::string& file) {
    std::unique_ptr<TScSurface> surface(tscLoadImage(file.c_str(), 0));
    if (!surface)
        report(where, "the picture " + file + " does not load");
}

void Checker::checkSceneFile(const std::string& where, const std::string& file, const char* camera) {
    // The graph is declared after the manager and the loader after the graph, so on the early
    // return below they are destroyed in the opposite order, users before what they use.
    std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    std::unique_ptr<TSeDefaultGraphLoader> loader(graph ? TSeDefaultGraphLoader::create(graph.get())
                                                        : nullptr);
    if (!resources || !loader) {
        report(where, "out of memory loading the scene " + file);
        return;
    }
    // Both links have to be set before loading: the graph needs the manager, and the manager reads
    // scene files with the loader that fills this graph.
    graph->setResourceManager(resources.get());
    resources->setLoader(loader.get());
    const TSeGraphObject* named = nullptr;
    // The camera is looked for only after a successful load, and an object of that name that is no
    // camera counts as missing. The loader's own explanation is added when there is one.
    if (!resources->load(file.c_str())) {
        const char* why = resources->getErrorText();
        report(where, "the scene " + file + " does not load" + (why && *why ? std::string(": ") + why : ""));
    } else if (camera && (!(named = graph->findByName(camera)) || named->getTypeId() != TSE_OBJECT_CAMERA)) {
        report(where, "the scene " + file + " holds no camera " + camera);
    }
    // The graph unloads through the manager while both exist.
    graph.reset();
}

void Checker::checkLayout(Scope& s, const std::string& where, const std::string& file, const char* widgets,
                          const std::string& layoutKey) {
    // Layouts are loaded and labelled as files of the main library, whichever scope the rule
    // belongs to.
    std::unique_ptr<RecordedDatabase> layout = RecordedDatabase::load(kMainLibrary, file);
    if (!layout) {
        report(where, "the layout " + file + " does not load");
        return;
    }
    // A layout's own resources come first, then the game's.
    s.stack->push(layout.get());
    walkResources(*layout, s);
    walkMenuProperties(*layout, s);
    std::map<std::string, std::string> made;  // name -> type
    // Widgets are numbered from 0 and the first number without a type or a name ends the list.
    // With 0, 1 and 3 present, widget 3 is not reached.
    for (int32_t i = 0;; ++i) {
        const std::string index = std::to_string(i);
        const char* type = layout->TScSettings::getString((index + ".type").c_str());
        const char* name = layout->TScSettings::getString((index + ".name").c_str());
        if (!type || !name)
            break;
        const std::string at = layout->getLabel() + ": " + index + ".type";
        // A widget of unknown type is not entered in `made`, so children that name it as parent
        // and screens that look it up are reported as well.
        if (std::find_if(std::begin(kWidgetTypes), std::end(kWidgetTypes), [&](const char* t) {
                return std::strcmp(t, type) == 0;
            }) == std::end(kWidgetTypes)) {
            report(at, "\"" + std::string(type) + "\" is no widget type: no widget is made");
            continue;
        }
        // A widget names its parent among those made before it.
        const std::string parentKey = std::string(name) + ".parent";
        const char* parent = layout->TScSettings::getString(parentKey.c_str());
        if (!parent)
            parent = s.stack->getString(parentKey.c_str());
        // Order in the file matters: a parent listed further down does not count, because `made`
        // holds only the widgets before this one.
        if (parent && !made.count(parent))
            report(layout->getLabel() + ": " + parentKey,
                   "\"" + std::string(parent) + "\" is no widget made before it");
        // Labels and text fields are not made without a printer: their own, from the layout only,
        // else their type's default.
        if (std::strcmp(type, "label") == 0 || std::strcmp(type, "textfield") == 0) {
            const char* printer = layout->TScSettings::getString((std::string(name) + ".printer").c_str());
            if (!printer)
                printer = s.stack->getString(("default." + std::string(type) + ".printer").c_str());
            // A printer must be found, not just named. A widget without one is still entered in
            // `made` below, so that its children and the screen's lookups do not repeat the same
            // cause.
            if (!printer || !s.stack->getPrinter(printer))
                report(at, "the " + std::string(type) + " " + name + " has no printer: it is not made");
            else if (std::strcmp(type, "label") == 0)
                checkLabelWidth(s, *layout, name, printer);
        }
        made[name] = type;
    }
    // An item is a name or "name:type". "ok" is content with any widget of that name, while
    // "ok:button" also requires the type to be button.
    for (const std::string& widget : listItems(widgets)) {
        const size_t colon = widget.find(':');
        const std::string name = widget.substr(0, colon);
        const auto found = made.find(name);
        if (found == made.end() || (colon != std::string::npos && found->second != widget.substr(colon + 1)))
            report(layout->getLabel(), "lacks the widget " + widget + " that its screen looks up");
    }
    // LAYOUT rules are applied nowhere else. Such a rule carries in `each` the settings key that
    // names its layout, and it runs while that layout is on top of the stack, so its key is looked
    // for there first.
    for (const ContentRule& rule : rules) {
        if (rule.scope == ContentScope::LAYOUT && rule.each && layoutKey == rule.each)
            applyRule(rule, rule.key, s);
    }
    s.stack->pop();
}

// Turns the rules of one scope into single checks. A rule without `each` runs once; otherwise
// `each` names a setting that is either a list, whose items fill the key's "%s", or a count, whose
// numbers from 1 up fill its "%u".
void Checker::applyRules(ContentScope which, Scope& scope) {
    for (const ContentRule& rule : rules) {
        if (rule.scope != which)
            continue;
        if (!rule.each) {
            applyRule(rule, rule.key, scope);
            continue;
        }
        const char* each = scope.stack->getString(rule.each);
        const bool numbered =
            std::strstr(rule.key, "%u") != nullptr || rule.kind == ContentRuleKind::TEXT_KEYS;
        if (!numbered) {
            // With the list "a,b" the key "pic.%s" is checked as "pic.a" and "pic.b". A missing or
            // empty list gives no checks and no report here.
            for (const std::string& item : listItems(each)) applyRule(rule, withIndex(rule.key, item), scope);
            continue;
        }
        int32_t count = 0;
        if (!each || !wholeNumber(each, &count))
            continue;  // the count's own rule reports it
        if (rule.kind == ContentRuleKind::TEXT_KEYS) {
            // Applied once, because TEXT_KEYS builds its numbered keys from the setting's value
            // and not from the rule's key; applyRule does the counting.
            applyRule(rule, rule.key, scope);
            continue;
        }
        // A count of 3 checks 1, 2 and 3, and a count below 1 checks nothing. The upper limit
        // keeps a mistyped huge count from running on and on.
        for (int32_t n = 1; n <= std::min(count, kMostIndices); ++n)
            applyRule(rule, withIndex(rule.key, std::to_string(n)), scope);
    }
}

// Checks one key whose placeholder is already filled in. Kinds differ in what they take from it:
// some judge the value, the ones ending in _OF take the value as the name of a resource or text,
// and the rest take the key itself as that name.
void Checker::applyRule(const ContentRule& rule, const std::string& key, Scope& scope) {
    using K = ContentRuleKind;
    const std::string where = scope.where(key) + ": " + key;
    const char* value = scope.stack->getString(key.c_str());
    const std::string text = value ? trimmed(value) : "";
    int32_t number = 0;
    // Kinds that read the key as a resource name or a text key need no value.
    const bool needsValue = rule.kind != K::IMAGE && rule.kind != K::PRINTER && rule.kind != K::SOUND &&
                            rule.kind != K::MUSIC && rule.kind != K::TEXT && rule.kind != K::TEXT_FORMAT &&
                            rule.kind != K::TEXT_LENGTH;
    // Tells a key that is set to nothing from one that is not set at all. The kinds below that
    // need a value can rely on `text` not being empty.
    if (needsValue && text.empty()) {
        report(where, value ? "empty" : "missing");
        return;
    }
    switch (rule.kind) {
        case K::VALUE:
            break;
        case K::COUNT:
            if (!wholeNumber(text, &number) || number < 1)
                report(where, "\"" + text + "\" is no count of 1 or more: the game picks from it");
            break;
        case K::DIVISOR: {
            bool ok = false;
            // The parse is the left operand, so `ok` is set by the time it is read.
            if (tscParseFloat(text.c_str(), &ok) == 0.0f || !ok)
                report(where, "\"" + text + "\" is 0 or no number: the game divides by it");
            break;
        }
        case K::RANGE: {
            // The argument holds both limits, and both are allowed: with "1,16" the value 16
            // passes and 17 is reported.
            const std::vector<std::string> bounds = listItems(rule.argument);
            int32_t low = 0, high = 0;
            if (bounds.size() != 2 || !wholeNumber(bounds[0], &low) || !wholeNumber(bounds[1], &high))
                report(where, "the rule's range is malformed");
            else if (!wholeNumber(text, &number) || number < low || number > high)
                report(where,
                       "\"" + text + "\" is not a whole number from " + bounds[0] + " to " + bounds[1]);
            break;
        }
        case K::FILE_NAME:
            // Slashes, backslashes and colons would lead out of a plain name, as would the two
            // directory names "." and "..".
            if (text.find_first_of("/\\:") != std::string::npos || text == "." || text == "..")
                report(where, "\"" + text + "\" is no plain file name");
            break;
        case K::SETTINGS: {
            std::unique_ptr<TScSettings> file(TScSettings::createFromFile(text.c_str()));
            if (!file)
                report(where, "the settings file " + text + " does not load");
            break;
        }
        case K::IMAGE_FILE:
            checkImageFile(where, text);
            break;
        case K::SCENE_FILE:
            // The rule's argument is not the camera's name but the settings key that holds it.
            // When that key has no value, the scene is checked without asking for a camera.
            checkSceneFile(where, text, rule.argument ? scope.stack->getString(rule.argument) : nullptr);
            break;
        case K::TEXT_FILE: {
            int32_t length = 0;
            // The buffer returned is owned here and freed at the end of the case. An unopened file
            // gives null, an empty one a length of 0, and the two are reported apart.
            std::unique_ptr<char[]> read(readMenuText(text.c_str(), &length));
            if (!read)
                report(where, "the text file " + text + " does not open");
            else if (length == 0)
                report(where, "the text file " + text + " is empty");
            break;
        }
        case K::LIST: {
            const std::vector<std::string> items = listItems(text.c_str());
            // The argument names a settings key whose value is the highest number allowed. With an
            // argument the items must be numbers from 1, while without one any item that is not
            // empty will do.
            const char* bound = rule.argument ? scope.stack->getString(rule.argument) : nullptr;
            int32_t most = 0;
            if (bound && (!wholeNumber(bound, &most) || most < 1))
                report(where, std::string("its bound ") + rule.argument + " is no count");
            for (const std::string& item : items) {
                // The tests build on each other: by the time an item is held against the bound,
                // the test before it has parsed that same item into `number`. If the settings lack
                // the bound, there is no upper limit.
                if (item.empty())
                    report(where, "an empty item");
                else if (rule.argument && (!wholeNumber(item, &number) || number < 1))
                    report(where, "\"" + item + "\" is no number from 1");
                else if (rule.argument && bound && number > most)
                    report(where, "\"" + item + "\" is beyond " + rule.argument + " (" + bound + ")");
            }
            break;
        }
        case K::CODES: {
            int32_t most = 0;
            // Here the argument is the length itself and not, as for LIST, the name of a setting.
            if (!rule.argument || !wholeNumber(rule.argument, &most) || most < 1) {
                report(where, "the rule's length is malformed");
                break;
            }
            // Length is counted in bytes. With a limit of 3 the item "abcd" is reported as being
            // looked up as "abc".
            for (const std::string& item : listItems(text.c_str())) {
                if (item.empty())
                    report(where, "an empty item");
                else if (item.size() > size_t(most))
                    report(where, "\"" + item + "\" is longer than " + rule.argument +
                                      " characters: the game looks it up as \"" + item.substr(0, most) +
                                      "\"");
            }
            break;
        }
        case K::IMAGE:
            checkImage(scope, where, key);
            break;
        case K::PRINTER:
            checkPrinter(scope, where, key);
            break;
        case K::SOUND:
            checkSound(scope, where, key);
            break;
        case K::MUSIC:
            checkMusic(scope, where, key, rule.argument);
            break;
        case K::IMAGE_OF:
            checkImage(scope, where, text);
            break;
        case K::PRINTER_OF:
            checkPrinter(scope, where, text);
            break;
        case K::FORMAT:
            // The value is itself the format string, and the argument describes the values it is
            // given.
            if (!tscCheckFormat(text.c_str(), rule.argument))
                report(where, "\"" + text + "\" is used as a format of \"" +
                                  (rule.argument ? rule.argument : "") + "\" but reads other values");
            break;
        case K::TEXT:
            checkText(scope, where, key, nullptr);
            break;
        case K::TEXT_OF:
            checkText(scope, where, text, nullptr);
            break;
        case K::TEXT_LENGTH:
            checkTextLength(scope, where, key,
                            rule.argument ? scope.stack->getString(rule.argument) : nullptr);
            break;
        case K::TEXT_FORMAT: {
            // The key is a resource name without its type, so both spellings are tried, "t:"
            // before "f:". The text key is what follows the first comma in that value, and the
            // text found under it must fit the rule's format.
            const char* typed = scope.stack->getString(("t:" + key).c_str());
            if (!typed)
                typed = scope.stack->getString(("f:" + key).c_str());
            const char* comma = typed ? std::strchr(typed, ',') : nullptr;
            if (!comma)
                report(where, "no \"t:\" or \"f:\" text of that name");
            else
                checkText(scope, where, comma + 1, rule.argument);
            break;
        }
        case K::TEXT_KEYS: {
            // This must come before the loop, which passes the value to tscSnprintf as its format
            // with a single integer; a format that read anything else would fetch an argument that
            // is not there.
            if (!tscCheckFormat(text.c_str(), "d")) {
                report(where, "\"" + text + "\" is no format of one whole number");
                break;
            }
            int32_t count = 0;
            // When the rule comes through applyRules the count has already been parsed there, so
            // the result is not tested again. The loop then forms one text key per number:
            // "tip.%d" with a count of 2 gives "tip.1" and "tip.2".
            wholeNumber(scope.stack->getString(rule.each), &count);
            for (int32_t n = 1; n <= std::min(count, kMostIndices); ++n) {
                char textKey[256];
                tscSnprintf(textKey, sizeof textKey, text.c_str(), n);
                checkText(scope, where, textKey, nullptr);
            }
            break;
        }
        case K::TEXT_CLIP:
            checkTextClip(scope, where, text, rule.argument);
            break;
        case K::LAYOUT:
            // Hands over the settings key along with the file name, since that key is how
            // checkLayout finds the LAYOUT rules that belong to this layout.
            checkLayout(scope, where, text, rule.argument, key);
            break;
    }
}

}  // namespace

std::vector<std::string> checkContent(const std::string& folder, const std::vector<ContentRule>& rules) {
    // The checker is a temporary, so the file system and image loaders it installed are already
    // taken out again when the next line runs.
    std::vector<std::string> problems = Checker(folder, rules).run();
    // A file two rules name is reported once.
    std::set<std::string> seen;
    // Inserting into `seen` fails for a text met before, which marks it for removal; the first of
    // each stays and the order found is kept. The set is captured by reference because the
    // algorithm may copy the predicate.
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [&](const std::string& p) { return !seen.insert(p).second; }),
                   problems.end());
    return problems;
}

}  // namespace tsc_test
