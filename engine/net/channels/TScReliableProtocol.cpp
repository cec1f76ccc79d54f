/*
 * Keeps numbered datagrams in a table indexed by sequence number until the peer acknowledges them.
 * A flush calls beginSend, build and afterSend in that order, while parse feeds the peer's
 * acknowledgements into the same table. Going round the window, m_lastUsed lies between
 * m_lastAcked and m_lastSent. Moving it back is all that starts a resend: the following flushes
 * find stored datagrams there and send one each until they reach an empty slot. The timers only
 * raise flags, which beginSend acts on.
 */
#include "engine/net/channels/TScReliableProtocol.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/net/packets/TScTaggedPacket.h"
#include "engine/net/scheduler/TScNetScheduler.h"

namespace {
// The upper limit keeps the highest sequence number at 254, so NONE (255) can never be mistaken
// for one.
int32_t clampWindow(int32_t window) {
    return window < 2                                 ? 2
           : window > TScReliableProtocol::MAX_WINDOW ? TScReliableProtocol::MAX_WINDOW
                                                      : window;
}
}  // namespace

TScReliableProtocol::TScReliableProtocol(int32_t window, int32_t datagramSize)
    : m_pool(clampWindow(window)), m_window(clampWindow(window)), m_datagramSize(datagramSize) {}

TScReliableProtocol::~TScReliableProtocol() {
    // Both listeners live inside this object, so the timer queue must drop them before it goes.
    disarm(this);
    disarm(&m_gapTimer);
    delete[] m_table;
    delete[] m_carriesMessages;
}

bool TScReliableProtocol::init() {
    if (m_table)
        return true;
    // A null slot means that its number is not in flight. The table pointer itself marks a
    // finished init, which is why a failure below resets it.
    m_table = new (std::nothrow) TScTaggedPacket*[static_cast<size_t>(m_window)]();
    m_carriesMessages = new (std::nothrow) bool[static_cast<size_t>(m_window)]();
    if (m_table && m_carriesMessages && m_pool.fill(m_datagramSize))
        return true;
    delete[] m_table;
    m_table = nullptr;
    delete[] m_carriesMessages;
    m_carriesMessages = nullptr;
    return false;
}

TScSendPlan* TScReliableProtocol::beginSend() {
    // One clock reading serves the whole flush: isAckDue and putTimePart use it, so build relies
    // on beginSend having run first.
    m_now = TScCore::getTick();
    m_plan = TScSendPlan{};
    m_plan.budget = m_datagramSize;
    // The gap report has lasted long enough. Dropping it lets putAckPart send plain
    // acknowledgements again.
    if (m_gapTimer.fired) {
        m_gapTimer.fired = false;
        m_pendingGap = NONE;
        m_gapReportDue = false;
    }
    if (!m_table) {
        m_plan.mode = TScSendPlan::MODE_HOLD;
    } else if (m_resendDue) {
        // Nothing was acknowledged in time: go back to the first datagram still stored.
        m_resendDue = false;
        // With 4 acknowledged and 7 sent, this flush sends 5 again, and the next two find 6 and 7
        // through the branch below.
        m_lastUsed = m_lastAcked;
        m_plan.mode = TScSendPlan::MODE_RESEND;
        m_plan.budget = 0;
    } else if (m_table[next(m_lastUsed)]) {
        // An earlier step back has not caught up yet, and new messages need an empty slot, so they
        // wait.
        m_plan.mode = TScSendPlan::MODE_RESEND;
        m_plan.budget = 0;
    } else if (isWindowFull()) {
        // With a window of 30, the eleventh unacknowledged number stops everything, unreliable
        // messages and acknowledgements included. The timer is armed here because datagrams
        // without messages do not start it, and without it the hold might not end.
        m_plan.mode = TScSendPlan::MODE_HOLD;
        TScNetTimerQueue* timers = tscNetTimerQueue();
        if (timers && !timers->contains(this))
            timers->add(RESEND_MS, this);
    }
    return &m_plan;
}

