#pragma once
// A list of level actions as a settings value holds it: entries separated by ';', each a keyword
// followed by its arguments after '=' and ',' (spaces and tabs around each piece are ignored):
//
//   enable=GATE; sound=7; boost=50; text=msg.boost,2000; careerenable=BONUS_RAMP,500
//
// A track's start list ("<track>.start") and a trigger's collision list ("<trigger>.collision")
// take the same keywords, except that only a start list takes "careerenable" and that a start
// list reads the number of "repair" as 0. Parsing returns its error as text; the callers end the
// game with it (the level is broken). The list owns its actions.

#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"

class ContentRegistry;
class LevelAction;
class TSeGraph;

enum LevelActionListKind : int32_t {
    LEVEL_ACTIONS_START = 0,
    LEVEL_ACTIONS_COLLISION = 1,
};

class LevelActionList {
public:
    // Room for the error text of a failed parse.
    static constexpr int32_t kErrorBytes = 256;

    explicit LevelActionList(int32_t initialCapacity);
    // Deletes the actions.
    ~LevelActionList();
    LevelActionList(const LevelActionList&) = delete;
    LevelActionList& operator=(const LevelActionList&) = delete;

    // Appends the actions of the text (null: none). Node names are found in the graph, text keys
    // localised through the registry (null: none, so a key stands for itself). False at the first
    // unknown keyword or missing node, with the text to end the game with in `error`; the actions
    // before it stay.
    bool parse(const char* text, LevelActionListKind kind, TSeGraph* graph, const ContentRegistry* texts,
               char* error, int32_t errorSize);
    // Executes every action in list order.
    void run(int32_t racer) const;
    void clear();

    int32_t size() const { return m_actions.size(); }
    LevelAction* get(int32_t i) const { return *static_cast<LevelAction* const*>(m_actions.get(i)); }

private:
    // One entry; false with the error text.
    bool parseEntry(const char* entry, LevelActionListKind kind, TSeGraph* graph,
                    const ContentRegistry* texts, char* error, int32_t errorSize);

    TScDynamicArray m_actions;  // LevelAction*, owned
};
