#pragma once
// The scene's simulation clock: takes in engine-clock time every frame and runs as many fixed steps
// (40 ms by default) as are pending, each one flushing the graph's deferred requests, running the
// collision pass, the collision and physics managers and the tick walk over the ticking groups.
// The processed time is the scene time that animations and race times read. Clock values wrap at
// 32 bits like the engine clock.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/managers/TSeGraphManager.h"

class TSeGraphGroup;

class TSeGraphTicker : public TSeGraphManager {
public:
    // In sync with the clock, fixed 40 ms steps, not paused; null when memory runs out.
    static TSeGraphTicker* create();
    TSeGraphTicker();

    // Offset 0, then resync: the scene time continues from the current clock.
    void reset() override;
    // A collidable group attached under a parent that is not collidable makes the parent (and so
    // its ancestors) collidable.
    void onAttach(int32_t parentIndex, int32_t childIndex) override;

    // One frame: takes in the clock and runs every pending step.
    virtual void tick();
    // Scene time in ms, the end of the step being run.
    virtual int32_t getTime() const { return m_processedTime; }
    virtual void setTime(int32_t ms);
    // Step := 1000 / hz ms, fixed steps on. False (nothing changes) when that step is below 1 ms.
    virtual bool setRate(int32_t hz);
    // Fixed steps on. False (nothing changes) for a step below 1 ms.
    virtual bool setStep(int32_t ms);
    virtual int32_t getRate() const { return 1000 / m_step; }
    virtual int32_t getStep() const { return m_step; }
    // The tick walk: controller pre-tick, the node's tick, controller post-tick, then the ticking
    // child groups; a tick-disabled group is skipped with its subtree.
    virtual void visit(TSeGraphGroup* node);
    // Last, previous and accumulated clock and the processed time := now.
    virtual void resync();
    virtual int32_t getTimeOffset() const { return m_timeOffset; }
    virtual void setTimeOffset(int32_t ms, bool resyncNow);
    // The engine clock plus the offset.
    virtual int32_t now() const;
    // The time of the steps of this frame that follow the running one (fixed steps), else 0.
    virtual int32_t getRemainingTime() const { return m_fixedStep ? m_remainingSteps * m_step : 0; }
    // Exactly one step per frame from now on.
    virtual void setVariableStep() { m_fixedStep = false; }
    virtual bool isPaused() const { return m_paused; }
    virtual void pause() { m_paused = true; }
    // The paused interval is not taken in.
    virtual void resume();

    bool isFixedStep() const { return m_fixedStep; }
    int32_t getAccumulatedClock() const { return m_accumulatedClock; }

protected:
    // The first half of a frame: takes in the clock and returns the whole steps now due (one per
    // frame without fixed steps); 0 while paused, when no time is taken in.
    int32_t takeInClock();
    // How many of this frame's steps follow the one about to run.
    void setRemainingSteps(int32_t steps) { m_remainingSteps = steps; }
    // The scene time moves to the end of the step being run.
    void advanceProcessedTime() { m_processedTime = tscAdd32(m_processedTime, m_step); }

private:
    bool m_fixedStep = true;
    int32_t m_step = 40;
    int32_t m_processedTime = 0;
    int32_t m_timeOffset = 0;
    int32_t m_lastClock = 0;
    int32_t m_previousClock = 0;
    int32_t m_accumulatedClock = 0;
    int32_t m_remainingSteps = 0;
    bool m_paused = false;
};
