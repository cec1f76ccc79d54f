#pragma once
// A text printed at the label's position. The text is a copy the label owns; the printer is not
// owned.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

class TScPrinter;

class TSeGuiLabel : public TSeGuiComponent {
public:
    // Null without a printer or when memory runs out. A width or height of -1 is the measured
    // text's (1 x 1 without text); only the dimension given as -1 is replaced.
    static TSeGuiLabel* create(TSeGuiComponent* parent, const char* text, TScPrinter* printer, int32_t x,
                               int32_t y, int32_t width, int32_t height, int32_t layer);
    ~TSeGuiLabel() override;

    const char* getText() const { return m_text; }
    // A copy; null clears; the size stays. False when memory runs out (the text is then unchanged).
    bool setText(const char* text);
    TScPrinter* getPrinter() const { return m_printer; }
    void setPrinter(TScPrinter* printer) { m_printer = printer; }

    void paint() override;

protected:
    TSeGuiLabel() = default;
    // What create does after allocating, for derived labels; the printer must not be null. False
    // when memory runs out (the label is then in no list).
    bool setup(TSeGuiComponent* parent, const char* text, TScPrinter* printer, int32_t x, int32_t y,
               int32_t width, int32_t height, int32_t layer);

private:
    TScPrinter* m_printer = nullptr;
    char* m_text = nullptr;
};
