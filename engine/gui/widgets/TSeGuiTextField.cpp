/*
 * Edits a fixed-size byte buffer from typed characters. allocate has to come first, since setText
 * and appending do nothing without a buffer. The text stays zero-terminated at m_length, which
 * never passes m_maxLength.
 */
#include "engine/gui/widgets/TSeGuiTextField.h"

#include <cstddef>
#include <new>

namespace {

constexpr int32_t kBackspace = 8;
constexpr int32_t kCarriageReturn = 13;

}  // namespace

TSeGuiTextField::~TSeGuiTextField() {
    delete[] m_text;
}

bool TSeGuiTextField::allocate(int32_t maxLength) {
    if (maxLength < 0)
        return false;
    // One byte more for the terminator, added after widening so that the largest maxLength cannot
    // overflow. The old buffer is kept if this fails.
    char* text = new (std::nothrow) char[static_cast<size_t>(maxLength) + 1];
    if (!text)
        return false;
    delete[] m_text;
    m_text = text;
    m_text[0] = 0;
    m_maxLength = maxLength;
    m_length = 0;
    return true;
}

void TSeGuiTextField::setText(const char* text) {
    if (!m_text)
        return;
    m_length = 0;
    while (text && m_length < m_maxLength && text[m_length] != 0) {
        m_text[m_length] = text[m_length];
        ++m_length;
    }
    m_text[m_length] = 0;
}

bool TSeGuiTextField::acceptChar(int32_t /*ch*/) {
    return true;
}

bool TSeGuiTextField::onChar(int32_t ch) {
    if (!isEnabled())
        return true;
    if (!hasFocus())
        return TSeGuiComponent::onChar(ch);
    // Higher bits are dropped before any test, so 0x0108 acts as a backspace.
    const int32_t c = ch & 0xFF;
    if (c == kBackspace) {
        // Tells even when there was nothing to remove.
        if (m_length > 0)
            m_text[--m_length] = 0;
    } else if (c != kCarriageReturn) {
        // A zero byte would end the text early and hide everything typed after it.
        if (c == 0 || !m_text || m_length >= m_maxLength || !acceptChar(c))
            return true;
        m_text[m_length++] = static_cast<char>(c);
        m_text[m_length] = 0;
    }
    // Reached by edits, backspace and carriage return; a refused character has returned above
    // without telling anyone.
    notifyAction();
    notifyChar(c);
    return true;
}
