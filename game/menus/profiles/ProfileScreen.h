#pragma once
// The profile menu (state 48, layout "menu.selectprofile"): the three profiles of the save data as
// a 3 x 3 grid of buttons (select, rename and delete per slot) above a back button, walked with
// the direction keys, wrapping in both directions. Each slot's label names its profile and an
// indicator label (the layout key "slot.active.char") marks the current one. Selecting an empty
// slot makes a profile there with the default name and asks for its name; rename and delete act
// on slots in use only. While no slot is in use the back button shows faded and cannot be used:
// a profile must be made first.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ProfileScreen : public MenuScreen {
public:
    static constexpr int32_t kSlots = 3;

    static ProfileScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    void enter() override;
    void leave() override;
    // The widgets; without a profile the background's own pixels over the back button, half
    // transparent.
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;
    // Grid navigation; one move per key press.
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    void onControlKeyUp(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;

    // Makes slot s current and marks it; an unused slot becomes a profile with the default name,
    // and its name is asked for.
    void selectSlot(int32_t slot);

    bool hasNoProfile() const { return m_noProfile; }
    bool isKeyLocked() const { return m_keyLocked; }

private:
    ProfileScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    // 0-8 for the grid's buttons row by row, 9 for "back", -1 for anything else.
    int32_t gridIndexOf(const TSeGuiComponent* widget) const;
    TSeGuiComponent* gridWidget(int32_t index) const;
    // Rename (state 50) or delete (state 49) the slot's profile when the slot is in use.
    void editSlot(int32_t slot, int32_t state);
    void markSlot(int32_t slot);

    bool m_keyLocked = false;
    bool m_noProfile = false;
};
