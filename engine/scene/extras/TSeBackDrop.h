#pragma once
// What a scene draws behind itself each frame, before the graph renders: one object per level,
// owned by whoever made it (the race view).

class TSeRenderContext;

class TSeBackDrop {
public:
    // Draws from the active camera of the context's graph; nothing without one.
    virtual void render(TSeRenderContext* renderContext) = 0;
    virtual ~TSeBackDrop() {}
};
