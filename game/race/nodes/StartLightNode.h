#pragma once
// The start light "SL" of a level (GAME_NODE_START_LIGHT): up to ten lamps, geometries named
// "SL00", "SL01", ... that hold sprites, lit one after the other "startlight.light.delay" ms
// apart. The race modes arm it with the start time: the last lamp lights one delay before it, and
// at the start time the lamps go out and the race clock starts. The crowd cheers from the arming
// until one lamp is left to light; each lamp beeps short, the start long. It never collides. The
// graph owns it.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphGroup.h"

class StartLightNode : public TSeGraphGroup {
public:
    static constexpr int32_t kMaxLamps = 10;
    static constexpr int32_t kDefaultDelay = 250;

    // A registered, idle start light with the delay of the game settings, or null.
    static StartLightNode* create(TSeGraph* graph, int32_t index);
    // Stops the crowd.
    ~StartLightNode() override;
    // Group init and the delay (kDefaultDelay when the setting is absent or 0).
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Group refresh; collidable, renderable, ticking, static; finds the lamps and switches them
    // off; idle.
    void refresh() override;
    // Lights the next lamp, or starts the race after the last, once the scene time reaches the
    // next light time.
    void tick(int32_t unused) override;
    bool canCollideWith(const TSeGraphGroup*) const override { return false; }

    // The race starts at simulation time `startTime` (-1: the sequence begins now, never earlier).
    void arm(int32_t startTime);
    bool isIdle() const { return m_nextLightTime == -1; }

    // Lamps from 0 without a gap; their geometries' graph indices.
    int32_t getLampCount() const { return m_lampCount; }
    int32_t getLamp(int32_t i) const { return m_lamps[i]; }
    int32_t getCurrentLamp() const { return m_currentLamp; }
    // Scene ms; -1 when idle.
    int32_t getNextLightTime() const { return m_nextLightTime; }
    int32_t getSequenceStart() const { return m_sequenceStart; }
    int32_t getDelay() const { return m_delay; }

private:
    // Enters the sprite-holding geometries named "SLnn" of the group and its subtree.
    void findLamps(const TSeGraphGroup* group);
    void switchLamp(int32_t i, bool on) const;

    int32_t m_lampCount = 0;
    int32_t m_lamps[kMaxLamps] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_currentLamp = 0;
    int32_t m_nextLightTime = -1;
    int32_t m_sequenceStart = 0;
    int32_t m_delay = kDefaultDelay;
};
