#pragma once
// The base of every GUI widget and of a screen's root: a rectangle in a tree of components, with a
// position relative to its parent and a cached absolute screen position, a layer that orders it
// among its siblings, visible / enabled / pressed / focused flags, an optional focus group, the
// keys that move the focus or operate it, and listeners told of its actions and input. The base
// paints only its visible children.
//
// Nothing here is owned: neither the children nor the listeners nor the focus group. Destroying a
// component leaves its parent's child list and its group alone, so the owner of a widget tree
// destroys the focus group and every widget together. Coordinates are integer screen pixels; key
// codes are plain integers (platform codes below TSC_KEY_UP, engine codes from it on). Main thread
// only.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"

class TSeGuiFocusGroup;
class TSeGuiListener;

class TSeGuiComponent {
public:
    TSeGuiComponent();
    virtual ~TSeGuiComponent();
    TSeGuiComponent(const TSeGuiComponent&) = delete;
    TSeGuiComponent& operator=(const TSeGuiComponent&) = delete;

    // Set-up after construction: joins the focus group (the first member holds the focus) and
    // the parent's children. False when memory runs out; the component is then in no list.
    bool init(TSeGuiComponent* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer,
              bool visible, TSeGuiFocusGroup* focusGroup, int32_t tabIndex);

    // Tree. setParent stores only; addChild keeps the children ordered by layer, equal layers in
    // the order they arrive.
    virtual TSeGuiComponent* getParent() const;
    virtual void setParent(TSeGuiComponent* parent);
    virtual void addChild(TSeGuiComponent* child);
    // The count before removal, or -1 when the child is not in the list.
    virtual int32_t removeChild(TSeGuiComponent* child);
    virtual int32_t removeAllChildren();
    int32_t getChildCount() const { return m_children.size(); }
    TSeGuiComponent* getChild(int32_t index) const;

    // Geometry. Moves relayout the subtree; size and layer changes do not.
    virtual int32_t getX() const;
    virtual int32_t getY() const;
    virtual int32_t getWidth() const;
    virtual int32_t getHeight() const;
    virtual int32_t getLayer() const;
    virtual void setX(int32_t x);
    virtual void setY(int32_t y);
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);
    // Re-inserts the component among its parent's children by the new layer.
    virtual void setLayer(int32_t layer);
    virtual void getPosition(int32_t& x, int32_t& y) const;
    virtual void getSize(int32_t& width, int32_t& height) const;
    virtual void setPosition(int32_t x, int32_t y);
    virtual void setSize(int32_t width, int32_t height);
    virtual int32_t getAbsoluteX() const;
    virtual int32_t getAbsoluteY() const;
    virtual void getAbsolutePosition(int32_t& x, int32_t& y) const;
    // Recomputes the absolute position from the parent's, then every child's.
    virtual void layout();
    // Screen coordinates; right and bottom edges are outside; a size of -1 is unbounded.
    virtual bool contains(int32_t x, int32_t y) const;

    virtual void paint();

    virtual void addListener(TSeGuiListener* listener);
    virtual void removeListener(TSeGuiListener* listener);

    // Input entering from the parent; true when consumed. The base rules: focus keys first (key
    // down and up only), then the own listeners, then the children in child order until one
    // consumes.
    virtual bool onKeyDown(int32_t key);
    virtual bool onKeyUp(int32_t key);
    virtual bool onChar(int32_t ch);
    virtual bool onControlKeyDown(int32_t code);
    virtual bool onControlKeyUp(int32_t code);
    // Screen coordinates.
    virtual bool onPointerDown(int32_t x, int32_t y);
    virtual bool onPointerUp(int32_t x, int32_t y);
    virtual bool onPointerMove(int32_t x, int32_t y);

    // Tell every listener, in list order; one added meanwhile is told too. Pointer positions are
    // relative to the absolute position.
    virtual void notifyAction();
    virtual void notifyKeyDown(int32_t key);
    virtual void notifyKeyUp(int32_t key);
    virtual void notifyChar(int32_t ch);
    virtual void notifyControlKeyDown(int32_t code);
    virtual void notifyControlKeyUp(int32_t code);
    virtual void notifyPointerDown(int32_t x, int32_t y);
    virtual void notifyPointerUp(int32_t x, int32_t y);
    virtual void notifyPointerMove(int32_t x, int32_t y);

    // Flags. Hiding or disabling the focused member of a group moves the group's focus on.
    virtual bool getKeysWithoutFocus() const;
    virtual void setKeysWithoutFocus(bool keys);
    virtual bool isPressed() const;
    virtual void setPressed(bool pressed);
    virtual bool isVisible() const;
    virtual void setVisible(bool visible);
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);

    // Focus. Setting the tab index re-sorts the component in its group.
    virtual int32_t getTabIndex() const;
    virtual void setTabIndex(int32_t index);
    virtual TSeGuiFocusGroup* getFocusGroup() const;
    virtual void setFocusGroup(TSeGuiFocusGroup* group);
    virtual bool hasFocus() const;
    virtual void requestFocus();
    // Written by the focus group; widgets extend it (a button disarms on losing the focus).
    virtual void setFocused(bool focused);
    // -1 is no key.
    virtual int32_t getNextFocusKey() const;
    virtual int32_t getPreviousFocusKey() const;
    virtual void setNextFocusKey(int32_t key);
    virtual void setPreviousFocusKey(int32_t key);
    // The keys that operate buttons.
    virtual int32_t getActionKey1() const;
    virtual int32_t getActionKey2() const;
    virtual void setActionKey1(int32_t key);
    virtual void setActionKey2(int32_t key);

    // The base paint: every visible child in list order.
    void paintChildren();

protected:
    bool isActionKey(int32_t key) const { return key == getActionKey1() || key == getActionKey2(); }

private:
    TSeGuiListener* listenerAt(int32_t index) const;
    // Offers an event to the children, in order, re-reading the count each time, until one
    // consumes it. `eligible` picks the children that may hear it.
    template <class Eligible, class Deliver>
    bool offerToChildren(Eligible eligible, Deliver deliver);
    template <class Tell>
    void tellListeners(Tell tell);
    bool takesKeysFromParent() const;

    TSeGuiComponent* m_parent = nullptr;
    TScDynamicArray m_children;   // TSeGuiComponent*, not owned
    TScDynamicArray m_listeners;  // TSeGuiListener*, not owned
    TSeGuiFocusGroup* m_focusGroup = nullptr;
    int32_t m_tabIndex = 0;
    bool m_focused = false;
    int32_t m_nextFocusKey = 9;
    int32_t m_previousFocusKey = -1;
    int32_t m_absoluteX = 0;
    int32_t m_absoluteY = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_layer = 0;
    bool m_pressed = false;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_keysWithoutFocus = false;
    int32_t m_actionKey1 = 13;
    int32_t m_actionKey2 = 32;
};
