// The bar's dialogue pages (the scripted conversations with their actions) and the challenge of an
// opponent to a duel with a points or a car wager.
#include <cstdio>
#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DialogueScript.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameState.h"
#include "game/app/sound/SoundManager.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/championship/ChampionshipCaptions.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/race/rules/RaceRules.h"

namespace {

constexpr int32_t kTextOpacity = 127;
constexpr int32_t kTrophyOpacity = 128;
constexpr int32_t kNameGap = 10;
constexpr int32_t kMusicState = 1;

// The widgets of the challenge page. showChallengeWidgets switches them together and
// paintChallenge paints them in this order.
const char* const kChallengeWidgets[] = {"challengechoice", "pointswager", "carwager",
                                         "arrowlpoints",    "points",      "arrowrpoints"};
// The part of the list above that is hidden when there are no amounts to wager. The names are
// compared as text, so they must match it exactly.
const char* const kPointsWidgets[] = {"pointswager", "arrowlpoints", "points", "arrowrpoints"};

// The text key's name per challenge step, and what the text reads.
struct StepText {
    const char* suffix;
    // The conversions the localised text must contain. They have to agree with the arguments that
    // challengeText passes for the step.
    const char* conversions;  // null: shown as it is
};
// Indexed directly by m_step, so the rows must follow the order of the STEP_ constants;
// challengeText refuses a step beyond STEP_RACE_TIME.
const StepText kStepTexts[] = {
    {"start", nullptr},
    {"ok", nullptr},
    {"ai_no_points", "d"},
    {"human_no_points", "d"},
    {"criterion.points", "d"},
    {"criterion.jumppoints", "d"},
    {"criterion.races", "d"},
    {"criterion.laptime", "s,s"},
    {"criterion.racetime", "s,s"},
};

TScFixed fixed(int64_t pixels) {
    return TScFixed::fromInt(menuCoordinate(pixels));
}

void drawBlended(TSc2DImage* image, int32_t x, int32_t y, int32_t opacity) {
    if (!image)
        return;
    // Blend mode and opacity are set on the image itself and not put back afterwards.
    image->setBlendMode(BLEND_ALPHA);
    image->setOpacity(opacity);
    image->drawAt(fixed(x), fixed(y));
}

// A met time criterion: none set, or a profile record below the time.
bool timeCriterionMet(Profile* profile, uint16_t track, int32_t time, int32_t kind, uint16_t packId) {
    // A track of 0xFFFF means that the driver sets no such criterion.
    if (track == 0xFFFF)
        return true;
    uint32_t record = 0;
    // The record must be strictly below the time; an equal one does not count. Both sides are
    // widened because a plain comparison of unsigned with signed would turn a time of -1 into
    // 4294967295, which nearly every record beats.
    return profile->getRecord(makeRecordKey(track, kind, packId), &record) &&
           static_cast<int64_t>(record) < static_cast<int64_t>(time);
}

}  // namespace

// --- Dialogues --------------------------------------------------------------------------------------

void ChampionshipBarScreen::releaseDialogue() {
    // This makes a second call harmless: cancelDialogue calls it again after endDialogue has
    // already released the script.
    if (!m_dialogue)
        return;
    m_dialogue->release();
    delete m_dialogue;
    m_dialogue = nullptr;
}

void ChampionshipBarScreen::openDialogue(int32_t episode, Mode mode) {
    releaseDialogue();
    // The former dialogue is gone by now, so when this fails none is open and the mode stays as it
    // was.
    m_dialogue = DialogueScript::create(data(), episode);
    if (!m_dialogue) {
        gameTrace("Championship bar: the dialogue of episode %d cannot be opened", episode + 1);
        return;
    }
    // The mode is set before the first action runs, because both runDialogue and endDialogue
    // choose their course by it.
    setMode(mode);
    runDialogue(false);
}

