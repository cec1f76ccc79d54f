#pragma once
// The choice of a high-score table (state 46, layout "menu.selecthighscores"): best lap times and
// best race times per track, best stunt jumps and the hall of fame per championship. The choice
// goes to the table screen (state 47) through GameData's high-score kind and track position;
// left and right on "laptimes" or "racetimes" move the track position over the content list's
// tracks. A layout may also carry an upload panel ("uploadpanel" beside "mainpanel"); uploading
// scores is a service the game does not have, and its confirm button ends the game with
// "Score upload error!".

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ContentList;

class HighScoreSelectScreen : public MenuScreen {
public:
    enum Panel : int32_t { PANEL_MAIN = 0, PANEL_UPLOAD = 1 };

    static HighScoreSelectScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    // The content list (GameData's, made when there is none), the main panel, track position 0.
    void enter() override;
    void leave() override;
    // From the upload panel back to the main panel, else the back state.
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // The track position moves by `step` over the list's tracks, with the move sound; an empty
    // list keeps it.
    void changeTrack(int32_t step);
    // Shows panel p alone and moves the focus on; only when the layout has both panels.
    void showPanel(int32_t panel);

    int32_t getTrackPosition() const { return m_trackPosition; }
    bool hasPanels() const { return m_hasPanels; }
    int32_t getPanelShown() const { return m_panelShown; }

private:
    HighScoreSelectScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    // Stores the kind and position in GameData and opens the table.
    void openTable(uint8_t kind, uint8_t position);

    ContentList* m_list = nullptr;
    uint8_t m_trackPosition = 0;
    bool m_hasPanels = false;
    int32_t m_panelShown = PANEL_MAIN;
};
