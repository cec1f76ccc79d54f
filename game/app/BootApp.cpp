/*
 * Hooks a small test program into the engine core: start-up registers it for input, frames and
 * system events and then opens the graphics, and each tick counts a frame and draws it. Input
 * passes through the multiplexer, so the report object prints keys already translated. Each report
 * is flushed at once, so a reader on a pipe sees it without delay.
 */
#include "game/app/BootApp.h"

#include <cstdio>

#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/shell/TScCore.h"
#include "game/app/BootGraphics.h"

BootApp::BootApp() = default;

BootApp::~BootApp() = default;

void BootApp::onInit() {
    m_input.addListener(&m_report, 0);
    TScCore::addInputListener(&m_input, 0);
    TScCore::addFrameController(this, 0);
    TScCore::addSystemListener(this, 0);
    if (!bootCreateGraphics())
        TScCore::fatalError("Unable to initialize GL!");
    std::printf("boltrun: started (%dx%d)\n", TScCore::getScreenWidth(), TScCore::getScreenHeight());
    std::fflush(stdout);
}

void BootApp::onDeinit() {
    // Unregistering comes first, so the core has no way to ask for a frame once the graphics are
    // released.
    TScCore::removeInputListener(&m_input);
    TScCore::removeFrameController(this);
    TScCore::removeSystemListener(this);
    bootReleaseGraphics();
    std::printf("boltrun: stopped after %d frames\n", m_frames);
    TScContext* c = TScCore::getContext();
    // The heap counts in words of four bytes, hence the factor: a peak of 1000 words prints as
    // 4000 bytes.
    if (c && c->heap)
        std::printf("boltrun: heap peak %d of %d bytes\n", c->heap->getPeakUsedWords() * 4,
                    c->heap->getTotalWords() * 4);
    std::fflush(stdout);
}

void BootApp::onTick() {
    // Counted before drawing, so the first frame drawn is number 1.
    ++m_frames;
    bootDrawFrame(m_frames);
}

bool BootApp::onSystemEvent(int32_t type, int32_t param1, int32_t) {
    std::printf("boltrun: system event %d (%d)\n", type, param1);
    std::fflush(stdout);
    // False leaves the event unconsumed; returning true for a close would keep the program
    // running.
    return false;
}

int32_t BootApp::InputReport::onKeyDown(TScKeyEvent* e) {
    std::printf("boltrun: key down raw=%d key=0x%x\n", e->rawKey, static_cast<unsigned>(e->key));
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onKeyUp(TScKeyEvent* e) {
    std::printf("boltrun: key up raw=%d key=0x%x\n", e->rawKey, static_cast<unsigned>(e->key));
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onChar(int32_t code) {
    std::printf("boltrun: char %d\n", code);
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onPointerDown(TScPointerEvent* e) {
    std::printf("boltrun: pointer down %d,%d\n", e->x, e->y);
    std::fflush(stdout);
    return 0;
}

int32_t BootApp::InputReport::onPointerUp(TScPointerEvent* e) {
    std::printf("boltrun: pointer up %d,%d\n", e->x, e->y);
    std::fflush(stdout);
    return 0;
}
