/*
 * Shows the champion's name and career totals over the layout, then waits for a full press and
 * release before moving on. The down handlers set m_inputStarted and the up handlers call finish
 * only when it is set; keys and pointer share this one flag. finish clears the pack's progress,
 * saves and requests the credits, so the totals can be painted only before it runs.
 */
#include "game/menus/championship/ChampionshipVictoryScreen.h"

#include <new>

#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

constexpr int32_t kTextOpacity = 127;

}  // namespace

// Null when memory runs out or init fails; the failed screen is deleted here.
ChampionshipVictoryScreen* ChampionshipVictoryScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ChampionshipVictoryScreen* screen = new (std::nothrow) ChampionshipVictoryScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void ChampionshipVictoryScreen::enter() {
    GameData* data = getGameData();
    ResourceStack* stack = data ? data->getResourceStack() : nullptr;
    loadLayout(stack ? stack->getString("menu.championshipvictory") : nullptr);
    rebuildContentList(data);
    MenuScreen::enter();
    // Cleared on each entry, so a press left over from an earlier visit cannot let a release
    // finish the screen.
    m_inputStarted = false;
    if (!stack)
        return;
    // Without a resource stack these are not read and the printer stays null, which makes paint
    // skip the text.
    stack->getRectangle(m_namePosition, "menu.championship.victory.playername.position");
    stack->getRectangle(m_championPosition, "menu.championship.victory.champion.position");
    m_numbersX = stack->getInt("menu.championship.victory.points.position");
    m_printer = stack->getPrinter("menu.championship.victory.printer");
}

void ChampionshipVictoryScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    // Only the pointer is dropped: the printer came from the resource stack and is not this
    // screen's to delete.
    m_printer = nullptr;
}

void ChampionshipVictoryScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    // The widgets are painted first so that the text lands on top of them, all within one 2D
    // bracket.
    MenuScreen::paint();
    GameData* data = getGameData();
    const Profile* profile = data ? data->getCurrentProfile() : nullptr;
    const PackProgress* progress = data ? data->getCurrentPackProgress() : nullptr;
    if (m_printer && profile && progress) {
        const ContentRegistry* texts = data->getContentRegistry();
        auto line = [&](int32_t x, int32_t y, const char* text) {
            m_printer->print(nullptr, x, y, text, BLEND_COPY, kTextOpacity, nullptr);
        };
        auto localised = [texts](const char* key) {
            const char* text = texts->getText(key);
            // A missing translation shows its key instead of passing null to the printer.
            return text ? text : key;
        };
        // Rows are counted in line spacings from the champion position, with rows 1 and 2 left
        // empty. With a spacing of 20 and a top of 100, the career heading is at 160, the points
        // at 180 and the best jump at 200.
        const int32_t d = m_printer->getLineSpacing();
        const int32_t cx = m_championPosition.x;
        const int32_t cy = m_championPosition.y;
        char number[32];
        line(m_namePosition.x, m_namePosition.y, profile->getName());
        line(cx, cy, localised("m.championship.victory.stuntchampion"));
        line(cx, cy + 3 * d, localised("m.championship.victory.careertotal"));
        line(cx, cy + 4 * d, localised("m.championship.victory.stuntpoints"));
        tscSnprintf(number, sizeof number, "-     %u", progress->getPoints());
        line(m_numbersX, cy + 4 * d, number);
        line(cx, cy + 5 * d, localised("m.championship.victory.bestjump"));
        tscSnprintf(number, sizeof number, "-     %u", progress->getBestStuntJump());
        line(m_numbersX, cy + 5 * d, number);
    }
    if (images)
        images->end2D();
}

bool ChampionshipVictoryScreen::onPointerDown(int32_t x, int32_t y) {
    const bool handled = MenuScreen::onPointerDown(x, y);
    m_inputStarted = true;
    return handled;
}

bool ChampionshipVictoryScreen::onControlKeyDown(int32_t code) {
    const bool handled = MenuScreen::onControlKeyDown(code);
    m_inputStarted = true;
    return handled;
}

bool ChampionshipVictoryScreen::onPointerUp(int32_t x, int32_t y) {
    const bool handled = MenuScreen::onPointerUp(x, y);
    // The flag is tested after the base class has handled the release, and the base class's result
    // is returned whether or not the screen finishes.
    if (m_inputStarted)
        finish();
    return handled;
}

bool ChampionshipVictoryScreen::onControlKeyUp(int32_t code) {
    const bool handled = MenuScreen::onControlKeyUp(code);
    if (m_inputStarted)
        finish();
    return handled;
}

void ChampionshipVictoryScreen::finish() {
    // Cleared first, so a further release without a new press cannot reset and save again.
    m_inputStarted = false;
    GameData* data = getGameData();
    Profile* profile = data ? data->getCurrentProfile() : nullptr;
    PackProgress* progress = data ? data->getCurrentPackProgress() : nullptr;
    if (!progress)
        return;
    progress->setLoaded(false);
    // The reset must come before the save, or the file would keep the finished championship.
    progress->reset(data->getCurrentPack(), profile);
    data->getSaveData()->save();
    requestMenuState(*this, STATE_VICTORY_CREDITS);
}
