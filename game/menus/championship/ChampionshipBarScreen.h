#pragma once
// The championship bar (state 21): the scene of the current league of the profile's championship
// pack. Five opponents stand in the bar; the player challenges them to duels (with a points or a
// car wager), races the advertised race event (the poster), enters the league's tournament (the
// trophy), reads the league table (the blackboard), talks (the chat, which plays the current
// episode's dialogue) or leaves. The dialogue pages and the challenge run inside this screen.
//
// A mode or challenge step never changes at once: the change waits for the next tick, so the
// frame in hand is handled and painted in the old mode. Random draws over tracks and opponents
// are bounded: after kMostDraws draws the first qualifying entry in order is taken, and with none
// the bar stays where it is and says so in the diagnostic trace.
//
// The screen owns its dialogue script and wager list; the pack's images and the layout's widgets
// belong to the resource stack and the screen's widget records.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/MenuScreen.h"

class ContentPack;
class DialogueScript;
class MaskedButton;
class PackProgress;
class Profile;
class TSc2DImage;
class TScFontPrinter;
struct DialogueAction;

class ChampionshipBarScreen : public MenuScreen {
public:
    enum Mode : int32_t {
        MODE_IDLE = 0,
        MODE_DIALOGUE = 1,
        MODE_CHALLENGE = 2,
        MODE_LEAGUE_TABLE = 4,
        MODE_TOURNAMENT_LOCKED = 5,
        MODE_LEAGUE_WON = 6,
        MODE_FINAL_INTRODUCTION = 7,
        MODE_CHAMPIONSHIP_WON = 8,
    };
    enum ChallengeStep : int32_t {
        STEP_START = 0,
        STEP_ACCEPTED = 1,
        STEP_OPPONENT_SHORT = 2,
        STEP_PLAYER_SHORT = 3,
        STEP_STUNT_POINTS = 4,
        STEP_JUMP_POINTS = 5,
        STEP_RACE_VICTORIES = 6,
        STEP_LAP_TIME = 7,
        STEP_RACE_TIME = 8,
    };
    // The scene objects, in the order of their arrow positions.
    enum SceneObject : int32_t {
        OBJECT_PERSON_1 = 0,
        OBJECT_EXIT = 5,
        OBJECT_CHAT = 6,
        OBJECT_TROPHY = 7,
        OBJECT_BLACKBOARD = 8,
        OBJECT_POSTER = 9,
        OBJECT_COUNT = 10,
        OBJECT_NONE = -1,
    };
    static constexpr int32_t kPersons = 5;
    static constexpr int32_t kPlayerRow = -2;
    // A row of the league table: a driver (kPlayerRow for the player) and its points.
    struct TableRow {
        int32_t driver;
        uint32_t points;
    };

    static ChampionshipBarScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~ChampionshipBarScreen() override;

    // --- Screen side ---------------------------------------------------------------------------
    void enter() override;
    // The script and the wager list go, then the widgets and the layout.
    void leave() override;
    // Base tick, the blink time, then the deferred focus, mode and step.
    void update() override;
    void paint() override;
    // Closes the league table and the tournament note.
    bool onPointerDown(int32_t x, int32_t y) override;
    // The keys of the current mode (see the .cpp); left and right move like up and down in mode 0.
    bool onControlKeyDown(int32_t code) override;
    bool onControlKeyUp(int32_t code) override;
    // "exit" takes the focus, in every mode.
    void back(TSeGuiComponent* widget, int32_t key) override;

    // --- Listener side ---------------------------------------------------------------------------
    void onAction(TSeGuiComponent* widget) override;
    using MenuScreen::onControlKeyDown;
    using MenuScreen::onControlKeyUp;
    using MenuScreen::onPointerDown;

    // --- What the scene objects start ----------------------------------------------------------
    // A new event track when the progress has none; false (traced) when no track qualifies.
    bool drawEventTrack();
    // The race event against two league opponents on the event track, then state 22.
    bool startRaceEvent();
    // The knock-out tournament of the league, then state 31.
    bool startTournament();
    // The duel against the challenged driver on the event track, then state 37.
    bool startDuel();
    // The trophy: the locked note, the final tournament's introduction or the tournament.
    void openTrophy();

    // --- Dialogues (dialogue pages) --------------------------------------------------------------
    // Opens the episode's dialogue at its first page in `mode` (1, 6, 7 or 8).
    void openDialogue(int32_t episode, Mode mode);
    // The next page, or with `skip` every remaining action to the end.
    void runDialogue(bool skip);
    // "cancel" in a dialogue mode.
    void cancelDialogue();
    void scroll(int32_t step);

    // --- Challenges ------------------------------------------------------------------------------
    // Person 0-4 challenged.
    void openChallenge(int32_t person);
    void stepWager(int32_t step);
    void offerPointsWager();
    void offerCarWager();
    void continueChallenge();
    void cancelChallenge();

