#pragma once
// A toggle button drawn with six images: on, on pressed and on focused while its state is 1; off,
// off pressed and off focused while it is 0. The images are not owned.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiButton.h"

class TSc2DImage;
class TSeGuiFocusGroup;

class TSeGuiCheckBox : public TSeGuiToggleButton {
public:
    // Pressed and focused images default to their on or off image. A width or height of -1 comes
    // from the first image present in the order on, off, on pressed, off pressed, on focused, off
    // focused (and stays -1 without any). Null when memory runs out.
    static TSeGuiCheckBox* create(TSeGuiComponent* parent, TSc2DImage* on, TSc2DImage* onPressed,
                                  TSc2DImage* onFocused, TSc2DImage* off, TSc2DImage* offPressed,
                                  TSc2DImage* offFocused, TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y,
                                  int32_t width, int32_t height, int32_t layer, int32_t tabIndex);

    // The pressed image of the state while armed, else its focused one while focused, else its
    // plain one, at the absolute position; then the children.
    void paint() override;

private:
    TSeGuiCheckBox() = default;

    // Indexed [state][kind]: kind 0 plain, 1 pressed, 2 focused.
    TSc2DImage* m_images[2][3] = {};
};
