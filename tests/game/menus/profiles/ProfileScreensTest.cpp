// The profile screens in process, on a scratch per-user folder: the 3 x 3 grid with its back
// button, selecting, renaming and deleting slots, the name entry and the deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/widgets/TSeGuiTextField.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/flow/GameState.h"
#include "game/menus/profiles/DeleteProfileScreen.h"
#include "game/menus/profiles/InputNameScreen.h"
#include "game/menus/profiles/ProfileScreen.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {

// Two drivers for the pack's data. The name entry test appends this text to carsAndTracks() and
// expects a roster of 2 once a profile is selected.
const std::string kDrivers =
    "driver.count=2\ndriver.1.skill=40\ndriver.1.car=1\ndriver.2.skill=60\ndriver.2.car=2\n";
// Widget names indexed as [row][column]: a row is a save slot, a column one of its three actions.
// Widget names count slots from 1 while the save data counts from 0, so kGrid[1] and "slot2sel"
// belong to profile index 1.
const char* const kGrid[3][3] = {{"slot1sel", "slot1ren", "slot1del"},
                                 {"slot2sel", "slot2ren", "slot2del"},
                                 {"slot3sel", "slot3ren", "slot3del"}};

class ProfileScreenTest : public MenusTest {
protected:
    ProfileScreen* enterProfiles() { return enter(ProfileScreen::create(&device, graph)); }
    PersistentData* save() const { return gameData->getSaveData(); }
};

class InputNameScreenTest : public MenusTest {
protected:
    InputNameScreen* enterName() { return enter(InputNameScreen::create(&device, graph)); }
    TSeGuiTextField* field() const { return menuTextField(*screen, "name"); }
};

class DeleteProfileScreenTest : public MenusTest {};

// Where a direction key leads from a cell of the grid: rows wrap over the three slots and, when
// there is a profile, the back button as a fourth row; columns wrap over the three buttons.
std::string neighbour(int32_t row, int32_t column, int32_t key, int32_t rows) {
    // With rows = 4, up from row 0 gives row 3 and down from row 2 gives row 3, both the back
    // button. With rows = 3 the same moves give row 2 and row 0 in the unchanged column.
    if (key == kUp)
        row = row == 0 ? rows - 1 : row - 1;
    else if (key == kDown)
        row = row == rows - 1 ? 0 : row + 1;
    else if (key == kLeft)
        column = column == 0 ? 2 : column - 1;
    else
        column = column == 2 ? 0 : column + 1;
    // kGrid has three rows, so row 3 has to be answered before the array is indexed. The column no
    // longer matters there, as one button stands for the whole row.
    return row == 3 ? "back" : kGrid[row][column];
}

}  // namespace

TEST_F(ProfileScreenTest, DirectionKeysWalkTheGridAndTheBackButton) {
    start();
    useProfile(0);
    enterProfiles();
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            for (int32_t key : {kUp, kDown, kLeft, kRight}) {
                // The focus is put back before each key, so all 36 combinations of cell and key
                // start from their own cell and not from where the last key led.
                screen->getFocusGroup()->setFocus(widget(kGrid[row][column]));
                // The value is read before the key press and compared afterwards for a change
                // alone; its actual number does not matter.
                const uint32_t move = channel(SFX_MENU_MOVE);
                press(key);
                EXPECT_EQ(focusedName(), neighbour(row, column, key, 4))
                    << kGrid[row][column] << " key " << key;
                EXPECT_NE(channel(SFX_MENU_MOVE), move);
            }
        }
    }
    // The back button does not remember the column the focus came from: up and down lead to the
    // select column, and left and right leave the focus where it is.
    const std::pair<int32_t, std::string> fromBack[] = {
        {kUp, "slot3sel"}, {kDown, "slot1sel"}, {kLeft, "back"}, {kRight, "back"}};
    for (const auto& c : fromBack) {
        screen->getFocusGroup()->setFocus(widget("back"));
        press(c.first);
        EXPECT_EQ(focusedName(), c.second) << "from back, key " << c.first;
    }
}

