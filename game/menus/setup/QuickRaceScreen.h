#pragma once
// The quick race menu (state 6, layout "menu.quickrace"): the car, track and difficulty of the
// race the main menu prepared, each changed in place by its arrows or by left and right on its
// button, or chosen on the full car, track and difficulty screens; "startrace" keeps the choice
// in the profile and starts the race, "cancel" and back return to the main menu. The choices live
// in the race mode and the roster, so every screen of the set-up sees the same ones. The content
// list is GameData's, made here over the save data's unlocks when there is none.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ContentList;

class QuickRaceScreen : public MenuScreen {
public:
    static QuickRaceScreen* create(TScGraphicsDevice* device, TSeGraph* graph);

    // Takes the race's car, track and difficulty and fills the three labels.
    void enter() override;
    void leave() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // Each steps its value by `step` (0 only shows it) and plays the move sound; an empty list
    // changes nothing.
    void changeCar(int32_t step);
    void changeTrack(int32_t step);
    void changeDifficulty(int32_t step);
    // Nothing without a race mode, a car and a track.
    void startRace();

    int32_t getCarPosition() const { return m_carPosition; }
    int32_t getTrackPosition() const { return m_trackPosition; }
    int32_t getDifficulty() const { return m_difficulty; }
    ContentList* getContentList() const { return m_list; }

private:
    QuickRaceScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}

    ContentList* m_list = nullptr;
    int32_t m_carPosition = 0;
    int32_t m_trackPosition = 0;
    int32_t m_difficulty = 0;
};

// GameData's content list, made over the save data's unlocks with every registered pack (in
// ascending id) when it has none; null when it cannot be made.
ContentList* menuContentList(GameData* data);
// The localised name of a difficulty: the race mode's, else the text of "m.easy", "m.normal" or
// "m.hard"; null for another value.
const char* difficultyName(GameData* data, int32_t difficulty);
