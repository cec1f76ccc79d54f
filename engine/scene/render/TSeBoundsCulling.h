#pragma once
// The view-volume culling that group and geometry rendering share. The device's RS_BOUNDS_CULLING
// state is the switch: a node wholly inside the view volume turns it off so that nothing below it
// is tested again, and turns it back on when it is done.

#include <cstdint>

class TSeGraphBoundedNode;
class TSeRenderContext;

class TSeBoundsCulling {
public:
    // Reads the switch; false when the node is disabled or its world bounds lie outside the active
    // camera's view volume (nothing is drawn and end need not run then).
    bool begin(TSeRenderContext* renderContext, const TSeGraphBoundedNode& node);
    // Turns the switch back on when it was on (1) at begin.
    void end();

private:
    TSeRenderContext* m_renderContext = nullptr;
    int32_t m_switch = 0;
};
