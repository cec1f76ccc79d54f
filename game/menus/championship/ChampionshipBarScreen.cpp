// The bar's entry, its idle scene and what the scene objects start, the league table and the
// tournament note. The dialogue pages and the challenge are in ChampionshipBarDialogue.cpp.
#include "game/menus/championship/ChampionshipBarScreen.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DialogueScript.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameState.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/menus/championship/ChampionshipDraws.h"
#include "game/menus/championship/ChampionshipRacers.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

constexpr int32_t kLaps = 3;
// The player and the two opponents that startRaceEvent draws. A change here needs a matching
// number of setRacerDriver calls there, since seats 1 and 2 are filled by hand.
constexpr int32_t kEventRacers = 3;
constexpr int32_t kLadderSize = 6;
constexpr int32_t kHallOfFameEntries = 5;
constexpr int32_t kTextOpacity = 127;

// Indexed by the scene object numbers, with the persons first and the exit directly after them,
// which is what tests such as "object < OBJECT_EXIT" rely on. Each name serves twice: it finds the
// widget in the layout, and it is the prefix of the "<name>.arrow.position" key in readSettings.
// The order has to match kStatusKeys and m_arrows.
const char* const kObjectNames[ChampionshipBarScreen::OBJECT_COUNT] = {
    "person1", "person2", "person3", "person4", "person5", "exit", "chat", "trophy", "blackboard", "poster",
};

// Status line texts, in the same order as kObjectNames. The persons have no key because paintScene
// builds their text from the driver's name. The other entries must not be null, as paintScene
// shows the key itself when no text is found for it.
const char* const kStatusKeys[ChampionshipBarScreen::OBJECT_COUNT] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "m.championship.exit.g",
    "m.championship.chat.g",
    "m.championship.tournament.g",
    "m.championship.viewrankings.g",
    "m.championship.raceevent.g",
};

// Cut to 32 bits, so a time span must be taken as an unsigned difference of two values. That stays
// right when the counter wraps between them.
uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

TScFixed fixed(int64_t pixels) {
    return TScFixed::fromInt(menuCoordinate(pixels));
}

// An image centred on the device's screen.
void centredPosition(TSc2DImage* image, TScGraphicsDevice* device, int32_t* x, int32_t* y) {
    // Without a device the screen counts as 0 by 0, which centres the image on the origin. With a
    // 640 wide screen and a 400 wide image, x becomes (640 - 400) / 2 = 120.
    const int32_t width = device ? device->getScreenWidth() : 0;
    const int32_t height = device ? device->getScreenHeight() : 0;
    *x = (width - image->getWidth()) / 2;
    *y = (height - image->getHeight()) / 2;
}

}  // namespace

// Builds the profile's content list anew and hands it to the game data. Without a current profile
// the old list stays. Entries that cannot be added are only traced and the list is still
// installed, so a gap in the pack does not keep the player out of the bar. If no list could be
// created, null is installed.
void rebuildContentList(GameData* data) {
    Profile* profile = data ? data->getCurrentProfile() : nullptr;
    if (!profile)
        return;
    ContentList* list = ContentList::create(profile, data->getContentRegistry());
    if (list && !list->addPack(data->getCurrentPack()))
        gameTrace("Championship: the content list lacks entries of pack %u", profile->getCurrentPack());
    data->setContentList(list);
}

// Construction in two steps: the constructor cannot report a failure, so init does. The caller
// gets either a fully initialised screen or null, whether memory or init was the cause.
ChampionshipBarScreen* ChampionshipBarScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ChampionshipBarScreen* screen = new (std::nothrow) ChampionshipBarScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Repeats part of leave() for a screen that is destroyed while still entered. After a normal leave
// m_wagers is already null, and deleting null does nothing; releaseDialogue, though, has to bear
// being called a second time.
ChampionshipBarScreen::~ChampionshipBarScreen() {
    releaseDialogue();
    delete[] m_wagers;
}

ContentPack* ChampionshipBarScreen::pack() const {
    return data() ? data()->getCurrentPack() : nullptr;
}

// --- Entry and leave ------------------------------------------------------------------------------

void ChampionshipBarScreen::enter() {
    // The order matters here: progress, pack and championship data are settled first, because most
    // methods below use them without a check of their own. The layout follows, then the settings,
    // and only then the persons, who need the championship and the layout's buttons.
    GameData* gd = data();
    Profile* profile = gd ? gd->getCurrentProfile() : nullptr;
    m_progress = profile ? profile->getPackProgress(profile->getCurrentPack()) : nullptr;
    ContentPack* current = pack();
    if (!m_progress || !current || !gd->loadChampionship(current->getId())) {
        gameTrace("Championship bar: the profile's pack %u holds no championship",
                  profile ? profile->getCurrentPack() : 0u);
        // Null progress is the mark of a bar without a championship. It is set even if the profile
        // had progress but the pack or its data could not be loaded, and paint() then draws no
        // mode while the main menu is on its way.
        m_progress = nullptr;
        MenuScreen::enter();
        requestMenuState(*this, STATE_MAIN_MENU);
        return;
    }
    char key[48];
    // Leagues are counted from 0 in the progress but from 1 in the resource keys, so league 0
    // loads the layout named by "menu.championship.league.1".
    tscSnprintf(key, sizeof key, "menu.championship.league.%u", m_progress->getLeague() + 1u);
    loadLayout(gd->getResourceStack()->getString(key));
    MenuScreen::enter();
    // The poster has the focus by default. disableScene may record it a moment later as the focus
    // to return to, when a won tournament opens its dialogue at once.
    if (TSeGuiComponent* poster = menuWidget(*this, "poster"); poster && getFocusGroup())
        getFocusGroup()->setFocus(poster);
    gd->getSaveData()->save();
    rebuildContentList(gd);
    chooseBackground();
    readSettings();
    // Start of the chat's blink time; update() measures m_elapsed from here.
    m_entryTime = now();
    m_elapsed = 0;
    refreshPersons();
    // The layout shows the challenge's stakes; the league's closing dialogue has none either.
    showChallengeWidgets(false);
    // A won tournament is dealt with on the next entry to the bar: the closing dialogue comes
    // before the scene can be used. Otherwise the scene is enabled at once, and the idle mode
    // takes effect with the next update().
    if (m_progress->isTournamentWon()) {
        enterTournamentWon();
    } else {
        enableScene();
        hideDialogueButtons();
        setMode(MODE_IDLE);
    }
    // Done on both paths, so that the poster and a duel find an event track. The result can be
    // ignored, because startRaceEvent and startDuel check for a missing track themselves.
    drawEventTrack();
}

