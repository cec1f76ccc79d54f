#pragma once
// The steps with which level designers script a track: switch nodes on or off, start or stop their
// animations, play a sound, or give the player nitro, repairs, points, a stunt bonus or
// multiplier, or a text. Actions come in lists (LevelActionList): the track's start list runs once
// when the race gets its level, a trigger's collision list while the player's car touches it. An
// action keeps its graph and an owned copy of its text; the list that made it owns it.

#include <cstdint>

class TSeGraph;

enum LevelActionType : int32_t {
    LEVEL_ACTION_ENABLE = 0,
    LEVEL_ACTION_DISABLE = 1,
    LEVEL_ACTION_CAREER_ENABLE = 2,
    LEVEL_ACTION_SOUND = 3,
    LEVEL_ACTION_BOOST = 4,
    LEVEL_ACTION_REPAIR = 5,
    LEVEL_ACTION_POWER = 6,
    LEVEL_ACTION_SCORE = 8,
    LEVEL_ACTION_TEXT = 9,
    LEVEL_ACTION_STUNT_JUMP_BONUS = 10,
    LEVEL_ACTION_STUNT_MULTIPLIER = 11,
    LEVEL_ACTION_START = 12,
    LEVEL_ACTION_STOP = 13,
};

// An action of a trigger's list.
class TriggerAction {
public:
    explicit TriggerAction(LevelActionType type) : m_type(type) {}
    virtual ~TriggerAction() = default;
    TriggerAction(const TriggerAction&) = delete;
    TriggerAction& operator=(const TriggerAction&) = delete;

    // Performs the action for the racer (the game passes 0, the player).
    virtual void execute(int32_t racer) = 0;
    LevelActionType getType() const { return m_type; }

private:
    LevelActionType m_type;
};

class LevelAction : public TriggerAction {
public:
    // The action with a copy of the text (when not null); null when out of memory.
    static LevelAction* create(LevelActionType type, int32_t value, TSeGraph* graph, int32_t extra,
                               const char* text);
    ~LevelAction() override;

    // Sound, boost, repair and text act only for racer 0. Nodes are switched when they are groups
    // or game nodes (particle systems start or stop emitting); a sound outside the game's effects
    // is skipped with a trace line.
    void execute(int32_t racer) override;

    // A graph index (node actions) or a number (ms, points, percent, effect id, points needed).
    int32_t getValue() const { return m_value; }
    // The text of a text action, the node name of a career action; null for the others.
    const char* getText() const { return m_text; }
    // Always 0 in the game's lists.
    int32_t getExtra() const { return m_extra; }

private:
    LevelAction(LevelActionType type, int32_t value, TSeGraph* graph, int32_t extra, char* text)
        : TriggerAction(type), m_value(value), m_text(text), m_extra(extra), m_graph(graph) {}

    // The node of a career action is kept only in a career race with enough championship points.
    void executeCareerEnable() const;
    void playSound() const;

    int32_t m_value;
    char* m_text;
    int32_t m_extra;
    TSeGraph* m_graph;
};

// Switches a node on or off with its collision: groups and game nodes only; a particle system
// starts or stops emitting instead; other nodes are left alone.
void switchLevelNode(TSeGraph* graph, int32_t index, bool on);
