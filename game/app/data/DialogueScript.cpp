/*
 * Plays a league's dialogue as a sequence of actions, one for each call of nextAction. create
 * finds the file through the current pack and league, and createFromTable takes over the table
 * read from it. nextAction builds a key from episode and step, and parseAction writes the line
 * found into the script's single action. The pointer handed out refers to that same action, so the
 * next call overwrites what the caller sees.
 */
#include "game/app/data/DialogueScript.h"

#include <new>

#include "engine/core/io/TScSettings.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/PackProgress.h"

namespace {

int32_t argument(const TScTokenizer& arguments, int32_t index) {
    return tscParseInt(arguments.getToken(index));
}

}  // namespace

void parseAction(DialogueAction* action, const char* line) {
    TScTokenizer parts;
    parts.tokenize(line, ":");
    TScTokenizer arguments;
    arguments.tokenize(parts.getToken(1), ",");
    // Both numbers are read before the command is known; a command that takes fewer simply ignores
    // the rest. For "setname: 2, 3" they are 2 and 3, stored below as driver 1 and value 2.
    const int32_t first = argument(arguments, 0);
    const int32_t second = argument(arguments, 1);
    // Commands whose two arguments are a driver number and a 1-based number.
    struct DriverCommand {
        const char* name;
        DialogueCommand command;
        // Added to the second argument: -1 makes a 1-based number 0-based, while 0 keeps the
        // setactive value as written.
        int32_t valueOffset;
    };
    static const DriverCommand kDriverCommands[] = {
        {"setactive", DIALOGUE_SET_ACTIVE, 0},
        {"setmenuimage", DIALOGUE_SET_MENU_IMAGE, -1},
        {"setdialogueimage", DIALOGUE_SET_DIALOGUE_IMAGE, -1},
        {"setname", DIALOGUE_SET_NAME, -1},
        {"duel", DIALOGUE_DUEL, -1},
    };
    // Commands whose one argument is a 1-based number.
    struct ValueCommand {
        const char* name;
        DialogueCommand command;
    };
    static const ValueCommand kValueCommands[] = {{"unlocktrack", DIALOGUE_UNLOCK_TRACK},
                                                  {"nextrace", DIALOGUE_NEXT_RACE},
                                                  {"duelwin", DIALOGUE_DUEL_WIN}};

    const char* name = parts.getToken(0);
    if (tscStrcmp(name, "text") == 0) {
        action->command = DIALOGUE_TEXT;
        action->driver = first - 1;
        // The action is reused, so the key of an earlier text line has to be freed before its
        // pointer is replaced.
        delete[] action->textKey;
        action->textKey = arguments.copyToken(1);
        return;
    }
    for (const DriverCommand& c : kDriverCommands) {
        if (tscStrcmp(name, c.name) == 0) {
            action->command = c.command;
            action->driver = first - 1;
            action->value = second + c.valueOffset;
            return;
        }
    }
    for (const ValueCommand& c : kValueCommands) {
        if (tscStrcmp(name, c.name) == 0) {
            action->command = c.command;
            action->value = first - 1;
            return;
        }
    }
    if (tscStrcmp(name, "end") == 0) {
        action->command = DIALOGUE_END;
        return;
    }
    // The action still holds the previous line's command here, so nextAction hands that one out
    // again.
    gameTrace("parseAction: Invalid command %s", name ? name : "");
}

DialogueScript* DialogueScript::createFromTable(TScSettings* table, int32_t episode) {
    DialogueScript* script = table ? new (std::nothrow) DialogueScript(table, episode) : nullptr;
    // The table is consumed on failure too, so callers must not touch it afterwards. A null table
    // also ends here, where deleting null does nothing.
    if (!script)
        delete table;
    return script;
}

DialogueScript* DialogueScript::create(GameData* gameData, int32_t episode) {
    PackProgress* progress = gameData->getCurrentPackProgress();
    ContentPack* pack = gameData->getCurrentPack();
    if (!progress || !pack)
        return nullptr;
    const char* fileName = pack->getIndexedString(progress->getLeague(), "championship.league.%u.dialogue");
    TScSettings* table = fileName ? TScSettings::createFromFile(fileName) : nullptr;
    // An unreadable file is replaced by a fresh table without lines, so the caller gets a working
    // script whose first action is DIALOGUE_END.
    if (!table) {
        gameTrace("The dialogue %s of league %d in content pack %d cannot be read", fileName ? fileName : "-",
                  progress->getLeague() + 1, pack->getId());
        table = TScSettings::create();
    }
    return createFromTable(table, episode);
}

DialogueScript::~DialogueScript() {
    release();
}

void DialogueScript::release() {
    delete[] m_action.textKey;
    // Both pointers are cleared so that the destructor can run release again, and so that
    // nextAction on a released script reports the end.
    m_action.textKey = nullptr;
    delete m_table;
    m_table = nullptr;
}

const DialogueAction* DialogueScript::nextAction() {
    char key[32];
    // Episode 0 at step 0 reads "1.1", and the next call reads "1.2".
    tscSnprintf(key, sizeof key, "%d.%d", m_episode + 1, m_step + 1);
    // Advances even when no line is found, so the step counts calls, not lines read.
    ++m_step;
    const char* line = m_table ? m_table->getString(key) : nullptr;
    // At the end only the command changes; driver, value and text key keep what the last line
    // left.
    if (line)
        parseAction(&m_action, line);
    else
        m_action.command = DIALOGUE_END;
    return &m_action;
}
