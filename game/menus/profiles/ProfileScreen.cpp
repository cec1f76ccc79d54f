/*
 * Turns button presses and direction keys into operations on the save data's profile slots. Both
 * go through one index, 0-8 for the grid and 9 for back, that gridIndexOf() and gridWidget()
 * convert from and to widgets. enter() fills the labels and settles which slot is current, or sets
 * m_noProfile, which then governs painting, back and the number of rows the keys walk. The slot is
 * made current before another screen is asked for, because the naming screen works on the current
 * profile.
 */
#include "game/menus/profiles/ProfileScreen.h"

#include <cstdio>
#include <new>

#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuFade.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

// The position in this table is slot * 3 + column, which onAction() takes apart again: "slot2ren"
// is 4, so slot 4 / 3 = 1 and column 4 % 3 = 1, rename. A change of order changes what the buttons
// do.
const char* const kGrid[] = {"slot1sel", "slot1ren", "slot1del", "slot2sel", "slot2ren",
                             "slot2del", "slot3sel", "slot3ren", "slot3del"};
constexpr int32_t kColumns = 3;
// One past the last grid button, so that row 3 of the key navigation starts exactly at back.
constexpr int32_t kBackIndex = 9;

}  // namespace

ProfileScreen* ProfileScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ProfileScreen* screen = new (std::nothrow) ProfileScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void ProfileScreen::enter() {
    GameData* data = getGameData();
    if (!data)
        return;
    loadLayout(data->getResourceStack()->getString("menu.selectprofile"));
    // The background is drawn in part over the back button.
    prepareFadeBackground(*this);
    MenuScreen::enter();
    m_keyLocked = false;
    m_noProfile = false;
    TSeGuiFocusGroup* group = getFocusGroup();
    PersistentData* save = data->getSaveData();
    int32_t firstInUse = -1;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const Profile* profile = save->getProfile(slot);
        if (!profile || !profile->isInUse())
            continue;
        // Remembered as the slot to select when the save data has no current one.
        if (firstInUse < 0)
            firstInUse = slot;
        char label[8];
        std::snprintf(label, sizeof label, "slot%d", slot + 1);
        setMenuLabelText(*this, label, profile->getName());
    }
    const int32_t current = save->getCurrentProfileSlot();
    // A valid current slot wins and takes the focus. Otherwise the first slot in use is selected:
    // with only the third in use, firstInUse is 2 and that slot becomes current.
    if (current >= 0 && current < kSlots) {
        if (TSeGuiComponent* button = gridWidget(current * kColumns); button && group)
            group->setFocus(button);
        selectSlot(current);
    } else if (firstInUse >= 0) {
        selectSlot(firstInUse);
    } else {
        m_noProfile = true;
        // Disabled and also taken out of the focus group, so that the focus cannot rest on a
        // button that does nothing.
        if (TSeGuiComponent* backButton = menuWidget(*this, "back")) {
            backButton->setEnabled(false);
            if (group)
                group->remove(backButton);
        }
    }
}

void ProfileScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

void ProfileScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    const TSeGuiComponent* backButton = menuWidget(*this, "back");
    // Comes after the widgets, since the fade has to lie over the button already drawn; a button
    // without an area is skipped.
    if (m_noProfile && backButton && backButton->getWidth() > 0 && backButton->getHeight() > 0)
        fadeWidget(menuPicture(*this, "background"), backButton);
    if (images)
        images->end2D();
}

void ProfileScreen::back(TSeGuiComponent*, int32_t) {
    if (!m_noProfile)
        requestMenuState(*this, getNextState());
}

int32_t ProfileScreen::gridIndexOf(const TSeGuiComponent* widget) const {
    if (!widget)
        return -1;
    for (int32_t i = 0; i < kBackIndex; ++i) {
        if (isWidgetNamed(widget, kGrid[i]))
            return i;
    }
    return isWidgetNamed(widget, "back") ? kBackIndex : -1;
}

TSeGuiComponent* ProfileScreen::gridWidget(int32_t index) const {
    if (index >= 0 && index < kBackIndex)
        return menuWidget(*this, kGrid[index]);
    // Every index from 9 up means back: row 3 gives 9, 10 or 11 depending on the column the focus
    // came from.
    return index >= kBackIndex ? menuWidget(*this, "back") : nullptr;
}

