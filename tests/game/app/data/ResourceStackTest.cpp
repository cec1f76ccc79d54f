/*
 * Builds resource databases from short settings texts in memory, puts them on a stack and checks
 * which one answers a lookup. A plain key is answered by the topmost database that has it, with
 * the bottom one as fallback, while typed entries such as sounds are searched for separately. The
 * tests own the databases and hand the stack bare pointers; they are declared before the stack, so
 * they outlive it. The remaining tests cover how text and formatted entries are split at a comma,
 * and how format texts are checked against the values a caller will supply.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/io/TScFile.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"

namespace {

using DatabasePtr = std::unique_ptr<GameResourceDatabase>;
using StackPtr = std::unique_ptr<ResourceStack>;

// Returns null when the database or the memory file cannot be created, so callers assert on the
// result before using it. A text that fails to load is reported as a test failure, but the
// database is still returned.
DatabasePtr database(const std::string& text) {
    DatabasePtr db(GameResourceDatabase::create());
    if (!db)
        return db;
    // The memory file needs an array it can take over, so the text is copied, without a
    // terminating zero. The array is freed here only if opening fails.
    uint8_t* bytes = new uint8_t[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    TScFile* file = TScFile::openMemory("settings", bytes, static_cast<int32_t>(text.size()));
    // EXPECT is used because googletest's fatal assertions work only in functions that return
    // void.
    EXPECT_NE(file, nullptr);
    if (!file) {
        delete[] bytes;
        return nullptr;
    }
    EXPECT_TRUE(db->loadFromFile(file));
    file->close();
    return db;
}

std::string text(const char* value) {
    return value ? value : "(null)";
}

}  // namespace

TEST(ResourceStack, PlainKeysComeFromTheTopmostHolderAndTheBottomAnswersForMissingOnes) {
    DatabasePtr settings = database("laps=3\nonly.bottom=b\n");
    DatabasePtr menu = database("title=Menu\n");
    DatabasePtr pack = database("laps=5\nscale=2.5\n");
    StackPtr stack(ResourceStack::create());
    ASSERT_TRUE(settings && menu && pack && stack);
    EXPECT_EQ(stack->findHolder("laps"), nullptr) << "an empty stack holds nothing";
    EXPECT_EQ(stack->getString("laps"), nullptr);

    ASSERT_TRUE(stack->push(settings.get()));
    ASSERT_TRUE(stack->push(menu.get()));
    ASSERT_TRUE(stack->push(pack.get()));
    EXPECT_EQ(stack->getInt("laps"), 5);
    // 2.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(stack->getFloat("scale"), 2.5f);
    EXPECT_EQ(text(stack->getString("only.bottom")), "b");
    EXPECT_EQ(stack->findHolder("title"), menu.get());
    // Nobody has it: the bottom database answers, not another one.
    EXPECT_EQ(stack->findHolder("missing"), settings.get());
    EXPECT_EQ(stack->getString("missing"), nullptr);
    EXPECT_EQ(stack->getInt("missing"), 0);

    stack->remove(pack.get());
    // With the pack gone, the value 3 from the bottom shows through again: pushing hides a key and
    // does not overwrite it.
    EXPECT_EQ(stack->getInt("laps"), 3);
    stack->remove(pack.get());  // absent: nothing
    EXPECT_EQ(stack->getCount(), 2);
    EXPECT_EQ(stack->pop(), menu.get());
    EXPECT_EQ(stack->getCount(), 1);

    // The stack keeps no settings of its own.
    stack->set("laps", "9");
    EXPECT_EQ(stack->getInt("laps"), 3);
    EXPECT_FALSE(stack->load("anything.ini"));
}

TEST(ResourceStack, ADatabasePushedTwiceAnswersFromBothPlacesUntilRemovedTwice) {
    DatabasePtr settings = database("laps=3\n");
    DatabasePtr pack = database("laps=5\n");
    DatabasePtr other = database("laps=7\n");
    StackPtr stack(ResourceStack::create());
    ASSERT_TRUE(settings && pack && other && stack);
    stack->push(settings.get());
    stack->push(pack.get());
    stack->push(other.get());
    // From the bottom up the stack is now settings, pack, other, pack. Removing pack must take the
    // top place, which leaves other on top and gives 7; taking the lower place would still give 5.
    stack->push(pack.get());
    EXPECT_EQ(stack->getInt("laps"), 5);
    stack->remove(pack.get());
    EXPECT_EQ(stack->getInt("laps"), 7) << "the top place went, the lower one stays";
    stack->remove(other.get());
    EXPECT_EQ(stack->getInt("laps"), 5);
    stack->remove(pack.get());
    EXPECT_EQ(stack->getInt("laps"), 3);
}

TEST(ResourceStack, TypedResourcesResolveInTheTopmostDatabaseDefiningThemIndependentlyOfPlainKeys) {
    DatabasePtr settings = database("sound:engine=engine.wav,22050\nmusic:title=title.xm,44100,1,1\n");
    DatabasePtr menu = database("sound:move=move.wav\nrect=1,2,3\n");
    // Plain keys of the same names, and another sound.
    DatabasePtr pack = database("engine=plain\nmove=plain\nsound:horn=horn.wav\n");
    StackPtr stack(ResourceStack::create());
    ASSERT_TRUE(settings && menu && pack && stack);
    stack->push(settings.get());
    stack->push(menu.get());
    stack->push(pack.get());

    // The topmost database has a plain key named engine, but that must not hide the sound defined
    // at the bottom.
    ASSERT_NE(stack->getSound("engine"), nullptr);
    EXPECT_EQ(text(stack->getSound("engine")->fileName), "engine.wav");
    EXPECT_EQ(text(stack->getString("engine")), "plain");
    ASSERT_NE(stack->getSound("move"), nullptr);
    EXPECT_EQ(text(stack->getSound("move")->fileName), "move.wav");
    EXPECT_EQ(text(stack->getSound("horn")->fileName), "horn.wav");
    ASSERT_NE(stack->getMusic("title"), nullptr);
    TScRectangle r;
    EXPECT_TRUE(stack->getRectangle(r, "rect"));
    // The text "1,2,3" gives only three numbers; the third is the width, and the call still
    // succeeds.
    EXPECT_EQ(r.width, 3);

    // A name only the menu resources define goes with them.
    stack->remove(menu.get());
    // The pack still has a plain key named move, which does not stand in for the missing sound.
    EXPECT_EQ(stack->getSound("move"), nullptr);
    EXPECT_FALSE(stack->getRectangle(r, "rect"));
}

TEST(GameResourceDatabase, TextAndFormattedKeysSplitAtTheFirstComma) {
    DatabasePtr db = database(
        "t:title = menu.font ,menu.title\n"
        "t:spaced=menu.font, menu.spaced\n"
        "t:nocomma=menu.font\n"
        "t:twocommas=font,a,b\n"
        "f:hex=0x10,count.hex\n"
        "f:negative= -5 ,count.negative\n"
        "f:nocomma=12\n");
    ASSERT_TRUE(db);
    struct Case {
        char type;
        const char* name;
        const char* text;  // null: no text
        // Applies to the 'f' rows with a text. The -1 in the row without a comma repeats the
        // starting value, as nothing is written there.
        int32_t number;
    };
    const Case cases[] = {
        {'t', "title", "menu.title", 0},
        {'t', "spaced", " menu.spaced", 0},  // the key after the comma is taken as written
        {'t', "nocomma", nullptr, 0},
        {'t', "twocommas", "a,b", 0},
        {'t', "absent", nullptr, 0},
        {'f', "hex", "count.hex", 16},
        {'f', "negative", "count.negative", -5},
        {'f', "nocomma", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + ":" + c.name);
        int32_t number = -1;
        // A non-null marker that is never dereferenced. It shows that getText really writes null
        // when there is no printer, rather than leaving the variable alone.
        TScFontPrinter* printer = reinterpret_cast<TScFontPrinter*>(1);
        const char* got = c.type == 't' ? db->getText(c.name, &printer) : db->getFormatted(c.name, &number);
        EXPECT_EQ(text(got), text(c.text));
        if (c.type == 'f') {
            EXPECT_EQ(number, c.text ? c.number : -1) << "set only when the key has a text";
        } else {
            EXPECT_EQ(printer, nullptr) << "no printer resource of that name";
        }
    }
}

// The expected list names the kinds of value in order, so "d,d" fits "%d of %d laps". A text that
// reads no values passes with whatever list is given.
TEST(ResourceStack, CheckedFormatTextsAreHandedOutOnlyWhenTheyReadTheNamedValues) {
    // No string tables here: a text key is its own text.
    DatabasePtr settings = database(
        "t:laps=font,%d of %d laps\n"
        "t:plain=font,race.over\n"
        "f:points=250,%s points\n"
        "f:bonus=0x20,bonus %d\n");
    StackPtr stack(ResourceStack::create());
    ASSERT_TRUE(settings && stack);
    stack->push(settings.get());
    struct Case {
        char type;
        const char* name;
        const char* expected;
        const char* text;
        int32_t number;
    };
    const Case cases[] = {
        {'t', "laps", "d,d", "%d of %d laps", 0},
        {'t', "laps", "d", nullptr, 0},       // one value too few: the key reads values too, so nothing
        {'t', "laps", "s,d", nullptr, 0},     // a text where the format reads a number
        {'t', "plain", "d", "race.over", 0},  // reads nothing: shown as it is
        {'t', "plain", nullptr, "race.over", 0},
        {'f', "points", "s", "%s points", 250},
        {'f', "points", "d", nullptr, 0},
        {'f', "bonus", "d", "bonus %d", 32},
        {'t', "absent", "d", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + (c.expected ? c.expected : "nothing"));
        int32_t number = -1;
        const char* got = c.type == 't' ? stack->getCheckedText(c.name, c.expected, nullptr)
                                        : stack->getCheckedFormatted(c.name, c.expected, &number);
        EXPECT_EQ(text(got), text(c.text));
        if (c.type == 'f') {
            // A refused text sets the number to 0: points read as "d" gives 0, neither the stored
            // 250 nor the initial -1. This differs from getFormatted, which leaves the number
            // untouched when there is no text.
            EXPECT_EQ(number, c.number);
        }
    }
}
