#pragma once
#include "engine/core/shell/TScApp.h"
#include "engine/core/shell/TScInputMultiplexer.h"
#include "engine/core/shell/TScListener.h"

// The stand-in application: ticks frames, reports the input it receives as engine key codes on
// stdout, and ends on close (it never consumes the close event).
class BootApp : public TScApp, public TScFrameController, public TScSystemListener {
public:
    BootApp();
    ~BootApp() override;

    void onInit() override;
    void onDeinit() override;
    void onTick() override;
    bool onSystemEvent(int32_t type, int32_t param1, int32_t param2) override;

private:
    class InputReport : public TScInputListener {
    public:
        int32_t onKeyDown(TScKeyEvent* event) override;
        int32_t onKeyUp(TScKeyEvent* event) override;
        int32_t onChar(int32_t code) override;
        int32_t onPointerDown(TScPointerEvent* event) override;
        int32_t onPointerUp(TScPointerEvent* event) override;
    };
    TScInputMultiplexer m_input;  // translates platform keys into engine key codes
    InputReport m_report;
    int32_t m_frames = 0;
};
