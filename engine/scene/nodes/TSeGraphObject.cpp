/*
 * Gives scene objects their identity, name, attributes and tree links. Parent and siblings are
 * stored as indices and looked up in the graph on each call, so before init these lookups return
 * null. The ancestor and name searches are built on those lookups. The object owns its name and
 * attribute records, and the destructor frees both.
 */
#include "engine/scene/nodes/TSeGraphObject.h"

#include <cstring>
#include <new>

#include "engine/core/text/TScString.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

TSeGraphObject::~TSeGraphObject() {
    delete[] m_name;
    TSeGraphAttribute* a = m_attributes;
    while (a) {
        // Read before the record is deleted, because the link lives inside it.
        TSeGraphAttribute* next = a->next;
        delete[] a->data;
        delete a;
        a = next;
    }
}

bool TSeGraphObject::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    m_graph = graph;
    m_index = index;
    m_typeId = typeId;
    return true;
}

void TSeGraphObject::addAttribute(const void* data, uint32_t size) {
    // Null data is accepted with size 0, which adds a record without a payload.
    if (size > 0 && !data)
        return;
    TSeGraphAttribute* record = new (std::nothrow) TSeGraphAttribute{nullptr, nullptr, size};
    if (!record)
        return;
    if (size > 0) {
        record->data = new (std::nothrow) uint8_t[size];
        if (!record->data) {
            // The record is not linked yet, so a failed payload allocation leaves the list as it
            // was.
            delete record;
            return;
        }
        std::memcpy(record->data, data, size);
    }
    // Walks the links rather than the records, so an empty list needs no special case. Appending
    // keeps insertion order, which getAttribute counts by.
    TSeGraphAttribute** tail = &m_attributes;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
}

void TSeGraphObject::setName(const char* name) {
    delete[] m_name;
    m_name = tscStrdup(name);
    // Registration needs the graph, so a name set before init is kept here but not added to the
    // graph.
    if (m_name && m_graph)
        m_graph->addName(m_name, this);
}

TSeGraphObject* TSeGraphObject::getParent() const {
    return m_graph ? m_graph->getObject(m_parentIndex) : nullptr;
}

TSeGraphObject* TSeGraphObject::getPrevSibling() const {
    return m_graph ? m_graph->getObject(m_prevSiblingIndex) : nullptr;
}

TSeGraphObject* TSeGraphObject::getNextSibling() const {
    return m_graph ? m_graph->getObject(m_nextSiblingIndex) : nullptr;
}

const TSeGraphAttribute* TSeGraphObject::getAttribute(int32_t n) const {
    if (n < 0)
        return nullptr;
    const TSeGraphAttribute* a = m_attributes;
    // With three records, n = 1 takes one step to the second, and n = 3 runs off the end and gives
    // null.
    for (; a && n > 0; --n) a = a->next;
    return a;
}

// For each ancestor of this object, itself included, the other's whole chain is scanned, so the
// first match is the nearest common one. An object and its own parent give the parent; separate
// trees give null.
TSeGraphObject* TSeGraphObject::findCommonAncestor(const TSeGraphObject* other) const {
    for (const TSeGraphObject* a = this; a; a = a->getParent()) {
        for (const TSeGraphObject* b = other; b; b = b->getParent()) {
            if (a == b)
                return const_cast<TSeGraphObject*>(a);
        }
    }
    return nullptr;
}

int32_t TSeGraphObject::findCommonAncestorIndex(int32_t otherIndex) const {
    const TSeGraphObject* other = m_graph ? m_graph->getObject(otherIndex) : nullptr;
    const TSeGraphObject* ancestor = other ? findCommonAncestor(other) : nullptr;
    return ancestor ? ancestor->getIndex() : -1;
}

TSeGraphObject* TSeGraphObject::findDescendant(const char* name) const {
    if (!name)
        return nullptr;
    if (m_name && tscStrcmp(m_name, name) == 0)
        return const_cast<TSeGraphObject*>(this);
    // Guards the cast below, which is valid only for group types.
    if (!tseIsGroupType(m_typeId))
        return nullptr;
    const TSeGraphGroup* group = static_cast<const TSeGraphGroup*>(this);
    // Direct leaf children are compared before any child group is entered, so a leaf here wins
    // over an equally named object deeper down or a child group of that name.
    static const TSeGraphGroup::ChildList kLeafOrder[] = {
        TSeGraphGroup::LIST_CAMERAS,       TSeGraphGroup::LIST_GEOMETRIES,  TSeGraphGroup::LIST_HELPERS,
        TSeGraphGroup::LIST_SOUND_SOURCES, TSeGraphGroup::LIST_MICROPHONES, TSeGraphGroup::LIST_COLLIDERS};
    for (TSeGraphGroup::ChildList list : kLeafOrder) {
        for (const TSeGraphObject* child = group->getFirst(list); child; child = child->getNextSibling()) {
            const char* childName = child->getName();
            if (childName && tscStrcmp(childName, name) == 0)
                return const_cast<TSeGraphObject*>(child);
        }
    }
    // Depth first: one child group's whole subtree is searched before the next group. Among
    // duplicates in different groups, the one in the group nearer the front of the list is
    // returned.
    for (const TSeGraphGroup* child = group->getFirstGroup(); child; child = child->getNextGroup()) {
        if (TSeGraphObject* found = child->findDescendant(name))
            return found;
    }
    return nullptr;
}