// Drivers count from 0 here and from 1 in the trace. The name in what serves the trace line only.
bool ChampionshipBarScreen::driverKnown(int32_t driver, const char* what) const {
    if (driver >= 0 && driver < m_progress->getDriverCount())
        return true;
    gameTrace("Championship dialogue: %s names driver %d, which the pack does not have; skipped", what,
              driver + 1);
    return false;
}

// Carries out actions up to the next text, which then stays as the page on show. For setname,
// text, unlock, text, end, the first call stops at the first text, the second unlocks the track
// and stops at the second text, and the third ends the dialogue. With skip, texts do not stop the
// loop, so one call applies all remaining actions and reaches the end.
void ChampionshipBarScreen::runDialogue(bool skip) {
    while (m_dialogue) {
        const DialogueAction& action = *m_dialogue->nextAction();
        if (action.command == DIALOGUE_END) {
            // endDialogue releases the script, so action must not be touched after this call.
            endDialogue(skip);
            return;
        }
        applyAction(action);
        if (action.command == DIALOGUE_TEXT && !skip)
            break;
    }
    if (!m_dialogue)
        return;
    // A new page starts at its first line.
    m_scrollOffset = 0;
    disableScene(false);
    showCaptions(false);
    // A mode that was set may still be pending, and then it counts rather than the current one.
    // The three modes below are kept through all their pages because endDialogue needs them to
    // know what follows; other modes become MODE_DIALOGUE.
    const int32_t mode = m_hasPendingMode ? m_pendingMode : m_mode;
    if (mode != MODE_LEAGUE_WON && mode != MODE_FINAL_INTRODUCTION && mode != MODE_CHAMPIONSHIP_WON)
        setMode(MODE_DIALOGUE);
}

// Applies one action to the championship progress. An action that names a driver, image or track
// the pack lacks is dropped, and the dialogue goes on.
void ChampionshipBarScreen::applyAction(const DialogueAction& action) {
    ContentPack* current = pack();
    // Byte 0 is the index of the driver's name, byte 1 that of the menu image and byte 2 that of
    // the dialogue image. Changes read the whole state, replace one byte and write it back, so the
    // other bytes survive.
    uint8_t state[PackProgress::kDriverStateBytes];
    switch (action.command) {
        case DIALOGUE_SET_MENU_IMAGE:
        case DIALOGUE_SET_DIALOGUE_IMAGE: {
            const bool menu = action.command == DIALOGUE_SET_MENU_IMAGE;
            if (!driverKnown(action.driver, menu ? "setmenuimage" : "setdialogueimage"))
                return;
            // The index is stored in a single byte, hence the limit of 255. The image is looked up
            // before anything is stored, so a bad index does not end up in the driver's state.
            TSc2DImage* image = action.value < 0 || action.value > 255 ? nullptr
                                : menu                                 ? current->getMenuImage(action.value)
                                       : current->getDialogueImage(action.value);
            if (!image) {
                gameTrace("Championship dialogue: image %d of pack %u does not exist; skipped",
                          action.value + 1, current->getId());
                return;
            }
            m_progress->getDriverState(action.driver, state);
            state[menu ? 1 : 2] = static_cast<uint8_t>(action.value);
            m_progress->setDriverState(action.driver, state);
            refreshPersons();
            return;
        }
        case DIALOGUE_SET_NAME:
            if (!driverKnown(action.driver, "setname") || action.value < 0 || action.value > 255)
                return;
            m_progress->getDriverState(action.driver, state);
            state[0] = static_cast<uint8_t>(action.value);
            m_progress->setDriverState(action.driver, state);
            return;
        case DIALOGUE_UNLOCK_TRACK:
        case DIALOGUE_NEXT_RACE:
            // Tracks count from 0: a pack with 8 tracks accepts 0 to 7.
            if (action.value < 0 || action.value >= current->getInt("tracks")) {
                gameTrace("Championship dialogue: track %d of pack %u does not exist; skipped",
                          action.value + 1, current->getId());
                return;
            }
            if (action.command == DIALOGUE_NEXT_RACE) {
                m_progress->setEventTrack(static_cast<int16_t>(action.value));
            } else {
                // The unlock is recorded twice, in the championship's progress and, under the
                // pack's id, through the save data.
                m_progress->unlockTrack(action.value);
                UnlockStore::unlockTrack(data()->getSaveData(), current->getId(), action.value);
            }
            return;
        case DIALOGUE_TEXT:
            // A driver of -1 is a text without a speaker. Any other unknown driver is traced, but
            // the text still shows, as paintHead simply draws no head for it.
            if (action.driver != -1)
                driverKnown(action.driver, "text");
            return;
        default:
            return;
    }
}