// Loads what the bar's modes need from the league's layout and the resource stack. It runs on each
// entry, since the league, and with it the layout, may have changed since the last one.
void ChampionshipBarScreen::readSettings() {
    GameResourceDatabase* layout = getLayout();
    ResourceStack* stack = data()->getResourceStack();
    char key[48];
    for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
        tscSnprintf(key, sizeof key, "%s.arrow.position", kObjectNames[i]);
        // Cleared first, so that no arrow of an earlier league's layout survives when there is no
        // layout to read from.
        m_arrows[i] = TScRectangle();
        if (layout)
            layout->getRectangle(m_arrows[i], key);
    }
    // Both blink values are in the ticks of now(), as paintScene and update() compare them with
    // m_elapsed directly.
    m_blinkRate = stack->getInt("championship.chat.blink.rate");
    m_blinkDuration = stack->getInt("championship.chat.blink.duration");
    const int32_t wagers = stack->getInt("championship.stuntpoint.wagercount");
    // The old array is dropped and count and index are reset before the new count is looked at. A
    // count outside 1 to 256 or a failed allocation thus leaves a consistent state of no wagers:
    // null, 0 and 0.
    delete[] m_wagers;
    m_wagers = nullptr;
    m_wagerCount = 0;
    m_wagerIndex = 0;
    if (wagers > 0 && wagers <= 256 && (m_wagers = new (std::nothrow) uint32_t[wagers]) != nullptr) {
        m_wagerCount = wagers;
        for (int32_t i = 0; i < wagers; ++i) {
            // The keys count from 1 and the array from 0, so "championship.stuntpoint.wager.1"
            // goes to m_wagers[0].
            tscSnprintf(key, sizeof key, "championship.stuntpoint.wager.%d", i + 1);
            m_wagers[i] = static_cast<uint32_t>(stack->getInt(key));
        }
    }
    m_cancelPrefix = stack->getString("menu.championship.cancel.prefix");
    m_continuePrefix = stack->getString("menu.championship.continue.prefix");
    const uint32_t flags = ContentPack::kImageFlags;
    m_pointerImage = stack->getImage("menu.championship.pointer", flags);
    m_statusImage = stack->getImage("menu.championship.textfield", flags);
    m_dialogueImage = stack->getImage("menu.championship.dialogue", flags);
    m_popupImage = stack->getImage("menu.championship.popup", flags);
    m_blackboardImage = stack->getImage("menu.championship.blackboard", flags);
    m_upImage = stack->getImage("menu.championship.uparrow", flags);
    m_downImage = stack->getImage("menu.championship.downarrow", flags);
    m_trophyImage = stack->getImage("menu.championship.tournament.trophy", flags);
    m_statusOpacity = stack->getInt("menu.championship.textfield.blend");
    m_dialogueOpacity = stack->getInt("menu.championship.dialogue.blend");
    m_popupOpacity = stack->getInt("menu.championship.popup.blend");
    m_blackboardPrinter = stack->getPrinter("menu.championship.blackboard.printer");
    m_namePrinter = stack->getPrinter("menu.championship.name.printer");
    stack->getRectangle(m_blackboardText, "menu.championship.blackboard.text.position");
    stack->getRectangle(m_statusPosition, "menu.championship.textfield.position");
    stack->getRectangle(m_dialoguePosition, "menu.championship.dialogue.position");
    stack->getRectangle(m_headPosition, "menu.championship.head.position");
    stack->getRectangle(m_dialogueClip, "menu.championship.dialogue.clip");
    stack->getRectangle(m_popupClip, "menu.championship.popup.clip");
    m_namePosition = TScRectangle();
    // The name position is optional in the resources, so its presence is tested before it is read.
    if (stack->getString("menu.championship.name.position")) {
        stack->getRectangle(m_namePosition, "menu.championship.name.position");
        const char* align = stack->getString("menu.championship.name.halign");
        // The width field is reused for the alignment: 1 for "center", 2 for "right" and 0 for
        // anything else or no entry. It has to be written after getRectangle, which fills the same
        // rectangle, and must not be read as a size.
        m_namePosition.width = align && tscStrcmp(align, "center") == 0  ? 1
                               : align && tscStrcmp(align, "right") == 0 ? 2
                                                                         : 0;
    } else {
        // A position of -1, -1 marks that the resources give no place for the name; the width
        // stays 0 from the reset above.
        m_namePosition.x = -1;
        m_namePosition.y = -1;
    }
    char amount[16];
    tscSnprintf(amount, sizeof amount, "%u", getWager());
    setMenuLabelText(*this, "points", amount);
    for (const char* name : {"up", "down"}) {
        MaskedButton* arrow = menuButton(*this, name);
        // The names differ in their first letter, which is enough to pick the image. All three
        // button states get the same one, so the arrow looks alike whether it is focused, pressed
        // or neither.
        TSc2DImage* image = name[0] == 'u' ? m_upImage : m_downImage;
        if (arrow && image) {
            arrow->setImage(image);
            arrow->setFocusedImage(image);
            arrow->setPressedImage(image);
        }
    }
}

