/*
 * Draws an editable text with a printer, over a background and with a blinking cursor behind the
 * last character. create works out size and text offsets from the background and a measured "W";
 * editing is left to the inherited text field, and paint reads the resulting text afresh each
 * time.
 */
#include "engine/gui/widgets/TSeGuiPrinterTextField.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/gui/widgets/TSeGuiDraw.h"

TSeGuiPrinterTextField* TSeGuiPrinterTextField::create(TSeGuiComponent* parent, TSc2DImage* background,
                                                       TSc2DImage* focusedBackground, TSc2DImage* cursorImage,
                                                       TScPrinter* printer, TSeGuiFocusGroup* focusGroup,
                                                       int32_t x, int32_t y, int32_t maxLength,
                                                       const char* text, int32_t blinkPeriod, int32_t width,
                                                       int32_t height, int32_t textX, int32_t textY,
                                                       int32_t layer, int32_t tabIndex) {
    if (!printer || maxLength <= 0)
        return nullptr;
    tseSizeFromImage(background, width, height);
    // Measured even when the size is known, because the margin below needs the line height too.
    int32_t ww = 0;
    int32_t wh = 0;
    printer->measure("W", ww, wh);
    if (width == -1 || height == -1) {
        // Worked out in 64 bits so that a large maxLength is refused instead of wrapping. A "W" 12
        // wide with spacing 1 and 20 characters gives 260.
        const int64_t wide = int64_t(maxLength) * (int64_t(ww) + printer->getLetterSpacing());
        if (wide > INT32_MAX || wide < INT32_MIN)
            return nullptr;
        width = static_cast<int32_t>(wide);
        height = wh;
    }

    TSeGuiPrinterTextField* field = new (std::nothrow) TSeGuiPrinterTextField();
    if (!field)
        return nullptr;
    // The buffer must exist before setText, which does nothing without one.
    if (!field->allocate(maxLength)) {
        delete field;
        return nullptr;
    }
    field->m_background = background;
    field->m_focusedBackground = focusedBackground ? focusedBackground : background;
    field->m_cursorImage = cursorImage;
    field->m_printer = printer;
    field->setText(text);
    // Height 30 and a line of 16 give a margin of 7.
    const int32_t margin = static_cast<int32_t>((int64_t(height) - wh) / 2);
    field->m_textY = textY >= 0 ? textY : margin;
    field->m_textX = textX >= 0 ? textX : margin;
    field->m_blinkPeriod = blinkPeriod;

    if (!field->init(parent, x, y, width, height, layer, true, focusGroup, tabIndex)) {
        delete field;
        return nullptr;
    }
    return field;
}

bool TSeGuiPrinterTextField::acceptChar(int32_t ch) {
    return ch != 9 && ch != 13;
}

bool TSeGuiPrinterTextField::cursorShown() const {
    if (!m_cursorImage)
        return false;
    if (m_blinkPeriod <= 0)
        return true;
    const uint32_t period = static_cast<uint32_t>(m_blinkPeriod);
    // Unsigned, so the remainder cannot turn negative when the tick does. With a period of 1000
    // the cursor is hidden for remainders 0 to 500 and shown for 501 to 999.
    return static_cast<uint32_t>(TScCore::getTick()) % period > period / 2;
}

void TSeGuiPrinterTextField::paint() {
    const int32_t x = getAbsoluteX();
    const int32_t y = getAbsoluteY();
    if (hasFocus()) {
        tseDrawImage(m_focusedBackground, x, y);
        if (cursorShown()) {
            int32_t tw = 0;
            int32_t th = 0;
            // The width of the whole text places the cursor right after its last character.
            m_printer->measure(getText(), tw, th);
            tseDrawImage(m_cursorImage, x + m_textX + tw, y + m_textY);
        }
    } else {
        tseDrawImage(m_background, x, y);
    }
    tsePrintText(m_printer, x + m_textX, y + m_textY, getText());
    paintChildren();
}
