/*
 * Implements a node of the GUI tree: it keeps its children sorted by layer, paints them in that
 * order and passes input down to them. init must succeed before the node is used, as it fills the
 * fields, allocates both lists and links the node to its focus group and parent. Positions are
 * relative to the parent; layout turns them into cached absolute ones, which hit testing and
 * pointer events rely on. An input event is told to the node's own listeners first and then
 * offered to suitable children until one returns true. Keyboard focus is a flag on the node, while
 * moving it is left to the focus group.
 */
#include "engine/gui/TSeGuiComponent.h"

#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/TSeGuiListener.h"

namespace {

constexpr int32_t kChildCapacity = 5;
constexpr int32_t kListenerCapacity = 3;

}  // namespace

// The lists know only the size of an element, here a pointer. That is why elements are passed in
// by address (&child) and read back through a pointer to a pointer.
TSeGuiComponent::TSeGuiComponent()
    : m_children(static_cast<int32_t>(sizeof(TSeGuiComponent*))),
      m_listeners(static_cast<int32_t>(sizeof(TSeGuiListener*))) {}

// Nothing is unlinked or deleted here. Whoever destroys a component must first take it out of its
// parent and focus group, which hold plain pointers to it.
TSeGuiComponent::~TSeGuiComponent() {}

bool TSeGuiComponent::init(TSeGuiComponent* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t layer, bool visible, TSeGuiFocusGroup* focusGroup, int32_t tabIndex) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_layer = layer;
    m_visible = visible;
    m_tabIndex = tabIndex;
    m_pressed = false;
    m_enabled = true;
    m_keysWithoutFocus = false;
    m_actionKey1 = 13;
    m_actionKey2 = 32;
    m_focused = false;
    m_nextFocusKey = 9;
    m_previousFocusKey = -1;
    // Cleared first because setFocusGroup leaves the old group whenever this pointer is not null.
    m_focusGroup = nullptr;

    // On failure both lists are set back to capacity 0, and the component has joined neither group
    // nor parent, so there is nothing to unlink.
    if (!m_children.allocate(kChildCapacity) || !m_listeners.allocate(kListenerCapacity)) {
        m_children.setCapacity(0);
        m_listeners.setCapacity(0);
        return false;
    }
    // Linking comes after the fields are set: addChild reads the layer, and the group is handed a
    // component whose tab index is already valid.
    setFocusGroup(focusGroup);
    setParent(parent);
    if (parent)
        parent->addChild(this);
    layout();
    return true;
}

TSeGuiComponent* TSeGuiComponent::getParent() const {
    return m_parent;
}

// Stores the upward link only. The parent's child list and the absolute position stay as they are
// until addChild and layout are called, as init does.
void TSeGuiComponent::setParent(TSeGuiComponent* parent) {
    m_parent = parent;
}

// Inserts behind all children of the same or a lower layer: with layers 0, 1, 1, 3 a new child of
// layer 1 goes to index 3. The child's own parent pointer is not touched, and a null child is
// ignored.
void TSeGuiComponent::addChild(TSeGuiComponent* child) {
    if (!child)
        return;
    const int32_t n = m_children.size();
    int32_t at = 0;
    while (at < n && getChild(at)->getLayer() <= child->getLayer()) ++at;
    m_children.insert(at, &child);
}

// Returns -1 when the child is not in the list. The child is not deleted and keeps its parent
// pointer.
int32_t TSeGuiComponent::removeChild(TSeGuiComponent* child) {
    const int32_t at = m_children.find(&child);
    return at < 0 ? -1 : m_children.remove(at);
}

// Empties the list without deleting the children or clearing their parent pointers.
int32_t TSeGuiComponent::removeAllChildren() {
    while (m_children.size() > 0) m_children.remove(0);
    return 0;
}

// The slot is dereferenced at once, so index must lie between 0 and the child count minus 1.
TSeGuiComponent* TSeGuiComponent::getChild(int32_t index) const {
    return *static_cast<TSeGuiComponent* const*>(m_children.get(index));
}

int32_t TSeGuiComponent::getX() const {
    return m_x;
}

int32_t TSeGuiComponent::getY() const {
    return m_y;
}

int32_t TSeGuiComponent::getWidth() const {
    return m_width;
}

int32_t TSeGuiComponent::getHeight() const {
    return m_height;
}

int32_t TSeGuiComponent::getLayer() const {
    return m_layer;
}

void TSeGuiComponent::setX(int32_t x) {
    m_x = x;
    layout();
}

void TSeGuiComponent::setY(int32_t y) {
    m_y = y;
    layout();
}