// Opens the closing dialogue of a league whose tournament is won. Leagues count from 0, so with
// three leagues the last one is league 2. Only there are the points entered in the hall of fame
// and the background swapped for the final one; the other leagues keep their own background.
void ChampionshipBarScreen::enterTournamentWon() {
    GameData* gd = data();
    ContentPack* current = pack();
    const ChampionshipData* championship = gd->getChampionship();
    const int32_t league = m_progress->getLeague();
    if (league == championship->getLeagueCount() - 1) {
        Profile* profile = gd->getCurrentProfile();
        ScoreTable* fame = gd->getSaveData()->getScoreTables()->getTable(
            makeRecordKey(0, RECORD_HALL_OF_FAME, current->getId()), 0, kHallOfFameEntries, "-");
        if (fame)
            fame->insert(m_progress->getPoints(), profile->getName(), scoreHigherIsBetter);
        // Saved straight after the insertion, so the new hall of fame entry is on record before
        // the dialogue starts.
        gd->getSaveData()->save();
        // The final picture replaces the whole bar, so the scene objects are hidden as well as
        // switched off. In the other branch they stay visible behind the dialogue.
        disableScene(true);
        setBackground(current->getFinalTournamentWonBackground());
        openDialogue(current->getLeagueFinalEpisode(league), MODE_CHAMPIONSHIP_WON);
    } else {
        disableScene(false);
        chooseBackground();
        openDialogue(current->getLeagueFinalEpisode(league), MODE_LEAGUE_WON);
    }
}

// Gives up what the entry set up, the layout last, after the base class has left. m_savedFocus
// points to a widget of that layout, so it is cleared here; otherwise the next enableScene would
// try to focus a widget of a layout that has been given up.
void ChampionshipBarScreen::leave() {
    releaseDialogue();
    delete[] m_wagers;
    m_wagers = nullptr;
    m_wagerCount = 0;
    m_savedFocus = nullptr;
    MenuScreen::leave();
    freeLayout();
}

// --- The scene ------------------------------------------------------------------------------------

int32_t ChampionshipBarScreen::getPersonDriver(int32_t person) const {
    // A person is a place in the bar and stands for the league's opponent with the same index. The
    // result is a driver number, or -1 for an empty place: in a league with three opponents,
    // persons 3 and 4 give -1. Missing data counts as empty too, so callers need to test just for
    // a negative value.
    const ChampionshipData* championship = data() ? data()->getChampionship() : nullptr;
    if (!championship || !m_progress || person < 0 || person >= kPersons)
        return -1;
    const int32_t league = m_progress->getLeague();
    return person < championship->getOpponentCount(league) ? championship->getOpponentDriver(league, person)
                                                           : -1;
}

// Gives each occupied place the picture of its driver, darkened once that driver is beaten. Empty
// places are skipped and keep their old images, which does not show because enableScene hides
// them. The focused image is the same as the normal one; the focus is shown by the pointer that
// paintScene draws.
void ChampionshipBarScreen::refreshPersons() {
    ContentPack* current = pack();
    for (int32_t person = 0; person < kPersons; ++person) {
        MaskedButton* button = menuButton(*this, kObjectNames[OBJECT_PERSON_1 + person]);
        const int32_t driver = getPersonDriver(person);
        if (!button || driver < 0 || !current)
            continue;
        // Two bytes of the state are used in this screen: the first picks the driver's name in the
        // pack, the second the menu pictures and the mask.
        uint8_t state[PackProgress::kDriverStateBytes];
        m_progress->getDriverState(driver, state);
        TSc2DImage* picture = m_progress->isDriverBeaten(driver) ? current->getMenuDarkenedImage(state[1])
                                                                 : current->getMenuImage(state[1]);
        button->setImage(picture);
        button->setFocusedImage(picture);
        button->setPressedImage(picture);
        button->setMaskImage(current->getMenuMaskImage(state[1]));
    }
}

// Shows whether the league's tournament is open. The test is the same as in openTrophy, so picture
// and trophy agree: with a limit of 500, 499 points show the default background and 500 the open
// one.
void ChampionshipBarScreen::chooseBackground() {
    ContentPack* current = pack();
    const ChampionshipData* championship = data()->getChampionship();
    if (!current || !championship || !m_progress)
        return;
    const int32_t league = m_progress->getLeague();
    const bool open =
        static_cast<int64_t>(m_progress->getPoints()) >= championship->getTournamentPoints(league);
    setBackground(open ? current->getLeagueOpenBackground(league)
                       : current->getLeagueDefaultBackground(league));
}

void ChampionshipBarScreen::setBackground(TSc2DImage* image) {
    if (TSeGuiPicture* background = menuPicture(*this, "background"))
        background->setImage(image);
}

