/*
 * Turns a kind and a track or championship into a record key, fetches that table from the save
 * data and paints its rows over the finished widgets. enter() takes the kind and track position
 * from GameData and ends in selectTable(0); the arrows and keys come back to selectTable() with -1
 * or 1, so a table is chosen in one place. paint() reads m_table and draws no rows while it is
 * null. The list and the table are borrowed between enter() and leave() and are not freed here.
 */
#include "game/menus/info/HighScoresScreen.h"

#include <new>

#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/race/rules/RaceRules.h"

namespace {

constexpr uint16_t kDefaultPack = 1;
// Times without a record hold this; points without one hold 0.
constexpr uint32_t kNoTime = 0xFFFFFFFFu;
// The text print of the rows: the labels' blend mode and value.
constexpr int32_t kRowOpacity = 127;

// Indexed by the record kind, so the order must follow the kinds' values, and a kind added after
// RECORD_HALL_OF_FAME needs a title here before the range test in enter() may admit it.
const char* const kTitleKeys[] = {"title.text.laptimes", "title.text.racetimes", "title.text.stuntjumps",
                                  "title.text.halloffame"};

// Splits the kinds in two: timed ones are kept per track and use kNoTime as their blank, the
// others are kept per pack and use 0.
bool timed(int32_t kind) {
    return kind == RECORD_BEST_LAP || kind == RECORD_RACE_TIME;
}

void hide(TSeGuiComponent* widget) {
    if (widget) {
        widget->setEnabled(false);
        widget->setVisible(false);
    }
}

}  // namespace

HighScoresScreen* HighScoresScreen::create(TScGraphicsDevice* device, TSeGraph* graph, uint16_t packId,
                                           uint8_t trackIndex) {
    // An allocation failure and a failed init() both end in null, so callers have one case to
    // test.
    HighScoresScreen* screen = new (std::nothrow) HighScoresScreen(device, graph, packId, trackIndex);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void HighScoresScreen::enter() {
    GameData* data = getGameData();
    if (!data)
        return;
    loadLayout(data->getResourceStack()->getString("menu.highscores"));
    MenuScreen::enter();
    m_list = data->getContentList();
    m_kind = static_cast<int8_t>(data->getHighScoreKind());
    m_trackPosition = data->getHighScoreIndex();
    // Cleared before selectTable(), which returns early for a timed kind without tracks; a table
    // from an earlier visit would otherwise still be painted.
    m_table = nullptr;
    GameResourceDatabase* layout = getLayout();
    ContentRegistry* registry = data->getContentRegistry();
    if (layout && m_kind >= 0 && m_kind <= RECORD_HALL_OF_FAME) {
        // The layout string is itself a key into the registry's texts; when the registry has no
        // text for it, the layout string is shown as it stands.
        const char* key = layout->getString(kTitleKeys[m_kind]);
        const char* title = key ? registry->getText(key) : nullptr;
        setMenuLabelTextAligned(*this, "title", title ? title : key);
    }
    // Without tracks there is nothing to page, so the arrows go and the rows label leaves the
    // focus group, where it would be a stop with no use.
    if (!timed(m_kind)) {
        hide(menuWidget(*this, "arrowl"));
        hide(menuWidget(*this, "arrowr"));
        TSeGuiComponent* rows = menuWidget(*this, "highscores");
        if (rows) {
            rows->setEnabled(false);
            if (getFocusGroup())
                getFocusGroup()->remove(rows);
        }
        const char* name = nullptr;
        // The championship is named for the hall of fame when there is more than one to tell
        // apart; stunt jumps, or a single championship, get an empty name, which also clears the
        // label.
        if (m_kind == RECORD_HALL_OF_FAME && registry->getChampionshipPackCount() > 1) {
            if (ContentPack* pack = registry->getPack(profilePack()))
                name = pack->getChampionshipName();
        }
        setMenuLabelTextAligned(*this, "listname", name ? name : "");
    }
    selectTable(0);
}

void HighScoresScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    m_list = nullptr;
    m_table = nullptr;
}

void HighScoresScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    // The label supplies the printer and the top of the first row; a layout without it shows the
    // widgets and no rows.
    const TSeGuiLabel* rows = menuLabel(*this, "highscores");
    GameResourceDatabase* layout = getLayout();
    TScPrinter* printer = rows ? rows->getPrinter() : nullptr;
    if (m_table && printer && layout) {
        const int64_t offset = layout->getInt("highscores.row.offset");
        const int32_t nameX = menuCoordinate(layout->getInt("highscores.name.x"));
        const int32_t scoreX = menuCoordinate(layout->getInt("highscores.score.x"));
        for (int32_t i = 0; i < m_table->getCount(); ++i) {
            // Row i lies i offsets below the label's top: with the label at 120 and an offset of
            // 24, row 2 is at 168. The 64-bit offset keeps the sum from overflowing before
            // menuCoordinate() narrows it.
            const int32_t y = menuCoordinate(rows->getAbsoluteY() + i * offset);
            const char* name = m_table->getName(i);
            if (name)
                printer->print(nullptr, nameX, y, name, BLEND_COPY, kRowOpacity, nullptr);
            // Room enough for the largest points value, 4294967295, which takes ten digits and the
            // terminating zero.
            char value[16];
            formatValue(m_kind, m_table->getValue(i), value, sizeof value);
            if (value[0])
                printer->print(nullptr, scoreX, y, value, BLEND_COPY, kRowOpacity, nullptr);
        }
    }
    if (images)
        images->end2D();
}

void HighScoresScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getBackState());
}

void HighScoresScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "arrowl") || isWidgetNamed(widget, "arrowr"))
        selectTable(isWidgetNamed(widget, "arrowl") ? -1 : 1);
    else if (isWidgetNamed(widget, "back"))
        requestMenuState(*this, getBackState());
    else
        MenuScreen::onAction(widget);
}

void HighScoresScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const bool left = code == static_cast<int32_t>(TSC_KEY_LEFT);
    const bool right = code == static_cast<int32_t>(TSC_KEY_RIGHT);
    // Read before the base handler runs, so the test below uses the lock as it was when the key
    // arrived, whatever that handler changes.
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (!locked && (left || right) && isWidgetNamed(widget, "back"))
        selectTable(left ? -1 : 1);
}

void HighScoresScreen::selectTable(int32_t step) {
    GameData* data = getGameData();
    if (!data)
        return;
    uint32_t key = 0;
    if (timed(m_kind)) {
        // No track: nothing to page and no table to show; the labels stay as they are.
        if (!hasTracks())
            return;
        m_trackPosition = static_cast<uint8_t>(stepPicker(m_list->getTrackCount(), m_trackPosition, step));
        const ContentListEntry* track = m_list->getTrack(m_trackPosition);
        setMenuLabelTextAligned(*this, "listname", track->name);
        // The key uses the entry's own index and pack, not its position in the list, so a record
        // stays with its track if the list is ordered differently.
        key = makeRecordKey(track->index, m_kind, track->packId);
    } else {
        key = makeRecordKey(0, m_kind, profilePack());
    }
    playSound(SFX_MENU_MOVE);
    // The blank value given for a new table must be the one formatValue() leaves empty for this
    // kind, or unused rows would show as a time or as points.
    m_table = data->getSaveData()->getScoreTables()->getTable(key, timed(m_kind) ? kNoTime : 0, kRows, "-");
}

// Points of 1500 give "1500" and points of 0 give an empty string, while for a timed kind 0 is
// formatted as a time and 0xFFFFFFFF is the blank. The buffer is terminated first, so the blank
// cases can simply fall through.
void HighScoresScreen::formatValue(int32_t kind, uint32_t value, char* out, int32_t size) {
    if (size < 1)
        return;
    out[0] = '\0';
    if (timed(kind)) {
        if (value != kNoTime)
            formatRaceTime(value, out, size);
    } else if (value != 0) {
        tscSnprintf(out, size, "%u", value);
    }
}

bool HighScoresScreen::hasTracks() const {
    return m_list && m_list->getTrackCount() > 0;
}

uint16_t HighScoresScreen::profilePack() const {
    const GameData* data = getGameData();
    const Profile* profile = data ? data->getCurrentProfile() : nullptr;
    return profile ? profile->getCurrentPack() : kDefaultPack;
}