// Needs no layout, as absolute positions do not depend on sizes.
void TSeGuiComponent::setWidth(int32_t width) {
    m_width = width;
}

void TSeGuiComponent::setHeight(int32_t height) {
    m_height = height;
}

// Inserting again restores the parent's sort order. The component ends up behind its equals in the
// list, so even setting the same layer again makes it paint after them.
void TSeGuiComponent::setLayer(int32_t layer) {
    m_layer = layer;
    if (m_parent) {
        m_parent->removeChild(this);
        m_parent->addChild(this);
    }
}

void TSeGuiComponent::getPosition(int32_t& x, int32_t& y) const {
    x = m_x;
    y = m_y;
}

void TSeGuiComponent::getSize(int32_t& width, int32_t& height) const {
    width = m_width;
    height = m_height;
}

// Sets both coordinates before a single layout, where setX and setY would walk the subtree twice.
void TSeGuiComponent::setPosition(int32_t x, int32_t y) {
    m_x = x;
    m_y = y;
    layout();
}

void TSeGuiComponent::setSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
}

// The value cached by the last layout, not worked out on request.
int32_t TSeGuiComponent::getAbsoluteX() const {
    return m_absoluteX;
}

int32_t TSeGuiComponent::getAbsoluteY() const {
    return m_absoluteY;
}

void TSeGuiComponent::getAbsolutePosition(int32_t& x, int32_t& y) const {
    x = m_absoluteX;
    y = m_absoluteY;
}

// Works from the top down, since each child adds its offset to the parent's fresh absolute
// position: a parent at 100 with a child at 20 and a grandchild at 5 gives 120 and 125.
void TSeGuiComponent::layout() {
    if (m_parent) {
        // Positions wrap rather than overflow: a tree that far off screen is simply off screen.
        m_absoluteX = static_cast<int32_t>(static_cast<uint32_t>(m_parent->getAbsoluteX()) +
                                           static_cast<uint32_t>(m_x));
        m_absoluteY = static_cast<int32_t>(static_cast<uint32_t>(m_parent->getAbsoluteY()) +
                                           static_cast<uint32_t>(m_y));
    } else {
        m_absoluteX = m_x;
        m_absoluteY = m_y;
    }
    for (int32_t i = 0; i < m_children.size(); ++i) getChild(i)->layout();
}

// The right and bottom edges are outside: at absolute x 10 with width 5, columns 10 to 14 count. A
// size of -1 means no limit in that direction, and 0 contains nothing. The sums are 64-bit so that
// a large position plus size cannot overflow.
bool TSeGuiComponent::contains(int32_t x, int32_t y) const {
    if (x < m_absoluteX || y < m_absoluteY)
        return false;
    const bool insideX = m_width == -1 || int64_t(x) < int64_t(m_absoluteX) + m_width;
    const bool insideY = m_height == -1 || int64_t(y) < int64_t(m_absoluteY) + m_height;
    return insideX && insideY;
}

void TSeGuiComponent::paint() {
    paintChildren();
}

// Higher layers come later in the list and so paint over lower ones. Skipping a hidden child skips
// its whole subtree.
void TSeGuiComponent::paintChildren() {
    // A child may change the list while painting, so the count is read each time.
    for (int32_t i = 0; i < m_children.size(); ++i) {
        TSeGuiComponent* child = getChild(i);
        if (child->isVisible())
            child->paint();
    }
}

void TSeGuiComponent::addListener(TSeGuiListener* listener) {
    m_listeners.add(&listener);
}

void TSeGuiComponent::removeListener(TSeGuiListener* listener) {
    m_listeners.removeValue(&listener);
}

TSeGuiListener* TSeGuiComponent::listenerAt(int32_t index) const {
    return *static_cast<TSeGuiListener* const*>(m_listeners.get(index));
}

// The size is read again at each step, so a listener that is removed during a call cannot leave
// the index past the end.
template <class Tell>
void TSeGuiComponent::tellListeners(Tell tell) {
    for (int32_t i = 0; i < m_listeners.size(); ++i) tell(listenerAt(i));
}

// Asks in list order, lowest layer first, and stops at the first child that returns true. A child
// that returns false has still handled the event, and its listeners have heard it.
template <class Eligible, class Deliver>
bool TSeGuiComponent::offerToChildren(Eligible eligible, Deliver deliver) {
    for (int32_t i = 0; i < m_children.size(); ++i) {
        TSeGuiComponent* child = getChild(i);
        if (eligible(child) && deliver(child))
            return true;
    }
    return false;
}

// Decides whether a parent passes keys on. It applies at each level: a focused component inside a
// container gets keys from above only if that container has focus itself or takes keys without it.
bool TSeGuiComponent::takesKeysFromParent() const {
    return isEnabled() && (hasFocus() || getKeysWithoutFocus());
}