TScTaggedPacket* TScReliableProtocol::build(TScSendPlan* plan) {
    plan->placed = 0;
    if (plan->mode == TScSendPlan::MODE_HOLD || !m_table)
        return nullptr;
    if (!plan->reliable) {
        if (!plan->messages)
            return nullptr;
        TScTaggedPacket* packet = m_pool.take();
        if (!packet)
            return nullptr;
        packet->reset();
        plan->placed = putMessages(packet, plan->messages);
        // Nothing fitted, so the packet returns to the pool at once instead of going out empty.
        if (plan->placed == 0) {
            m_pool.giveBack(packet);
            return nullptr;
        }
        putTimePart(packet);
        return packet;
    }
    // A datagram of its own for a gap report only once per datagram that came out of order: the
    // report rides along on everything else while the gap lasts.
    if (plan->mode == TScSendPlan::MODE_SEND && !plan->messages && !m_gapReportDue && !isAckDue())
        return nullptr;
    TScTaggedPacket* packet = takeNext();
    if (!packet)
        return nullptr;
    // A stored datagram already holds its messages. They are written only when the number is first
    // used, and m_lastUsed is that number since takeNext.
    if (plan->mode == TScSendPlan::MODE_SEND) {
        plan->placed = plan->messages ? putMessages(packet, plan->messages) : 0;
        m_carriesMessages[m_lastUsed] = plan->placed > 0;
    }
    // Acknowledgement and time entries are written for every sending, so a resent datagram reports
    // the present state, not that of its first trip.
    putAckPart(packet);
    putTimePart(packet);
    keepResendTimer(m_carriesMessages[m_lastUsed]);
    return packet;
}

void TScReliableProtocol::afterSend(TScTaggedPacket* packet, uint8_t reliable, int32_t) {
    // Numbered datagrams stay stored until acknowledged, also when the transport refused them.
    if (packet && !reliable)
        m_pool.giveBack(packet);
}

int32_t TScReliableProtocol::parse(const TScTaggedPacket* datagram, TScMessagePacket* out, int32_t capacity) {
    if (!datagram || !out || capacity <= 0)
        return 0;
    // An acknowledgement and a gap report exclude each other.
    if (!read(datagram, out, capacity) || (m_parse.ack != NONE && m_parse.gapAck != NONE))
        return 0;

    // State changes start only here: the hooks called by read write to m_parse alone, so a dropped
    // datagram leaves no trace.
    const int32_t now = TScCore::getTick();
    m_lastReceiveTime = now;
    if (m_parse.hasStamp)
        m_peerStamp = m_parse.stamp;
    // An echo of 1000 arriving at 1180 gives 180 ms, including the time the peer held the stamp
    // before its next datagram.
    if (m_parse.hasEcho)
        m_echoTime = tscSub32(now, static_cast<int32_t>(m_parse.echo));
    // Unnumbered datagrams are delivered as they come, with no check for order or repetition, and
    // no acknowledgement is taken from them.
    if (m_parse.sequence == NONE)
        return getMessageCount();

    int32_t delivered = 0;
    TScNetTimerQueue* timers = tscNetTimerQueue();
    // The number that was expected closes any gap, so the report and its timer are dropped
    // together.
    if (m_parse.sequence == next(m_highestReceived)) {
        m_pendingGap = NONE;
        m_gapReportDue = false;
        m_gapTimer.fired = false;
        if (timers) {
            timers->restart(this);
            timers->remove(&m_gapTimer);
        }
        m_highestReceived = static_cast<uint8_t>(m_parse.sequence);
        delivered = getMessageCount();
        // The deadline is set by the first waiting message and not moved by later ones, so a
        // steady stream cannot put the acknowledgement off.
        if (hasReliableMessages() && !m_ackWaiting) {
            m_ackWaiting = true;
            m_ackDueAt = tscAdd32(now, ACK_DELAY_MS);
        }
    } else if (m_parse.sequence == m_highestReceived ||
               distance(m_highestReceived, m_parse.sequence) > m_window / 2) {
        // At or behind what arrived in order: the peer resends because our acknowledgement was
        // lost. A gap report would make it resend everything stored once more, and the two
        // sides would keep resending to each other.
        m_ackRepeat = true;
    } else {
        // With a window of 30 and 10 received in order, 13 is 3 ahead and counts as a gap, while 8
        // is 28 ahead, more than 15, and counts as old. Messages after a gap are not delivered
        // now; they come again when the peer resends.
        m_gapReportDue = true;
        // Only the first datagram after the gap starts the timer, so further ones do not prolong
        // the report.
        if (m_pendingGap == NONE) {
            m_pendingGap = m_highestReceived;
            if (timers)
                timers->add(GAP_MS, &m_gapTimer);
        }
    }
    // This also runs for repeated and early datagrams, whose acknowledgements still count. With 4
    // acknowledged and 9 sent, a gap report of 6 frees 5 and 6, and the next flush sends 7 again.
    if (m_parse.ack != NONE) {
        acknowledge(m_parse.ack);
    } else if (m_parse.gapAck != NONE && acknowledge(m_parse.gapAck)) {
        // The peer lost what followed: send the stored datagrams after it again.
        m_lastUsed = static_cast<uint8_t>(m_parse.gapAck);
    }
    return delivered;
}