void ProfileScreen::onAction(TSeGuiComponent* widget) {
    const int32_t index = gridIndexOf(widget);
    if (index == kBackIndex) {
        back(widget, static_cast<int32_t>(TSC_KEY_A));
        return;
    }
    if (index < 0) {
        MenuScreen::onAction(widget);
        return;
    }
    const int32_t slot = index / kColumns;
    switch (index % kColumns) {
        case 0:
            selectSlot(slot);
            break;
        case 1:
            editSlot(slot, STATE_PROFILE_RENAME);
            break;
        default:
            editSlot(slot, STATE_PROFILE_DELETE_CONFIRM);
            break;
    }
}

void ProfileScreen::markSlot(int32_t slot) {
    const char* mark = getLayout() ? getLayout()->getString("slot.active.char") : nullptr;
    for (int32_t s = 0; s < kSlots; ++s) {
        char label[12];
        // The longest result, "slot3act", takes 9 bytes with its terminator. Slots other than the
        // given one get an empty text, which removes an earlier mark.
        std::snprintf(label, sizeof label, "slot%dact", s + 1);
        setMenuLabelText(*this, label, s == slot ? mark : "");
    }
}

void ProfileScreen::selectSlot(int32_t slot) {
    GameData* data = getGameData();
    Profile* profile = data ? data->getSaveData()->getProfile(slot) : nullptr;
    if (!profile)
        return;
    // Selected even when unused, so that the naming screen finds this profile as the current one.
    data->getSaveData()->selectProfile(slot);
    markSlot(slot);
    if (profile->isInUse())
        return;
    profile->setInUse();
    const char* name = data->getContentRegistry()->getText("m.defaultname");
    // The default name is set before the naming screen opens, so cancelling there still leaves a
    // named profile.
    profile->setName(name ? name : "m.defaultname");
    requestMenuState(*this, STATE_PROFILE_NEW_NAME);
}

void ProfileScreen::editSlot(int32_t slot, int32_t state) {
    GameData* data = getGameData();
    const Profile* profile = data ? data->getSaveData()->getProfile(slot) : nullptr;
    if (!profile || !profile->isInUse())
        return;
    // The rename screen has no slot of its own and changes the current profile, hence the
    // selection first.
    data->getSaveData()->selectProfile(slot);
    requestMenuState(*this, state);
}

void ProfileScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    if (m_keyLocked)
        return;
    // Set before any branch, so repeated key-down events are dropped until onControlKeyUp() clears
    // it, whichever key is released.
    m_keyLocked = true;
    TSeGuiFocusGroup* group = getFocusGroup();
    TSeGuiComponent* focused = group ? group->getFocused() : nullptr;
    if (!group) {
        MenuScreen::onControlKeyDown(widget, code);
        return;
    }
    const int32_t up = static_cast<int32_t>(TSC_KEY_UP);
    const int32_t down = static_cast<int32_t>(TSC_KEY_DOWN);
    const int32_t left = static_cast<int32_t>(TSC_KEY_LEFT);
    const int32_t right = static_cast<int32_t>(TSC_KEY_RIGHT);
    if (focused && isWidgetNamed(focused, "back")) {
        // From back, up leads to the third slot's select button and down to the first slot's;
        // other keys go to the base class.
        TSeGuiComponent* target = code == up ? gridWidget(6) : code == down ? gridWidget(0) : nullptr;
        if (target)
            group->setFocus(target);
        else
            MenuScreen::onControlKeyDown(widget, code);
        return;
    }
    const int32_t g = gridIndexOf(focused);
    // Without focus, or with it outside the grid, the walk starts from the first button.
    int32_t row = (g < 0 || g >= kBackIndex ? 0 : g) / kColumns;
    int32_t column = (g < 0 || g >= kBackIndex ? 0 : g) % kColumns;
    // Back counts as a fourth row only while it can be used. Up from row 0 gives (0 + 3) % 4 = 3,
    // back, or (0 + 2) % 3 = 2, the third slot, when there is no profile. Adding rows - 1, or 2
    // for a column, steps backwards without a negative remainder.
    const int32_t rows = m_noProfile ? kSlots : kSlots + 1;
    if (code == up)
        row = (row + rows - 1) % rows;
    else if (code == down)
        row = (row + 1) % rows;
    else if (code == left)
        column = (column + 2) % kColumns;
    else if (code == right)
        column = (column + 1) % kColumns;
    else {
        MenuScreen::onControlKeyDown(widget, code);
        return;
    }
    playSound(SFX_MENU_MOVE);
    if (TSeGuiComponent* target = gridWidget(row * kColumns + column))
        group->setFocus(target);
}

void ProfileScreen::onControlKeyUp(TSeGuiComponent* widget, int32_t code) {
    m_keyLocked = false;
    MenuScreen::onControlKeyUp(widget, code);
}
