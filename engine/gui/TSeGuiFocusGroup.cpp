/*
 * Keeps the members in ascending tab order and passes a single focus between them. Joining,
 * stepping forwards and stepping backwards all end in setFocus, which tells the old and the new
 * member through setFocused. A step searches circularly from the focused member's index for one
 * that is enabled and visible.
 */
#include "engine/gui/TSeGuiFocusGroup.h"

#include <new>

#include "engine/gui/TSeGuiComponent.h"

namespace {

constexpr int32_t kMemberCapacity = 10;

bool eligible(const TSeGuiComponent* c) {
    return c->isEnabled() && c->isVisible();
}

}  // namespace

TSeGuiFocusGroup::TSeGuiFocusGroup() : m_members(static_cast<int32_t>(sizeof(TSeGuiComponent*))) {}

TSeGuiFocusGroup::~TSeGuiFocusGroup() {}

TSeGuiFocusGroup* TSeGuiFocusGroup::create() {
    TSeGuiFocusGroup* group = new (std::nothrow) TSeGuiFocusGroup();
    if (!group)
        return nullptr;
    if (!group->m_members.allocate(kMemberCapacity)) {
        delete group;
        return nullptr;
    }
    return group;
}

TSeGuiComponent* TSeGuiFocusGroup::getMember(int32_t index) const {
    return *static_cast<TSeGuiComponent* const*>(m_members.get(index));
}

void TSeGuiFocusGroup::add(TSeGuiComponent* component) {
    if (!component)
        return;
    // After remove has emptied the list, m_current may still be set; the next component to join
    // then takes the focus from it.
    if (m_members.size() == 0)
        setFocus(component);
    const int32_t n = m_members.size();
    // Passing equal indices keeps joining order: with 1, 2, 2 in the list, another 2 goes in at
    // position 3.
    int32_t at = 0;
    while (at < n && getMember(at)->getTabIndex() <= component->getTabIndex()) ++at;
    m_members.insert(at, &component);
}

void TSeGuiFocusGroup::remove(TSeGuiComponent* component) {
    m_members.removeValue(&component);
}

void TSeGuiFocusGroup::setFocus(TSeGuiComponent* component) {
    if (component == m_current)
        return;
    if (m_current)
        m_current->setFocused(false);
    // Changed between the two calls, so getFocused gives the old member during setFocused(false)
    // and the new one during setFocused(true).
    m_current = component;
    if (m_current)
        m_current->setFocused(true);
}

int32_t TSeGuiFocusGroup::indexOf(TSeGuiComponent* component) const {
    return m_members.find(&component);
}

template <class Order>
void TSeGuiFocusGroup::focusFirstEligible(Order order) {
    const int32_t n = m_members.size();
    // With member 2 of 4 focused, steps 1 to 3 try 3, 0 and 1. When m_current is not in the list,
    // i is -1 and one more step is allowed, so that all n members are tried.
    const int32_t i = indexOf(m_current);
    // Visits every member but the current one, starting next to it.
    for (int32_t step = 1; step < n + (i < 0 ? 1 : 0); ++step) {
        TSeGuiComponent* candidate = getMember(order(i, step, n));
        if (eligible(candidate)) {
            setFocus(candidate);
            return;
        }
    }
}

void TSeGuiFocusGroup::focusNext() {
    // From -1 (no current member) the search starts at member 0.
    focusFirstEligible([](int32_t i, int32_t step, int32_t n) { return (i + step) % n; });
}

void TSeGuiFocusGroup::focusPrevious() {
    // From -1 the search starts at the last member.
    focusFirstEligible([](int32_t i, int32_t step, int32_t n) { return ((i < 0 ? n : i) - step + n) % n; });
}
