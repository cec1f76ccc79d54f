/*
 * Ties each widget to a layout name in a singly linked list that owns its records, which in turn
 * own their widgets. Lookups walk from the newest record, and destruction follows the same order.
 */
#include "game/app/screens/WidgetRecord.h"

#include <new>

#include "engine/core/text/TScString.h"
#include "engine/gui/TSeGuiComponent.h"

WidgetRecord* WidgetRecord::create(int32_t index, const char* name, TSeGuiComponent* widget) {
    char* copy = tscStrdup(name);
    // A null name is allowed and makes a record that find never returns; only a failed copy of a
    // real name counts as failure.
    if (name && !copy)
        return nullptr;
    WidgetRecord* record = new (std::nothrow) WidgetRecord(index, copy, widget);
    if (!record)
        delete[] copy;
    return record;
}

WidgetRecord::~WidgetRecord() {
    // The parent is read from the widget, so detaching has to come before the delete; otherwise
    // the parent would keep a dangling child.
    if (m_widget && m_widget->getParent())
        m_widget->getParent()->removeChild(m_widget);
    delete m_widget;
    delete[] m_name;
}

WidgetList::~WidgetList() {
    while (m_head) {
        // The link is saved first because it lives in the record being deleted.
        WidgetRecord* next = m_head->m_next;
        delete m_head;
        m_head = next;
    }
}

// The record must not be null or already in a list, since its link is overwritten.
void WidgetList::add(WidgetRecord* record) {
    record->m_next = m_head;
    m_head = record;
}

WidgetRecord* WidgetList::find(const char* name) const {
    for (WidgetRecord* r = m_head; r; r = r->m_next) {
        if (name && r->m_name && tscStrcmp(r->m_name, name) == 0)
            return r;
    }
    return nullptr;
}

WidgetRecord* WidgetList::findWidget(const TSeGuiComponent* widget) const {
    for (WidgetRecord* r = m_head; r; r = r->m_next) {
        if (r->m_widget == widget)
            return r;
    }
    return nullptr;
}
