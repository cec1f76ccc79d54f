#pragma once
// The bar dialogue of a league, read line by line. The dialogue file is a settings file whose keys
// are "<episode>.<line>" (both 1-based) and whose values are command lines "command:arguments"
// ("text: 2, bar.greeting"); parseAction turns a line into the action the bar screen carries out.
// One action is reused for every line, so fields a command does not set keep the previous line's
// values. The bar screen owns the script while it plays it.

#include <cstdint>

class GameData;
class TScSettings;

enum DialogueCommand : int32_t {
    DIALOGUE_TEXT = 0,
    DIALOGUE_SET_ACTIVE = 1,
    DIALOGUE_SET_MENU_IMAGE = 2,
    DIALOGUE_SET_DIALOGUE_IMAGE = 3,
    DIALOGUE_SET_NAME = 4,
    DIALOGUE_UNLOCK_TRACK = 5,
    DIALOGUE_NEXT_RACE = 6,
    DIALOGUE_DUEL = 7,
    DIALOGUE_END = 8,
    DIALOGUE_DUEL_WIN = 9,
};

struct DialogueAction {
    DialogueCommand command = DIALOGUE_END;
    int32_t driver = 0;  // 0-based
    int32_t value = 0;
    char* textKey = nullptr;  // owned
};

// Fills the action from a command line; an unknown command is traced and changes nothing.
void parseAction(DialogueAction* action, const char* line);

class DialogueScript {
public:
    // The dialogue of the current profile's league in its current pack; a dialogue file that is
    // missing gives a script that ends at once. Null without a current pack progress or when out
    // of memory.
    static DialogueScript* create(GameData* gameData, int32_t episode);
    // A script over a table (owned from now on); null (and the table deleted) when out of memory.
    static DialogueScript* createFromTable(TScSettings* table, int32_t episode);
    virtual ~DialogueScript();

    // Reads the next line of the episode into the action; past the last line, DIALOGUE_END.
    const DialogueAction* nextAction();
    const DialogueAction* getAction() const { return &m_action; }
    int32_t getEpisode() const { return m_episode; }
    int32_t getStep() const { return m_step; }
    // Frees the action's text and the table.
    void release();

private:
    DialogueScript(TScSettings* table, int32_t episode) : m_episode(episode), m_table(table) {}
    DialogueScript(const DialogueScript&) = delete;
    DialogueScript& operator=(const DialogueScript&) = delete;

    DialogueAction m_action;
    int32_t m_episode;
    int32_t m_step = 0;
    TScSettings* m_table;
};
