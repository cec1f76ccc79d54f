/*
 * Draws the tournament ladder of the running tournament race as three columns of name boxes joined
 * by arrows, and starts the next stage from it. Entering reads the settings first, because the
 * bracket is laid out from the images, margin and area found there; the column positions kept by
 * the layout later give the scroll its targets. While painting, a panel wider than the screen
 * slides towards the column of the current round. The keys and the two buttons lead either back to
 * the bar or into the stage, which picks a track and fills the racer slots of the tournament race.
 */
#include "game/menus/championship/ChampionshipLadderScreen.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameState.h"
#include "game/app/flow/RaceRules.h"
#include "game/app/widgets/BlendLabel.h"
#include "game/menus/championship/ChampionshipBarScreen.h"
#include "game/menus/championship/ChampionshipCaptions.h"
#include "game/menus/championship/ChampionshipDraws.h"
#include "game/menus/championship/ChampionshipRacers.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

constexpr int32_t kLostBlend = 128;
constexpr int32_t kNameBlend = 255;

uint32_t now() {
    return static_cast<uint32_t>(TScCore::getTick());
}

// The race type is checked before the cast, so any other race mode gives null; callers treat that
// as having no ladder.
TournamentRace* tournament(GameData* data) {
    RaceRules* race = data ? data->getRaceMode() : nullptr;
    return race && race->getRaceType() == RACE_TOURNAMENT ? static_cast<TournamentRace*>(race) : nullptr;
}

// Takes the widget out of its parent's children before deleting it: GUI trees do not own.
template <class Widget>
void deleteChild(Widget*& widget) {
    // A null widget is skipped and the pointer is cleared after the delete, so releasing twice
    // does no harm.
    if (!widget)
        return;
    if (TSeGuiComponent* parent = widget->getParent())
        parent->removeChild(widget);
    delete widget;
    widget = nullptr;
}

}  // namespace

ChampionshipLadderScreen* ChampionshipLadderScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    ChampionshipLadderScreen* screen = new (std::nothrow) ChampionshipLadderScreen(device, graph);
    // A screen whose init fails is deleted here, so the caller gets either an initialised screen
    // or null.
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

ChampionshipLadderScreen::~ChampionshipLadderScreen() {
    // Covers a screen destroyed without leave(); after leave() the pointers are already null and
    // this does nothing.
    releaseBracket();
}

void ChampionshipLadderScreen::enter() {
    GameData* data = getGameData();
    ResourceStack* stack = data ? data->getResourceStack() : nullptr;
    loadLayout(stack ? stack->getString("menu.championshipladder") : nullptr);
    rebuildContentList(data);
    MenuScreen::enter();
    if (!stack)
        return;
    readSettings();
    showPrefixedCaption(*this, "cancel", m_cancelPrefix, "m.championship.cancel");
    showPrefixedCaption(*this, "continue", m_continuePrefix, "m.championship.continue");
    buildBracket();
    // Taken last, so the time spent loading and building does not count towards the scroll delay.
    m_startTime = now();
}

void ChampionshipLadderScreen::readSettings() {
    ResourceStack* stack = getGameData()->getResourceStack();
    m_boxImage = stack->getImage("menu.championship.ladder.box", ContentPack::kImageFlags);
    m_arrowImage = stack->getImage("menu.championship.ladder.arrow", ContentPack::kImageFlags);
    m_printer = stack->getPrinter("menu.championship.ladder.printer");
    m_margin = stack->getInt("menu.championship.ladder.box.margin");
    m_scrollDelay = stack->getInt("menu.championship.ladder.scroll.delay");
    const int32_t speed = stack->getInt("menu.championship.ladder.scroll.speed");
    // The speed is the divisor in scrollX(), so it is held at 1 or more. It counts ticks per
    // pixel: a larger value scrolls more slowly.
    m_scrollSpeed = speed < 1 ? 1 : speed;
    m_area = TScRectangle();
    m_textPosition = TScRectangle();
    stack->getRectangle(m_area, "menu.championship.ladder.area");
    stack->getRectangle(m_textPosition, "menu.championship.ladder.box.text.position");
    m_cancelPrefix = stack->getString("menu.championship.cancel.prefix");
    m_continuePrefix = stack->getString("menu.championship.continue.prefix");
}