TEST_F(ProfileScreenTest, AHeldKeyMovesOnce) {
    start();
    useProfile(0);
    ProfileScreen* profiles = enterProfiles();
    EXPECT_EQ(focusedName(), "slot1sel");
    screen->onControlKeyDown(kRight);
    // A second key down without a key up between stands for the repeat of a held key. The lock set
    // by the first one swallows it, so the focus is on the second column and not on the third.
    screen->onControlKeyDown(kRight);
    EXPECT_TRUE(profiles->isKeyLocked());
    EXPECT_EQ(focusedName(), "slot1ren");
    screen->onControlKeyUp(kRight);
    EXPECT_FALSE(profiles->isKeyLocked());
    // The release has cleared the lock, so the same key moves the focus again.
    screen->onControlKeyDown(kRight);
    EXPECT_EQ(focusedName(), "slot1del");
}

TEST_F(ProfileScreenTest, WithoutAProfileTheGridHasThreeRowsAndBackIsFadedAndUnusable) {
    start();
    ProfileScreen* profiles = enterProfiles();
    EXPECT_TRUE(profiles->hasNoProfile());
    EXPECT_FALSE(widget("back")->isEnabled());
    // An index of -1 means that the button is not in the focus group at all, which is why the
    // direction keys wrap over three rows here.
    EXPECT_EQ(screen->getFocusGroup()->indexOf(widget("back")), -1);
    for (int32_t column = 0; column < 3; ++column) {
        screen->getFocusGroup()->setFocus(widget(kGrid[0][column]));
        // Up from the first slot skips the back button and lands on the third slot in the same
        // column; down then wraps to the first slot again.
        press(kUp);
        EXPECT_EQ(focusedName(), neighbour(0, column, kUp, 3));
        press(kDown);
        EXPECT_EQ(focusedName(), kGrid[0][column]);
    }
    // Both ways of going back are tried, the key and the button itself, and neither may leave a
    // state request behind.
    press(kBack);
    activate("back");
    EXPECT_EQ(requested(), -1);

    // The background's own pixels over the back button (0, 90, 40 x 20), half transparent.
    builder.log.calls.clear();
    // Both logs are emptied just before painting, so that the searches below see this one paint
    // and nothing from entering the screen.
    builder.log.draws.clear();
    profiles->paint();
    const std::vector<std::string>& calls = builder.log.calls;
    const auto source = std::find(calls.begin(), calls.end(), "source 0,90,40,20");
    ASSERT_NE(source, calls.end()) << ::testing::PrintToString(calls);
    // The faded patch has to be the last image drawn, otherwise something painted later could
    // cover it or be taken for it here.
    const tsc_test::FakeImageDraw& faded = builder.log.draws.back();
    EXPECT_EQ(faded.image->getWidth(), 64) << "the background";
    EXPECT_EQ(faded.x, 0);
    EXPECT_EQ(faded.y, 90);
    EXPECT_EQ(faded.mode, BLEND_ALPHA);
    // Half of the full opacity 255, rounded down.
    EXPECT_EQ(faded.opacity, 127);
    EXPECT_EQ(calls.back(), "opacity 255") << "the background draws as before afterwards";
    // Counted from the end, the last entry restores the opacity and the third from last restores
    // the source rectangle to the whole 64 x 48 image. Without both, later draws of the shared
    // background would stay cropped or half transparent.
    EXPECT_EQ(*(calls.end() - 3), "source 0,0,64,48");
}

