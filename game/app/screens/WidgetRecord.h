#pragma once
// One widget a menu screen made from its layout, found by its layout name, and the screen's list
// of them, newest first. A record owns its widget and a copy of the name; the list owns its
// records. Deleting a record takes the widget out of its parent's children first, and the list
// deletes newest first, so children always go before the widgets that hold them.

#include <cstdint>

class TSeGuiComponent;

class WidgetRecord {
public:
    // Null when memory runs out; the widget then stays the caller's.
    static WidgetRecord* create(int32_t index, const char* name, TSeGuiComponent* widget);
    virtual ~WidgetRecord();
    // For a record made before its widget: takes it (owned).
    void adoptWidget(TSeGuiComponent* widget) { m_widget = widget; }

    // The widget's record number in the layout file.
    int32_t getIndex() const { return m_index; }
    const char* getName() const { return m_name; }
    TSeGuiComponent* getWidget() const { return m_widget; }
    WidgetRecord* getNext() const { return m_next; }

private:
    friend class WidgetList;
    WidgetRecord(int32_t index, char* name, TSeGuiComponent* widget)
        : m_index(index), m_name(name), m_widget(widget) {}
    WidgetRecord(const WidgetRecord&) = delete;
    WidgetRecord& operator=(const WidgetRecord&) = delete;

    int32_t m_index;
    char* m_name;
    TSeGuiComponent* m_widget;
    WidgetRecord* m_next = nullptr;
};

class WidgetList {
public:
    WidgetList() = default;
    ~WidgetList();
    WidgetList(const WidgetList&) = delete;
    WidgetList& operator=(const WidgetList&) = delete;

    // The record becomes the head (owned).
    void add(WidgetRecord* record);
    WidgetRecord* getFirst() const { return m_head; }
    // The newest record of exactly that name (case-sensitive), or null.
    WidgetRecord* find(const char* name) const;
    // The record of that widget, or null.
    WidgetRecord* findWidget(const TSeGuiComponent* widget) const;

private:
    WidgetRecord* m_head = nullptr;
};
