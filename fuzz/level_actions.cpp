// Parses arbitrary bytes as a level action list over a small level (the first byte chooses a
// start list when even, a collision list when odd), then runs what parsed for the player and for
// another racer: nodes are switched, animations started and stopped; without the game's hub the
// race's own actions find no race and do nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "game/race/track/LevelAction.h"
#include "game/race/track/LevelActionList.h"

namespace {

// GATE (a group) holding ANIM (an animation group with a track), SPARKS (a particle system under a
// geometry) and SP00 (a helper); made once.
TSeGraph* level() {
    static TSeGraph* graph = [] {
        TSeGraph* g = TSeGraph::create();
        TSeGraphGroup::create(g, 0);
        g->setRootIndex(0);
        TSeGraphGroup::create(g, 1)->setName("GATE");
        g->attach(0, 1);
        TSePrsAnimationGroup* anim = TSePrsAnimationGroup::create(g, 2);
        TSePrsTrack track{};
        track.speed = TScFixed::fromInt(1);
        track.endTime = 1000;
        anim->addTrack(track);
        anim->setName("ANIM");
        g->attach(1, 2);
        TSeGraphGeometry* holder = TSeGraphGeometry::create(g, 3);
        g->attach(0, 3);
        TSeGraphParticleSystem::create(g, 4)->setName("SPARKS");
        holder->addDrawable(4);
        TSeGraphHelper::create(g, 5)->setName("SP00");
        g->attach(0, 5);
        return g;
    }();
    return graph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const LevelActionListKind kind = (data[0] & 1) ? LEVEL_ACTIONS_COLLISION : LEVEL_ACTIONS_START;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    LevelActionList list(3);
    char error[LevelActionList::kErrorBytes];
    if (!list.parse(text.c_str(), kind, level(), nullptr, error, sizeof error) &&
        std::strlen(error) >= sizeof error)
        __builtin_trap();
    list.run(0);
    list.run(1);
    return 0;
}