// Decides by mode what follows the last action, then releases the script. skip is set when the
// player cancelled the dialogue.
void ChampionshipBarScreen::endDialogue(bool skip) {
    const int32_t mode = m_hasPendingMode ? m_pendingMode : m_mode;
    switch (mode) {
        case MODE_DIALOGUE:
            m_progress->setAdvanceFlag(true);
            hideDialogueButtons();
            enableScene();
            setMode(MODE_IDLE);
            break;
        case MODE_LEAGUE_WON:
            advanceLeague();
            break;
        case MODE_FINAL_INTRODUCTION:
            // Cancelling the introduction does not start the tournament; cancelDialogue goes back
            // to the idle bar instead.
            if (!skip)
                startTournament();
            break;
        case MODE_CHAMPIONSHIP_WON:
            hideDialogueButtons();
            requestMenuState(*this, STATE_CHAMPIONSHIP_VICTORY);
            break;
        default:
            break;
    }
    releaseDialogue();
}

// Clears what belongs to the finished league, moves up one league and asks for the bar again.
void ChampionshipBarScreen::advanceLeague() {
    m_progress->setEpisode(0, pack());
    m_progress->setAdvanceFlag(false);
    m_progress->setEventTrack(-1);
    m_progress->setTournamentWon(false);
    m_progress->setLeague(static_cast<uint8_t>(m_progress->getLeague() + 1));
    requestMenuState(*this, STATE_CHAMPIONSHIP_BAR);
    SoundManager* sound = data()->getSoundManager();
    // Read after the league was raised, so the music bounds below are those of the new league.
    const int32_t league = m_progress->getLeague();
    const int32_t start = pack()->getIndexedInt(league, "championship.league.%u.barmusicstart");
    const int32_t end = pack()->getIndexedInt(league, "championship.league.%u.barmusicend");
    // When this module is already loaded the call returns at once, and playMusic merely jumps to
    // the new league's start and sets its loop.
    sound->loadMusic("music.bars", false);
    sound->playMusic(static_cast<int16_t>(start), kMusicState, static_cast<int16_t>(start),
                     static_cast<int16_t>(end));
}

void ChampionshipBarScreen::cancelDialogue() {
    // Kept before the run below, since endDialogue may set the mode to MODE_IDLE.
    const int32_t mode = m_hasPendingMode ? m_pendingMode : m_mode;
    // The remaining actions still take effect, so cancelling costs the player no unlocked track
    // and no change of name or image.
    runDialogue(true);
    hideDialogueButtons();
    releaseDialogue();
    if (mode == MODE_CHAMPIONSHIP_WON) {
        disableScene(true);
        requestMenuState(*this, STATE_CHAMPIONSHIP_VICTORY);
        return;
    }
    chooseBackground();
    enableScene();
    setMode(MODE_IDLE);
}

// Moves by one line whatever the size of step. The limits come from the latest paint: with 12
// lines of which 5 are visible, the offset runs from 0 to 7.
void ChampionshipBarScreen::scroll(int32_t step) {
    if (step < 0 && m_scrollOffset > 0)
        --m_scrollOffset;
    else if (step > 0 && m_scrollOffset < m_textLines - m_visibleLines)
        ++m_scrollOffset;
}

// --- Buttons ---------------------------------------------------------------------------------------