TSeGuiComponent* ChampionshipBarScreen::sceneObject(int32_t object) const {
    return object >= 0 && object < OBJECT_COUNT ? menuWidget(*this, kObjectNames[object]) : nullptr;
}

// Switches a widget on or off for both pointer and focus. Switching on also makes it visible;
// switching off leaves its visibility as it was unless hide is set. That lets a darkened driver,
// or the scene behind a popup, stay in view without being selectable.
void ChampionshipBarScreen::showObject(TSeGuiComponent* widget, bool on, bool hide) {
    if (!widget)
        return;
    TSeGuiFocusGroup* group = getFocusGroup();
    widget->setEnabled(on);
    if (on || hide)
        widget->setVisible(on);
    // The scene may be enabled when its widgets are already in the group, so membership is checked
    // to avoid adding one twice.
    if (group && on && group->indexOf(widget) < 0)
        group->add(widget);
    else if (group && !on)
        group->remove(widget);
}

// Brings the scene back after a popup, a dialogue or the entry, and undoes disableScene in both of
// its forms. Who is beaten is asked anew each time, so a driver's place follows the current
// progress.
void ChampionshipBarScreen::enableScene() {
    for (const char* name : {"background", "status"}) {
        if (TSeGuiComponent* w = menuWidget(*this, name))
            w->setVisible(true);
    }
    for (int32_t object = 0; object < OBJECT_COUNT; ++object) {
        TSeGuiComponent* widget = sceneObject(object);
        if (!widget)
            continue;
        if (object < OBJECT_EXIT) {
            const int32_t driver = getPersonDriver(object);
            // An empty place is hidden; a beaten driver stands darkened but cannot be chosen.
            showObject(widget, driver >= 0 && !m_progress->isDriverBeaten(driver), driver < 0);
            // Needed besides showObject, which does not touch visibility for a beaten driver. If
            // disableScene(true) hid everything before, this line makes the darkened picture
            // appear again.
            widget->setVisible(driver >= 0);
        } else {
            showObject(widget, true, false);
        }
    }
    // The focus is set after the loop, once the widgets are back in the focus group. Clearing
    // m_savedFocus then tells back() that the scene is on, and lets the next disableScene record a
    // new focus.
    if (m_savedFocus && getFocusGroup())
        getFocusGroup()->setFocus(m_savedFocus);
    m_savedFocus = nullptr;
}

// Takes all scene objects out of use so that a popup or dialogue gets the input. With hide they
// vanish as well; without it they remain as scenery.
void ChampionshipBarScreen::disableScene(bool hide) {
    TSeGuiFocusGroup* group = getFocusGroup();
    // The focus is read before the objects leave the group. An already saved one is kept, so a
    // second call while the scene is off does not replace the player's real choice.
    if (!m_savedFocus && group)
        m_savedFocus = group->getFocused();
    if (TSeGuiComponent* status = menuWidget(*this, "status"))
        status->setVisible(false);
    for (int32_t object = 0; object < OBJECT_COUNT; ++object) showObject(sceneObject(object), false, hide);
}

// Turns the focused widget back into its object number. OBJECT_NONE means that nothing is focused
// or that the focus is on a widget outside the scene.
int32_t ChampionshipBarScreen::focusedObject() const {
    const TSeGuiComponent* focused = getFocusGroup() ? getFocusGroup()->getFocused() : nullptr;
    for (int32_t object = 0; focused && object < OBJECT_COUNT; ++object) {
        if (sceneObject(object) == focused)
            return object;
    }
    return OBJECT_NONE;
}

// The change is only noted here and takes effect in update(), so all code handling the current
// event still sees the old mode. If two modes are set before the next update, the later one wins.
void ChampionshipBarScreen::setMode(Mode mode) {
    m_pendingMode = mode;
    m_hasPendingMode = true;
}

// Deferred in the same way as the mode and applied right after it, so a mode and a step set
// together become valid in the same update.
void ChampionshipBarScreen::setStep(int32_t step) {
    m_pendingStep = step;
    m_hasPendingStep = true;
}

// --- Ticks and input ------------------------------------------------------------------------------

void ChampionshipBarScreen::update() {
    MenuScreen::update();
    // Once the blink time is over, m_elapsed is no longer refreshed. The chat therefore cannot
    // start blinking again when the 32-bit tick difference wraps round much later.
    if (m_elapsed < m_blinkDuration)
        m_elapsed = static_cast<int32_t>(now() - m_entryTime);
    // A one-time request: it is dropped even if the widget or the focus group is missing, and so
    // does not pull the focus back on later ticks.
    if (m_focusPointsWager) {
        m_focusPointsWager = false;
        if (TSeGuiComponent* wager = menuWidget(*this, "pointswager"); wager && getFocusGroup())
            getFocusGroup()->setFocus(wager);
    }
    if (m_hasPendingMode) {
        m_hasPendingMode = false;
        m_mode = m_pendingMode;
    }
    if (m_hasPendingStep) {
        m_hasPendingStep = false;
        m_step = m_pendingStep;
    }
}

// A press anywhere closes the league table or the locked note. It is consumed, so that it does not
// also reach a scene object lying underneath.
bool ChampionshipBarScreen::onPointerDown(int32_t x, int32_t y) {
    if (m_mode == MODE_LEAGUE_TABLE || m_mode == MODE_TOURNAMENT_LOCKED) {
        enableScene();
        setMode(MODE_IDLE);
        return true;
    }
    return MenuScreen::onPointerDown(x, y);
}