TEST_F(ProfileScreenTest, EntryNamesTheSlotsAndSelectsTheCurrentOrFirstProfile) {
    start();
    useProfile(1, "Bea");
    useProfile(2, "Cid");
    enterProfiles();
    EXPECT_STREQ(labelText("slot1"), "-") << "an unused slot keeps the layout's text";
    EXPECT_STREQ(labelText("slot2"), "Bea");
    EXPECT_STREQ(labelText("slot3"), "Cid");
    // The profile set up last is the current one, so index 2 is selected and the focus starts on
    // the third slot.
    EXPECT_EQ(focusedName(), "slot3sel");
    EXPECT_STREQ(labelText("slot3act"), ">");
    EXPECT_STREQ(labelText("slot2act"), "");

    // The choice of a profile is made on entry, so the screen has to be built anew to see what it
    // does when no profile is current.
    delete screen;
    screen = nullptr;
    save()->selectProfile(-1);
    enterProfiles();
    // Index 0 is unused, so the search passes over it and stops at index 1.
    EXPECT_EQ(save()->getCurrentProfileSlot(), 1) << "the first slot in use";
    // The mark and the focus part here: the second slot becomes the active one while the focus is
    // on the first.
    EXPECT_EQ(focusedName(), "slot1sel") << "the focus stays";
    EXPECT_STREQ(labelText("slot2act"), ">");
}

TEST_F(ProfileScreenTest, SelectingAnEmptySlotMakesAProfileAndAsksItsName) {
    start();
    useProfile(0);
    enterProfiles();
    activate("slot2sel");
    const Profile* made = save()->getProfile(1);
    EXPECT_EQ(save()->getCurrentProfileSlot(), 1);
    EXPECT_TRUE(made->isInUse());
    // The slot gets a default name before the name entry opens; the name entry stores the same
    // default when the field is empty.
    EXPECT_STREQ(made->getName(), "Newcomer");
    EXPECT_EQ(requested(), STATE_PROFILE_NEW_NAME);
    EXPECT_TRUE(throughBlank());
    EXPECT_STREQ(labelText("slot2act"), ">");
    EXPECT_STREQ(labelText("slot1act"), "");

    // The request of the empty slot is dropped first, so that -1 below shows that selecting a used
    // slot asks for nothing.
    gameData->cancelRequest();
    activate("slot1sel");
    EXPECT_EQ(save()->getCurrentProfileSlot(), 0);
    EXPECT_EQ(requested(), -1) << "a profile in use is only selected";
    press(kBack);
    EXPECT_EQ(requested(), 60);
}

TEST_F(ProfileScreenTest, RenameAndDeleteActOnSlotsInUseOnly) {
    start();
    useProfile(1, "Bea");
    enterProfiles();
    // Only index 1 holds a profile, so these four buttons belong to empty slots. They must neither
    // request a state nor move the selection off index 1.
    for (const char* button : {"slot1ren", "slot1del", "slot3ren", "slot3del"}) {
        activate(button);
        EXPECT_EQ(requested(), -1) << button;
        EXPECT_EQ(save()->getCurrentProfileSlot(), 1) << button;
    }
    // With the selection cleared, finding index 1 current afterwards proves that the rename button
    // itself selects its slot.
    save()->selectProfile(-1);
    activate("slot2ren");
    EXPECT_EQ(requested(), STATE_PROFILE_RENAME);
    EXPECT_EQ(save()->getCurrentProfileSlot(), 1);
    gameData->cancelRequest();
    activate("slot2del");
    EXPECT_EQ(requested(), STATE_PROFILE_DELETE_CONFIRM);
}

TEST_F(InputNameScreenTest, TheTypedNameNamesTheCurrentProfile) {
    start();
    Profile* profile = useProfile(1, "Old");
    enterName();
    // The keyboard's cursor key types into the focused field: A, then B.
    screen->onControlKeyDown(kStart);
    screen->onControlKeyUp(kStart);
    // The start key typed the letter under the cursor, A; one step to the right puts the cursor on
    // B for the next start key.
    screen->onControlKeyDown(kRight);
    screen->onControlKeyUp(kRight);
    screen->onControlKeyDown(kStart);
    screen->onControlKeyUp(kStart);
    EXPECT_STREQ(field()->getText(), "AB");
    // The start key was pressed twice by now, so this shows that it goes to the on-screen keyboard
    // and not to the confirm button.
    EXPECT_EQ(requested(), -1) << "typing confirms nothing";
    activate("ok");
    EXPECT_STREQ(profile->getName(), "AB");
    EXPECT_EQ(requested(), 60);
}

