#pragma once
// One high-score table (state 47, layout "menu.highscores"): the kind and track position that the
// choice screen left in GameData pick the table; lap and race times page through the content
// list's tracks with the arrows or left and right on "back", stunt jumps and the hall of fame
// belong to the profile's championship. The table comes from the save data's score tables (made
// with five rows of "-" when it has none yet) and is painted row by row beside the "highscores"
// label, with that label's printer. Without any track, lap and race times show no rows.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class ContentList;
class ScoreTable;

class HighScoresScreen : public MenuScreen {
public:
    static constexpr int32_t kRows = 5;

    // The pack and track are kept for callers that name a table; the state table passes 0, 0.
    static HighScoresScreen* create(TScGraphicsDevice* device, TSeGraph* graph, uint16_t packId,
                                    uint8_t trackIndex);

    // The title by kind, the arrows for kinds with tracks, then the table.
    void enter() override;
    void leave() override;
    // The rows, after the widgets.
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;

    // Lap and race times move by `step` over the tracks (0 stays) and name the track; then, with
    // the move sound, the table of the kind and track.
    void selectTable(int32_t step);

    int32_t getKind() const { return m_kind; }
    int32_t getTrackPosition() const { return m_trackPosition; }
    // Null before a table is chosen, and for lap and race times without a track.
    const ScoreTable* getTable() const { return m_table; }
    uint16_t getPackId() const { return m_packId; }
    uint8_t getTrackIndex() const { return m_trackIndex; }

    // A row's value as the table shows it: a race time for lap and race times, else the points;
    // empty for a row without a value (no time, or no points).
    static void formatValue(int32_t kind, uint32_t value, char* out, int32_t size);

private:
    HighScoresScreen(TScGraphicsDevice* device, TSeGraph* graph, uint16_t packId, uint8_t trackIndex)
        : MenuScreen(device, graph), m_packId(packId), m_trackIndex(trackIndex) {}
    bool hasTracks() const;
    // The pack the profile shows; the default pack without a profile.
    uint16_t profilePack() const;

    ContentList* m_list = nullptr;
    uint16_t m_packId;
    uint8_t m_trackIndex;
    int8_t m_kind = 0;
    uint8_t m_trackPosition = 0;
    ScoreTable* m_table = nullptr;
};
