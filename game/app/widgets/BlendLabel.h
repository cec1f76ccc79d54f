#pragma once
// A label that prints its text with a blend mode and blend value of its own (the engine label
// always prints copy at 127); the championship ladder prints its names this way.

#include <cstdint>

#include "engine/graphics/pixels/TScBlend.h"
#include "engine/gui/widgets/TSeGuiLabel.h"

class BlendLabel : public TSeGuiLabel {
public:
    // Null without a printer or when memory runs out. A width or height of -1 is measured from
    // the text (1 x 1 without text). The label takes keys without focus.
    static BlendLabel* create(TSeGuiComponent* parent, const char* text, TScPrinter* printer,
                              TScBlendMode blendMode, int32_t blendValue, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t layer);
    ~BlendLabel() override;

    void setBlendMode(TScBlendMode mode) { m_blendMode = mode; }
    TScBlendMode getBlendMode() const { return m_blendMode; }
    // 0-255.
    void setBlendValue(int32_t value) { m_blendValue = value; }
    int32_t getBlendValue() const { return m_blendValue; }

    // The text at the absolute position, unclipped, then the children.
    void paint() override;

private:
    BlendLabel() = default;

    TScBlendMode m_blendMode = BLEND_COPY;
    int32_t m_blendValue = 127;
};
