#pragma once
// A plain container (layout type "panel") with an optional background image: showing, hiding,
// enabling or disabling it does the same to every child, so a group of widgets comes and goes
// together. The image is not owned.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiPicture.h"

class PanelWidget : public TSeGuiPicture {
public:
    // A width or height of -1 is the image's. Visible, outside any focus group, taking keys
    // without focus. Null when memory runs out.
    static PanelWidget* create(TSeGuiComponent* parent, TSc2DImage* image, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t layer);
    ~PanelWidget() override;

    // The children first, then the panel.
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;

private:
    PanelWidget() = default;
};
