#pragma once
// The set-up page of a championship race event (state 22) and of a duel (state 37): the track's
// poster, the car among the championship pack's cars that the profile owns, and the start. The
// bar has already made the race mode, its opponents and its track. The car chosen here becomes
// the championship car of the pack's progress, so the bar's next races use it too. The screen
// owns the poster image; the content list is GameData's.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ContentList;
class TSc2DImage;

class ChampionshipRaceScreen : public MenuScreen {
public:
    static ChampionshipRaceScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~ChampionshipRaceScreen() override;

    void enter() override;
    // The widgets, the layout, then the poster.
    void leave() override;
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    // Left and right on "selcar" page the car.
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // Steps the car through the content list's cars; racer 0 and the championship car follow.
    void changeCar(int32_t step);
    int32_t getCarPosition() const { return m_carPosition; }
    const TSc2DImage* getPoster() const { return m_poster; }

private:
    ChampionshipRaceScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    void loadPoster();

    ContentList* m_list = nullptr;
    int32_t m_carPosition = 0;
    TSc2DImage* m_poster = nullptr;
};
