/*
 * Builds a list of actions from a level's script text and runs them in the order written. Entries
 * are separated by semicolons, and within one the keyword, an equals sign and comma-separated
 * arguments follow each other, as in "enable=gate;sound=3". Names of nodes are resolved to graph
 * indices while parsing, so the nodes must already be in the graph. The list owns its actions and
 * deletes them when cleared or destroyed.
 */
#include "game/race/track/LevelActionList.h"

#include <cstring>

#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/nodes/TSeGraphObject.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentRegistry.h"
#include "game/race/track/LevelAction.h"

namespace {

struct Keyword {
    const char* name;
    LevelActionType type;
};

const Keyword kKeywords[] = {
    {"enable", LEVEL_ACTION_ENABLE},
    {"disable", LEVEL_ACTION_DISABLE},
    {"careerenable", LEVEL_ACTION_CAREER_ENABLE},
    {"sound", LEVEL_ACTION_SOUND},
    {"boost", LEVEL_ACTION_BOOST},
    {"repair", LEVEL_ACTION_REPAIR},
    {"power", LEVEL_ACTION_POWER},
    {"score", LEVEL_ACTION_SCORE},
    {"text", LEVEL_ACTION_TEXT},
    {"stuntjumpbonus", LEVEL_ACTION_STUNT_JUMP_BONUS},
    {"stuntmultiplier", LEVEL_ACTION_STUNT_MULTIPLIER},
    {"start", LEVEL_ACTION_START},
    {"stop", LEVEL_ACTION_STOP},
};

// The keyword's type (case-sensitive); -1 when the list does not take it.
int32_t findKeyword(const char* keyword, LevelActionListKind kind) {
    for (const Keyword& k : kKeywords) {
        if (std::strcmp(k.name, keyword) != 0)
            continue;
        // Outside a start list this keyword is reported like an unknown one.
        if (k.type == LEVEL_ACTION_CAREER_ENABLE && kind != LEVEL_ACTIONS_START)
            return -1;
        return k.type;
    }
    return -1;
}

// The types whose first argument is a node name, which must exist for the entry to be accepted.
bool takesNode(int32_t type) {
    return type == LEVEL_ACTION_ENABLE || type == LEVEL_ACTION_DISABLE || type == LEVEL_ACTION_START ||
           type == LEVEL_ACTION_STOP || type == LEVEL_ACTION_CAREER_ENABLE;
}

}  // namespace

LevelActionList::LevelActionList(int32_t initialCapacity) : m_actions(sizeof(LevelAction*)) {
    m_actions.allocate(initialCapacity);
}

LevelActionList::~LevelActionList() {
    clear();
}

void LevelActionList::clear() {
    // The array holds bare pointers, so the actions are deleted before it is emptied.
    for (int32_t i = 0; i < m_actions.size(); ++i) delete get(i);
    m_actions.clear();
}

void LevelActionList::run(int32_t racer) const {
    for (int32_t i = 0; i < m_actions.size(); ++i) get(i)->execute(racer);
}

bool LevelActionList::parse(const char* text, LevelActionListKind kind, TSeGraph* graph,
                            const ContentRegistry* texts, char* error, int32_t errorSize) {
    // No text is a valid empty script.
    if (!text)
        return true;
    TScTokenizer entries;
    entries.tokenize(text, ";");
    for (int32_t i = 0; i < entries.getCount(); ++i) {
        // The first bad entry ends the parse with its message in the error buffer; actions added
        // before it stay in the list.
        if (!parseEntry(entries.getToken(i), kind, graph, texts, error, errorSize))
            return false;
    }
    return true;
}

bool LevelActionList::parseEntry(const char* entry, LevelActionListKind kind, TSeGraph* graph,
                                 const ContentRegistry* texts, char* error, int32_t errorSize) {
    TScTokenizer tokens;
    tokens.tokenize(entry, "=,");
    auto token = [&tokens](int32_t i) {
        const char* t = tokens.getToken(i);
        // A missing argument reads as an empty string, so the comparison and the messages below
        // never get a null pointer.
        return t ? t : "";
    };
    const int32_t type = findKeyword(token(0), kind);
    if (type < 0) {
        tscSnprintf(error, errorSize, "Unknown level action type: %s", token(0));
        return false;
    }
    int32_t value = 0;
    const char* text = nullptr;
    if (takesNode(type)) {
        const TSeGraphObject* node = graph ? graph->findByName(token(1)) : nullptr;
        // A missing graph is reported in the same way as a missing node.
        if (!node) {
            tscSnprintf(error, errorSize, "%s%s",
                        kind == LEVEL_ACTIONS_START ? "Level action can not find node: "
                                                    : "Trigger collision action can not find node: ",
                        token(1));
            return false;
        }
        value = node->getIndex();
        // Here the threshold replaces the index and the name is kept as text:
        // "careerenable=gate,500" stores 500 and "gate", and the node is looked up again when the
        // action runs.
        if (type == LEVEL_ACTION_CAREER_ENABLE) {
            text = token(1);
            value = tscParseInt(token(2));
        }
    } else if (type == LEVEL_ACTION_TEXT) {
        text = texts ? texts->getText(token(1)) : nullptr;
        if (!text) {
            gameTrace("Localization string not found for trigger key: %s", token(1));
            // The key itself is shown in place of the missing text, so a text action is always
            // made with some text.
            text = token(1);
        }
        value = tscParseInt(token(2));
    } else if (!(type == LEVEL_ACTION_REPAIR && kind == LEVEL_ACTIONS_START)) {
        // A repair in a start list does not get here and keeps the value 0, whatever its entry
        // says.
        value = tscParseInt(token(1));
    }
    // The text may point into the local tokens, which end with this call; the action keeps its own
    // copy.
    LevelAction* action = LevelAction::create(static_cast<LevelActionType>(type), value, graph, 0, text);
    const int32_t before = m_actions.size();
    // A result above the old size means the pointer was stored and the list now owns the action;
    // otherwise it is still ours to delete.
    if (action && m_actions.add(&action) > before)
        return true;
    // Out of memory: the list goes on without the action.
    delete action;
    return true;
}