// With focus and a group, the focus keys are used up before listeners or children see them.
// Without either, they are treated like other keys.
bool TSeGuiComponent::onKeyDown(int32_t key) {
    if (hasFocus() && m_focusGroup) {
        if (key == getNextFocusKey()) {
            m_focusGroup->focusNext();
            return true;
        }
        if (key == getPreviousFocusKey()) {
            m_focusGroup->focusPrevious();
            return true;
        }
    }
    notifyKeyDown(key);
    return offerToChildren([](TSeGuiComponent* c) { return c->takesKeysFromParent(); },
                           [key](TSeGuiComponent* c) { return c->onKeyDown(key); });
}

bool TSeGuiComponent::onKeyUp(int32_t key) {
    // Nobody hears the release of a focus key, whoever has the focus.
    if (key == getNextFocusKey() || key == getPreviousFocusKey())
        return true;
    notifyKeyUp(key);
    return offerToChildren([](TSeGuiComponent* c) { return c->takesKeysFromParent(); },
                           [key](TSeGuiComponent* c) { return c->onKeyUp(key); });
}

// Characters are not compared with the focus keys, so they go to listeners and children
// unfiltered.
bool TSeGuiComponent::onChar(int32_t ch) {
    notifyChar(ch);
    return offerToChildren([](TSeGuiComponent* c) { return c->takesKeysFromParent(); },
                           [ch](TSeGuiComponent* c) { return c->onChar(ch); });
}

bool TSeGuiComponent::onControlKeyDown(int32_t code) {
    notifyControlKeyDown(code);
    return offerToChildren([](TSeGuiComponent* c) { return c->takesKeysFromParent(); },
                           [code](TSeGuiComponent* c) { return c->onControlKeyDown(code); });
}

bool TSeGuiComponent::onControlKeyUp(int32_t code) {
    notifyControlKeyUp(code);
    return offerToChildren([](TSeGuiComponent* c) { return c->takesKeysFromParent(); },
                           [code](TSeGuiComponent* c) { return c->onControlKeyUp(code); });
}

// Takes absolute coordinates and hands them on unchanged, while listeners get them relative to the
// component: a press at (130, 45) on one at (100, 40) is heard as (30, 5). A child runs this after
// its parent, so the innermost component pressed asks for focus last.
bool TSeGuiComponent::onPointerDown(int32_t x, int32_t y) {
    setPressed(true);
    // The group focuses the component before its listeners hear the press.
    if (m_focusGroup)
        m_focusGroup->setFocus(this);
    notifyPointerDown(x - getAbsoluteX(), y - getAbsoluteY());
    return offerToChildren(
        [x, y](TSeGuiComponent* c) { return c->isEnabled() && c->isVisible() && c->contains(x, y); },
        [x, y](TSeGuiComponent* c) { return c->onPointerDown(x, y); });
}

bool TSeGuiComponent::onPointerUp(int32_t x, int32_t y) {
    // Cleared before the listeners are told, so isPressed is already false when they hear the
    // release.
    setPressed(false);
    notifyPointerUp(x - getAbsoluteX(), y - getAbsoluteY());
    // A pressed child hears the release even after the pointer has left it.
    return offerToChildren(
        [x, y](TSeGuiComponent* c) {
            return c->isEnabled() && c->isVisible() && (c->contains(x, y) || c->isPressed());
        },
        [x, y](TSeGuiComponent* c) { return c->onPointerUp(x, y); });
}

// A pressed child keeps getting moves outside its area, so listeners can see coordinates that are
// negative or beyond its size: pointer x 90 on a component at 100 arrives as -10.
bool TSeGuiComponent::onPointerMove(int32_t x, int32_t y) {
    notifyPointerMove(x - getAbsoluteX(), y - getAbsoluteY());
    return offerToChildren(
        [x, y](TSeGuiComponent* c) {
            return c->isEnabled() && c->isVisible() && (c->contains(x, y) || c->isPressed());
        },
        [x, y](TSeGuiComponent* c) { return c->onPointerMove(x, y); });
}

// Like the other notify methods, passes this along, so one listener can serve several components
// and tell them apart.
void TSeGuiComponent::notifyAction() {
    tellListeners([this](TSeGuiListener* l) { l->onAction(this); });
}

void TSeGuiComponent::notifyKeyDown(int32_t key) {
    tellListeners([this, key](TSeGuiListener* l) { l->onKeyDown(this, key); });
}

void TSeGuiComponent::notifyKeyUp(int32_t key) {
    tellListeners([this, key](TSeGuiListener* l) { l->onKeyUp(this, key); });
}

