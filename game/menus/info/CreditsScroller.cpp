/*
 * Prints the credits at a height worked out from the clock, not from the previous frame, so the
 * speed does not depend on the frame rate. init fetches the printer, text and settings and
 * measures the text, restart notes the start time, and paint asks textY for the place and prints
 * inside the margins. After release, nothing is printed until init runs again.
 */
#include "game/menus/info/CreditsScroller.h"

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/layer2d/TScFont.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/info/MenuTextFile.h"

namespace {

constexpr int32_t kOpacity = 255;

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

}  // namespace

CreditsScroller::~CreditsScroller() {
    release();
}

void CreditsScroller::init(int32_t screenWidth, int32_t screenHeight) {
    // Frees the text of an earlier init before m_text is overwritten.
    release();
    m_screenWidth = screenWidth;
    m_screenHeight = screenHeight;
    m_printer =
        m_resources ? m_resources->getPrinter(m_resources->getString("menu.credits.printer")) : nullptr;
    TScFixed lineHeight = TScFixed::fromRaw(0);
    if (m_printer && m_printer->getFont() && m_printer->getFont()->getLineHeight(lineHeight)) {
        // Set before the text is measured, because the height of one pass must match the spacing
        // used for printing.
        m_printer->setLineSpacing(lineHeight.toInt());
        m_printer->setSpaceWidth(lineHeight.toInt() / 2);
    }
    m_text = m_resources ? readMenuText(m_resources->getString("menu.credits.text.file")) : nullptr;
    m_textWidth = 0;
    m_textHeight = 0;
    if (m_text && m_printer)
        m_printer->measure(m_text, m_textWidth, m_textHeight);
    if (m_resources) {
        m_speed = m_resources->getInt("menu.credits.scrollspeed");
        m_scrollStart = m_resources->getInt("menu.credits.scrollstart");
        m_topMargin = m_resources->getInt("menu.credits.top.margin");
        m_bottomMargin = m_resources->getInt("menu.credits.bottom.margin");
        m_leftMargin = m_resources->getInt("menu.credits.left.margin");
    }
    restart();
}

void CreditsScroller::release() {
    delete[] m_text;
    m_text = nullptr;
    m_ready = false;
}

void CreditsScroller::restart() {
    m_y = m_scrollStart;
    m_startTime = now();
    m_ready = true;
}

int32_t CreditsScroller::textY(uint32_t time) const {
    const int64_t height = m_screenHeight;
    const int64_t period = height + m_textHeight;
    if (period <= 0)
        return m_scrollStart;
    // Clock differences wrap like the clock; the distance risen since the start, from the
    // bottom edge's point of view, taken round the period of one pass.
    const int64_t risen = int64_t(m_speed) * int64_t(time - m_startTime) / 1000 + height - m_scrollStart;
    // The second modulo brings a negative remainder, as from a negative speed, into 0..period - 1.
    const int64_t pass = ((risen % period) + period) % period;
    return static_cast<int32_t>(height - pass);
}

void CreditsScroller::paint() {
    if (!m_ready || !m_text || !m_printer)
        return;
    m_y = textY(now());
    TScRectangle clip;
    // The last value is a height: 240 with margins of 20 and 30 leaves 190 rows from row 20 down.
    clip.set(0, m_topMargin, m_screenWidth, m_screenHeight - m_bottomMargin - m_topMargin);
    m_printer->print(nullptr, m_leftMargin, m_y, m_text, BLEND_COPY, kOpacity, &clip);
}
