#pragma once
// The focus order of the widgets of one screen and the member that has the focus. Members are
// kept sorted by tab index (equal indices in joining order); the first member to join holds the
// focus until a pointer down, a focus key or a focus move changes it. The group owns none of its
// members; the screen deletes the group before the widgets. Main thread only.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"

class TSeGuiComponent;

class TSeGuiFocusGroup {
public:
    // Null when memory runs out.
    static TSeGuiFocusGroup* create();
    virtual ~TSeGuiFocusGroup();
    TSeGuiFocusGroup(const TSeGuiFocusGroup&) = delete;
    TSeGuiFocusGroup& operator=(const TSeGuiFocusGroup&) = delete;

    // Inserts by tab index; the first member to join gets the focus.
    void add(TSeGuiComponent* component);
    // The focused member stays focused even when it is the one removed.
    void remove(TSeGuiComponent* component);
    // Unfocuses the current member and focuses the new one; the current one again does nothing.
    void setFocus(TSeGuiComponent* component);
    // -1 when not a member.
    int32_t indexOf(TSeGuiComponent* component) const;
    // The next / previous enabled and visible member, wrapping around and never the current one;
    // without such a member the focus stays where it is.
    void focusNext();
    void focusPrevious();
    TSeGuiComponent* getFocused() const { return m_current; }

    int32_t getMemberCount() const { return m_members.size(); }
    TSeGuiComponent* getMember(int32_t index) const;

private:
    TSeGuiFocusGroup();
    // Focuses the first eligible member of `order` (member indices), if any.
    template <class Order>
    void focusFirstEligible(Order order);

    TSeGuiComponent* m_current = nullptr;
    TScDynamicArray m_members;  // TSeGuiComponent*, not owned
};
