#pragma once
// The tournament ladder (state 30): the knock-out bracket of the league tournament as eleven name
// boxes in three columns joined by arrows, scrolled horizontally to the stage being played, and
// the start of that stage's race. The screen owns the panel that holds the bracket, its boxes,
// labels and arrows; the images and the printer are the resource stack's.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/MenuScreen.h"

class BlendLabel;
class TSc2DImage;
class TScFontPrinter;
class TSeGuiPicture;

class ChampionshipLadderScreen : public MenuScreen {
public:
    static constexpr int32_t kBoxes = 11;
    static constexpr int32_t kArrows = 5;
    static constexpr int32_t kColumns = 3;

    static ChampionshipLadderScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~ChampionshipLadderScreen() override;

    void enter() override;
    // The bracket's widgets, then the layout's.
    void leave() override;
    // Places the panel for the scroll, then paints.
    void paint() override;
    // TSC_KEY_A is "cancel", TSC_KEY_START "continue".
    bool onControlKeyDown(int32_t code) override;
    using MenuScreen::onControlKeyDown;

    void onAction(TSeGuiComponent* widget) override;

    // The stage's racers and a track, then the next state; false (traced) without a tournament or
    // an open track.
    bool startStage();
    // The panel's x for the stage and the time since entry.
    int32_t scrollX(uint32_t elapsed) const;

    const TSeGuiPicture* getPanel() const { return m_panel; }
    const TSeGuiPicture* getBox(int32_t k) const { return k >= 0 && k < kBoxes ? m_boxes[k] : nullptr; }
    const TSeGuiPicture* getArrow(int32_t k) const { return k >= 0 && k < kArrows ? m_arrows[k] : nullptr; }
    const BlendLabel* getLabel(int32_t k) const { return k >= 0 && k < kBoxes ? m_labels[k] : nullptr; }
    int32_t getColumnX(int32_t column) const {
        return column >= 0 && column < kColumns ? m_columns[column] : 0;
    }

private:
    ChampionshipLadderScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    void readSettings();
    // The panel, boxes, arrows and labels at their places.
    void buildBracket();
    // A driver of the ladder's slot (or none or the player) and the slot's result.
    void labelBox(int32_t k, int32_t driver, int32_t result);
    void releaseBracket();

    TScRectangle m_area;
    TScRectangle m_textPosition;
    TSeGuiPicture* m_panel = nullptr;
    TSeGuiPicture* m_boxes[kBoxes] = {};
    BlendLabel* m_labels[kBoxes] = {};
    TSeGuiPicture* m_arrows[kArrows] = {};
    TSc2DImage* m_boxImage = nullptr;
    TSc2DImage* m_arrowImage = nullptr;
    TScFontPrinter* m_printer = nullptr;
    int32_t m_margin = 0;
    int32_t m_columns[kColumns] = {};
    const char* m_cancelPrefix = nullptr;
    const char* m_continuePrefix = nullptr;
    uint32_t m_startTime = 0;
    int32_t m_scrollDelay = 0;
    int32_t m_scrollSpeed = 1;
};
