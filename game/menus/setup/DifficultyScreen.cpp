/*
 * Offers three levels as buttons and stores the chosen one in the race. One table of widget names
 * serves both directions: enter() turns the race's level into the button to focus, and onAction()
 * turns the pressed button back into a level.
 */
#include "game/menus/setup/DifficultyScreen.h"

#include <new>

#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"

namespace {
// The index is the level stored in the race: "hard" is 2.
const char* const kLevels[] = {"easy", "normal", "hard"};
constexpr int32_t kLevelCount = 3;
}  // namespace

DifficultyScreen* DifficultyScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    DifficultyScreen* screen = new (std::nothrow) DifficultyScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void DifficultyScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.selectdifficulty") : nullptr);
    MenuScreen::enter();
    const RaceRules* race = data ? data->getRaceMode() : nullptr;
    // Without a race the focus goes to "easy", level 0. A level of 3 or more has no button and
    // leaves the focus as it is.
    const int32_t current = race ? race->getDifficulty() : 0;
    TSeGuiComponent* button = current < kLevelCount ? menuWidget(*this, kLevels[current]) : nullptr;
    if (button && getFocusGroup())
        getFocusGroup()->setFocus(button);
}

void DifficultyScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

void DifficultyScreen::onAction(TSeGuiComponent* widget) {
    for (int32_t level = 0; level < kLevelCount; ++level) {
        if (!isWidgetNamed(widget, kLevels[level]))
            continue;
        GameData* data = getGameData();
        // Without a race nothing is stored, but the next state is still asked for.
        if (RaceRules* race = data ? data->getRaceMode() : nullptr)
            race->setDifficulty(static_cast<uint8_t>(level));
        requestMenuState(*this, getNextState());
        return;
    }
    MenuScreen::onAction(widget);
}