int32_t TScReliableProtocol::getStoredCount() const {
    int32_t stored = 0;
    for (int32_t i = 0; m_table && i < m_window; ++i) stored += m_table[i] != nullptr;
    return stored;
}

bool TScReliableProtocol::isResendArmed() const {
    const TScNetTimerQueue* timers = tscNetTimerQueue();
    return timers && timers->contains(this);
}

bool TScReliableProtocol::checkInvariants() const {
    if (!m_table)
        return m_pool.getFreeCount() == 0;
    const int32_t numbers[] = {m_lastUsed, m_lastAcked, m_lastSent, m_highestReceived, m_lastAckSent};
    for (const int32_t n : numbers) {
        if (n >= m_window)
            return false;
    }
    if (m_pendingGap != NONE && m_pendingGap >= m_window)
        return false;
    const int32_t sent = distance(m_lastAcked, m_lastSent);
    if (distance(m_lastAcked, m_lastUsed) > sent)
        return false;
    // With a window of 8, 6 acknowledged and 1 sent last, the distance is 3: slots 7, 0 and 1 must
    // be filled and the others empty.
    for (int32_t i = 0; i < m_window; ++i) {
        const int32_t d = distance(m_lastAcked, i);
        const bool stored = d >= 1 && d <= sent;
        if ((m_table[i] != nullptr) != stored)
            return false;
    }
    // This balance holds between flushes; from build to afterSend an unnumbered datagram is in
    // neither the table nor the pool.
    return getStoredCount() + m_pool.getFreeCount() == m_window;
}

void TScReliableProtocol::onTimer(int32_t) {
    m_resendDue = true;
}

void TScReliableProtocol::onReadStart() {
    m_parse = ParseRecord{NONE, NONE, NONE, false, false, 0, 0};
}

void TScReliableProtocol::onField(int32_t id, uint32_t value) {
    // A number outside the window, or given twice, damages the datagram.
    const int32_t number = value < static_cast<uint32_t>(m_window) ? static_cast<int32_t>(value) : -1;
    // fail does not stop the walk, so the field may still be overwritten; parse then discards the
    // whole record.
    auto record = [this, number](int32_t& field) {
        if (field != NONE || number < 0)
            fail();
        field = number;
    };
    switch (id) {
        case ID_ACK:
            record(m_parse.ack);
            break;
        case ID_SEQUENCE:
            record(m_parse.sequence);
            break;
        case ID_GAP_ACK:
            record(m_parse.gapAck);
            break;
        case ID_TIME_STAMP:
            if (m_parse.hasStamp)
                fail();
            m_parse.hasStamp = true;
            m_parse.stamp = value;
            break;
        case ID_ECHO:
            if (m_parse.hasEcho)
                fail();
            m_parse.hasEcho = true;
            m_parse.echo = value;
            break;
        // Other numeric ids are ignored and do not damage the datagram.
        default:
            break;
    }
}

void TScReliableProtocol::onOtherBytes(int32_t id) {
    // The protocol's own fields are numbers.
    if (id >= ID_ACK && id <= ID_ECHO)
        fail();
}

bool TScReliableProtocol::isAckDue() const {
    // A repeat is answered without delay, and so is a backlog above a fifth of the window: with 30
    // numbers, the seventh one not yet acknowledged.
    if (m_ackRepeat || distance(m_lastAckSent, m_highestReceived) > m_window / 5)
        return true;
    return m_ackWaiting && m_lastAckSent != m_highestReceived && tscSub32(m_now, m_ackDueAt) >= 0;
}

