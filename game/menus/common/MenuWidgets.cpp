/*
 * Finds a screen's widgets by name and passes its state changes to the game data. The typed
 * getters all go through widgetOfType, which compares the type string in the layout record before
 * anything is cast. The label setters build on those getters, so a missing or wrongly typed label
 * is simply left alone.
 */
#include "game/menus/common/MenuWidgets.h"

#include <cstdio>

#include "engine/core/text/TScString.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "engine/gui/widgets/TSeGuiTextField.h"
#include "game/app/GameData.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/MenuScreen.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/widgets/MaskedButton.h"

namespace {

// The limit is used with both signs, giving the symmetrical range -32767 to 32767.
constexpr int32_t kCoordinateLimit = 0x7FFF;

// The widget of that name when its layout record has exactly that type.
TSeGuiComponent* widgetOfType(const MenuScreen& screen, const char* name, const char* type) {
    const WidgetRecord* record = screen.findWidget(name);
    GameResourceDatabase* layout = screen.getLayout();
    if (!record || !layout)
        return nullptr;
    // A record with index 4 is looked up as "4.type". The longest int plus the suffix and
    // terminator takes 17 characters, so the key always fits.
    char key[32];
    std::snprintf(key, sizeof key, "%d.type", record->getIndex());
    const char* madeAs = layout->getString(key);
    return madeAs && tscStrcmp(madeAs, type) == 0 ? record->getWidget() : nullptr;
}

}  // namespace

// No type check here, so use the result only as a plain component or for comparing pointers.
TSeGuiComponent* menuWidget(const MenuScreen& screen, const char* name) {
    const WidgetRecord* record = screen.findWidget(name);
    return record ? record->getWidget() : nullptr;
}

TSeGuiLabel* menuLabel(const MenuScreen& screen, const char* name) {
    // The cast itself checks nothing; it rests on the "label" record type standing for this class.
    // The other getters below depend on their type strings in the same way.
    return static_cast<TSeGuiLabel*>(widgetOfType(screen, name, "label"));
}

TSeGuiTextField* menuTextField(const MenuScreen& screen, const char* name) {
    return static_cast<TSeGuiTextField*>(widgetOfType(screen, name, "textfield"));
}

TSeGuiPicture* menuPicture(const MenuScreen& screen, const char* name) {
    return static_cast<TSeGuiPicture*>(widgetOfType(screen, name, "panel"));
}

TSeGuiImageSlider* menuSlider(const MenuScreen& screen, const char* name) {
    return static_cast<TSeGuiImageSlider*>(widgetOfType(screen, name, "slider"));
}

TSeGuiCheckBox* menuCheckBox(const MenuScreen& screen, const char* name) {
    return static_cast<TSeGuiCheckBox*>(widgetOfType(screen, name, "checkbox"));
}

void setMenuLabelText(const MenuScreen& screen, const char* name, const char* text) {
    if (TSeGuiLabel* label = menuLabel(screen, name))
        label->setText(text);
}

void setMenuLabelTextAligned(MenuScreen& screen, const char* name, const char* text) {
    TSeGuiLabel* label = menuLabel(screen, name);
    if (!label)
        return;
    label->setText(text);
    // Starts again from the unaligned layout values, because aligning an already aligned position
    // would shift it further with each new text. The text goes in before applyAlignment so that
    // the new one is what gets aligned.
    WidgetProperties placed = screen.readUnalignedWidgetProperties("label", name);
    placed.text = text;
    placed.applyAlignment();
    label->setPosition(menuCoordinate(placed.x), menuCoordinate(placed.y));
}

void requestMenuState(const MenuScreen& screen, int32_t state) {
    GameData* data = screen.getGameData();
    if (data && state != kNoState)
        data->requestState(state, 0, 0);
}

void setMenuStateNow(const MenuScreen& screen, int32_t state) {
    GameData* data = screen.getGameData();
    if (data && state != kNoState)
        data->TScAppState::requestState(state, 0);
}

int32_t menuCoordinate(int64_t value) {
    // Clamped while still 64-bit, so the narrowing cannot wrap: 40000 becomes 32767 and -40000
    // becomes -32767.
    return static_cast<int32_t>(value < -kCoordinateLimit  ? -kCoordinateLimit
                                : value > kCoordinateLimit ? kCoordinateLimit
                                                           : value);
}

MaskedButton* menuButton(const MenuScreen& screen, const char* name) {
    return static_cast<MaskedButton*>(widgetOfType(screen, name, "button"));
}