// Handles the keys that have a meaning of their own in the current mode; true means consumed. Both
// presses and releases come here, but only presses act. The release of a handled key is consumed
// too, so the base class does not get half a keystroke.
bool ChampionshipBarScreen::keyInMode(int32_t code, bool down) {
    const bool start = code == static_cast<int32_t>(TSC_KEY_START);
    const bool backKey = code == static_cast<int32_t>(TSC_KEY_A);
    switch (m_mode) {
        case MODE_LEAGUE_TABLE:
        case MODE_TOURNAMENT_LOCKED:
            if (down && (start || backKey)) {
                // back() comes before enableScene on purpose. The saved focus is still set at this
                // point, so back() can swap it for the exit, and enableScene then puts the focus
                // there. In the reverse order the old object would be focused first. The start key
                // closes the popup and leaves the saved focus alone.
                if (backKey)
                    back(nullptr, code);
                enableScene();
                setMode(MODE_IDLE);
            }
            return true;
        case MODE_DIALOGUE:
        case MODE_LEAGUE_WON:
        case MODE_FINAL_INTRODUCTION:
        case MODE_CHAMPIONSHIP_WON:
            if (down && start) {
                runDialogue(false);
            } else if (down && backKey) {
                back(nullptr, code);
                cancelDialogue();
            } else if (down && (code == static_cast<int32_t>(TSC_KEY_UP) ||
                                code == static_cast<int32_t>(TSC_KEY_DOWN)))
                scroll(code == static_cast<int32_t>(TSC_KEY_UP) ? -1 : 1);
            return true;
        case MODE_CHALLENGE:
            if (backKey) {
                if (down) {
                    back(nullptr, code);
                    cancelChallenge();
                }
                return true;
            }
            // In STEP_START the start key is left to the base class, so it reaches the widgets
            // there. In the other steps it means "continue".
            if (start && m_step != STEP_START) {
                if (down)
                    continueChallenge();
                return true;
            }
            if (code == static_cast<int32_t>(TSC_KEY_LEFT) || code == static_cast<int32_t>(TSC_KEY_RIGHT)) {
                // Left and right change the amount only while the points wager has the focus, but
                // they are consumed either way.
                const TSeGuiComponent* wager = menuWidget(*this, "pointswager");
                if (down && wager && getFocusGroup() && getFocusGroup()->getFocused() == wager)
                    stepWager(code == static_cast<int32_t>(TSC_KEY_LEFT) ? -1 : 1);
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool ChampionshipBarScreen::onControlKeyDown(int32_t code) {
    if (keyInMode(code, true))
        return true;
    if (m_mode == MODE_IDLE) {
        // In the idle scene the focus is moved with left and right, which go to the base class as
        // up and down. The real up and down have to be caught before that translation, as
        // afterwards they could not be told apart from it.
        if (code == static_cast<int32_t>(TSC_KEY_UP) || code == static_cast<int32_t>(TSC_KEY_DOWN))
            return true;
        if (code == static_cast<int32_t>(TSC_KEY_LEFT))
            code = static_cast<int32_t>(TSC_KEY_UP);
        else if (code == static_cast<int32_t>(TSC_KEY_RIGHT))
            code = static_cast<int32_t>(TSC_KEY_DOWN);
    }
    return MenuScreen::onControlKeyDown(code);
}

bool ChampionshipBarScreen::onControlKeyUp(int32_t code) {
    if (keyInMode(code, false))
        return true;
    // The same translation as for the press, so that the base class gets a release matching the
    // key it saw go down.
    if (m_mode == MODE_IDLE) {
        if (code == static_cast<int32_t>(TSC_KEY_LEFT))
            code = static_cast<int32_t>(TSC_KEY_UP);
        else if (code == static_cast<int32_t>(TSC_KEY_RIGHT))
            code = static_cast<int32_t>(TSC_KEY_DOWN);
    }
    return MenuScreen::onControlKeyUp(code);
}

// Going back does not leave the bar directly. It moves the focus to the exit, and the player
// leaves by activating that. A set m_savedFocus is the sign that the scene is off.
void ChampionshipBarScreen::back(TSeGuiComponent*, int32_t) {
    TSeGuiComponent* exit = menuWidget(*this, "exit");
    if (!exit || !getFocusGroup())
        return;
    // While the scene is off the exit takes the focus when it comes back.
    if (m_savedFocus)
        m_savedFocus = exit;
    else
        getFocusGroup()->setFocus(exit);
}

// The mode is tested first because the same widget names mean different things: "continue" and
// "cancel" go to the challenge in one mode and to the dialogue in others. Widgets not known in the
// current mode are left to the base class.
void ChampionshipBarScreen::onAction(TSeGuiComponent* widget) {
    if (m_mode == MODE_IDLE) {
        for (int32_t person = 0; person < kPersons; ++person) {
            if (isWidgetNamed(widget, kObjectNames[person])) {
                openChallenge(person);
                return;
            }
        }
        if (isWidgetNamed(widget, "poster")) {
            startRaceEvent();
        } else if (isWidgetNamed(widget, "trophy")) {
            openTrophy();
        } else if (isWidgetNamed(widget, "blackboard")) {
            // The objects stay visible, as the blackboard is painted over the scene, but they can
            // no longer be chosen. Other than the chat and the persons, this branch opens no
            // dialogue, so any key handling is left to keyInMode.
            disableScene(false);
            setMode(MODE_LEAGUE_TABLE);
        } else if (isWidgetNamed(widget, "chat")) {
            openDialogue(m_progress->getEpisode(), MODE_DIALOGUE);
        } else if (isWidgetNamed(widget, "exit")) {
            data()->getSaveData()->save();
            requestMenuState(*this, getBackState());
        } else {
            MenuScreen::onAction(widget);
        }
        return;
    }
    if (m_mode == MODE_CHALLENGE) {
        if (isWidgetNamed(widget, "continue"))
            continueChallenge();
        else if (isWidgetNamed(widget, "cancel"))
            cancelChallenge();
        else if (isWidgetNamed(widget, "pointswager"))
            offerPointsWager();
        else if (isWidgetNamed(widget, "carwager"))
            offerCarWager();
        else if (isWidgetNamed(widget, "arrowlpoints") || isWidgetNamed(widget, "arrowrpoints"))
            stepWager(isWidgetNamed(widget, "arrowlpoints") ? -1 : 1);
        else
            MenuScreen::onAction(widget);
        return;
    }
    // What remains are the dialogue modes, which share one set of buttons.
    if (isWidgetNamed(widget, "continue"))
        runDialogue(false);
    else if (isWidgetNamed(widget, "cancel"))
        cancelDialogue();
    else if (isWidgetNamed(widget, "up") || isWidgetNamed(widget, "down"))
        scroll(isWidgetNamed(widget, "up") ? -1 : 1);
    else
        MenuScreen::onAction(widget);
}

// --- What the scene objects start ----------------------------------------------------------------

bool ChampionshipBarScreen::drawEventTrack() {
    // -1 means that no event track has been drawn yet. A track already drawn is kept, so leaving
    // and entering the bar again does not change the offer.
    if (!m_progress || m_progress->getEventTrack() != -1)
        return m_progress != nullptr;
    GameData* gd = data();
    ContentPack* current = pack();
    const int32_t tracks = current->getInt("tracks");
    const uint16_t packId = current->getId();
    Profile* profile = gd->getCurrentProfile();
    int32_t unlocked = 0;
    for (int32_t t = 0; t < tracks; ++t) unlocked += UnlockStore::getTrackFlag(profile, packId, t) ? 1 : 0;
    // The previous event track is left out so that the same one does not come twice in a row. With
    // a single open track that rule would leave nothing to draw, so it is lifted. If tracks 0 and
    // 2 are open and 2 was the last, only 0 can be drawn; if 2 alone is open, it is drawn again.
    const int32_t excluded = unlocked == 1 ? -1 : m_progress->getPreviousEventTrack();
    const int32_t track = boundedDraw(gd, tracks, [&](int32_t t) {
        return t != excluded && UnlockStore::getTrackFlag(profile, packId, t) != 0;
    });
    if (track < 0) {
        gameTrace("Championship bar: no track of pack %u is open for the race event", packId);
        return false;
    }
    m_progress->setEventTrack(static_cast<int16_t>(track));
    return true;
}

// Shared by the three start methods below, which call it once the race has been created.
void ChampionshipBarScreen::setUpPlayer() {
    seatChampionshipPlayer(data(), *m_progress, pack()->getId());
}

// Starts a race against two different opponents of the league, drawn at random with beaten drivers
// included. Everything that can be missing is checked before the race is created, so a refusal
// leaves no half-filled race behind.
bool ChampionshipBarScreen::startRaceEvent() {
    GameData* gd = data();
    const ChampionshipData* championship = gd->getChampionship();
    const int32_t league = m_progress->getLeague();
    const int32_t opponents = championship->getOpponentCount(league);
    const int32_t track = m_progress->getEventTrack();
    const int32_t first = boundedDraw(gd, opponents, [](int32_t) { return true; });
    // The second draw shuts out the first opponent. In a league with one opponent no candidate is
    // left, the result is negative and the event is refused below.
    const int32_t second = boundedDraw(gd, opponents, [first](int32_t o) { return o != first; });
    if (track < 0 || first < 0 || second < 0) {
        gameTrace("Championship bar: the race event needs an event track and two opponents");
        return false;
    }
    RaceRules* race = gd->createSingleRace(RACE_CHAMPIONSHIP, kEventRacers, kLaps);
    if (!race)
        return false;
    setUpPlayer();
    OpponentRoster* roster = gd->getOpponentRoster();
    // The draws give places within the league. They have to go through getOpponentDriver to become
    // driver numbers before the roster can be asked.
    race->setRacerDriver(1, roster->getDriver(championship->getOpponentDriver(league, first)));
    race->setRacerDriver(2, roster->getDriver(championship->getOpponentDriver(league, second)));
    race->setTrack(pack()->getId(), static_cast<uint8_t>(track));
    requestMenuState(*this, STATE_CHAMPIONSHIP_RACE_MENU);
    return true;
}

bool ChampionshipBarScreen::startTournament() {
    GameData* gd = data();
    RaceRules* race = gd->createTournamentRace(kLadderSize, kLaps);
    if (!race)
        return false;
    setUpPlayer();
    race->setTrack(pack()->getId(), 0);
    requestMenuState(*this, STATE_TOURNAMENT_CAR);
    return true;
}

// A duel takes place on the same event track that the poster offers, with the player and one
// opponent. m_challengedDriver is already a driver number and goes straight to the roster, unlike
// the drawn places in startRaceEvent. It must have been set beforehand; a negative value refuses
// the duel.
bool ChampionshipBarScreen::startDuel() {
    GameData* gd = data();
    const int32_t track = m_progress->getEventTrack();
    if (track < 0 || m_challengedDriver < 0) {
        gameTrace("Championship bar: the duel needs an event track");
        return false;
    }
    RaceRules* race = gd->createSingleRace(RACE_CHAMPIONSHIP, 2, kLaps);
    if (!race)
        return false;
    setUpPlayer();
    race->setRacerDriver(1, gd->getOpponentRoster()->getDriver(m_challengedDriver));
    race->setTrack(pack()->getId(), static_cast<uint8_t>(track));
    requestMenuState(*this, STATE_DUEL_MENU);
    return true;
}

// With too few points a note is shown over the scene. In the last league an introduction dialogue
// is opened first, on its own background; in the others the tournament starts right away.
void ChampionshipBarScreen::openTrophy() {
    const int32_t league = m_progress->getLeague();
    const ChampionshipData* championship = data()->getChampionship();
    if (static_cast<int64_t>(m_progress->getPoints()) < championship->getTournamentPoints(league)) {
        disableScene(false);
        setMode(MODE_TOURNAMENT_LOCKED);
    } else if (league == championship->getLeagueCount() - 1) {
        disableScene(true);
        setBackground(pack()->getFinalTournamentBackground());
        openDialogue(pack()->getFinalTournamentEpisode(), MODE_FINAL_INTRODUCTION);
    } else {
        startTournament();
    }
}

// --- League table ---------------------------------------------------------------------------------

int32_t ChampionshipBarScreen::leagueTable(TableRow* rows, int32_t capacity) const {
    // Fills rows with the league's opponents and the player, sorted by points in ascending order,
    // and returns their number. paintLeagueTable reads them from the end to put the best on top.
    const ChampionshipData* championship = data() ? data()->getChampionship() : nullptr;
    if (!championship || !m_progress || capacity < 1)
        return 0;
    const int32_t league = m_progress->getLeague();
    int32_t count = 0;
    // The loop stops one short of the capacity, so there is room for the player's row even if
    // opponents have to be dropped.
    for (int32_t o = 0; o < championship->getOpponentCount(league) && count < capacity - 1; ++o) {
        const int32_t driver = championship->getOpponentDriver(league, o);
        rows[count++] = {driver, m_progress->getDriverStuntPoints(driver)};
    }
    rows[count++] = {kPlayerRow, m_progress->getPoints()};
    // The blackboard's own order: an exchange sort, ascending, that moves each strictly smaller
    // later entry into the current place (ties may change places with it).
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            // Points of 30, 10 and 20 become 10, 30, 20 in the first pass and 10, 20, 30 in the
            // second. Ties can turn round: with A 20, B 20 and C 10, C changes places with A,
            // which gives C, B, A. A stable sort would give another order on the board.
            if (rows[j].points < rows[i].points) {
                const TableRow swap = rows[i];
                rows[i] = rows[j];
                rows[j] = swap;
            }
        }
    }
    return count;
}

// --- Paint ------------------------------------------------------------------------------------------

void ChampionshipBarScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    // Cleared in every frame, so it is true only if paintScene drew the lit chat in this one.
    m_chatLit = false;
    // A bar without a championship only waits for the main menu.
    switch (m_progress ? m_mode : -1) {
        case MODE_IDLE:
            paintScene();
            break;
        case MODE_LEAGUE_TABLE:
            paintLeagueTable();
            break;
        case MODE_TOURNAMENT_LOCKED:
            paintTournamentNote();
            break;
        case MODE_CHALLENGE:
            paintChallenge();
            break;
        case MODE_DIALOGUE:
        case MODE_LEAGUE_WON:
        case MODE_FINAL_INTRODUCTION:
        case MODE_CHAMPIONSHIP_WON:
            paintPage();
            break;
        default:
            break;
    }
    if (images)
        images->end2D();
}