// Lays out six boxes in three pairs, then three boxes, then two, with an arrow after each pair and
// after the second and third columns. Without a box or arrow image only the empty panel is made;
// without a ladder the boxes stay unlabelled.
void ChampionshipLadderScreen::buildBracket() {
    releaseBracket();
    TSeGuiComponent* background = menuWidget(*this, "background");
    m_panel = TSeGuiPicture::create(background ? background : getRoot(), nullptr, m_area.x, m_area.y,
                                    m_area.width, m_area.height, 0);
    if (!m_panel || !m_boxImage || !m_arrowImage)
        return;
    const float width = static_cast<float>(m_area.width);
    const int32_t margin = m_margin;
    const int32_t boxW = m_boxImage->getWidth();
    const int32_t boxH = m_boxImage->getHeight();
    const int32_t arrowW = m_arrowImage->getWidth();
    const int32_t arrowH = m_arrowImage->getHeight();
    const int32_t g = m_area.height - 2 * margin;
    // The width left over by three boxes is split into four equal gaps. With an area 600 wide and
    // boxes of 120 the gap is 60 and the columns start at 60, 240 and 420.
    const float gap = (width - 3.0f * static_cast<float>(boxW)) * 0.25f;
    // Stacked boxes overlap by one pixel to share a border, so a pair is 2 * boxH - 1 high. The
    // height left by three pairs is split in two: with g = 300 and boxH = 40 it is 63, the shifts
    // are 0, 31 and 63, and the pairs start at 0, 110 and 221 below the margin, the last ending
    // exactly at 300.
    const float spread = static_cast<float>(g - 6 * boxH + 3) * 0.5f;
    m_columns[0] = static_cast<int32_t>(gap);
    m_columns[1] = boxW + static_cast<int32_t>(2.0f * gap);
    m_columns[2] = 2 * boxW + static_cast<int32_t>(3.0f * gap);
    const int32_t pairShift[3] = {0, static_cast<int32_t>(spread), static_cast<int32_t>(2.0f * spread)};
    int32_t x[kBoxes];
    int32_t y[kBoxes];
    for (int32_t k = 0; k < 3; ++k) {
        x[2 * k] = x[2 * k + 1] = m_columns[0];
        y[2 * k] = margin + k * (2 * boxH - 1) + pairShift[k];
        y[2 * k + 1] = y[2 * k] + boxH - 1;
        x[6 + k] = m_columns[1];
        // Centres the three overlapping boxes: with the same numbers (300 - 120 + 2) / 2 = 91
        // pixels stay free above and below.
        y[6 + k] = margin + (g - 3 * boxH + 2) / 2 + k * (boxH - 1);
    }
    for (int32_t k = 0; k < 2; ++k) {
        x[9 + k] = m_columns[2];
        y[9 + k] = margin + (g - 2 * boxH + 1) / 2 + k * (boxH - 1);
    }
    // Offset from a column's left edge to an arrow centred in the gap behind it: a box of 120, a
    // gap of 60 and an arrow of 20 give 140.
    const int32_t arrowShift = boxW + static_cast<int32_t>((gap - static_cast<float>(arrowW)) * 0.5f);
    const int32_t middle = margin + static_cast<int32_t>(static_cast<float>(g - arrowH) * 0.5f);
    const int32_t arrowX[kArrows] = {m_columns[0] + arrowShift, m_columns[0] + arrowShift,
                                     m_columns[0] + arrowShift, m_columns[1] + arrowShift,
                                     m_columns[2] + arrowShift};
    // The second box of a pair starts on the shared border, so half an arrow above it centres the
    // arrow on the pair.
    const int32_t arrowY[kArrows] = {y[1] - arrowH / 2, y[3] - arrowH / 2, y[5] - arrowH / 2, middle, middle};
    for (int32_t k = 0; k < kBoxes; ++k)
        m_boxes[k] = TSeGuiPicture::create(m_panel, m_boxImage, x[k], y[k], -1, -1, 0);
    for (int32_t k = 0; k < kArrows; ++k)
        m_arrows[k] = TSeGuiPicture::create(m_panel, m_arrowImage, arrowX[k], arrowY[k], -1, -1, 0);
    const TournamentRace* race = tournament(getGameData());
    const TournamentLadder* ladder = race ? race->getLadder() : nullptr;
    if (!ladder || ladder->getSlotCount() < kBoxes + 1)
        return;
    // Box k shows slot 11 - k; the winner's slot 0 has no box.
    for (int32_t k = 0; k < kBoxes; ++k) {
        const TournamentLadder::Slot& slot = ladder->getSlots()[kBoxes - k];
        labelBox(k, slot.driver, slot.result);
    }
}

void ChampionshipLadderScreen::labelBox(int32_t k, int32_t driver, int32_t result) {
    if (!m_boxes[k] || !m_printer)
        return;
    GameData* data = getGameData();
    const char* text = "";
    int32_t blend = kNameBlend;
    // The result is tested first, so a slot with result -1 shows the faint dash whoever holds it,
    // the player included.
    if (result == -1) {
        text = "-";
        blend = kLostBlend;
    } else if (driver == TournamentLadder::kPlayer) {
        const Profile* profile = data->getCurrentProfile();
        text = profile ? profile->getName() : "";
    } else if (driver >= 0) {
        // A ladder entry is a driver index, not a name index: byte 0 of that driver's state
        // selects the name in the pack.
        const PackProgress* progress = data->getCurrentPackProgress();
        uint8_t state[PackProgress::kDriverStateBytes] = {};
        if (progress)
            progress->getDriverState(driver, state);
        ContentPack* pack = data->getCurrentPack();
        const char* name = pack ? pack->getDriverName(state[0]) : nullptr;
        text = name ? name : "";
    }
    m_labels[k] = BlendLabel::create(m_boxes[k], text, m_printer, BLEND_ALPHA, blend, m_textPosition.x,
                                     m_textPosition.y, -1, -1, 0);
}

