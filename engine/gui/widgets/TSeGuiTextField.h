#pragma once
// A one-line text input fed with characters while it has the focus: backspace (8) removes the last
// character, carriage return (13) only tells, any other accepted character is appended while
// there is room. Characters are bytes (the low byte of the code decides), so Latin-1 text is
// kept as it is typed. The text buffer is owned; TSeGuiPrinterTextField draws the field.

#include <cstdint>

#include "engine/gui/TSeGuiComponent.h"

class TSeGuiTextField : public TSeGuiComponent {
public:
    TSeGuiTextField() = default;
    ~TSeGuiTextField() override;

    // A buffer for maxLength characters; false when memory runs out or maxLength is negative.
    bool allocate(int32_t maxLength);
    // Never null once allocated.
    const char* getText() const { return m_text; }
    // Null empties the field; otherwise copies at most the max length.
    void setText(const char* text);
    int32_t getLength() const { return m_length; }
    int32_t getMaxLength() const { return m_maxLength; }

    // Whether a character may enter the text; the base takes every one.
    virtual bool acceptChar(int32_t ch);
    // Focused: edits and consumes every character, telling the listeners an action and then the
    // character on each edit and on carriage return. Unfocused: the base rule passes it on.
    bool onChar(int32_t ch) override;

private:
    char* m_text = nullptr;
    int32_t m_maxLength = 0;
    int32_t m_length = 0;
};