void TSeGuiComponent::notifyChar(int32_t ch) {
    tellListeners([this, ch](TSeGuiListener* l) { l->onChar(this, ch); });
}

void TSeGuiComponent::notifyControlKeyDown(int32_t code) {
    tellListeners([this, code](TSeGuiListener* l) { l->onControlKeyDown(this, code); });
}

void TSeGuiComponent::notifyControlKeyUp(int32_t code) {
    tellListeners([this, code](TSeGuiListener* l) { l->onControlKeyUp(this, code); });
}

void TSeGuiComponent::notifyPointerDown(int32_t x, int32_t y) {
    tellListeners([this, x, y](TSeGuiListener* l) { l->onPointerDown(this, x, y); });
}

void TSeGuiComponent::notifyPointerUp(int32_t x, int32_t y) {
    tellListeners([this, x, y](TSeGuiListener* l) { l->onPointerUp(this, x, y); });
}

void TSeGuiComponent::notifyPointerMove(int32_t x, int32_t y) {
    tellListeners([this, x, y](TSeGuiListener* l) { l->onPointerMove(this, x, y); });
}

bool TSeGuiComponent::getKeysWithoutFocus() const {
    return m_keysWithoutFocus;
}

// Set this on a container whose children should get keys while the container itself is not
// focused.
void TSeGuiComponent::setKeysWithoutFocus(bool keys) {
    m_keysWithoutFocus = keys;
}

bool TSeGuiComponent::isPressed() const {
    return m_pressed;
}

void TSeGuiComponent::setPressed(bool pressed) {
    m_pressed = pressed;
}

bool TSeGuiComponent::isVisible() const {
    return m_visible;
}

// The flag changes before the group moves the focus, so the component already reports itself
// hidden. Only its own focus is checked, not that of its children, and showing it again does not
// bring focus back.
void TSeGuiComponent::setVisible(bool visible) {
    m_visible = visible;
    if (!visible && m_focusGroup && hasFocus())
        m_focusGroup->focusNext();
}

bool TSeGuiComponent::isEnabled() const {
    return m_enabled;
}

// Passes focus on as setVisible does, again with the new state stored first.
void TSeGuiComponent::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled && m_focusGroup && hasFocus())
        m_focusGroup->focusNext();
}

int32_t TSeGuiComponent::getTabIndex() const {
    return m_tabIndex;
}

// Leaves and rejoins the group so that add sees the new index.
void TSeGuiComponent::setTabIndex(int32_t index) {
    m_tabIndex = index;
    if (m_focusGroup) {
        m_focusGroup->remove(this);
        m_focusGroup->add(this);
    }
}

TSeGuiFocusGroup* TSeGuiComponent::getFocusGroup() const {
    return m_focusGroup;
}

// Leaves the old group before joining the new one; null only leaves. The pointer is updated before
// add is called.
void TSeGuiComponent::setFocusGroup(TSeGuiFocusGroup* group) {
    if (m_focusGroup)
        m_focusGroup->remove(this);
    m_focusGroup = group;
    if (m_focusGroup)
        m_focusGroup->add(this);
}

bool TSeGuiComponent::hasFocus() const {
    return m_focused;
}

// Without a group nothing takes the flag from other components, so several such components can
// have focus at once.
void TSeGuiComponent::requestFocus() {
    if (m_focusGroup)
        m_focusGroup->setFocus(this);
    else
        setFocused(true);
}

// Sets the flag alone and tells no group; requestFocus is the way to move focus within one.
void TSeGuiComponent::setFocused(bool focused) {
    m_focused = focused;
}

int32_t TSeGuiComponent::getNextFocusKey() const {
    return m_nextFocusKey;
}

int32_t TSeGuiComponent::getPreviousFocusKey() const {
    return m_previousFocusKey;
}

// Counts for both press and release. If it changes between the two, the release of the old key is
// passed on like that of other keys.
void TSeGuiComponent::setNextFocusKey(int32_t key) {
    m_nextFocusKey = key;
}

void TSeGuiComponent::setPreviousFocusKey(int32_t key) {
    m_previousFocusKey = key;
}

int32_t TSeGuiComponent::getActionKey1() const {
    return m_actionKey1;
}

int32_t TSeGuiComponent::getActionKey2() const {
    return m_actionKey2;
}

// Only stored for readers of getActionKey1; onKeyDown here treats the action keys like other keys.
void TSeGuiComponent::setActionKey1(int32_t key) {
    m_actionKey1 = key;
}

void TSeGuiComponent::setActionKey2(int32_t key) {
    m_actionKey2 = key;
}