// Children go before their parents, since each widget is taken out of its parent while that parent
// still exists.
void ChampionshipLadderScreen::releaseBracket() {
    for (TSeGuiPicture*& arrow : m_arrows) deleteChild(arrow);
    for (BlendLabel*& label : m_labels) deleteChild(label);
    for (TSeGuiPicture*& box : m_boxes) deleteChild(box);
    deleteChild(m_panel);
}

void ChampionshipLadderScreen::leave() {
    // The panel hangs under a widget of the layout, so it has to go before freeLayout().
    releaseBracket();
    MenuScreen::leave();
    freeLayout();
}

// Gives the panel's x, zero or negative. After the delay it moves from the previous round's column
// to the current one and stops there. With columns 180 apart, round 1 runs from 180 to 360: a
// delay of 1000 and a speed of 5 give 100 pixels at 1500 ticks, so the result is -280, and from
// 1900 ticks on it stays at -360.
int32_t ChampionshipLadderScreen::scrollX(uint32_t elapsed) const {
    const TournamentRace* race = tournament(getGameData());
    const TournamentLadder* ladder = race ? race->getLadder() : nullptr;
    if (!ladder)
        return 0;
    const int32_t second = m_columns[1] - m_columns[0];
    const int32_t third = m_columns[2] - m_columns[0];
    int32_t from = 0;
    int32_t to = 0;
    // A finished ladder with a winner other than 0 is swept from the first column to the third,
    // whatever the round.
    if (ladder->isFinished() && ladder->getWinner() != 0) {
        to = third;
    } else {
        switch (ladder->getRound()) {
            case 2:
                to = second;
                break;
            case 1:
                from = second;
                to = third;
                break;
            case 0:
                from = third;
                to = third;
                break;
            default:
                break;
        }
    }
    const int64_t moved = elapsed < static_cast<uint32_t>(m_scrollDelay)
                              ? 0
                              : (int64_t(elapsed) - m_scrollDelay) / m_scrollSpeed;
    const int64_t offset = moved + from < to ? moved + from : to;
    return -static_cast<int32_t>(offset);
}

void ChampionshipLadderScreen::paint() {
    // A panel that fits the screen keeps the x it was created with; the move comes before painting
    // so that this frame already shows it.
    if (m_panel && getDevice()->getScreenWidth() < m_panel->getWidth())
        m_panel->setX(scrollX(now() - m_startTime));
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    if (images)
        images->end2D();
}

bool ChampionshipLadderScreen::onControlKeyDown(int32_t code) {
    // The two keys act here alone: the base would also confirm the focused button.
    if (code == static_cast<int32_t>(TSC_KEY_A)) {
        requestMenuState(*this, STATE_CHAMPIONSHIP_BAR);
        return true;
    }
    if (code == static_cast<int32_t>(TSC_KEY_START)) {
        startStage();
        return true;
    }
    return MenuScreen::onControlKeyDown(code);
}

void ChampionshipLadderScreen::onAction(TSeGuiComponent* widget) {
    if (isWidgetNamed(widget, "cancel"))
        requestMenuState(*this, STATE_CHAMPIONSHIP_BAR);
    else if (isWidgetNamed(widget, "continue"))
        startStage();
    else
        MenuScreen::onAction(widget);
}

// Everything that can fail is checked before setupRound(), so a false return leaves the race as it
// was and the screen stays open.
bool ChampionshipLadderScreen::startStage() {
    GameData* data = getGameData();
    TournamentRace* race = tournament(data);
    const TournamentLadder* ladder = race ? race->getLadder() : nullptr;
    PackProgress* progress = data ? data->getCurrentPackProgress() : nullptr;
    ContentPack* pack = data ? data->getCurrentPack() : nullptr;
    if (!ladder || !progress || !pack) {
        gameTrace("Championship ladder: no tournament to start");
        return false;
    }
    Profile* profile = data->getCurrentProfile();
    const uint16_t packId = pack->getId();
    // Only tracks the profile has unlocked in this pack qualify; -1 means that none does or that
    // the pack counts no tracks.
    const int32_t track = boundedDraw(data, pack->getInt("tracks"), [profile, packId](int32_t t) {
        return UnlockStore::getTrackFlag(profile, packId, t) != 0;
    });
    if (track < 0) {
        gameTrace("Championship ladder: no track of pack %u is open for the stage", packId);
        return false;
    }
    race->setupRound();
    seatChampionshipPlayer(data, *progress, packId);
    OpponentRoster* roster = data->getOpponentRoster();
    // Opponent i takes racer slot i + 1, as slot 0 is the player's: with four racers, opponents 0
    // to 2 fill slots 1 to 3. An empty ladder place leaves its slot untouched.
    for (int32_t i = 0; i + 1 < ladder->getRacerCount(); ++i) {
        const int32_t opponent = ladder->getOpponent(i);
        if (opponent != TournamentLadder::kNoDriver)
            race->setRacerDriver(i + 1, roster->getDriver(opponent));
    }
    race->setTrack(packId, static_cast<uint8_t>(track));
    requestMenuState(*this, getNextState());
    return true;
}
