#pragma once
// One direction of a seeded, misbehaving link counted in frames: each datagram pushed in is lost,
// passed on once or passed on twice, and each copy arrives after a base delay plus up to
// `reorder` frames more, so later datagrams may overtake it. Slots are made once, so a running
// link allocates nothing.
#include <cstdint>
#include <cstring>
#include <vector>

namespace tsc_test {

// xorshift32: the same sequence on every machine.
class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : m_state(seed ? seed : 1) {}
    uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // 0 to bound - 1.
    int32_t draw(int32_t bound) { return static_cast<int32_t>(next() % static_cast<uint32_t>(bound)); }

private:
    uint32_t m_state;
};

struct LinkKnobs {
    int32_t lossPercent = 0;
    int32_t duplicatePercent = 0;
    int32_t reorderFrames = 0;  // extra delay of each copy: 0 to this many frames
    int32_t delayFrames = 1;    // base delay
};

class LossyLink {
public:
    enum : int32_t {
        SLOTS = 512,
        MAX_DATAGRAM = 1500,
    };

    LossyLink(uint32_t seed, LinkKnobs knobs) : m_random(seed), m_knobs(knobs), m_slots(SLOTS) {}

    void setKnobs(LinkKnobs knobs) { m_knobs = knobs; }
    const LinkKnobs& knobs() const { return m_knobs; }

    void push(const uint8_t* data, int32_t length, int64_t frame) {
        ++pushed;
        if (length > MAX_DATAGRAM || percent(m_knobs.lossPercent)) {
            ++lost;
            return;
        }
        const int32_t copies = percent(m_knobs.duplicatePercent) ? 2 : 1;
        for (int32_t c = 0; c < copies; ++c) {
            Slot* slot = freeSlot();
            if (!slot) {
                ++lost;
                return;
            }
            slot->used = true;
            slot->due = frame + m_knobs.delayFrames +
                        (m_knobs.reorderFrames > 0 ? draw(m_knobs.reorderFrames + 1) : 0);
            slot->order = m_order++;
            slot->length = length;
            std::memcpy(slot->bytes, data, static_cast<size_t>(length));
        }
    }

    // Hands every copy due by frame to deliver(data, length), earliest first.
    template <typename Deliver>
    void deliverDue(int64_t frame, Deliver deliver) {
        for (;;) {
            Slot* next = nullptr;
            for (Slot& s : m_slots) {
                if (s.used && s.due <= frame &&
                    (!next || s.due < next->due || (s.due == next->due && s.order < next->order)))
                    next = &s;
            }
            if (!next)
                return;
            next->used = false;
            ++delivered;
            deliver(next->bytes, next->length);
        }
    }

    int32_t inFlight() const {
        int32_t n = 0;
        for (const Slot& s : m_slots) n += s.used;
        return n;
    }

    int64_t pushed = 0;
    int64_t lost = 0;
    int64_t delivered = 0;

private:
    struct Slot {
        bool used = false;
        int64_t due = 0;
        uint64_t order = 0;
        int32_t length = 0;
        uint8_t bytes[MAX_DATAGRAM];
    };

    int32_t draw(int32_t bound) { return m_random.draw(bound); }
    bool percent(int32_t p) { return p > 0 && draw(100) < p; }
    Slot* freeSlot() {
        for (Slot& s : m_slots) {
            if (!s.used)
                return &s;
        }
        return nullptr;
    }

    SeededRandom m_random;
    LinkKnobs m_knobs;
    uint64_t m_order = 0;
    std::vector<Slot> m_slots;
};

}  // namespace tsc_test