void ChampionshipBarScreen::showCaptions(bool alone) {
    showPrefixedCaption(*this, "cancel", m_cancelPrefix, "m.championship.cancel");
    if (!alone) {
        // The challenge choice shows cancel alone, because there is nothing to continue with until
        // a wager has been offered.
        showPrefixedCaption(*this, "continue", m_continuePrefix, "m.championship.continue");
    } else if (TSeGuiComponent* next = menuWidget(*this, "continue")) {
        next->setVisible(false);
        next->setEnabled(false);
    }
}

void ChampionshipBarScreen::hideDialogueButtons() {
    for (const char* name : {"up", "down", "cancel", "continue"}) {
        if (TSeGuiComponent* w = menuWidget(*this, name)) {
            w->setVisible(false);
            w->setEnabled(false);
        }
    }
}

void ChampionshipBarScreen::showChallengeWidgets(bool on) {
    TSeGuiFocusGroup* group = getFocusGroup();
    for (const char* name : kChallengeWidgets) {
        TSeGuiComponent* w = menuWidget(*this, name);
        if (!w)
            continue;
        // Starts from the wanted state and is cleared for a points widget when there are no
        // amounts. What remains then is challengechoice and carwager.
        bool show = on;
        // Without amounts there is no points wager to offer.
        for (const char* points : kPointsWidgets)
            show = show && !(m_wagerCount == 0 && tscStrcmp(name, points) == 0);
        w->setVisible(show);
        w->setEnabled(show);
        // Only the two wager buttons take part in the focus. The indexOf test avoids adding them
        // twice, as continueChallenge may show them again; hidden ones leave the group so that the
        // focus cannot land on them.
        const bool focusable = tscStrcmp(name, "pointswager") == 0 || tscStrcmp(name, "carwager") == 0;
        if (focusable && group && show && group->indexOf(w) < 0)
            group->add(w);
        else if (focusable && group && !show)
            group->remove(w);
    }
}

// --- Challenges ------------------------------------------------------------------------------------

uint32_t ChampionshipBarScreen::getWager() const {
    return m_wagerCount > 0 ? m_wagers[m_wagerIndex] : 0;
}

// Opens the challenge page for a person in the bar. A person without a driver cannot be
// challenged.
void ChampionshipBarScreen::openChallenge(int32_t person) {
    const int32_t driver = getPersonDriver(person);
    if (driver < 0)
        return;
    m_challengedDriver = driver;
    disableScene(false);
    showCaptions(true);
    showChallengeWidgets(true);
    uint8_t state[PackProgress::kDriverStateBytes];
    m_progress->getDriverState(driver, state);
    const char* name = pack()->getDriverName(state[0]);
    const char* format = data()->getResourceStack()->getCheckedLocalised("m.championship.challengefor", "s");
    char text[256];
    // Without a localised format the label shows the bare name.
    tscSnprintf(text, sizeof text, format ? format : "%s", name ? name : "");
    setMenuLabelText(*this, "challengechoice", text);
    if (TSeGuiComponent* focused = getFocusGroup() ? getFocusGroup()->getFocused() : nullptr)
        focused->setFocused(false);
    // With amounts on offer only this flag is set here; without them the focus goes straight to
    // the car wager.
    m_focusPointsWager = m_wagerCount > 0;
    if (!m_focusPointsWager && getFocusGroup())
        getFocusGroup()->setFocus(menuWidget(*this, "carwager"));
    setMode(MODE_CHALLENGE);
    setStep(STEP_START);
}

void ChampionshipBarScreen::stepWager(int32_t step) {
    if (m_wagerCount < 1)
        return;
    // The choice wraps at both ends: with 5 amounts, a step of 1 from index 4 gives 0 and a step
    // of -1 from 0 gives 4.
    m_wagerIndex += step;
    if (m_wagerIndex < 0)
        m_wagerIndex = m_wagerCount - 1;
    else if (m_wagerIndex >= m_wagerCount)
        m_wagerIndex = 0;
    char amount[16];
    tscSnprintf(amount, sizeof amount, "%u", getWager());
    setMenuLabelText(*this, "points", amount);
}