void ChampionshipBarScreen::paintScene() {
    // The text is emptied first, so that nothing of the last object remains when no object has the
    // focus.
    TSeGuiLabel* status = menuLabel(*this, "status");
    if (status)
        status->setText("");
    const int32_t object = focusedObject();
    // Copied afresh in each frame because the wobble is added to m_pointer further down. Without
    // the copy the offsets would add up and the pointer would drift away.
    m_pointer = object == OBJECT_NONE ? TScRectangle() : m_arrows[object];
    if (object >= OBJECT_PERSON_1 && object < OBJECT_EXIT) {
        // The driver number is valid here: enableScene keeps empty places and beaten drivers out
        // of the focus group, so they cannot be the focused object.
        uint8_t state[PackProgress::kDriverStateBytes];
        m_progress->getDriverState(getPersonDriver(object), state);
        const char* name = pack()->getDriverName(state[0]);
        const char* format =
            data()->getResourceStack()->getCheckedLocalised("m.championship.challenge.g", "s");
        char text[256];
        tscSnprintf(text, sizeof text, format ? format : "%s", name ? name : "");
        if (status)
            status->setText(text);
    } else if (object != OBJECT_NONE && status) {
        const char* key = kStatusKeys[object];
        const char* text = data()->getContentRegistry()->getText(key);
        status->setText(text ? text : key);
    }
    // The chat blinks until its episode has been read or the blink time is over.
    TSeGuiComponent* chat = sceneObject(OBJECT_CHAT);
    MaskedButton* chatButton = menuButton(*this, "chat");
    // The chat is lit in the first half of each period of twice the blink rate: at a rate of 300
    // it is lit from 0 to 299, dark from 300 to 599 and lit again at 600. The test for a rate
    // above 0 must stand before the modulo, which would otherwise divide by zero.
    if (chat && chatButton && chatButton->getImage() && !m_progress->getAdvanceFlag() &&
        m_elapsed < m_blinkDuration && m_blinkRate > 0 && m_elapsed % (2 * m_blinkRate) < m_blinkRate) {
        TSc2DImage* image = chatButton->getImage();
        // The button's own image is drawn a second time at the same place with additive blending,
        // which brightens what the base class has already painted.
        image->setBlendMode(BLEND_ADD_ALPHA);
        image->setOpacity(-1);
        image->drawAt(fixed(chat->getAbsoluteX()), fixed(chat->getAbsoluteY()));
        m_chatLit = true;
    }
    if (m_statusImage) {
        m_statusImage->setBlendMode(BLEND_ALPHA);
        m_statusImage->setOpacity(m_statusOpacity);
        m_statusImage->drawAt(fixed(m_statusPosition.x), fixed(m_statusPosition.y));
    }
    // The text field image went on top of the widgets the base class painted, so the label is
    // painted once more to lie above it, now with the text chosen in this frame.
    if (status && status->isVisible())
        status->paint();
    // Swings between 0 and 10 pixels, once in about 628 ticks (2 pi / 0.01). The same offset goes
    // to x and y, so the pointer moves on a diagonal.
    const double wobble = 5.0 + 5.0 * std::sin(static_cast<double>(now()) * 0.01);
    const int32_t offset = static_cast<int32_t>(wobble);
    m_pointer.x = menuCoordinate(int64_t(m_pointer.x) + offset);
    m_pointer.y = menuCoordinate(int64_t(m_pointer.y) + offset);
    if (m_pointerImage)
        m_pointerImage->drawAt(fixed(m_pointer.x), fixed(m_pointer.y));
}