    // --- State, for the flow and the tests -----------------------------------------------------
    int32_t getMode() const { return m_mode; }
    int32_t getChallengeStep() const { return m_step; }
    int32_t getChallengedDriver() const { return m_challengedDriver; }
    // The opponent's driver standing as person 0-4; -1 for an empty place.
    int32_t getPersonDriver(int32_t person) const;
    const DialogueScript* getDialogue() const { return m_dialogue; }
    int32_t getScrollOffset() const { return m_scrollOffset; }
    int32_t getTextLineCount() const { return m_textLines; }
    int32_t getVisibleLineCount() const { return m_visibleLines; }
    int32_t getWagerCount() const { return m_wagerCount; }
    int32_t getWagerIndex() const { return m_wagerIndex; }
    // The current wager amount; 0 without amounts.
    uint32_t getWager() const;
    // Where the pointer was last painted (x, y).
    TScRectangle getPointer() const { return m_pointer; }
    // Whether the chat button was painted again for its blink in the last frame.
    bool isChatLit() const { return m_chatLit; }
    // The league's opponents and the player, sorted as the blackboard lists them from its last
    // row up; the count written (at most `capacity`).
    int32_t leagueTable(TableRow* rows, int32_t capacity) const;
    // The focused scene object; OBJECT_NONE when the focus is elsewhere.
    int32_t focusedObject() const;

private:
    ChampionshipBarScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}

    // Entry parts.
    void readSettings();
    void enterTournamentWon();
    // The pictures of the five persons from their drivers' states.
    void refreshPersons();
    void chooseBackground();
    void setBackground(TSc2DImage* image);

    // The scene objects on (visible, enabled, in the focus group) or off.
    void enableScene();
    void disableScene(bool hide);
    void showObject(TSeGuiComponent* widget, bool on, bool hide);
    TSeGuiComponent* sceneObject(int32_t object) const;
    void setMode(Mode mode);
    void setStep(int32_t step);
    // "cancel" and "continue" with their captions; `alone` shows "cancel" only.
    void showCaptions(bool alone);
    void hideDialogueButtons();
    void showChallengeWidgets(bool on);
    void releaseDialogue();

    // One dialogue action's effect; an action naming a driver or an image the pack lacks is skipped.
    void applyAction(const DialogueAction& action);
    void endDialogue(bool skip);
    void advanceLeague();
    bool driverKnown(int32_t driver, const char* what) const;

    void paintScene();
    void paintLeagueTable();
    void paintTournamentNote();
    void paintPage();
    void paintChallenge();
    void paintHead(int32_t driver);
    void paintClippedText(const char* text, TScFontPrinter* printer, const TScRectangle& clip);
    // The challenge page's text for the step, formatted; into the buffer.
    void challengeText(char* buffer, int32_t size) const;

    // The pack's player slot with the championship car, as racer 0 of the race mode.
    void setUpPlayer();
    bool keyInMode(int32_t code, bool down);

    GameData* data() const { return getGameData(); }
    ContentPack* pack() const;
    PackProgress* progress() const { return m_progress; }

    PackProgress* m_progress = nullptr;
    TScRectangle m_arrows[OBJECT_COUNT];
    TSc2DImage* m_pointerImage = nullptr;
    TSc2DImage* m_statusImage = nullptr;
    TScRectangle m_statusPosition;
    int32_t m_statusOpacity = 0;
    TSc2DImage* m_dialogueImage = nullptr;
    TScRectangle m_dialoguePosition;
    int32_t m_dialogueOpacity = 0;
    TScRectangle m_headPosition;
    // x, y; width carries the alignment bits (1 centre, 2 right); x = y = -1 without a position.
    TScRectangle m_namePosition;
    TScFontPrinter* m_namePrinter = nullptr;
    TScRectangle m_dialogueClip;
    TSc2DImage* m_blackboardImage = nullptr;
    TScFontPrinter* m_blackboardPrinter = nullptr;
    TScRectangle m_blackboardText;
    TSc2DImage* m_popupImage = nullptr;
    int32_t m_popupOpacity = 0;
    TScRectangle m_popupClip;
    TSc2DImage* m_upImage = nullptr;
    TSc2DImage* m_downImage = nullptr;
    int32_t m_blinkDuration = 0;
    int32_t m_blinkRate = 0;
    int32_t m_elapsed = 0;
    uint32_t m_entryTime = 0;
    TSc2DImage* m_trophyImage = nullptr;
    DialogueScript* m_dialogue = nullptr;
    int32_t m_challengedDriver = -1;
    int32_t m_textLines = 1;
    int32_t m_visibleLines = 0;
    int32_t m_scrollOffset = 0;
    const char* m_cancelPrefix = nullptr;
    const char* m_continuePrefix = nullptr;
    int32_t m_wagerCount = 0;
    uint32_t* m_wagers = nullptr;
    int32_t m_wagerIndex = 0;
    int32_t m_mode = MODE_IDLE;
    int32_t m_step = STEP_START;
    bool m_focusPointsWager = false;
    bool m_hasPendingMode = false;
    int32_t m_pendingMode = MODE_IDLE;
    bool m_hasPendingStep = false;
    int32_t m_pendingStep = STEP_START;
    TSeGuiComponent* m_savedFocus = nullptr;
    TScRectangle m_pointer;
    bool m_chatLit = false;
};

// Replaces GameData's content list by one over the current profile holding only its current pack.
void rebuildContentList(GameData* data);