void ChampionshipBarScreen::offerPointsWager() {
    if (m_wagerCount < 1 || m_challengedDriver < 0)
        return;
    const uint32_t wager = getWager();
    // The player is tested first, so when both are short the text speaks of the player. Having
    // exactly the wager is enough for either side.
    if (m_progress->getPoints() < wager) {
        setStep(STEP_PLAYER_SHORT);
    } else if (m_progress->getDriverStuntPoints(m_challengedDriver) < wager) {
        setStep(STEP_OPPONENT_SHORT);
    } else {
        // Clears a car wager that may have been accepted before.
        m_progress->setCarWager(false);
        m_progress->setPointsWager(wager);
        setStep(STEP_ACCEPTED);
    }
    // The answer replaces the choice: continue appears, the wager widgets go, and
    // continueChallenge acts on the step set above.
    showCaptions(false);
    showChallengeWidgets(false);
}

// Tests the driver's conditions in a fixed order and answers with the first one that is not met,
// so the player learns of one at a time. Reaching a count or points exactly is enough, while a
// time must be beaten.
void ChampionshipBarScreen::offerCarWager() {
    const DriverCriteria* c = data()->getChampionship()->getDriverCriteria(m_challengedDriver);
    // Without criteria the offer has no effect and the choice stays open.
    if (!c)
        return;
    Profile* profile = data()->getCurrentProfile();
    const uint16_t packId = pack()->getId();
    if (m_progress->getWins() < c->raceVictories)
        setStep(STEP_RACE_VICTORIES);
    else if (static_cast<int64_t>(m_progress->getPoints()) < c->stuntPoints)
        setStep(STEP_STUNT_POINTS);
    else if (static_cast<int64_t>(m_progress->getBestStuntJump()) < c->stuntJumpPoints)
        setStep(STEP_JUMP_POINTS);
    else if (!timeCriterionMet(profile, c->lapTimeTrack, c->lapTime, RECORD_BEST_LAP, packId))
        setStep(STEP_LAP_TIME);
    else if (!timeCriterionMet(profile, c->raceTimeTrack, c->raceTime, RECORD_RACE_TIME, packId))
        setStep(STEP_RACE_TIME);
    else {
        m_progress->setCarWager(true);
        setStep(STEP_ACCEPTED);
    }
    showCaptions(false);
    showChallengeWidgets(false);
}

// After an accepted wager the duel starts. After a refusal the page returns to the choice, so that
// the player can try another wager. During the choice itself nothing happens.
void ChampionshipBarScreen::continueChallenge() {
    if (m_step == STEP_ACCEPTED) {
        startDuel();
    } else if (m_step != STEP_START) {
        showCaptions(true);
        showChallengeWidgets(true);
        setStep(STEP_START);
    }
}

void ChampionshipBarScreen::cancelChallenge() {
    showChallengeWidgets(false);
    hideDialogueButtons();
    enableScene();
    // A driver of -1 stands for no open challenge; offerPointsWager and challengeText test for it.
    m_challengedDriver = -1;
    setMode(MODE_IDLE);
}

