/*
 * Loads a text, prints it whole at a height shifted by the scroll offset and lets the clip
 * rectangle cut it to the label. Keys set m_direction, update() turns a held direction into timed
 * steps, and buttons call scroll() directly. paint() also measures the text, and scroll() depends
 * on those line counts for its lower limit, so the limit is known from the first painted frame on.
 */
#include "game/menus/info/InstructionsScreen.h"

#include <cstdio>
#include <new>

#include "engine/core/math/TScRectangle.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/info/MenuTextFile.h"

namespace {

// The text is printed as the labels print.
constexpr int32_t kTextOpacity = 127;

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

// +1 for down and right, -1 for up and left, 0 for other keys.
int32_t directionOf(int32_t code) {
    if (code == static_cast<int32_t>(TSC_KEY_DOWN) || code == static_cast<int32_t>(TSC_KEY_RIGHT))
        return 1;
    if (code == static_cast<int32_t>(TSC_KEY_UP) || code == static_cast<int32_t>(TSC_KEY_LEFT))
        return -1;
    return 0;
}

}  // namespace

InstructionsScreen* InstructionsScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    InstructionsScreen* screen = new (std::nothrow) InstructionsScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Covers a screen destroyed without leave(); after leave() the pointer is null and the delete does
// nothing.
InstructionsScreen::~InstructionsScreen() {
    delete[] m_text;
}

void InstructionsScreen::enter() {
    GameData* data = getGameData();
    if (!data)
        return;
    loadLayout(data->getResourceStack()->getString("menu.instructions"));
    MenuScreen::enter();
    GameResourceDatabase* layout = getLayout();
    const int32_t rate = layout ? layout->getInt("text.scrollspeed") : 0;
    // A missing or non-positive rate becomes the default, which also keeps the division by m_rate
    // in update() away from zero.
    m_rate = rate < 1 ? kDefaultRate : rate;
    m_textLines = 1;
    m_visibleLines = 0;
    m_offset = 0;
    m_direction = 0;
    loadText();
}

void InstructionsScreen::loadText() {
    // The old text is freed first, so loading again does not leak, and the early return below
    // leaves a null text with length 0.
    delete[] m_text;
    m_text = nullptr;
    m_textLength = 0;
    GameResourceDatabase* layout = getLayout();
    GameData* data = getGameData();
    if (!layout || !data)
        return;
    char code[4];
    data->getContentRegistry()->getLanguageCode(code);
    const char* name = nullptr;
    // For the code "de" the key is "text.filename.de"; if the layout lacks it, or the code is
    // empty, the plain name is used.
    if (code[0]) {
        char key[32];
        std::snprintf(key, sizeof key, "text.filename.%s", code);
        name = layout->getString(key);
    }
    if (!name)
        name = layout->getString("text.filename");
    m_text = readMenuText(name, &m_textLength);
}

void InstructionsScreen::leave() {
    delete[] m_text;
    m_text = nullptr;
    m_textLength = 0;
    m_direction = 0;
    MenuScreen::leave();
    freeLayout();
}

void InstructionsScreen::update() {
    MenuScreen::update();
    const uint32_t time = now();
    // Unsigned differences: the clock wraps.
    if (m_direction != 0 && static_cast<int32_t>(time - m_nextStepTime) >= 0) {
        scroll(m_direction);
        // At 8 lines per second the next step is 125 ms away. It counts from now, so a slow frame
        // delays scrolling and does not cause a burst of lines.
        m_nextStepTime = time + static_cast<uint32_t>(1000 / m_rate);
    }
}

void InstructionsScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    const TSeGuiLabel* frame = menuLabel(*this, "text");
    TScPrinter* printer = frame ? frame->getPrinter() : nullptr;
    const int32_t spacing = printer ? printer->getLineSpacing() : 0;
    // The spacing test guards the two divisions below as well as the printing.
    if (m_text && spacing > 0) {
        const int32_t x = frame->getAbsoluteX();
        const int32_t y = frame->getAbsoluteY();
        m_visibleLines = frame->getHeight() / spacing;
        TScRectangle clip;
        clip.set(x, y, frame->getWidth(), frame->getHeight());
        // With the label at 100, a spacing of 20 and an offset of 3, printing starts at 40, and
        // the clip hides the three lines above the label.
        const int64_t top = int64_t(y) - int64_t(spacing) * m_offset;
        const int32_t printed =
            printer->print(nullptr, x, menuCoordinate(top), m_text, BLEND_COPY, kTextOpacity, &clip);
        // The print result is taken as the height of the text, so dividing by the spacing gives
        // its lines.
        m_textLines = printed / spacing;
    }
    if (images)
        images->end2D();
}

void InstructionsScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getNextState());
}

void InstructionsScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "prev"))
        scroll(-1);
    else if (isWidgetNamed(widget, "next"))
        scroll(1);
    else if (isWidgetNamed(widget, "ok"))
        requestMenuState(*this, getNextState());
    else
        MenuScreen::onAction(widget);
}

void InstructionsScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    MenuScreen::onControlKeyDown(widget, code);
    const int32_t direction = directionOf(code);
    if (direction == 0 || !isWidgetNamed(widget, "ok"))
        return;
    // A new direction steps at the next update.
    if (direction != m_direction)
        m_nextStepTime = now();
    m_direction = direction;
}

void InstructionsScreen::onControlKeyUp(TSeGuiComponent* widget, int32_t code) {
    MenuScreen::onControlKeyUp(widget, code);
    if (isWidgetNamed(widget, "ok"))
        m_direction = 0;
}

// The offset stops where the last line reaches the bottom of the label: 35 lines with 10 visible
// allow offsets 0 to 25. A text that fits does not move down.
void InstructionsScreen::scroll(int32_t direction) {
    if (direction < 0 && m_offset > 0)
        --m_offset;
    else if (direction > 0 && m_offset < m_textLines - m_visibleLines)
        ++m_offset;
}