void ChampionshipBarScreen::paintLeagueTable() {
    if (!m_blackboardImage || !m_blackboardPrinter)
        return;
    int32_t x = 0;
    int32_t y = 0;
    centredPosition(m_blackboardImage, getDevice(), &x, &y);
    m_blackboardImage->drawAt(fixed(x), fixed(y));
    const int32_t league = m_progress->getLeague();
    const char* title = pack()->getLeagueName(league);
    int32_t width = 0;
    int32_t height = 0;
    m_blackboardPrinter->measure(title ? title : "", width, height);
    // Centres the league's name on the board: with a board 400 wide and a name 100 wide it starts
    // 150 to the right of the board's left edge.
    m_blackboardPrinter->print(nullptr, x + (m_blackboardImage->getWidth() - width) / 2,
                               y + m_blackboardText.y, title ? title : "", BLEND_COPY, kTextOpacity, nullptr);
    // Room for 256 opponents and the player.
    TableRow rows[256 + 1];
    const int32_t count = leagueTable(rows, 256 + 1);
    const int32_t spacing = m_blackboardPrinter->getLineSpacing();
    const char* player = data()->getCurrentProfile()->getName();
    for (int32_t r = 0; r < count; ++r) {
        // Reads the ascending table from its end: with four rows, place 1 is rows[3] and place 4
        // is rows[0].
        const TableRow& row = rows[count - 1 - r];
        uint8_t state[PackProgress::kDriverStateBytes];
        m_progress->getDriverState(row.driver, state);
        const char* name = row.driver == kPlayerRow ? player : pack()->getDriverName(state[0]);
        char text[128];
        tscSnprintf(text, sizeof text, "%d. %s", r + 1, name ? name : "");
        const int32_t rowY = y + m_blackboardText.y + (r + 2) * spacing;
        m_blackboardPrinter->print(nullptr, x + m_blackboardText.x, rowY, text, BLEND_COPY, kTextOpacity,
                                   nullptr);
        tscSnprintf(text, sizeof text, "%d", static_cast<int32_t>(row.points));
        m_blackboardPrinter->measure(text, width, height);
        // The points are right-aligned, with the same margin as the names have on the left. On a
        // board 400 wide with a margin of 30, a number 40 wide starts at 330 and ends at 370.
        m_blackboardPrinter->print(nullptr, x + m_blackboardImage->getWidth() - m_blackboardText.x - width,
                                   rowY, text, BLEND_COPY, kTextOpacity, nullptr);
    }
}