// Writes the opponent's answer for the current step into buffer, which must hold at least one
// character.
void ChampionshipBarScreen::challengeText(char* buffer, int32_t size) const {
    // The early returns below leave an empty string, so paintChallenge can print the buffer in any
    // case.
    buffer[0] = '\0';
    if (m_challengedDriver < 0 || m_step < 0 || m_step > STEP_RACE_TIME)
        return;
    const StepText& step = kStepTexts[m_step];
    char key[64];
    // Driver 2 at the step with suffix ok gives driver.3.challenge.ok.
    tscSnprintf(key, sizeof key, "driver.%d.challenge.%s", m_challengedDriver + 1, step.suffix);
    // Two lookups: the pack turns the built key into a text key, and the resource stack turns that
    // into the localised text.
    const char* textKey = pack()->getString(key);
    if (!textKey)
        return;
    ResourceStack* stack = data()->getResourceStack();
    // The text itself serves as the format below, which is why its conversions are checked here
    // against those of the step.
    const char* text = stack->getCheckedLocalised(textKey, step.conversions);
    if (!text)
        return;
    const DriverCriteria* c = data()->getChampionship()->getDriverCriteria(m_challengedDriver);
    const bool lap = m_step == STEP_LAP_TIME;
    switch (m_step) {
        case STEP_OPPONENT_SHORT:
        case STEP_PLAYER_SHORT:
            tscSnprintf(buffer, size, text, getWager());
            return;
        case STEP_STUNT_POINTS:
        case STEP_JUMP_POINTS:
        case STEP_RACE_VICTORIES:
            // Missing criteria show as 0.
            tscSnprintf(buffer, size, text,
                        !c                            ? 0
                        : m_step == STEP_STUNT_POINTS ? c->stuntPoints
                        : m_step == STEP_JUMP_POINTS  ? c->stuntJumpPoints
                                                      : c->raceVictories);
            return;
        case STEP_LAP_TIME:
        case STEP_RACE_TIME: {
            char time[32];
            formatRaceTime(static_cast<uint32_t>(c ? (lap ? c->lapTime : c->raceTime) : 0), time,
                           sizeof time);
            const char* track = c ? pack()->getTrackName(lap ? c->lapTimeTrack : c->raceTimeTrack) : nullptr;
            tscSnprintf(buffer, size, text, track ? track : "", time);
            return;
        }
        default:
            // These texts take no arguments, so they are passed as data and a percent sign in them
            // prints as it is.
            tscSnprintf(buffer, size, "%s", text);
            return;
    }
}

// --- Paint -------------------------------------------------------------------------------------------

void ChampionshipBarScreen::paintHead(int32_t driver) {
    if (driver < 0 || driver >= m_progress->getDriverCount())
        return;
    uint8_t state[PackProgress::kDriverStateBytes];
    m_progress->getDriverState(driver, state);
    TSc2DImage* head = pack()->getDialogueImage(state[2]);
    const int32_t headHeight = head ? head->getHeight() : 0;
    // The head position is the centre of the image: a head of 64 x 80 at (100, 100) is drawn from
    // (68, 60).
    if (head)
        head->drawAt(fixed(int64_t(m_headPosition.x) - head->getWidth() / 2),
                     fixed(int64_t(m_headPosition.y) - headHeight / 2));
    const char* name = pack()->getDriverName(state[0]);
    if (!name || !m_namePrinter)
        return;
    int32_t width = 0;
    int32_t height = 0;
    m_namePrinter->measure(name, width, height);
    int64_t x = m_namePosition.x;
    int64_t y = m_namePosition.y;
    // A name position of (-1, -1) puts the name centred below the head. For the head of 80 pixels
    // centred on y 100, that is y = 100 + 40 + 10 = 150.
    if (m_namePosition.x == -1 && m_namePosition.y == -1) {
        x = int64_t(m_headPosition.x) - width / 2;
        y = int64_t(m_headPosition.y) + headHeight / 2 + kNameGap;
    } else if (m_namePosition.width & 1) {
        x -= width / 2;
    } else if (m_namePosition.width & 2) {
        x -= width;
    }
    m_namePrinter->print(nullptr, menuCoordinate(x), menuCoordinate(y), name, BLEND_COPY, kTextOpacity,
                         nullptr);
}

