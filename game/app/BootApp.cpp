#include "game/app/BootApp.h"
#include "engine/core/TScCore.h"

#include <cstdio>

BootApp::BootApp() = default;

BootApp::~BootApp() = default;

void BootApp::onInit()
{
    m_input.addListener(&m_report, 0);
    TScCore::addInputListener(&m_input, 0);
    TScCore::addFrameController(this, 0);
    TScCore::addSystemListener(this, 0);
    std::printf("boltrun: started (%dx%d)\n", TScCore::getScreenWidth(), TScCore::getScreenHeight());
    std::fflush(stdout);
}

void BootApp::onDeinit()
{
    TScCore::removeInputListener(&m_input);
    TScCore::removeFrameController(this);
    TScCore::removeSystemListener(this);
    std::printf("boltrun: stopped after %d frames\n", m_frames);
    std::fflush(stdout);
}

void BootApp::onTick()
{
    ++m_frames;
    // No graphics device yet, so nothing waits for the display: pace the frames instead.
    if (!TScCore::getGraphicsDevice())
        TScCore::sleep(16);
}

bool BootApp::onSystemEvent(int32_t type, int32_t param1, int32_t)
{
    std::printf("boltrun: system event %d (%d)\n", type, param1);
    std::fflush(stdout);
    return false;
}

int32_t BootApp::InputReport::onKeyDown(TScKeyEvent* e)
{
    std::printf("boltrun: key down raw=%d key=0x%x\n", e->rawKey, static_cast<unsigned>(e->key));
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onKeyUp(TScKeyEvent* e)
{
    std::printf("boltrun: key up raw=%d key=0x%x\n", e->rawKey, static_cast<unsigned>(e->key));
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onChar(int32_t code)
{
    std::printf("boltrun: char %d\n", code);
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onPointerDown(TScPointerEvent* e)
{
    std::printf("boltrun: pointer down %d,%d\n", e->x, e->y);
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onPointerUp(TScPointerEvent* e)
{
    std::printf("boltrun: pointer up %d,%d\n", e->x, e->y);
    std::fflush(stdout);
    return 0;
}
