#pragma once
// Event listeners of the XM player: a registration pairs a filter with a listener, and every row
// step offers each channel's cell to the registrations in the order they were added. Listeners
// are not owned. They run on the audio output thread under the mixer's locks (the device lock,
// the ring's and the player's own buffer lock), so a listener must be quick and must not wait for
// the main thread; it may call the player's control operations (the buffer lock is re-entrant).

#include <cstdint>

class TScXmPlayer;

class TScXmEventListener {
public:
    virtual ~TScXmEventListener() = default;
    // noteAndInstrument: 0-based note | 0-based instrument << 16; volumeAndEffect: channel
    // volume | effect code << 16 (effect x 16 + sub-command for effects 14 and 33, with the
    // sub-command's value as parameter; the effect itself otherwise).
    virtual void onEvent(uint32_t noteAndInstrument, uint32_t volumeAndEffect, uint32_t parameter,
                         TScXmPlayer* player) = 0;
};

// The filter of a registration: word 0 = note | instrument << 16, word 1 = volume | effect << 16,
// words 2 and 3 kept and never compared. A 16-bit field of 0xFFFF (-1) means any. A registration
// hears a cell when its note, its instrument or its effect field is not -1 and equals the cell's;
// the volume field is not compared.
struct TScXmEvent {
    uint32_t words[4];

    static TScXmEvent make(int32_t note, int32_t instrument, int32_t volume, int32_t effect) {
        return TScXmEvent{{pack(note, instrument), pack(volume, effect), 0, 0}};
    }
    int32_t note() const { return int16_t(words[0] & 0xFFFF); }
    int32_t instrument() const { return int16_t(words[0] >> 16); }
    int32_t volume() const { return int16_t(words[1] & 0xFFFF); }
    int32_t effect() const { return int16_t(words[1] >> 16); }
    bool matches(int32_t cellNote, int32_t cellInstrument, int32_t effectCode) const {
        return (note() != -1 && note() == cellNote) ||
               (instrument() != -1 && instrument() == cellInstrument) ||
               (effect() != -1 && effect() == effectCode);
    }

private:
    static uint32_t pack(int32_t low, int32_t high) {
        return (uint32_t(low) & 0xFFFFu) | (uint32_t(high) << 16);
    }
};

// A doubly linked list of registrations, appended at the end. Removing a registration while the
// list is being dispatched only marks it; its node is freed once the dispatch is over, so a
// listener may remove itself or others from inside onEvent.
class TScXmEventList {
public:
    TScXmEventList() = default;
    ~TScXmEventList();

    // False for a null listener or when out of memory.
    bool add(const TScXmEvent& filter, TScXmEventListener* listener);
    // Removes the first registration of the listener; false when it has none.
    bool remove(const TScXmEventListener* listener);
    void clear();
    int32_t size() const { return m_count; }

    // Calls onEvent of every registration whose filter matches, in the order added.
    void dispatch(int32_t note, int32_t instrument, int32_t volume, int32_t effectCode, uint32_t parameter,
                  TScXmPlayer* player);

    TScXmEventList(const TScXmEventList&) = delete;
    TScXmEventList& operator=(const TScXmEventList&) = delete;

private:
    struct Node {
        TScXmEvent filter;
        TScXmEventListener* listener;  // null once removed during a dispatch
        Node* previous;
        Node* next;
    };

    void unlink(Node* node);
    // Frees the nodes marked during a dispatch.
    void sweep();

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    int32_t m_dispatchDepth = 0;
    bool m_marked = false;
};