TScTaggedPacket* TScReliableProtocol::takeNext() {
    const int32_t n = next(m_lastUsed);
    TScTaggedPacket* packet = m_table[n];
    if (packet) {
        packet->finish();
    } else {
        // The number is used up only once a packet is in hand, so an empty pool leaves the window
        // as it was.
        packet = m_pool.take();
        if (!packet)
            return nullptr;
        packet->reset();
        packet->putU8(ID_SEQUENCE, static_cast<uint8_t>(n));
        m_table[n] = packet;
        m_carriesMessages[n] = false;
        m_lastSent = static_cast<uint8_t>(n);
    }
    m_lastUsed = static_cast<uint8_t>(n);
    return packet;
}

int32_t TScReliableProtocol::putMessages(TScTaggedPacket* packet, TScMessagePacket** messages) {
    // Placing stops at the first message refused, so the count always describes an unbroken run
    // from the start, which the channel needs to unlink the right ones.
    int32_t placed = 0;
    while (messages[placed] && packet->putMessage(messages[placed])) ++placed;
    return placed;
}

void TScReliableProtocol::putAckPart(TScTaggedPacket* packet) {
    // A gap report also acknowledges everything up to its number, so it settles the waiting
    // acknowledgement as a plain one would.
    if (m_pendingGap != NONE) {
        packet->putU8(ID_GAP_ACK, m_pendingGap);
        m_gapReportDue = false;
        m_lastAckSent = m_pendingGap;
        m_ackWaiting = false;
        m_ackRepeat = false;
    } else if (isAckDue()) {
        packet->putU8(ID_ACK, m_highestReceived);
        m_lastAckSent = m_highestReceived;
        m_ackWaiting = false;
        m_ackRepeat = false;
    }
}

void TScReliableProtocol::putTimePart(TScTaggedPacket* packet) {
    // The stamp goes out while number 1 is the last used, about once per trip round the window,
    // which keeps most datagrams shorter.
    if (m_lastUsed == 1)
        packet->putU32(ID_TIME_STAMP, static_cast<uint32_t>(m_now));
    if (m_peerStamp != 0) {
        packet->putU32(ID_ECHO, m_peerStamp);
        m_peerStamp = 0;
    }
}

void TScReliableProtocol::keepResendTimer(bool carriesMessages) {
    TScNetTimerQueue* timers = tscNetTimerQueue();
    if (!timers)
        return;
    // A datagram of acknowledgements alone arms nothing: the peer never acknowledges it promptly.
    if (timers->contains(this))
        timers->restart(this);
    else if (carriesMessages)
        timers->add(RESEND_MS, this);
}

// With 4 acknowledged and 7 sent, 6 lies 2 ahead and frees 5 and 6. An old 3 lies almost a whole
// window ahead, beyond what was sent, and is refused. Repeating 4 frees nothing but succeeds, so a
// gap report for it can still start a resend.
bool TScReliableProtocol::acknowledge(int32_t v) {
    const int32_t ahead = distance(m_lastAcked, v);
    if (ahead > distance(m_lastAcked, m_lastSent))
        return false;
    // This must be worked out before m_lastAcked moves. If a step back has reached 5 and 7 is
    // acknowledged, m_lastUsed has to jump to 7, or it would fall behind m_lastAcked.
    const bool passesLastUsed = distance(m_lastAcked, m_lastUsed) < ahead;
    for (int32_t n = next(m_lastAcked), i = 0; i < ahead; n = next(n), ++i) {
        if (m_table[n]) {
            m_pool.giveBack(m_table[n]);
            m_table[n] = nullptr;
            m_carriesMessages[n] = false;
        }
    }
    m_lastAcked = static_cast<uint8_t>(v);
    // Acknowledged while going back to resend: carry on after it.
    if (passesLastUsed)
        m_lastUsed = static_cast<uint8_t>(v);
    // Datagrams holding only acknowledgements may remain stored, but they do not keep the resend
    // timer running.
    if (!hasUnackedMessages())
        disarm(this);
    return true;
}

bool TScReliableProtocol::hasUnackedMessages() const {
    for (int32_t i = 0; i < m_window; ++i) {
        if (m_table[i] && m_carriesMessages[i])
            return true;
    }
    return false;
}

void TScReliableProtocol::disarm(TScTimerListener* timer) {
    if (TScNetTimerQueue* timers = tscNetTimerQueue())
        timers->remove(timer);
}
