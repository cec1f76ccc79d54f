#include "engine/platform/TScHeadlessPlatform.h"

TScHeadlessPlatform::TScHeadlessPlatform(int32_t stepMs) : m_stepMs(stepMs > 0 ? stepMs : 0) {}

uint32_t TScHeadlessPlatform::getTickCount()
{
    return m_stepMs ? m_tick : TScScriptedPlatform::getTickCount();
}

void TScHeadlessPlatform::sleep(int32_t ms)
{
    if (!m_stepMs)
        TScScriptedPlatform::sleep(ms);
}

bool TScHeadlessPlatform::getLocalTime(TScSystemTime* out)
{
    if (!m_stepMs)
        return TScScriptedPlatform::getLocalTime(out);
    *out = TScSystemTime{2026, 1, 4, 1, 12, 0, 0, 0};  // Thursday 1 January 2026, 12:00
    return true;
}

void TScHeadlessPlatform::onFrameEnd()
{
    m_tick += static_cast<uint32_t>(m_stepMs);
    TScScriptedPlatform::onFrameEnd();
}
