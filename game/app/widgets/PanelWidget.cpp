/*
 * Builds the panel and spreads its visible and enabled states over its direct children, whose own
 * overrides can pass them further down.
 */
#include "game/app/widgets/PanelWidget.h"

#include <new>

#include "engine/gui/widgets/TSeGuiDraw.h"

PanelWidget* PanelWidget::create(TSeGuiComponent* parent, TSc2DImage* image, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t layer) {
    PanelWidget* panel = new (std::nothrow) PanelWidget();
    if (!panel)
        return nullptr;
    // Has to come before init, which takes the final width and height.
    tseSizeFromImage(image, width, height);
    if (!panel->init(parent, x, y, width, height, layer, true, nullptr, 0)) {
        delete panel;
        return nullptr;
    }
    panel->setImage(image);
    panel->setKeysWithoutFocus(true);
    return panel;
}

PanelWidget::~PanelWidget() = default;

void PanelWidget::setVisible(bool visible) {
    // A child's own state is overwritten: one that was hidden by itself shows again when the panel
    // is shown.
    for (int32_t i = 0; i < getChildCount(); ++i) getChild(i)->setVisible(visible);
    TSeGuiPicture::setVisible(visible);
}

void PanelWidget::setEnabled(bool enabled) {
    for (int32_t i = 0; i < getChildCount(); ++i) getChild(i)->setEnabled(enabled);
    TSeGuiPicture::setEnabled(enabled);
}
