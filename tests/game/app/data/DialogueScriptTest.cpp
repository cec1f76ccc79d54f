/*
 * Feeds dialogue text through the two layers that read it: parseAction, which turns one line into
 * an action, and DialogueScript, which walks the lines of one episode in a settings table. An
 * action is reused from line to line, so fields a command does not set carry over, both in direct
 * parsing and in a script that has run out of lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScSettings.h"
#include "game/app/data/DialogueScript.h"

namespace {

// Parses text held in memory. The stream takes over the heap copy once openMemory succeeds, so the
// copy is freed here only on failure. The stream is closed before returning, and the table has to
// stand without it.
TScSettings* tableOf(const std::string& text) {
    uint8_t* bytes = new uint8_t[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    TScFile* file = TScFile::openMemory("dialogue", bytes, static_cast<int32_t>(text.size()));
    if (!file) {
        delete[] bytes;
        return nullptr;
    }
    TScSettings* table = TScSettings::createFromStream(file);
    file->close();
    return table;
}

}  // namespace

TEST(parseAction, EachCommandFillsItsFieldsAndOthersKeepThePreviousLine) {
    // Driver, image, name and track numbers count from 1 in the script and from 0 in the action:
    // "setname:2,0x10" gives driver 1 and value 15. The second number of setactive is a state and
    // is stored as written.
    struct Step {
        const char* line;
        DialogueCommand command;
        int32_t driver;
        int32_t value;
        const char* textKey;
    };
    // One action through a whole script: what a command leaves alone stays from before.
    const Step steps[] = {
        {"text: 2 ,  bar.hello  ", DIALOGUE_TEXT, 1, 0, "bar.hello"},
        {"setactive:3,0", DIALOGUE_SET_ACTIVE, 2, 0, "bar.hello"},
        {"setmenuimage:1,4", DIALOGUE_SET_MENU_IMAGE, 0, 3, "bar.hello"},
        {"setdialogueimage:\t5,\t2", DIALOGUE_SET_DIALOGUE_IMAGE, 4, 1, "bar.hello"},
        {"setname:2,0x10", DIALOGUE_SET_NAME, 1, 15, "bar.hello"},
        {"unlocktrack:3", DIALOGUE_UNLOCK_TRACK, 1, 2, "bar.hello"},
        {"nextrace: 1", DIALOGUE_NEXT_RACE, 1, 0, "bar.hello"},
        {"duel:6,2", DIALOGUE_DUEL, 5, 1, "bar.hello"},
        {"dance:1,2", DIALOGUE_DUEL, 5, 1, "bar.hello"},  // unknown: nothing changes
        {"Duel:1,1", DIALOGUE_DUEL, 5, 1, "bar.hello"},   // commands are case-sensitive
        {"duelwin:4", DIALOGUE_DUEL_WIN, 5, 3, "bar.hello"},
        {"text:1,other.key", DIALOGUE_TEXT, 0, 3, "other.key"},
        {"end", DIALOGUE_END, 0, 3, "other.key"},
        {"text", DIALOGUE_TEXT, -1, 3, nullptr},  // no arguments: no driver, no key
        {"", DIALOGUE_TEXT, -1, 3, nullptr},
    };
    DialogueAction action;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        parseAction(&action, s.line);
        EXPECT_EQ(action.command, s.command);
        EXPECT_EQ(action.driver, s.driver);
        EXPECT_EQ(action.value, s.value);
        EXPECT_STREQ(action.textKey, s.textKey);
    }
    // The test has to release the key left in the action itself. Deleting null, which the last
    // steps expect, does nothing.
    delete[] action.textKey;
}

TEST(DialogueScript, ReadsTheLinesOfItsEpisodeThenEndsAtEveryCall) {
    TScSettings* table = tableOf(
        "1.1=text:1,a\n1.2=setactive:2,1\n1.3=text:2,b\n"
        "2.1=duel:1,1\n");
    ASSERT_NE(table, nullptr);
    // The episode argument counts from 0 while the keys count from 1, so 0 reads the "1.n" lines.
    DialogueScript* script = DialogueScript::createFromTable(table, 0);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->getAction()->command, DIALOGUE_END) << "before the first line";
    std::vector<DialogueCommand> commands;
    for (int i = 0; i < 6; ++i) commands.push_back(script->nextAction()->command);
    // Episode 1 has three lines; the lines of episode 2 are not its own.
    EXPECT_EQ(commands, (std::vector<DialogueCommand>{DIALOGUE_TEXT, DIALOGUE_SET_ACTIVE, DIALOGUE_TEXT,
                                                      DIALOGUE_END, DIALOGUE_END, DIALOGUE_END}));
    EXPECT_STREQ(script->getAction()->textKey, "b") << "an ending line keeps the other fields";
    // The step counts calls, not lines found: three lines and three calls past the end make 6.
    EXPECT_EQ(script->getStep(), 6);
    delete script;

    DialogueScript* second = DialogueScript::createFromTable(tableOf("2.1=duel:1,1\n"), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->nextAction()->command, DIALOGUE_DUEL);
    second->release();
    EXPECT_EQ(second->nextAction()->command, DIALOGUE_END) << "a released script has no lines";
    delete second;
}
