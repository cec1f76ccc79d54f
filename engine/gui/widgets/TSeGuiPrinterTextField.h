#pragma once
// A text field drawn with a printer over a background image (another while focused), with a
// cursor image after the text while focused that blinks with the engine clock. Tab and carriage
// return never enter the text. Images and printer are not owned.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiTextField.h"

class TSc2DImage;
class TScPrinter;
class TSeGuiFocusGroup;

class TSeGuiPrinterTextField : public TSeGuiTextField {
public:
    // Null without a printer, for a max length below 1, when the size does not fit 32 bits, or
    // when memory runs out. A width or height of -1 comes from the background, else from "W":
    // one line high and maxLength letters wide. Text offsets below 0 centre the text vertically
    // and indent it by the same margin. A blink period of 0 (or less) keeps the cursor steady.
    static TSeGuiPrinterTextField* create(TSeGuiComponent* parent, TSc2DImage* background,
                                          TSc2DImage* focusedBackground, TSc2DImage* cursorImage,
                                          TScPrinter* printer, TSeGuiFocusGroup* focusGroup, int32_t x,
                                          int32_t y, int32_t maxLength, const char* text, int32_t blinkPeriod,
                                          int32_t width, int32_t height, int32_t textX, int32_t textY,
                                          int32_t layer, int32_t tabIndex);

    bool acceptChar(int32_t ch) override;
    void paint() override;

    int32_t getTextX() const { return m_textX; }
    int32_t getTextY() const { return m_textY; }
    TScPrinter* getPrinter() const { return m_printer; }

private:
    TSeGuiPrinterTextField() = default;
    // With a blink period the cursor is hidden for the first half of each period.
    bool cursorShown() const;

    TSc2DImage* m_background = nullptr;
    TSc2DImage* m_focusedBackground = nullptr;
    TSc2DImage* m_cursorImage = nullptr;
    TScPrinter* m_printer = nullptr;
    int32_t m_blinkPeriod = 0;
    int32_t m_textX = 0;
    int32_t m_textY = 0;
};
