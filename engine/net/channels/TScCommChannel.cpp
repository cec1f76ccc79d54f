/*
 * Outgoing messages are copied into nodes linked by priority, and each flush turns some of them
 * into one datagram. The protocol first plans, then select picks messages of the head's class,
 * build writes them, removePlaced unlinks what went in, and afterSend settles the datagram. Nodes
 * move between the free list and the queue, while their messages come from the pool and return to
 * it. Incoming datagrams skip the queue: the protocol splits them into views in m_receive, which
 * the layer below consumes before receive returns.
 */
#include "engine/net/channels/TScCommChannel.h"

#include <new>

#include "engine/net/channels/TScReliableProtocol.h"
#include "engine/net/channels/TScUnreliableProtocol.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/scheduler/TScNetScheduler.h"

TScCommChannel::TScCommChannel(TScPacketLayer* next, int32_t datagramSize, int32_t messageCapacity,
                               int32_t window, int32_t kind)
    : TScForwardingLayer(next),
      m_pool(window),
      m_messageCapacity(messageCapacity),
      m_window(window > 0 ? window : 0),
      m_datagramSize(datagramSize),
      m_kind(kind) {}

TScCommChannel::~TScCommChannel() {
    // The task list must forget this channel before its parts go, or a later run would flush
    // through a deleted protocol.
    if (m_posted) {
        if (TScNetTaskList* tasks = tscNetTaskList())
            tasks->unpost(this);
    }
    releaseParts();
}

bool TScCommChannel::init() {
    if (m_posted)
        return true;
    // An earlier init that failed halfway leaves some arrays behind, and they are freed here
    // before new ones replace them.
    releaseParts();
    TScNetTaskList* tasks = tscNetTaskList();
    if (!tasks || (m_kind != TSC_COMM_UDP && m_kind != TSC_COMM_BLUETOOTH))
        return false;
    if (!m_pool.fill(m_messageCapacity))
        return false;
    m_nodes = new (std::nothrow) Node[static_cast<size_t>(m_window > 0 ? m_window : 1)];
    m_receive = new (std::nothrow) TScMessagePacket[RECEIVE_CAPACITY];
    // The array starts zeroed, so it reads as an empty selection. The slot beyond the capacity
    // leaves room for the terminating null.
    m_selection = new (std::nothrow) TScMessagePacket*[RECEIVE_CAPACITY + 1]();
    if (!m_nodes || !m_receive || !m_selection)
        return false;
    // With a window of 3 the free list runs node 0, 1, 2, null. With a window of 0 it stays empty,
    // so queueMessage refuses every message.
    for (int32_t i = 0; i < m_window; ++i) m_nodes[i].next = i + 1 < m_window ? &m_nodes[i + 1] : nullptr;
    m_free = m_window > 0 ? m_nodes : nullptr;
    if (m_kind == TSC_COMM_UDP)
        m_protocol = new (std::nothrow) TScReliableProtocol(m_window, m_datagramSize);
    else
        m_protocol = new (std::nothrow) TScUnreliableProtocol(m_datagramSize);
    // Posting comes last, so the task list never holds a channel whose protocol failed to start.
    if (m_protocol && m_protocol->init() && tasks->post(this) != 0) {
        m_posted = true;
        return true;
    }
    releaseParts();
    return false;
}

void TScCommChannel::releaseParts() {
    delete m_protocol;
    m_protocol = nullptr;
    delete[] m_nodes;
    m_nodes = nullptr;
    delete[] m_receive;
    m_receive = nullptr;
    delete[] m_selection;
    m_selection = nullptr;
    m_free = m_head = nullptr;
    m_queued = 0;
}

int32_t TScCommChannel::receive(TScPacket* datagram, int32_t flags) {
    const TScTaggedPacket* tagged = dynamic_cast<const TScTaggedPacket*>(datagram);
    if (!tagged || !m_protocol || !m_next)
        return 0;
    const int32_t count = m_protocol->parse(tagged, m_receive, RECEIVE_CAPACITY);
    // A receiver may close or delete the handler above, and this channel with it.
    TScLifeFlag::Watch watch(m_life);
    int32_t delivered = 0;
    for (int32_t i = 0; i < count; ++i) {
        delivered += m_next->receive(&m_receive[i], flags);
        // m_receive and m_next are gone with the channel, so only local variables may be touched
        // from here on.
        if (watch.destroyed())
            return delivered;
    }
    return delivered;
}

int32_t TScCommChannel::send(TScPacket* message, int32_t flush) {
    if (flush)
        return this->flush();
    const TScMessagePacket* m = dynamic_cast<const TScMessagePacket*>(message);
    return m ? queueMessage(m) : 0;
}

