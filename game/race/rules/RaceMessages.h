#pragma once
// The five timed text slots of a race that the head-up display shows from slot 0 down: stunt and
// lap texts, the texts of level actions, the wrong-way warning and the wreck texts. A text of kind
// 3 to 5 replaces the slot that already holds that kind; any other kind takes the first empty slot
// or, with all five taken, pushes the oldest out. An expired slot empties when it is read and moves
// behind the occupied ones. The slots own their 128-byte buffers; RaceRules owns the slots.

#include <cstdint>

enum RaceMessageSlotKind : int32_t {
    RACE_MESSAGE_NONE = 0,
    RACE_MESSAGE_GENERAL = 1,
    RACE_MESSAGE_WRONG_WAY = 3,
    RACE_MESSAGE_WRECKED = 4,
    RACE_MESSAGE_WRECKED_CONTINUE = 5,
};

class RaceMessages {
public:
    static constexpr int32_t kSlots = 5;
    static constexpr int32_t kBytes = 128;

    RaceMessages() = default;
    ~RaceMessages() { release(); }
    RaceMessages(const RaceMessages&) = delete;
    RaceMessages& operator=(const RaceMessages&) = delete;

    // Five empty slots with their buffers; false (and none) when out of memory.
    bool allocate();
    // Frees the buffers; every slot is empty and show does nothing until the next allocate.
    void release();
    bool isAllocated() const { return m_texts[0] != nullptr; }

    // Puts the text into its slot until the engine-clock time `expiry`. A null text keeps what the
    // slot's buffer held; a longer one is cut to the buffer.
    void show(int32_t kind, uint32_t expiry, const char* text);
    // The slot's text while the clock `now` is before its expiry; null for an empty slot. An expired
    // slot is emptied and moved behind the occupied run, and gives null for this call.
    const char* get(int32_t slot, uint32_t now);
    int32_t getKind(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_kinds[slot] : 0; }

private:
    // The slot that takes a text of the kind, making room when all are taken.
    int32_t takeSlot(int32_t kind);
    // Moves slot `from` to `to` (to > from) and every slot between up by one, buffers included.
    void rotateDown(int32_t from, int32_t to);

    char* m_texts[kSlots] = {};
    uint32_t m_expiry[kSlots] = {};
    int32_t m_kinds[kSlots] = {};
};
