/*
 * Shows the low battery notice by printing the text itself instead of leaving that to the layout's
 * label. Entering moves the text out of the label into an owned copy, and painting prints that
 * copy inside the label's rectangle after the widgets. "ok" and back both go on to the next state.
 */
#include "game/menus/splash/LowBatteryScreen.h"

#include <new>

#include "engine/core/math/TScRectangle.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuWidgets.h"

namespace {
// The notice prints like a label: opaque, the printers' default value.
constexpr int32_t kTextOpacity = 127;
}  // namespace

LowBatteryScreen* LowBatteryScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    LowBatteryScreen* screen = new (std::nothrow) LowBatteryScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

LowBatteryScreen::~LowBatteryScreen() {
    delete[] m_notice;
}

void LowBatteryScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.lowbattery") : nullptr);
    MenuScreen::enter();
    // Frees the copy of an earlier visit; without a "text" label the notice then stays null and
    // paint prints nothing.
    delete[] m_notice;
    m_notice = nullptr;
    if (TSeGuiLabel* label = menuLabel(*this, "text")) {
        // Copied before the label is emptied, which would otherwise lose the text. The emptied
        // label keeps the base paint from drawing the notice a second time.
        m_notice = tscStrdup(label->getText());
        label->setText("");
    }
}

void LowBatteryScreen::leave() {
    MenuScreen::leave();
    freeLayout();
    delete[] m_notice;
    m_notice = nullptr;
}

void LowBatteryScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    TSeGuiLabel* label = menuLabel(*this, "text");
    if (label && label->getPrinter() && m_notice) {
        TScRectangle clip;
        // Taken from the label at each paint, so the text follows its position and size and is cut
        // at its edges.
        clip.set(label->getAbsoluteX(), label->getAbsoluteY(), label->getWidth(), label->getHeight());
        label->getPrinter()->print(nullptr, clip.x, clip.y, m_notice, BLEND_COPY, kTextOpacity, &clip);
    }
    if (images)
        images->end2D();
}

void LowBatteryScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getNextState());
}

void LowBatteryScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "ok"))
        requestMenuState(*this, getNextState());
    else
        MenuScreen::onAction(widget);
}
