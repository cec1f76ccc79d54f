#pragma once
// A scripted zone of a track (GAME_NODE_TRIGGER): while the player's car touches it, its collision
// list ("<name>.collision" of the settings) runs once per contact of every step. Computer cars
// pass through unnoticed. The node owns its actions; the graph owns the node.

#include <cstdint>

#include "engine/scene/nodes/TSeGraphGroup.h"
#include "game/race/track/LevelActionList.h"

class TriggerNode : public TSeGraphGroup {
public:
    static constexpr int32_t kInitialActions = 3;

    // A registered trigger without actions, or null.
    static TriggerNode* create(TSeGraph* graph, int32_t index);
    TriggerNode() : m_actions(kInitialActions) {}

    // Group refresh; ticking, enabled, collision on, static; then its collision list.
    void refresh() override;
    // fire(0) for every contact of the player's car in this step.
    void tick(int32_t unused) override;
    // Only the player's car (racer 0) meets it.
    bool canCollideWith(const TSeGraphGroup* other) const override;

    // Parses "<name>.collision" anew; a broken list ends the game with the parser's text.
    void loadActions();
    // Executes the actions in list order.
    void fire(int32_t racer) { m_actions.run(racer); }
    const LevelActionList& getActions() const { return m_actions; }

private:
    LevelActionList m_actions;
};
