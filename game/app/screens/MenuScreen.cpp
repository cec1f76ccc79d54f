/*
 * Runs a menu screen from entry to exit and turns its widgets' events into focus moves, sounds and
 * back operations. enter() makes the focus group and then the widgets; leave() takes them down in
 * the reverse order. A navigation key sets a pending move and a lock: update() applies the move,
 * and releasing the same key opens the lock. The keyboard and pressed-widget pointers only borrow
 * widgets from the list, so they are cleared whenever the list goes.
 */
#include "game/app/screens/MenuScreen.h"

#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/sound/SoundManager.h"
#include "game/app/widgets/VirtualKeyboard.h"

namespace {
// The second pair of up and down codes some handhelds send.
constexpr int32_t kAltKeyUp = 0xBC00004;
constexpr int32_t kAltKeyDown = 0xBC00005;
// The effect's own volume.
constexpr int32_t kOwnVolume = -0x10000;
}  // namespace

MenuScreen::MenuScreen(TScGraphicsDevice*, TSeGraph* graph) : m_graph(graph) {}

MenuScreen::~MenuScreen() {
    destroyWidgets();
    delete m_focusGroup;
    m_focusGroup = nullptr;
    freeLayout();
}

// The cast is unchecked: the graph's state manager has to be a GameData.
GameData* MenuScreen::getGameData() const {
    return m_graph ? static_cast<GameData*>(m_graph->getStateManager()) : nullptr;
}

void MenuScreen::playSound(int32_t effect) const {
    GameData* data = getGameData();
    if (data && data->getSoundManager())
        data->getSoundManager()->playEffect(effect, 0.0f, TScFixed::fromRaw(kOwnVolume));
}

void MenuScreen::enter() {
    // Entered again without leaving: the old widgets go first.
    if (m_focusGroup || m_widgets)
        leave();
    // The group must exist before createWidgets, which hands it to each widget through the
    // property defaults.
    m_focusGroup = TSeGuiFocusGroup::create();
    m_pendingPrevious = false;
    m_pendingNext = false;
    m_navigationLocked = false;
    m_pressedWidget = nullptr;
    createWidgets();
}

void MenuScreen::leave() {
    destroyWidgets();
    delete m_focusGroup;
    m_focusGroup = nullptr;
}

void MenuScreen::update() {
    if (m_pendingPrevious) {
        m_pendingPrevious = false;
        if (m_focusGroup)
            m_focusGroup->focusPrevious();
    }
    if (m_pendingNext) {
        m_pendingNext = false;
        if (m_focusGroup)
            m_focusGroup->focusNext();
    }
}

void MenuScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    getRoot()->paint();
    if (images)
        images->end2D();
}

void MenuScreen::back(TSeGuiComponent*, int32_t) {}

// Needs an existing list and a record that already holds its widget; neither is checked.
void MenuScreen::addWidget(WidgetRecord* record) {
    record->getWidget()->addListener(this);
    m_widgets->add(record);
}

WidgetRecord* MenuScreen::findWidget(const char* name) const {
    return m_widgets ? m_widgets->find(name) : nullptr;
}

WidgetRecord* MenuScreen::getFirstWidget() const {
    return m_widgets ? m_widgets->getFirst() : nullptr;
}

bool MenuScreen::isWidgetNamed(const TSeGuiComponent* widget, const char* name) const {
    const WidgetRecord* record = widget && m_widgets ? m_widgets->findWidget(widget) : nullptr;
    return record && name && record->getName() && tscStrcmp(record->getName(), name) == 0;
}

void MenuScreen::setWidgetsEnabled(bool enabled) {
    for (WidgetRecord* r = getFirstWidget(); r; r = r->getNext()) r->getWidget()->setEnabled(enabled);
}

void MenuScreen::destroyWidgets() {
    delete m_widgets;
    m_widgets = nullptr;
    m_keyboard = nullptr;
    m_pressedWidget = nullptr;
}

