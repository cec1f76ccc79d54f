/*
 * Keeps a small queue of timed texts in parallel arrays of buffer, expiry and kind. Showing a text
 * picks a slot and fills it, and reading a slot also retires it once its time is over. Slots move
 * by exchanging buffer pointers, so after allocate each buffer stays in exactly one slot and
 * release frees it once.
 */
#include "game/race/rules/RaceMessages.h"

#include <new>

#include "engine/core/text/TScPrintf.h"

bool RaceMessages::allocate() {
    release();
    for (int32_t i = 0; i < kSlots; ++i) {
        m_texts[i] = new (std::nothrow) char[kBytes];
        if (!m_texts[i]) {
            // Frees the buffers already made, so a failure halfway leaves the same state as never
            // having allocated.
            release();
            return false;
        }
        m_texts[i][0] = '\0';
    }
    return true;
}

void RaceMessages::release() {
    for (int32_t i = 0; i < kSlots; ++i) {
        delete[] m_texts[i];
        m_texts[i] = nullptr;
        m_kinds[i] = RACE_MESSAGE_NONE;
        m_expiry[i] = 0;
    }
}

int32_t RaceMessages::takeSlot(int32_t kind) {
    const bool unique = kind >= RACE_MESSAGE_WRONG_WAY && kind <= RACE_MESSAGE_WRECKED_CONTINUE;
    // This search covers all slots before an empty one is considered, so a repeated warning renews
    // its slot instead of appearing twice.
    for (int32_t i = 0; unique && i < kSlots; ++i) {
        if (m_kinds[i] == kind)
            return i;
    }
    for (int32_t i = 0; i < kSlots; ++i) {
        if (m_kinds[i] == RACE_MESSAGE_NONE)
            return i;
    }
    // All taken: the oldest text goes, and its buffer becomes the last slot.
    rotateDown(0, kSlots - 1);
    return kSlots - 1;
}

void RaceMessages::rotateDown(int32_t from, int32_t to) {
    char* text = m_texts[from];
    const uint32_t expiry = m_expiry[from];
    const int32_t kind = m_kinds[from];
    for (int32_t i = from; i < to; ++i) {
        m_texts[i] = m_texts[i + 1];
        m_expiry[i] = m_expiry[i + 1];
        m_kinds[i] = m_kinds[i + 1];
    }
    m_texts[to] = text;
    m_expiry[to] = expiry;
    m_kinds[to] = kind;
}

void RaceMessages::show(int32_t kind, uint32_t expiry, const char* text) {
    if (!isAllocated())
        return;
    const int32_t slot = takeSlot(kind);
    m_kinds[slot] = kind;
    m_expiry[slot] = expiry;
    if (text)
        tscSnprintf(m_texts[slot], kBytes, "%s", text);
}

const char* RaceMessages::get(int32_t slot, uint32_t now) {
    if (slot < 0 || slot >= kSlots || m_kinds[slot] == RACE_MESSAGE_NONE)
        return nullptr;
    if (now < m_expiry[slot])
        return m_texts[slot];
    m_kinds[slot] = RACE_MESSAGE_NONE;
    // With slots 0 to 3 taken and slot 1 expired, last becomes 3: the old slots 2 and 3 move up to
    // 1 and 2, and the emptied one lands at 3. The text now in slot 1 is returned by the next
    // read.
    int32_t last = slot;
    while (last + 1 < kSlots && m_kinds[last + 1] != RACE_MESSAGE_NONE) ++last;
    rotateDown(slot, last);
    return nullptr;
}
