#pragma once
// The instructions (state 84, layout "menu.instructions"): a text file chosen by the current
// language ("text.filename.<code>" of the layout, else "text.filename"), printed into the
// rectangle of the "text" label with its printer and scrolled line by line: "prev" and "next"
// move one line, and a direction key held on "ok" scrolls "text.scrollspeed" lines per second
// (8 by default) until the text's end. "ok" and back return to the main menu.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"

class InstructionsScreen : public MenuScreen {
public:
    static constexpr int32_t kDefaultRate = 8;

    static InstructionsScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~InstructionsScreen() override;

    // The layout, the scroll rate and the text of the language.
    void enter() override;
    // Frees the text, the widgets and the layout.
    void leave() override;
    // After the base update: a step of a held key when it is due.
    void update() override;
    // The widgets, then the text from the first shown line, clipped to the "text" label.
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;

    void onAction(TSeGuiComponent* widget) override;
    // Direction keys on "ok" start scrolling; any release there stops it.
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    void onControlKeyUp(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;

    // One line up (negative) or down (positive), within the text.
    void scroll(int32_t direction);

    const char* getText() const { return m_text; }
    int32_t getTextLength() const { return m_textLength; }
    int32_t getOffset() const { return m_offset; }
    int32_t getTextLines() const { return m_textLines; }
    int32_t getVisibleLines() const { return m_visibleLines; }
    int32_t getRate() const { return m_rate; }
    int32_t getDirection() const { return m_direction; }

private:
    InstructionsScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    void loadText();

    int32_t m_textLines = 1;
    int32_t m_visibleLines = 0;
    int32_t m_offset = 0;
    int32_t m_direction = 0;
    uint32_t m_nextStepTime = 0;
    int32_t m_rate = kDefaultRate;
    char* m_text = nullptr;
    int32_t m_textLength = 0;
};
