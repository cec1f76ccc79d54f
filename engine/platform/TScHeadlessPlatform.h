#pragma once
#include "engine/platform/TScScriptedPlatform.h"

// No window and no display: events come from the script, message boxes go to stderr and never
// block, and there is no single-instance lock, so tests run in parallel. With a fixed step the
// clock advances that many milliseconds per frame (sleeping advances nothing) and the date is
// fixed, so a scripted run repeats exactly; the null and WAV sound outputs then play one step's
// worth of sound per frame, refilled before the next frame starts. On the real clock a least
// frame time keeps frames from running faster than that (nothing waits for a display here).
class TScHeadlessPlatform : public TScScriptedPlatform {
public:
    explicit TScHeadlessPlatform(int32_t stepMs = 0);

    // Real clock only: each frame lasts at least this many milliseconds; 0 = as fast as it runs.
    void setLeastFrameTime(int32_t ms) { m_leastFrameMs = ms > 0 ? ms : 0; }

    uint32_t getTickCount() override;
    void sleep(int32_t ms) override;
    bool getLocalTime(TScSystemTime* out) override;
    void onFrameEnd() override;
    // The program's own headless run: the first SIGINT or SIGTERM becomes a close message (an
    // orderly stop), a second one ends the process the usual way. Tests leave signals alone.
    static void closeOnSignals();

protected:
    void pumpNativeEvents() override;
    TScNullAudioSink::Pacing audioPacing() const override;

private:
    int32_t m_stepMs;
    uint32_t m_tick = 0;
    int32_t m_leastFrameMs = 0;
    uint32_t m_frameStart = 0;
    bool m_paced = false;  // m_frameStart holds the current frame's start
};