int32_t TScCommChannel::queueMessage(const TScMessagePacket* message) {
    if (!message || !m_protocol || message->getSize() <= TScMessagePacket::ID_BYTES)
        return 0;
    // A message that no datagram can carry would wait at the head of the queue for ever.
    if (message->getSize() + MESSAGE_ENTRY_BYTES >= m_datagramSize - FIXED_ENTRY_BYTES)
        return 0;
    // The loop runs to the end, so the last match wins: with stamps 9 and 8 queued, a message
    // stamped 7 overwrites the second. The overwritten message keeps its place and needs no new
    // node; if set fails, the new message is queued as usual.
    if (message->getDeliveryType() == TSC_DELIVERY_UNRELIABLE_REPLACE) {
        TScMessagePacket* stale = nullptr;
        for (const Node* n = m_head; n; n = n->next) {
            const TScMessagePacket* queued = n->message;
            if (queued->getDeliveryType() == TSC_DELIVERY_UNRELIABLE_REPLACE &&
                queued->getReceiverId() == message->getReceiverId() &&
                queued->getStamp() > message->getStamp())
                stale = n->message;
        }
        if (stale && stale->set(message->getBuffer(), message->getSize()))
            return 1;
    }
    if (!m_free)
        return 0;
    TScMessagePacket* copy = m_pool.take();
    if (!copy)
        return 0;
    // No node is taken until the copy has succeeded, so a failure only has to return the message
    // to the pool.
    if (!copy->copy(message)) {
        m_pool.giveBack(copy);
        return 0;
    }
    Node* node = m_free;
    m_free = node->next;
    node->message = copy;
    insert(node);
    return 1;
}

int32_t TScCommChannel::flush() {
    if (!m_protocol)
        return 0;
    TScSendPlan* plan = m_protocol->beginSend();
    // These defaults serve flushes without new messages: a resend or a lone acknowledgement
    // travels as a numbered datagram with no message list.
    plan->reliable = 1;
    plan->messages = nullptr;
    TScTaggedPacket* packet;
    if (m_head && plan->mode == TScSendPlan::MODE_SEND) {
        // The message at the head decides the class of the whole datagram; those of the other
        // class wait for a later flush.
        plan->reliable = isReliable(m_head->message->getDeliveryType()) ? 1 : 0;
        select(plan->reliable != 0, plan->budget);
        plan->messages = m_selection;
        packet = m_protocol->build(plan);
        // Messages leave the queue once they are placed, whatever the transport answers. If no
        // datagram was built, all of them stay.
        removePlaced(packet ? plan->placed : 0);
    } else {
        packet = m_protocol->build(plan);
    }
    const uint8_t reliable = plan->reliable;
    const int32_t result = packet && m_next ? m_next->send(packet, 0) : 0;
    m_protocol->afterSend(packet, reliable, result);
    // Waiting messages overtake newer ones of the same starting priority.
    for (Node* n = m_head; n; n = n->next) n->message->setPriority(n->message->getPriority() - 1);
    return result;
}

// A negative index skips the loop and fails the final test, so it gives null as well.
const TScMessagePacket* TScCommChannel::getQueued(int32_t index) const {
    const Node* n = m_head;
    for (; n && index > 0; --index) n = n->next;
    return n && index == 0 ? n->message : nullptr;
}

void TScCommChannel::run() {
    flush();
    // The flag is cleared before posting again, so it stays false when the list is gone or
    // refuses, and the destructor then has nothing to unpost.
    m_posted = false;
    if (TScNetTaskList* tasks = tscNetTaskList())
        m_posted = tasks->post(this) != 0;
}

bool TScCommChannel::isReliable(int32_t deliveryType) {
    return deliveryType == TSC_DELIVERY_RELIABLE || deliveryType == TSC_DELIVERY_RELIABLE_URGENT;
}

int32_t TScCommChannel::select(bool reliable, int32_t budget) {
    int32_t selected = 0;
    int32_t remaining = budget - FIXED_ENTRY_BYTES;
    for (const Node* n = m_head; n && selected < MAX_SELECTED; n = n->next) {
        if (isReliable(n->message->getDeliveryType()) != reliable)
            continue;
        // The cost must stay below the remaining room. A budget of 100 leaves 83, so a message of
        // 79 bytes (cost 82) fits and one of 80 does not, the same limit queueMessage applies.
        const int32_t cost = n->message->getSize() + MESSAGE_ENTRY_BYTES;
        if (cost < remaining) {
            m_selection[selected++] = n->message;
            remaining -= cost;
        } else if (reliable) {
            // Reliable messages keep their order: none overtakes one that waits for room.
            break;
        }
    }
    m_selection[selected] = nullptr;
    return selected;
}

// One walk is enough because the selection follows queue order. With A, B, C, D queued, A, C, D
// selected and 2 placed, A and C go while B and D keep their places.
void TScCommChannel::removePlaced(int32_t placed) {
    int32_t next = 0;
    for (Node** link = &m_head; *link && next < placed;) {
        Node* node = *link;
        if (node->message == m_selection[next]) {
            *link = node->next;
            release(node);
            ++next;
        } else {
            link = &node->next;
        }
    }
    // The whole selection is cleared, since messages given back to the pool may soon hold other
    // contents.
    for (int32_t i = 0; m_selection[i]; ++i) m_selection[i] = nullptr;
}

void TScCommChannel::insert(Node* node) {
    Node** link = &m_head;
    if (node->message->getDeliveryType() == TSC_DELIVERY_RELIABLE_URGENT) {
        while (*link) link = &(*link)->next;
    } else {
        // A lower number goes nearer the head, and equal priorities keep their order of arrival: a
        // 5 put into 2, 5, 7 lands after the first 5.
        const int32_t priority = node->message->getPriority();
        while (*link && (*link)->message->getPriority() <= priority) link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
    ++m_queued;
}

// The node must be unlinked first, because its next pointer is reused for the free list.
void TScCommChannel::release(Node* node) {
    m_pool.giveBack(node->message);
    node->message = nullptr;
    node->next = m_free;
    m_free = node;
    --m_queued;
}