// The focused widget's action goes through the virtual onAction, so a derived screen handles it
// like a direct press. The comparison with the widget stops endless recursion when "softleft"
// itself has the focus.
void MenuScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "softleft")) {
        TSeGuiComponent* focused = m_focusGroup ? m_focusGroup->getFocused() : nullptr;
        if (focused && focused != widget)
            onAction(focused);
    } else if (isWidgetNamed(widget, "softright")) {
        back(widget, static_cast<int32_t>(TSC_KEY_A));
    }
}

// One press can be reported by several widgets on the pointer's path; the first keeps it until the
// release.
void MenuScreen::onPointerDown(TSeGuiComponent* widget, int32_t, int32_t) {
    if (m_pressedWidget)
        return;
    m_pressedWidget = widget;
    playSound(SFX_MENU_MOVE);
}

// contains() takes absolute positions: for a widget at (100, 40), a release at (5, 6) is tested as
// (105, 46).
void MenuScreen::onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) {
    // The positions are relative to the widget.
    if (widget == m_pressedWidget && widget->contains(x + widget->getAbsoluteX(), y + widget->getAbsoluteY()))
        playSound(SFX_MENU_SELECT);
    m_pressedWidget = nullptr;
}

bool MenuScreen::keyboardInUse() const {
    return m_keyboard && m_focusGroup && m_focusGroup->getFocused() &&
           m_focusGroup->getFocused() == m_keyboard->getTarget();
}

void MenuScreen::lockAndMove(int32_t code, bool next) {
    (next ? m_pendingNext : m_pendingPrevious) = true;
    m_lockedKey = code;
    m_navigationLocked = true;
}

// While the lock is held every key is ignored here, back and confirm included. Cursor steps that
// stay inside the keyboard set no lock, so they can repeat while the key is held.
void MenuScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    if (m_navigationLocked)
        return;
    const bool keyboard = keyboardInUse();
    switch (code) {
        case static_cast<int32_t>(TSC_KEY_UP):
        case kAltKeyUp:
        case static_cast<int32_t>(TSC_KEY_DOWN):
        case kAltKeyDown: {
            const bool down = code == static_cast<int32_t>(TSC_KEY_DOWN) || code == kAltKeyDown;
            // Inside the keyboard the cursor moves; only leaving its edge moves the focus.
            if (keyboard && !(down ? m_keyboard->moveDown() : m_keyboard->moveUp()))
                return;
            lockAndMove(code, down);
            if (!keyboard)
                playSound(SFX_MENU_MOVE);
            return;
        }
        // Left and right move the focus only when the keyboard's cursor leaves its edge; without
        // the keyboard they do nothing.
        case static_cast<int32_t>(TSC_KEY_LEFT):
            if (keyboard && m_keyboard->moveLeft())
                lockAndMove(code, false);
            return;
        case static_cast<int32_t>(TSC_KEY_RIGHT):
            if (keyboard && m_keyboard->moveRight())
                lockAndMove(code, true);
            return;
        case static_cast<int32_t>(TSC_KEY_A):
            playSound(SFX_MENU_SELECT);
            back(widget, code);
            return;
        case static_cast<int32_t>(TSC_KEY_START):
            onAction(m_focusGroup ? m_focusGroup->getFocused() : nullptr);
            playSound(SFX_MENU_SELECT);
            // Asked again after the action, because the action may have moved the focus or left
            // the screen.
            if (keyboardInUse())
                m_keyboard->pressCursorKey();
            return;
        default:
            return;
    }
}

void MenuScreen::onControlKeyUp(TSeGuiComponent*, int32_t code) {
    // Only the key that set the lock opens it; releasing another key in the meantime changes
    // nothing.
    if (m_navigationLocked && code == m_lockedKey)
        m_navigationLocked = false;
    if (code == static_cast<int32_t>(TSC_KEY_START) && keyboardInUse())
        m_keyboard->releaseCursorKey();
}
