#pragma once
// A level's sky dome (GAME_NODE_SKY): a group drawn around the camera wherever it goes, behind
// everything (no depth writes) and with its textures clamped at the edges. It never collides. The
// graph owns it.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphGroup.h"

class SkyNode : public TSeGraphGroup {
public:
    // A registered sky node, or null.
    static SkyNode* create(TSeGraph* graph, int32_t index);

    // Centres the node on the active camera and draws it without depth writes and with clamped
    // textures; depth writes and depth test are put back, texture wrapping is left on repeat.
    void render(TSeRenderContext* renderContext, int32_t unused) override;
    bool canCollideWith(const TSeGraphGroup*) const override { return false; }
};