void ChampionshipBarScreen::paintClippedText(const char* text, TScFontPrinter* printer,
                                             const TScRectangle& clip) {
    // The line counts below divide by the spacing, so a printer without one prints nothing and
    // leaves the counts alone.
    const int32_t spacing = printer->getLineSpacing();
    if (spacing <= 0)
        return;
    char* unescaped = tscUnescapeNewlines(text);
    // Scrolling moves the start of the text up and lets the clip cut it: an offset of 3 at a
    // spacing of 20 starts 60 pixels above the clip.
    const int32_t printed = printer->print(nullptr, clip.x, clip.y - m_scrollOffset * spacing,
                                           unescaped ? unescaped : text, BLEND_COPY, kTextOpacity, &clip);
    delete[] unescaped;
    // scroll and the arrows of paintPage rely on these counts. A clip 110 high at a spacing of 20
    // shows 5 whole lines, and a printed height of 240 makes 12 lines.
    m_visibleLines = clip.height / spacing;
    m_textLines = printed / spacing;
}

// Paints from back to front: the dialogue image, the trophy, the speaker and text, then the
// buttons on top.
void ChampionshipBarScreen::paintPage() {
    drawBlended(m_dialogueImage, m_dialoguePosition.x, m_dialoguePosition.y, m_dialogueOpacity);
    // The trophy is centred on the screen, not on the dialogue image.
    if (m_mode == MODE_LEAGUE_WON && m_trophyImage) {
        TScGraphicsDevice* device = getDevice();
        drawBlended(m_trophyImage, (device->getScreenWidth() - m_trophyImage->getWidth()) / 2,
                    (device->getScreenHeight() - m_trophyImage->getHeight()) / 2, kTrophyOpacity);
    }
    const DialogueAction* action = m_dialogue ? m_dialogue->getAction() : nullptr;
    if (action && action->command == DIALOGUE_TEXT) {
        paintHead(action->driver);
        const char* key = action->textKey;
        const char* text = key ? data()->getContentRegistry()->getText(key) : nullptr;
        TScRectangle clip;
        // The clip is given relative to the dialogue image's position, so moving the image moves
        // the text with it.
        clip.set(m_dialoguePosition.x + m_dialogueClip.x, m_dialoguePosition.y + m_dialogueClip.y,
                 m_dialogueClip.width, m_dialogueClip.height);
        // A key without a text is printed itself, which keeps the page readable as a hint of what
        // is missing.
        if (m_namePrinter && (text || key))
            paintClippedText(text ? text : key, m_namePrinter, clip);
    }
    // Comes after the text, because painting it has just updated both counts; the arrows thus fit
    // the page on show.
    const bool scrolls = m_textLines > m_visibleLines;
    for (const char* name : {"up", "down"}) {
        TSeGuiComponent* arrow = menuWidget(*this, name);
        if (!arrow)
            continue;
        arrow->setEnabled(scrolls);
        arrow->setVisible(scrolls);
        if (scrolls)
            arrow->paint();
    }
    for (const char* name : {"cancel", "continue"}) {
        TSeGuiComponent* button = menuWidget(*this, name);
        if (button && button->isVisible())
            button->paint();
    }
}

// The challenge page uses the same image, head and text area as a dialogue page, with the wager
// widgets in place of the scroll arrows.
void ChampionshipBarScreen::paintChallenge() {
    drawBlended(m_dialogueImage, m_dialoguePosition.x, m_dialoguePosition.y, m_dialogueOpacity);
    paintHead(m_challengedDriver);
    char text[512];
    // The text is built anew at each paint, so it follows the current step and wager.
    challengeText(text, sizeof text);
    TScRectangle clip;
    clip.set(m_dialoguePosition.x + m_dialogueClip.x, m_dialoguePosition.y + m_dialogueClip.y,
             m_dialogueClip.width, m_dialogueClip.height);
    if (m_namePrinter)
        paintClippedText(text, m_namePrinter, clip);
    for (const char* name : kChallengeWidgets) {
        TSeGuiComponent* w = menuWidget(*this, name);
        if (w && w->isVisible())
            w->paint();
    }
    for (const char* name : {"cancel", "continue"}) {
        TSeGuiComponent* button = menuWidget(*this, name);
        if (button && button->isVisible())
            button->paint();
    }
}
