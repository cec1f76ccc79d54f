/*
 * Runs the scripted platform without a display on one of two clocks fixed at construction: the
 * base class's real clock, or a tick that moves only in onFrameEnd. That call also paces
 * real-clock frames or plays the sound of stepped ones, then hands over to the base class. Signals
 * set a process-wide flag, which pumpNativeEvents turns into a close message.
 */
#include "engine/platform/TScHeadlessPlatform.h"

#include <csignal>
#include <cstring>

namespace {
volatile std::sig_atomic_t g_closeSignal = 0;

void onCloseSignal(int) {
    g_closeSignal = 1;
}
}  // namespace

TScHeadlessPlatform::TScHeadlessPlatform(int32_t stepMs) : m_stepMs(stepMs > 0 ? stepMs : 0) {}

uint32_t TScHeadlessPlatform::getTickCount() {
    return m_stepMs ? m_tick : TScScriptedPlatform::getTickCount();
}

void TScHeadlessPlatform::sleep(int32_t ms) {
    if (!m_stepMs)
        TScScriptedPlatform::sleep(ms);
}

bool TScHeadlessPlatform::getLocalTime(TScSystemTime* out) {
    if (!m_stepMs)
        return TScScriptedPlatform::getLocalTime(out);
    *out = TScSystemTime{2026, 1, 4, 1, 12, 0, 0, 0};  // Thursday 1 January 2026, 12:00
    return true;
}

void TScHeadlessPlatform::onFrameEnd() {
    if (!m_stepMs && m_leastFrameMs) {
        const uint32_t now = TScScriptedPlatform::getTickCount();
        // The first frame has no recorded start, so it only sets one. With a least time of 16 ms
        // and 5 ms spent, the sleep is 11 ms.
        if (m_paced) {
            // A wrapping millisecond clock: the difference is exact across the wrap.
            const uint32_t spent = now - m_frameStart;
            if (spent < static_cast<uint32_t>(m_leastFrameMs))
                TScScriptedPlatform::sleep(m_leastFrameMs - static_cast<int32_t>(spent));
        }
        // Read again after the sleep, so the wait is not counted in the next frame.
        m_frameStart = TScScriptedPlatform::getTickCount();
        m_paced = true;
    }
    m_tick += static_cast<uint32_t>(m_stepMs);
    if (m_stepMs && nullAudioSink())
        nullAudioSink()->advanceTime(m_stepMs);
    TScScriptedPlatform::onFrameEnd();
}

TScNullAudioSink::Pacing TScHeadlessPlatform::audioPacing() const {
    return m_stepMs ? TScNullAudioSink::PACING_STEPPED : TScNullAudioSink::PACING_CLOCK;
}

void TScHeadlessPlatform::closeOnSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onCloseSignal;
    sa.sa_flags = SA_RESETHAND;  // the second signal takes its default action
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void TScHeadlessPlatform::pumpNativeEvents() {
    if (g_closeSignal) {
        g_closeSignal = 0;
        m_queue.push_back(TScMessage{m_window, TSC_WM_CLOSE, 0, 0});
    }
}