TEST_F(InputNameScreenTest, NamesAreCutToTwelveEmptyOnesTakeTheDefaultAndReturnConfirms) {
    start();
    Profile* profile = useProfile(0);
    struct Case {
        const char* typed;
        const char* stored;
    };
    // The two long cases sit on either side of the limit: twelve letters are kept whole, and of
    // thirteen the last, M, is dropped.
    const Case cases[] = {
        {"", "Newcomer"}, {"ABCDEFGHIJKL", "ABCDEFGHIJKL"}, {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"}};
    for (const Case& c : cases) {
        delete screen;
        enterName();
        field()->setText(c.typed);
        // A confirmed case leaves state 60 requested. Unless it is cancelled, the next case would
        // pass the check below without confirming anything.
        gameData->cancelRequest();
        // A carriage return typed into the focused field confirms.
        field()->onChar(13);
        EXPECT_STREQ(profile->getName(), c.stored) << c.typed;
        EXPECT_EQ(requested(), 60) << c.typed;
    }
    // The button and the back key both lead to 59, unlike a confirmed name, which leads to 60.
    gameData->cancelRequest();
    activate("cancel");
    EXPECT_EQ(requested(), 59);
    gameData->cancelRequest();
    press(kBack);
    EXPECT_EQ(requested(), 59);
}

// The first profile is selected like any slot, so its pack's drivers are in the roster and the
// first quick race has opponents.
TEST_F(InputNameScreenTest, TheFirstProfileIsSelectedWithItsDrivers) {
    start("", carsAndTracks() + kDrivers);
    ASSERT_EQ(gameData->getCurrentProfile(), nullptr);
    // The pack lists two drivers, yet the roster is empty as long as no profile is selected. This
    // makes the count of 2 at the end evidence of the selection.
    EXPECT_EQ(gameData->getOpponentRoster()->getDriverCount(), 0);
    enterName();
    field()->setText("Ada");
    // With no current profile, confirming has to put a profile into use in slot 0 and select it,
    // not just rename one.
    activate("ok");
    EXPECT_EQ(gameData->getSaveData()->getCurrentProfileSlot(), 0);
    const Profile* first = gameData->getSaveData()->getProfile(0);
    EXPECT_TRUE(first->isInUse());
    EXPECT_STREQ(first->getName(), "Ada");
    EXPECT_EQ(gameData->getOpponentRoster()->getDriverCount(), 2);
}

TEST_F(DeleteProfileScreenTest, DeleteResetsTheCurrentProfileAndCancelKeepsIt) {
    start();
    Profile* profile = useProfile(2, "Cid");
    enter(DeleteProfileScreen::create(&device, graph));
    EXPECT_STREQ(labelText("name"), "Cid");
    activate("cancel");
    EXPECT_EQ(requested(), 60);
    EXPECT_TRUE(profile->isInUse());
    gameData->cancelRequest();
    press(kBack);
    EXPECT_EQ(requested(), 60);
    EXPECT_EQ(gameData->getSaveData()->getCurrentProfileSlot(), 2);

    // Cancelling and deleting request the same state, so the old request is cleared to show that
    // the delete button makes its own.
    gameData->cancelRequest();
    activate("delete");
    EXPECT_EQ(requested(), 60);
    // The pointer taken before the deletion is still valid: the slot's object is reset in place
    // and not destroyed, and the selection falls back to -1.
    EXPECT_FALSE(profile->isInUse());
    EXPECT_STREQ(profile->getName(), "");
    EXPECT_EQ(gameData->getSaveData()->getCurrentProfileSlot(), -1);
}
