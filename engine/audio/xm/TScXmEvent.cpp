/*
 * Keeps the event registrations in a linked list and offers them the cells passed to dispatch.
 * Removing or clearing during a dispatch only nulls the listener and sets m_marked; the outermost
 * dispatch sweeps those nodes out when it ends. m_count follows the live registrations, not the
 * nodes still linked.
 */
#include "engine/audio/xm/TScXmEvent.h"

#include <new>

TScXmEventList::~TScXmEventList() {
    Node* node = m_head;
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

bool TScXmEventList::add(const TScXmEvent& filter, TScXmEventListener* listener) {
    if (!listener)
        return false;
    Node* node = new (std::nothrow) Node{filter, listener, m_tail, nullptr};
    if (!node)
        return false;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    return true;
}

bool TScXmEventList::remove(const TScXmEventListener* listener) {
    if (!listener)
        return false;
    for (Node* node = m_head; node; node = node->next) {
        // A node already marked has a null listener and is passed over, so a second call finds the
        // listener's next registration.
        if (node->listener != listener)
            continue;
        --m_count;
        if (m_dispatchDepth > 0) {
            node->listener = nullptr;
            m_marked = true;
        } else {
            unlink(node);
        }
        return true;
    }
    return false;
}

void TScXmEventList::clear() {
    Node* node = m_head;
    while (node) {
        Node* next = node->next;
        if (m_dispatchDepth > 0) {
            node->listener = nullptr;
            m_marked = true;
        } else {
            delete node;
        }
        node = next;
    }
    // During a dispatch the ends must stay, since the loop and the sweep still need the chain.
    if (m_dispatchDepth == 0)
        m_head = m_tail = nullptr;
    m_count = 0;
}

void TScXmEventList::dispatch(int32_t note, int32_t instrument, int32_t volume, int32_t effectCode,
                              uint32_t parameter, TScXmPlayer* player) {
    // Note 5 with instrument 2 packs to 0x00020005; the mask keeps a negative note out of the
    // upper half.
    const uint32_t noteAndInstrument = (uint32_t(note) & 0xFFFFu) | (uint32_t(instrument) << 16);
    const uint32_t volumeAndEffect = (uint32_t(volume) & 0xFFFFu) | (uint32_t(effectCode) << 16);
    ++m_dispatchDepth;
    // Nodes stay linked until the outermost dispatch ends, so `next` is always valid here.
    for (Node* node = m_head; node; node = node->next) {
        // The listener is tested because an earlier callback may have removed it. A registration
        // added by a callback is appended and still hears this cell.
        if (node->listener && node->filter.matches(note, instrument, effectCode))
            node->listener->onEvent(noteAndInstrument, volumeAndEffect, parameter, player);
    }
    if (--m_dispatchDepth == 0 && m_marked)
        sweep();
}

void TScXmEventList::unlink(Node* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        m_tail = node->previous;
    delete node;
}

void TScXmEventList::sweep() {
    Node* node = m_head;
    while (node) {
        Node* next = node->next;
        if (!node->listener)
            unlink(node);
        node = next;
    }
    m_marked = false;
}
