/*
 * Composes one caption for a named button, fits the button to it and only then turns the button
 * on; without the button it does nothing.
 */
#include "game/menus/championship/ChampionshipCaptions.h"

#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/screens/MenuScreen.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/menus/common/MenuWidgets.h"

void showPrefixedCaption(const MenuScreen& screen, const char* widget, const char* prefix,
                         const char* textKey) {
    MaskedButton* button = menuButton(screen, widget);
    if (!button)
        return;
    const GameData* data = screen.getGameData();
    const char* text = data ? data->getContentRegistry()->getText(textKey) : nullptr;
    char caption[128];
    // A null prefix counts as empty and a missing text is replaced by its key. The buffer has room
    // for 127 characters and the terminator.
    tscSnprintf(caption, sizeof caption, "%s%s", prefix ? prefix : "", text ? text : textKey);
    button->setCaption(caption);
    // A button without a printer keeps its former size.
    if (TScPrinter* printer = button->getPrinter()) {
        int32_t width = 0;
        int32_t height = 0;
        printer->measure(caption, width, height);
        button->setSize(width, height);
    }
    button->setEnabled(true);
    button->setVisible(true);
}
