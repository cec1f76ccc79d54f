/*
 * Builds a label and paints its text through the printer with the label's own blend settings. The
 * factory stores these after setup, and paint reads them afresh on each call, so a change through
 * the setters shows at the next paint.
 */
#include "game/app/widgets/BlendLabel.h"

#include <new>

#include "engine/graphics/layer2d/TScPrinter.h"

BlendLabel* BlendLabel::create(TSeGuiComponent* parent, const char* text, TScPrinter* printer,
                               TScBlendMode blendMode, int32_t blendValue, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t layer) {
    if (!printer)
        return nullptr;
    BlendLabel* label = new (std::nothrow) BlendLabel();
    if (!label)
        return nullptr;
    if (!label->setup(parent, text, printer, x, y, width, height, layer)) {
        delete label;
        return nullptr;
    }
    label->m_blendMode = blendMode;
    label->m_blendValue = blendValue;
    label->setKeysWithoutFocus(true);
    return label;
}

BlendLabel::~BlendLabel() = default;

void BlendLabel::paint() {
    // Children are painted even when there is no text or printer.
    if (getText() && getPrinter())
        getPrinter()->print(nullptr, getAbsoluteX(), getAbsoluteY(), getText(), m_blendMode, m_blendValue,
                            nullptr);
    paintChildren();
}
