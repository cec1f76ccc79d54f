/*
 * Holds a private copy of a text and prints it with a borrowed printer, children on top. create
 * allocates and hands over to setup, which fixes the size, joins the parent and copies the text;
 * the printer must outlive its use by paint.
 */
#include "engine/gui/widgets/TSeGuiLabel.h"

#include <new>

#include "engine/core/text/TScString.h"
#include "engine/gui/widgets/TSeGuiDraw.h"

TSeGuiLabel* TSeGuiLabel::create(TSeGuiComponent* parent, const char* text, TScPrinter* printer, int32_t x,
                                 int32_t y, int32_t width, int32_t height, int32_t layer) {
    if (!printer)
        return nullptr;
    TSeGuiLabel* label = new (std::nothrow) TSeGuiLabel();
    if (label && !label->setup(parent, text, printer, x, y, width, height, layer)) {
        delete label;
        return nullptr;
    }
    return label;
}

bool TSeGuiLabel::setup(TSeGuiComponent* parent, const char* text, TScPrinter* printer, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t layer) {
    if (width == -1 || height == -1) {
        // These stay 1 x 1 when there is no text to measure. With a text of 52 x 14, a width of -1
        // and a height of 40 give 52 x 40.
        int32_t tw = 1;
        int32_t th = 1;
        if (text)
            printer->measure(text, tw, th);
        if (width == -1)
            width = tw;
        if (height == -1)
            height = th;
    }
    if (!init(parent, x, y, width, height, layer, true, nullptr, 0) || !setText(text)) {
        // Out of the parent's list again before the half-built label goes.
        if (parent)
            parent->removeChild(this);
        return false;
    }
    m_printer = printer;
    return true;
}

TSeGuiLabel::~TSeGuiLabel() {
    delete[] m_text;
}

bool TSeGuiLabel::setText(const char* text) {
    char* copy = nullptr;
    if (text) {
        copy = tscStrdup(text);
        if (!copy)
            return false;
    }
    // The old text goes only after the copy exists, so a failed copy loses nothing and passing
    // getText() back in works.
    delete[] m_text;
    m_text = copy;
    return true;
}

void TSeGuiLabel::paint() {
    tsePrintText(m_printer, getAbsoluteX(), getAbsoluteY(), m_text);
    paintChildren();
}
