/*
 * Holds the helpers of the lobby pages and the activity bar's workings. The bar loads its pictures
 * and range from prefixed settings, and each paint draws the dot before moving it by the time
 * passed. The dot keeps the tick at which its next step is due, so its speed depends on the clock
 * and not on the frame rate. Positions are plain indices, which the bar turns into pixels using
 * the dot picture's width.
 */
#include "game/menus/multiplayer/MpScreenSupport.h"

#include <cstdio>
#include <string>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/MultiplayerSession.h"
#include "game/app/screens/MenuScreen.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

constexpr TSc2DImageFlags kPictureFlags = 7176;
constexpr int32_t kBackDelayMs = 50;
constexpr int32_t kBackBlankMs = 500;

// A null name is treated like a file that fails to load. The surface is deleted here only when no
// image could be made from it.
TSc2DImage* loadPicture(const char* fileName) {
    TScSurface* surface = fileName ? tscLoadImage(fileName, 0) : nullptr;
    TSc2DImageManager* images = tscGetImageManager();
    char text[512];
    if (!surface) {
        tscSnprintf(text, sizeof text, "LoadingScreen: Unable to load file %s", fileName ? fileName : "");
        TScCore::fatalError(text);
        return nullptr;
    }
    TSc2DImage* image = images ? images->createImage(surface, kPictureFlags) : nullptr;
    if (!image) {
        delete surface;
        tscSnprintf(text, sizeof text, "LoadingScreen: Unable to init file %s", fileName);
        TScCore::fatalError(text);
        return nullptr;
    }
    image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
    return image;
}

}  // namespace

// The race type is checked before the downcast, because the game data can hold other race modes,
// for which the cast would be invalid.
MultiplayerRace* multiplayerRaceOf(GameData* data) {
    RaceRules* race = data ? data->getRaceMode() : nullptr;
    return race && race->getRaceType() == RACE_MULTIPLAYER ? static_cast<MultiplayerRace*>(race) : nullptr;
}

void leaveLobby(const MenuScreen& screen, int32_t state) {
    if (GameData* data = screen.getGameData())
        data->requestState(state, kBackDelayMs, kBackBlankMs);
}

// The cast is unchecked: a graph passed here must have a MultiplayerSession as its session, or
// none.
void startSessionHostIfDue(TSeGraph* graph) {
    if (MultiplayerSession* session = graph ? static_cast<MultiplayerSession*>(graph->getSession()) : nullptr)
        session->startHostIfDue();
}

void printLobbyLine(const char* where) {
    std::printf("lobby %s\n", where);
    // Flushed at once, since stdout is usually buffered when it goes to a pipe or file and the
    // line would otherwise appear late.
    std::fflush(stdout);
}

// --- ActivityDot -------------------------------------------------------------------------------

void ActivityDot::reset(int32_t lowest, int32_t highest, int32_t delayMs, int32_t now) {
    m_lowest = menuCoordinate(lowest);
    // A reversed range shrinks to its lowest position: 4 and 2 become 4 and 4. The delay is at
    // least 1 ms, so each step in advance() moves the due time forward.
    m_highest = highest < lowest ? m_lowest : menuCoordinate(highest);
    m_delay = delayMs > 0 ? delayMs : 1;
    m_position = 0;
    m_direction = 1;
    m_nextStep = tscAdd32(now, m_delay);
}

// With positions 0 to 3, a delay of 100 and the next step due at 1100, a call at 1350 takes the
// steps due at 1100, 1200 and 1300. The dot goes from 0 to 3, turns round, and is next due at
// 1400. Adding the delay to the due time, not to `now`, keeps the pace even when frames are late.
void ActivityDot::advance(int32_t now) {
    // A long stall moves the dot on at most one round trip's worth of steps.
    for (int32_t steps = 0; tscSub32(now, m_nextStep) >= 0 && steps < 2 * (m_highest - m_lowest + 1);
         ++steps) {
        m_position += m_direction;
        if (m_position >= m_highest)
            m_direction = -1;
        else if (m_position <= m_lowest)
            m_direction = 1;
        m_nextStep = tscAdd32(m_nextStep, m_delay);
    }
    // Still behind after the step limit: the remaining steps are dropped and the next one is due a
    // full delay from now.
    if (tscSub32(now, m_nextStep) >= 0)
        m_nextStep = tscAdd32(now, m_delay);
}

// --- ActivityBar -------------------------------------------------------------------------------

void ActivityBar::load(ResourceStack* settings, const char* prefix, int32_t now) {
    // Frees pictures from an earlier load, whose pointers would be overwritten below.
    release();
    const std::string p(prefix);
    m_dotImage = loadPicture(settings->getString((p + "progress.dot").c_str()));
    m_bar = loadPicture(settings->getString((p + "progress.bar").c_str()));
    TScRectangle position{};
    settings->getRectangle(position, (p + "progress.bar.pos").c_str());
    TScRectangle range{};
    settings->getRectangle(range, (p + "progress.bar.minmaxindex").c_str());
    m_x = menuCoordinate(position.x);
    m_y = menuCoordinate(position.y);
    m_positions = menuCoordinate(position.width);
    m_offsetX = menuCoordinate(settings->getInt((p + "progress.dot.offsetx").c_str()));
    m_offsetY = menuCoordinate(settings->getInt((p + "progress.dot.offsety").c_str()));
    m_dot.reset(range.x, range.y, settings->getInt((p + "progress.bar.activitydelay").c_str()), now);
}

void ActivityBar::release() {
    delete m_bar;
    delete m_dotImage;
    // Nulled so that a second release, such as the destructor's after leave(), deletes nothing
    // twice.
    m_bar = nullptr;
    m_dotImage = nullptr;
}

void ActivityBar::paint(int32_t now) {
    if (m_bar)
        m_bar->drawAt(TScFixed::fromInt(m_x), TScFixed::fromInt(m_y));
    const int32_t position = m_dot.getPosition();
    if (m_dotImage && position >= 0 && position < m_positions) {
        // With offset 4, a dot 10 wide, position 3 and the bar at 100, x is 4 + 30 + 100 = 134.
        // The sum is made in 64 bits, so large settings cannot overflow it before it is narrowed.
        const int64_t x = int64_t{m_offsetX} + int64_t{m_dotImage->getWidth()} * position + m_x;
        m_dotImage->drawAt(TScFixed::fromInt(menuCoordinate(x)), TScFixed::fromInt(m_offsetY + m_y));
    }
    // Advances even when the dot was not drawn, so a position outside the bar does not freeze it.
    m_dot.advance(now);
}