void ChampionshipBarScreen::paintTournamentNote() {
    if (!m_popupImage)
        return;
    int32_t x = 0;
    int32_t y = 0;
    centredPosition(m_popupImage, getDevice(), &x, &y);
    m_popupImage->setBlendMode(BLEND_ALPHA);
    m_popupImage->setOpacity(m_popupOpacity);
    m_popupImage->drawAt(fixed(x), fixed(y));
    // The pack does not hold the text itself but the key of a localised one, so different packs
    // can name different notes. If either is missing, the empty popup is still shown.
    const char* key = pack()->getString("championship.tournament.noaccess");
    const char* format = key ? data()->getResourceStack()->getCheckedLocalised(key, "d") : nullptr;
    if (!format || !m_namePrinter)
        return;
    char text[256];
    tscSnprintf(text, sizeof text, format,
                data()->getChampionship()->getTournamentPoints(m_progress->getLeague()));
    TScRectangle clip;
    // The clip from the resources is relative to the popup's corner, so it is moved to where the
    // centred popup lies on the screen. Its corner is also where the text begins.
    clip.set(x + m_popupClip.x, y + m_popupClip.y, m_popupClip.width, m_popupClip.height);
    m_namePrinter->print(nullptr, clip.x, clip.y, text, BLEND_COPY, kTextOpacity, &clip);
}
