/*
 * Draws the race's 2D overlay and, on top of it, the times and points as textured quads. create
 * reads the texts, pictures and rectangles from the settings once, loads the digit font and
 * allocates the vertex batch; paint then reads the race and the cars anew for each frame, as the
 * show flags allow. Labels that do not change are printed once by prepare and grabbed from the
 * back buffer into textures. prepare clears the screen, so it has to run before a frame's picture
 * is drawn. Values that change are drawn digit by digit from the font texture.
 */
#include "game/race/screen/RaceHud.h"

#include <cmath>
#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScResample.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/graph/TSeGraph.h"
#include "game/app/GameData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/race/car/Car.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"

namespace {

// Source rectangle, position, blend mode, opacity and pivot.
constexpr uint32_t kImageFlags = 0x1C0A;
constexpr float kRadiansPerDegree = 0.0174533f;
// The speed needle's turn per unit of rear-wheel spin.
constexpr float kSpeedScale = 0.045f;

// Limits a 16.16 value to 0..1, so that a progress below the start or past the finish still gives
// a place on the position bar.
TScFixed clampUnit(TScFixed v) {
    const int32_t raw = v.raw();
    return TScFixed::fromRaw(raw < 0 ? 0 : (raw > TSC_FIXED_ONE ? TSC_FIXED_ONE : raw));
}

// The product is taken in 64 bits, since 1.0 times a length of 32768 already overflows 32. The
// shift drops the fraction: half of 101 gives 50.
int32_t scaled(TScFixed p, int32_t length) {
    return static_cast<int32_t>((static_cast<int64_t>(p.raw()) * length) >> 16);
}

// Times, labels and values: vertex positions, colours and the first texture coordinates.
constexpr uint32_t kBatchFormat = VF_POSITION | VF_COLOUR | VF_TEXCOORD0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The quads' depth, in front of the whole view.
constexpr float kQuadDepth = 0.001f;
// The digit pen: a digit or '/' moves it 15 pixels, anything else 12; a colon starts 6 to the left.
constexpr int32_t kDigitAdvance = 15;
constexpr int32_t kOtherAdvance = 12;
constexpr int32_t kColonShift = 6;
// The screen in the 2D layer's units: 16.16 values of pixels / 256, so that the orthographic
// matrix keeps 2 / width precise.
constexpr int32_t kUnitsPerPixel = 256;

// Gives 256 for 200 and for 256, and 1 for anything up to 1. It stops at 16384, so a greater
// length gets less than it asked for.
int32_t nextPowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 14)) p <<= 1;
    return p;
}

// Opaque pure blue becomes transparent black, so that neither the texture nor its filtering shows
// the key whatever the device makes of colour keys.
void clearKey(TScSurface* surface) {
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, PF_ARGB8888, 0);
    if (!pixels || pitch <= 0)
        return;
    for (int32_t y = 0; y < surface->getHeight(); ++y) {
        // The pitch counts bytes, so the row's start is found in bytes before the cast to pixels.
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
        for (int32_t x = 0; x < surface->getWidth(); ++x) {
            // The mask drops the alpha, so that the key is recognised whatever alpha the pixel
            // carries.
            if ((row[x] & 0xFFFFFFu) == RaceHud::kKeyColour)
                row[x] = 0;
        }
    }
    surface->unlock();
}

// The labels are printed over the key into a back buffer that keeps no alpha, so a glyph's softened
// edge comes back as the printer's colour mixed with the key; kept opaque it rings the label in the
// key's blue. The printer's glyphs are one colour, shown at full coverage by the pixel farthest from
// the key: each pixel's share of the way from the key to that colour becomes its alpha, and its colour
// the printer's, so that the edges soften into whatever the label is drawn over.
void coverageFromKey(TScSurface* surface) {
    void* pixels = nullptr;
    const int32_t pitch = surface->lock(&pixels, PF_ARGB8888, 0);
    if (!pixels || pitch <= 0) {
        // A positive pitch is taken as a lock that is held, which has to be released even when no
        // pixels came with it.
        if (pitch > 0)
            surface->unlock();
        return;
    }
    const int32_t key[3] = {(RaceHud::kKeyColour >> 16) & 0xFF, (RaceHud::kKeyColour >> 8) & 0xFF,
                            RaceHud::kKeyColour & 0xFF};
    // Signed distance from the key for each channel, red first: the shift runs 16, 8, 0.
    auto offset = [&](uint32_t p, int32_t out[3]) {
        for (int32_t c = 0; c < 3; ++c) out[c] = static_cast<int32_t>((p >> (16 - 8 * c)) & 0xFF) - key[c];
    };
    auto row = [&](int32_t y) {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
    };
    uint32_t printed = 0;
    int64_t farthest = 0;
    // The first pass finds the printed colour. It has to finish before any pixel is rewritten,
    // since the second pass measures each pixel against its result.
    for (int32_t y = 0; y < surface->getHeight(); ++y) {
        const uint32_t* r = row(y);
        for (int32_t x = 0; x < surface->getWidth(); ++x) {
            int32_t d[3];
            offset(r[x], d);
            // The squared distance orders the pixels as well as the real one and needs no root.
            const int64_t distance = int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2];
            // Strictly greater, so the first of several equally distant pixels supplies the
            // colour; on a surface that holds only the key, farthest stays 0.
            if (distance > farthest) {
                farthest = distance;
                printed = r[x] & 0xFFFFFFu;
            }
        }
    }
    int32_t towards[3];
    offset(printed, towards);
    for (int32_t y = 0; y < surface->getHeight(); ++y) {
        uint32_t* r = row(y);
        for (int32_t x = 0; x < surface->getWidth(); ++x) {
            int32_t d[3];
            offset(r[x], d);
            // The dot product measures how far the pixel lies along the line from the key to the
            // printed colour. For white on a pure blue key, towards is (255, 255, 0) and farthest
            // 130050; the half-mixed pixel (128, 128, 255) gives 65280 here and an alpha of 128
            // below.
            const int64_t along =
                int64_t(d[0]) * towards[0] + int64_t(d[1]) * towards[1] + int64_t(d[2]) * towards[2];
            // Adding half the divisor rounds to the nearest step. A farthest of 0 means nothing
            // was printed, so the whole surface becomes transparent, without a division by zero.
            int64_t alpha = farthest > 0 ? (255 * along + farthest / 2) / farthest : 0;
            // A pixel that lies on the other side of the key from the printed colour gives a
            // negative share, which counts as none.
            alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
            r[x] = alpha == 0 ? 0u : static_cast<uint32_t>(alpha) << 24 | printed;
        }
    }
    surface->unlock();
}

// The surface stays the caller's: both callers delete it once the texture is made. The key is
// cleared from the pixels before the upload, so that the texture takes the transparent texels with
// it.
TScTexture* keyedTexture(TScGraphicsDevice* device, TScSurface* surface) {
    surface->setColourKey(RaceHud::kKeyColour);
    surface->enableColourKey(true);
    clearKey(surface);
    return tscCreateMipmappedTexture(device, surface, TSC_TEXTURE_SINGLE_LEVEL);
}

}  // namespace

RaceHud* RaceHud::create(TSeGraph* graph, TSeRenderContext* renderContext, TScGraphicsDevice* device) {
    // The three steps below stop at the first that fails. The HUD is then deleted, and its
    // destructor releases whatever was made up to that point.
    RaceHud* hud = new (std::nothrow) RaceHud(graph, renderContext, device);
    if (hud &&
        (!hud->layout() || !hud->loadNumericFont() || !hud->m_batch.allocate(kBatchVertices, kBatchFormat))) {
        delete hud;
        return nullptr;
    }
    return hud;
}

RaceHud::~RaceHud() {
    // The device must not keep a pointer to a texture that is about to be deleted. A texture that
    // is not the HUD's own stays bound.
    if (m_device && m_device->getTexture() &&
        (m_device->getTexture() == m_fontTexture || m_device->getTexture() == m_timesTexture ||
         m_device->getTexture() == m_pointsTexture))
        m_device->setTexture(nullptr);
    delete m_timesTexture;
    delete m_pointsTexture;
    delete m_fontTexture;
    // The batch's device copy belongs to the HUD's device, which need not be the current one.
    if (m_device)
        m_device->releaseVertexBuffer(&m_batch);
    // Comes after the device has let go of its copy, which it finds through the batch.
    m_batch.release();
}

bool RaceHud::loadNumericFont() {
    if (!m_device)
        return false;
    TScSurface* font = tscLoadImage(kNumericFont, PF_ARGB8888);
    if (!font)
        return false;
    // Taken before the surface is deleted: drawDigits needs the picture's size for its cells and
    // texture coordinates.
    m_fontWidth = font->getWidth();
    m_fontHeight = font->getHeight();
    m_fontTexture = keyedTexture(m_device, font);
    delete font;
    // drawDigits cuts the width into four cells and divides by both sizes, so a width below 4
    // would give cells of no size and a height of 0 a division by zero.
    return m_fontTexture != nullptr && m_fontWidth >= 4 && m_fontHeight >= 4;
}

// Needs m_data, which layout sets before its first call. The result may be null, which print and
// textWidth take as no text.
const char* RaceHud::text(const char* key) const {
    return m_data->getResourceStack()->getText(key, nullptr);
}

// A missing key leaves a cleared rectangle, so that no old or unset values are used for drawing.
void RaceHud::rectangle(const char* key, TScRectangle& out) const {
    if (!m_data->getResourceStack()->getRectangle(out, key))
        out.clear();
}

// The pictures come from the resource stack, and the HUD's destructor deletes none of them.
TSc2DImage* RaceHud::image(const char* key) const {
    return m_data->getResourceStack()->getImage(key, kImageFlags);
}

// Null measures 0, so a missing label takes no room in the positions worked out from it.
int32_t RaceHud::textWidth(const char* text) const {
    int32_t width = 0, height = 0;
    if (text)
        m_printer->measure(text, width, height);
    return width;
}

// Moves the area so that the label ends at the right edge of the screen: on a width of 480 a label
// of 60 starts at 420. A text position kept apart from its area gets the same x; the heights stay
// as they were.
void RaceHud::placeRight(const char* label, TScRectangle& area, TScRectangle* textPos) const {
    const int32_t width = textWidth(label);
    area.x = TScCore::getScreenWidth() - width;
    area.width = width;
    if (textPos)
        textPos->x = area.x;
}

bool RaceHud::layout() {
    m_data = gameDataOf(m_graph);
    ResourceStack* settings = m_data ? m_data->getResourceStack() : nullptr;
    // The printer is the one setting that layout cannot do without, as measuring and printing both
    // go through it.
    m_printer = settings ? settings->getPrinter("game.onscreen.printer") : nullptr;
    if (!m_printer)
        return false;
    // May be null: a HUD without a race is still laid out, and the painting methods that read the
    // race test for it.
    m_race = m_data->getRaceMode();
    m_canPause = !m_race || m_race->canPause();
    m_printer->setLineSpacing(0);
    // Set before the labels are measured further down, since their widths may include spaces.
    m_printer->setSpaceWidth(textWidth("I"));
    m_lineSpacing = settings->getInt("game.onscreen.printer.line.spacing");

    m_pauseLabel = text("game.onscreen.pause");
    m_viewLabel = text("game.onscreen.view");
    m_demoText = text("game.onscreen.demomode");
    m_pauseTitle = text("game.pause.title");
    m_pauseContinue = text("game.pause.continue");
    m_pauseExit = text("game.pause.exit");
    m_endTitle = text("game.endrace.title");
    m_endContinue = text("game.endrace.continue");
    m_endExit = text("game.endrace.exit");
    m_pointsLabel = text("game.onscreen.points");
    static const char* const kTimeKeys[kTimeLabels] = {"game.onscreen.lap.time", "game.onscreen.total.time",
                                                       "game.onscreen.best.lap.time",
                                                       "game.onscreen.lap.counter"};
    for (int32_t i = 0; i < kTimeLabels; ++i) m_timeLabels[i] = text(kTimeKeys[i]);
    m_valuesSpacing = settings->getInt("game.onscreen.values.spacing");
    rectangle("game.onscreen.times.bounds", m_timesBounds);
    rectangle("game.onscreen.points.bounds", m_pointsBounds);
    m_resultsTotal = text("game.results.total");
    m_resultsContinue = text("game.results.continue");
    m_lapRecord = text("game.results.new.lap.record");
    m_raceTimeRecord = text("game.results.new.totaltime.record");
    m_jumpRecord = text("game.results.new.stuntjump.record");
    // Formats from data: used only when they read exactly these arguments.
    m_resultsLap = settings->getCheckedText("game.results.lap", "d,s", nullptr);
    // paintResults leaves out a lap or jump line whose format is null.
    m_resultsJump = settings->getCheckedText("game.results.beststuntjump", "d", nullptr);
    for (int32_t i = 0; i < kRaceOverTexts; ++i) {
        char key[32];
        // The keys count from 1 and the array from 0, so the text for first place is key 1 at
        // index 0.
        tscSnprintf(key, sizeof key, "game.raceover.%d", i + 1);
        m_raceOver[i] = text(key);
    }
    rectangle("game.onscreen.results.pos", m_resultsPos);
    rectangle("game.onscreen.cockpit.top.pos", m_cockpitTopPos);
    rectangle("game.onscreen.cockpit.bottom.pos", m_cockpitBottomPos);
    rectangle("game.onscreen.nitro.light", m_cockpitLampPos);
    rectangle("game.onscreen.damage.bg.pos", m_damagePos);
    rectangle("game.onscreen.wheel.area", m_wheelArea);
    rectangle("game.onscreen.nitro.line", m_nitroLine);
    rectangle("game.onscreen.velocity.line", m_speedLine);
    // The settings give the colour without alpha; the top byte is forced to opaque, or the needle
    // could come out invisible.
    m_nitroColour = 0xFF000000u | static_cast<uint32_t>(settings->getInt("game.onscreen.nitro.line.color"));
    m_speedColour =
        0xFF000000u | static_cast<uint32_t>(settings->getInt("game.onscreen.velocity.line.color"));
    // Start angles count clockwise in the data; the needles turn counter-clockwise from them.
    m_nitroStart = -settings->getFloat("game.onscreen.nitro.meter.start") * kRadiansPerDegree;
    m_nitroRange = settings->getFloat("game.onscreen.nitro.meter.range") * kRadiansPerDegree;
    // A start of 90 degrees in the data becomes -1.57 radians, which needleEnd turns into a needle
    // pointing straight down.
    m_speedStart = -settings->getFloat("game.onscreen.velocity.meter.start") * kRadiansPerDegree;
    // In radians, since paintCockpit limits the needle's turn with it and not the car's speed.
    m_speedRange = settings->getFloat("game.onscreen.velocity.meter.range") * kRadiansPerDegree;
    for (int32_t i = 0; i < 4; ++i) {
        char key[40];
        tscSnprintf(key, sizeof key, "game.onscreen.wheel.limit.%d", i + 1);
        // wheelPictureIndex reads these as rising thresholds, the first one nearest the middle.
        // Values out of order would make some of its pictures unreachable.
        m_wheelLimits[i] = TScFixed(settings->getFloat(key));
    }
    m_indicatorMultiplier = settings->getFloat("game.onscreen.wheel.indicator.multiplier");

    rectangle("game.onscreen.view.bounds", m_viewBounds);
    rectangle("game.onscreen.pause.bounds", m_pauseBounds);
    rectangle("game.pause.title.pos", m_pauseTitlePos);
    rectangle("game.pause.continue.pos", m_pauseContinuePos);
    rectangle("game.pause.exit.pos", m_pauseExitPos);
    rectangle("game.pause.continue.area", m_pauseContinueArea);
    rectangle("game.pause.exit.area", m_pauseExitArea);
    rectangle("game.onscreen.endrace.bounds", m_endBounds);
    rectangle("game.endrace.title.pos", m_endTitlePos);
    rectangle("game.endrace.continue.pos", m_endContinuePos);
    rectangle("game.endrace.exit.pos", m_endExitPos);
    rectangle("game.endrace.continue.area", m_endContinueArea);
    rectangle("game.endrace.exit.area", m_endExitArea);
    rectangle("game.onscreen.incar.viewport", m_inCarViewport);
    rectangle("game.onscreen.outside.viewport", m_outsideViewport);
    rectangle("game.onscreen.buttons.pos", m_buttonsPos);
    rectangle("game.onscreen.outside.nitro.position", m_outsideNitroPos);
    rectangle("game.onscreen.positions", m_positionBar);
    rectangle("game.onscreen.position.offset", m_placeOffset);
    rectangle("game.onscreen.demomode.pos", m_demoPos);

    // A prefix is printed where its label was, the label right after it.
    struct PrefixKey {
        const char* key;
        TScRectangle* label;
    };
    // m_prefixes and m_prefixRects are indexed by Prefix, so the rows must follow the order of
    // that enum. The label rectangles have to be read by now, since the loop copies and moves
    // them.
    const PrefixKey prefixes[PREFIX_COUNT] = {
        {"game.onscreen.pause.prefix", &m_pauseBounds},
        {"game.onscreen.view.prefix", &m_viewBounds},
        {"game.pause.continue.prefix", &m_pauseContinuePos},
        {"game.pause.exit.prefix", &m_pauseExitPos},
        {"game.onscreen.endrace.prefix", &m_endBounds},
        {"game.endrace.continue.prefix", &m_endContinuePos},
        {"game.endrace.exit.prefix", &m_endExitPos},
    };
    for (int32_t i = 0; i < PREFIX_COUNT; ++i) {
        const char* prefix = settings->getString(prefixes[i].key);
        // An empty text counts as no prefix, so its label stays where the settings put it.
        m_prefixes[i] = prefix && prefix[0] ? prefix : nullptr;
        if (!m_prefixes[i])
            continue;
        // Copied before the label moves: with a prefix 14 wide, a label at 10 goes to 24 and the
        // prefix is printed at 10.
        m_prefixRects[i] = *prefixes[i].label;
        prefixes[i].label->x += textWidth(m_prefixes[i]);
    }
    // Right alignment sets x outright, so it replaces a shift made for a prefix in the loop above
    // and has to follow it.
    if (settings->getInt("game.onscreen.view.softright"))
        placeRight(m_viewLabel, m_viewBounds, nullptr);
    if (settings->getInt("game.pause.exit.softright"))
        placeRight(m_pauseExit, m_pauseExitArea, &m_pauseExitPos);
    if (settings->getInt("game.endrace.exit.softright"))
        placeRight(m_endExit, m_endExitArea, &m_endExitPos);

    // A missing picture does not fail the layout; the painting methods test for null before they
    // draw one.
    m_buttonsPicture = image("game.onscreen.buttons");
    m_nitroOn = image("game.onscreen.outside.nitro.on");
    m_nitroOff = image("game.onscreen.outside.nitro.off");
    m_barPicture = image("game.onscreen.position.background");
    m_playerDot = image("game.onscreen.player.dot");
    m_otherDot = image("game.onscreen.ai.dot");
    for (int32_t i = 0; i < kPlacePictures; ++i) {
        char key[48];
        tscSnprintf(key, sizeof key, "game.onscreen.position.%d", i + 1);
        m_places[i] = image(key);
    }
    m_cockpitTop = image("game.onscreen.cockpit.top");
    m_cockpitBottom = image("game.onscreen.cockpit.bottom");
    m_cockpitLamp = image("game.onscreen.cockpit.light");
    m_damageBackground = image("game.onscreen.damage.bg");
    m_damageMeter = image("game.onscreen.damage.meter");
    rectangle("game.onscreen.damage.meter.pos", m_damageMeterPos);
    // Ordered from hard left to hard right, to match the 0 to 8 that wheelPictureIndex returns,
    // with the middle at 4.
    static const char* const kWheelKeys[kWheelPictures] = {
        "game.onscreen.wheel.left.4",  "game.onscreen.wheel.left.3",  "game.onscreen.wheel.left.2",
        "game.onscreen.wheel.left.1",  "game.onscreen.wheel.middle",  "game.onscreen.wheel.right.1",
        "game.onscreen.wheel.right.2", "game.onscreen.wheel.right.3", "game.onscreen.wheel.right.4"};
    for (int32_t i = 0; i < kWheelPictures; ++i) m_wheels[i] = image(kWheelKeys[i]);
    m_wheelIndicator = image("game.onscreen.wheel.indicator");
    return true;
}

// Works out the player's place, counted from 0, as an index into m_places. While the player races
// it is the number of cars ahead; after the finish it is the position on record, so cars still
// driving no longer change it.
int32_t RaceHud::getPlaceIndex() const {
    const TrackData* track = m_race ? m_race->getTrackData() : nullptr;
    const Car* player = track ? track->getCar(0) : nullptr;
    if (!player)
        return 0;
    int32_t index = 0;
    if (m_race->isRacerFinished(0)) {
        // Positions count from 1. A record that still holds 0 gives -1 here, which the limit at
        // the end raises to 0.
        index = static_cast<int32_t>(m_race->getRacer(0).position) - 1;
    } else {
        const TScFixed mine = player->getProgress();
        for (int32_t racer = 1; racer < TrackData::kMaxCars; ++racer) {
            const Car* other = track->getCar(racer);
            // Only a car strictly ahead counts. With the player at 0.50 and the others at 0.62,
            // 0.50 and 0.31, the index is 1, the second place.
            index += other && other->getProgress().raw() > mine.raw() ? 1 : 0;
        }
    }
    // A race of four would pick a fourth of three pictures.
    return index < 0 ? 0 : (index >= kPlacePictures ? kPlacePictures - 1 : index);
}

// Skips null, so callers can pass optional texts without a test of their own.
void RaceHud::print(const char* text, int32_t x, int32_t y) const {
    if (text)
        m_printer->print(nullptr, x, y, text, BLEND_COPY, 127, nullptr);
}

void RaceHud::printCentred(const char* text, int32_t centreX, int32_t y) const {
    print(text, centreX - textWidth(text) / 2, y);
}

// Paints from back to front, so a later step covers an earlier one: the cockpit lies over the
// buttons' picture, and the button texts lie over both.
void RaceHud::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (!images)
        return;
    images->begin2D();
    const Car* player = playerCar();
    // Any change in the player's condition turns the damage display on. Nothing in this method
    // turns it off again.
    if (player && player->getCondition().raw() != m_condition.raw()) {
        damage = true;
        m_condition = player->getCondition();
    }
    if (buttons && m_buttonsPicture)
        m_buttonsPicture->drawAt(TScFixed::fromInt(m_buttonsPos.x), TScFixed::fromInt(m_buttonsPos.y));
    if (cockpit && player)
        paintCockpit(player);
    if (outsideNitro) {
        // Without a player the lamp is shown unlit.
        TSc2DImage* lamp = player && player->getNitroIndicator() ? m_nitroOn : m_nitroOff;
        if (lamp)
            lamp->drawAt(TScFixed::fromInt(m_outsideNitroPos.x), TScFixed::fromInt(m_outsideNitroPos.y));
    }
    // An open panel takes the place of the button texts, while the picture behind them stays.
    if (buttons && !pausePanel)
        paintButtons();
    if (damage && player && !player->isDamageDisabled()) {
        if (m_damageBackground)
            m_damageBackground->drawAt(TScFixed::fromInt(m_damagePos.x), TScFixed::fromInt(m_damagePos.y));
        paintDamageMeter(player);
    }
    if (positions)
        paintPositions();
    if (demoText)
        printCentred(m_demoText, m_demoPos.x, m_demoPos.y);
    // The panel also hides messages and results, which would otherwise run through its texts.
    if (pausePanel) {
        paintPanel();
    } else {
        if (messages)
            paintMessages();
        if (results)
            paintResults();
    }
    // The 2D pass is closed before paint3D, which sets matrices, states and a vertex buffer of its
    // own on the device.
    images->end2D();
    paint3D();
}

void RaceHud::paintButtons() const {
    // A race that cannot pause shows neither the pause label nor its prefix; the view label stays
    // in either case.
    if (m_canPause) {
        if (hasPrefix(PREFIX_PAUSE))
            print(m_prefixes[PREFIX_PAUSE], m_prefixRects[PREFIX_PAUSE].x, m_prefixRects[PREFIX_PAUSE].y);
        print(m_pauseLabel, m_pauseBounds.x, m_pauseBounds.y);
    }
    if (hasPrefix(PREFIX_VIEW))
        print(m_prefixes[PREFIX_VIEW], m_prefixRects[PREFIX_VIEW].x, m_prefixRects[PREFIX_VIEW].y);
    print(m_viewLabel, m_viewBounds.x, m_viewBounds.y);
}

void RaceHud::paintPositions() const {
    const TrackData* track = m_race ? m_race->getTrackData() : nullptr;
    if (!track || !m_barPicture || !m_playerDot || !m_otherDot)
        return;
    // The rectangle holds settings rather than an area: its width is the bar's length and its
    // height the distance of the dots from the bar, measured across it.
    const int32_t x = m_positionBar.x, y = m_positionBar.y, d = m_positionBar.height;
    // A negative length makes the bar vertical, the leader at the top.
    const bool vertical = m_positionBar.width < 0;
    const int32_t length = vertical ? -m_positionBar.width : m_positionBar.width;
    m_barPicture->drawAt(TScFixed::fromInt(x), TScFixed::fromInt(y));
    // The dot fixes the range of travel and the picture is what gets drawn. Passing the player's
    // dot with the place picture therefore keeps that picture in step with the dot, whatever its
    // own size.
    auto dotAt = [&](const Car* car, TSc2DImage* dot, int32_t ox, int32_t oy, TSc2DImage* picture) {
        const TScFixed p = clampUnit(car->getProgress());
        int32_t px, py;
        if (vertical) {
            px = x + ox;
            // Taking the dot's height off the length keeps the whole dot on the bar. With a length
            // of 200, a dot of 10 and a progress of 0.25, the dot lies 142 below the top; a
            // horizontal bar would put it 47 from the left.
            py = y + scaled(TScFixed::fromRaw(TSC_FIXED_ONE - p.raw()), length - dot->getHeight()) + oy;
        } else {
            px = x + scaled(p, length - dot->getWidth()) + ox;
            py = y + oy;
        }
        picture->drawAt(TScFixed::fromInt(px), TScFixed::fromInt(py));
    };
    // Counts down so that the player, racer 0, is drawn last and lies over the others where dots
    // meet.
    for (int32_t racer = TrackData::kMaxCars - 1; racer >= 0; --racer) {
        const Car* car = track->getCar(racer);
        if (!car)
            continue;
        TSc2DImage* dot = racer == 0 ? m_playerDot : m_otherDot;
        dotAt(car, dot, vertical ? d : 0, vertical ? 0 : d, dot);
    }
    const Car* player = track->getCar(0);
    // getPlaceIndex keeps its result within the array, so only the picture itself needs a test.
    TSc2DImage* place = m_places[getPlaceIndex()];
    if (player && place)
        dotAt(player, m_playerDot, m_placeOffset.x, m_placeOffset.y, place);
}

void RaceHud::paintMessages() const {
    if (!m_race)
        return;
    // The first line lies two lines above the middle: at a height of 320 and a spacing of 20 it
    // starts at 120.
    int32_t y = TScCore::getScreenHeight() / 2 - 2 * m_lineSpacing;
    const int32_t centre = m_inCarViewport.x + m_inCarViewport.width / 2;
    for (int32_t slot = 0; slot < kMessageSlots; ++slot) {
        const char* message = m_race->getMessage(slot);
        // The first empty slot ends the list, so messages have to fill the slots from 0 without
        // gaps.
        if (!message)
            break;
        printCentred(message, centre, y);
        y += m_lineSpacing;
    }
}

void RaceHud::paintPanel() const {
    // A race that cannot pause shows the end-race panel in its place.
    const bool pause = m_canPause;
    // Both panels share this code: one flag picks title, texts, prefixes and positions together. A
    // field added to one panel needs its counterpart in the other.
    const TScRectangle& titlePos = pause ? m_pauseTitlePos : m_endTitlePos;
    printCentred(pause ? m_pauseTitle : m_endTitle, titlePos.x, titlePos.y);
    const Prefix exitPrefix = pause ? PREFIX_PAUSE_EXIT : PREFIX_ENDRACE_EXIT;
    const Prefix continuePrefix = pause ? PREFIX_PAUSE_CONTINUE : PREFIX_ENDRACE_CONTINUE;
    if (hasPrefix(exitPrefix))
        print(m_prefixes[exitPrefix], m_prefixRects[exitPrefix].x, m_prefixRects[exitPrefix].y);
    const TScRectangle& exitPos = pause ? m_pauseExitPos : m_endExitPos;
    print(pause ? m_pauseExit : m_endExit, exitPos.x, exitPos.y);
    if (hasPrefix(continuePrefix))
        print(m_prefixes[continuePrefix], m_prefixRects[continuePrefix].x, m_prefixRects[continuePrefix].y);
    const TScRectangle& continuePos = pause ? m_pauseContinuePos : m_endContinuePos;
    print(pause ? m_pauseContinue : m_endContinue, continuePos.x, continuePos.y);
}

void RaceHud::paintResults() const {
    if (!m_race)
        return;
    // The width of this rectangle is the step from line to line, not the size of an area.
    const int32_t x = m_resultsPos.x, step = m_resultsPos.width;
    int32_t y = m_resultsPos.y;
    const int32_t centre = TScCore::getScreenWidth() / 2;
    const RacerRecord& player = m_race->getRacer(0);
    const int32_t position = static_cast<int32_t>(player.position);
    // Guards the index: a position of 0 or one beyond the texts prints no headline, but the rows
    // below keep their place.
    if (position >= 1 && position <= kRaceOverTexts)
        printCentred(m_raceOver[position - 1], centre, y);
    y += 2 * step;
    char line[kLineBytes];
    char time[16];
    for (int32_t lap = 1; lap <= m_race->getLapCount(); ++lap) {
        const uint32_t lapTime = m_race->getLapTime(0, lap);
        // A time of 0 means there is no lap to show; it takes no row, so the list closes up.
        if (lapTime == 0)
            continue;
        formatRaceTime(lapTime, time, sizeof time);
        if (m_resultsLap) {
            tscSnprintf(line, sizeof line, m_resultsLap, lap, time);
            print(line, x, y);
        }
        y += step;
    }
    if (const uint32_t raceTime = m_race->getFinishTime(0)) {
        formatRaceTime(raceTime, time, sizeof time);
        // A missing label becomes an empty text, since null must not reach a %s.
        tscSnprintf(line, sizeof line, "%s %s", m_resultsTotal ? m_resultsTotal : "", time);
        print(line, x, y);
        y += step;
    }
    tscSnprintf(line, sizeof line, "%s %d", m_pointsLabel ? m_pointsLabel : "", player.totalPoints);
    print(line, x, y);
    if (m_resultsJump) {
        tscSnprintf(line, sizeof line, m_resultsJump, static_cast<int32_t>(m_race->getBestJump(0)));
        print(line, x, y + step);
    }
    // Two rows are passed for points and jump, even when the jump line has no format and stays
    // blank.
    y += 2 * step;
    // Only a first place in a score table is a record.
    const struct {
        RecordKind kind;
        const char* text;
    } records[] = {{RECORD_BEST_LAP, m_lapRecord},
                   {RECORD_RACE_TIME, m_raceTimeRecord},
                   {RECORD_STUNT_POINTS, m_jumpRecord}};
    for (const auto& record : records) {
        // Places count from 0 here. A skipped record takes no row, so those that are shown follow
        // each other directly.
        if (m_race->getRecordPlace(record.kind) != 0)
            continue;
        print(record.text, x, y);
        y += step;
    }
    printCentred(m_resultsContinue, centre, y + step);
}

const Car* RaceHud::playerCar() const {
    const TrackData* track = m_race ? m_race->getTrackData() : nullptr;
    return track ? track->getCar(0) : nullptr;
}

// Picks one of nine pictures by comparing the steering with four rising limits, mirrored for the
// left. With limits 0.1, 0.3, 0.5 and 0.7, a steering of -0.8 gives 0, -0.6 gives 1, 0 gives 4,
// 0.2 gives 5, 0.6 gives 7 and 0.7 gives 8.
int32_t RaceHud::wheelPictureIndex(TScFixed steering, const TScFixed limits[4]) {
    const int32_t v = steering.raw();
    for (int32_t i = 0; i < 4; ++i) {
        // The limits are tried from the outermost inwards, because a hard left turn lies below all
        // four and has to match the largest first.
        if (v < -limits[3 - i].raw())
            return i;
    }
    // Here the order is from the innermost outwards. What reaches this loop is no lower than minus
    // the first limit, so the first match is the middle picture.
    for (int32_t i = 0; i < 4; ++i) {
        if (v < limits[i].raw())
            return 4 + i;
    }
    return 8;
}

// Angles run counter-clockwise from the right. Screen y grows downwards, hence the minus: a needle
// of 40 from (100, 100) at a quarter turn ends at (100, 60).
void RaceHud::needleEnd(int32_t px, int32_t py, int32_t length, float angle, float& x, float& y) {
    x = static_cast<float>(px) + static_cast<float>(length) * std::cos(angle);
    y = static_cast<float>(py) - static_cast<float>(length) * std::sin(angle);
}

void RaceHud::paintNeedle(const TScRectangle& line, float angle, uint32_t colour) const {
    TSc2DImageManager* images = tscGetImageManager();
    float x = 0, y = 0;
    // The rectangle gives the needle's pivot in x and y and its length in the width. The end point
    // keeps its fraction, so the needle can move by less than a pixel.
    needleEnd(line.x, line.y, line.width, angle, x, y);
    images->drawLineAntialiased(TScFixed::fromInt(line.x), TScFixed::fromInt(line.y), TScFixed(x),
                                TScFixed(y), colour);
}

void RaceHud::paintCockpit(const Car* player) {
    // The frame's pictures and needles pass whatever their alpha; the wheel keeps the view's test.
    int32_t alphaFunc = 0;
    if (m_device) {
        m_device->getRenderState(RS_ALPHA_FUNC, alphaFunc);
        m_device->setRenderState(RS_ALPHA_FUNC, CMP_ALWAYS);
    }
    if (m_cockpitTop)
        m_cockpitTop->drawAt(TScFixed::fromInt(m_cockpitTopPos.x), TScFixed::fromInt(m_cockpitTopPos.y));
    if (m_cockpitBottom)
        m_cockpitBottom->drawAt(TScFixed::fromInt(m_cockpitBottomPos.x),
                                TScFixed::fromInt(m_cockpitBottomPos.y));
    if (m_cockpitLamp && player->getNitroIndicator())
        m_cockpitLamp->drawAt(TScFixed::fromInt(m_cockpitLampPos.x), TScFixed::fromInt(m_cockpitLampPos.y));
    // Both factors have to be up for a full reading: an amount of 0.5 at a charge of 0.8 shows 0.4
    // of the range.
    const float level = player->getNitroAmount().toFloat() * player->getNitroCharge().toFloat();
    // Subtracting turns the needle clockwise from its start as the level rises.
    m_nitroAngle = m_nitroStart - m_nitroRange * level;
    // The two wheels' spins are added, not averaged, and scaled to radians: 20 on each gives a
    // turn of 1.8.
    float speed =
        kSpeedScale * (player->getWheelSpinSpeed(2).toFloat() + player->getWheelSpinSpeed(3).toFloat());
    // Wheels that spin backwards leave the needle at its start, and a high speed stops it at the
    // end of the dial.
    speed = speed < 0 ? 0 : (speed > m_speedRange ? m_speedRange : speed);
    // Moves a fifth of the way to the new value in each painted frame: after a jump from 0 to 1 it
    // reads 0.2, then 0.36, then 0.488. The lag thus depends on the frame rate, not on time.
    m_smoothedSpeed = 0.2f * speed + 0.8f * m_smoothedSpeed;
    m_speedAngle = m_speedStart - m_smoothedSpeed;
    paintNeedle(m_nitroLine, m_nitroAngle, m_nitroColour);
    paintNeedle(m_speedLine, m_speedAngle, m_speedColour);
    if (m_device)
        m_device->setRenderState(RS_ALPHA_FUNC, alphaFunc);
    paintWheel(player);
}

void RaceHud::paintWheel(const Car* player) {
    // The same kind of smoothing as for the speed, but quicker: a jump from 0 to 1 reads 0.4, then
    // 0.64. Picture and indicator both use this value, so they stay together.
    m_smoothedSteering = 0.4f * player->getSteering().toFloat() + 0.6f * m_smoothedSteering;
    TSc2DImage* wheel = m_wheels[wheelPictureIndex(TScFixed(m_smoothedSteering), m_wheelLimits)];
    if (wheel)
        wheel->drawAt(TScFixed::fromInt(m_wheelArea.x), TScFixed::fromInt(m_wheelArea.y));
    if (!m_wheelIndicator)
        return;
    // The circle on which the indicator's middle moves, made small enough to keep the picture
    // inside the wheel area: a width of 120 and an indicator of 20 give 50.
    const float r = static_cast<float>(m_wheelArea.width / 2 - m_wheelIndicator->getWidth() / 2);
    // (0, -r) turned by the indicator's angle.
    const float turn = m_indicatorMultiplier * m_smoothedSteering;
    const float x = r * std::sin(turn);
    const float y = -r * std::cos(turn);
    // This is the picture's top left corner, not its middle. With r at 50 and no turn it lies 50
    // to the right of the area's corner and level with its top, which centres a picture of 20 on a
    // wheel of 120.
    m_wheelIndicator->drawAt(TScFixed::fromInt(static_cast<int32_t>(std::floor(m_wheelArea.x + r + x))),
                             TScFixed::fromInt(static_cast<int32_t>(std::floor(m_wheelArea.y + r + y))));
}

// Gives the bottom rows of the meter that stand for the damage. A height of 80 and a condition of
// 0.25 show 60 rows, from row 20 down; a full condition shows none and a condition of 0 the whole
// picture.
TScRectangle RaceHud::damageMeterSource(int32_t width, int32_t height, TScFixed condition) {
    const int32_t raw =
        condition.raw() < 0 ? 0 : (condition.raw() > TSC_FIXED_ONE ? TSC_FIXED_ONE : condition.raw());
    const int32_t shown = static_cast<int32_t>((static_cast<int64_t>(height) * (TSC_FIXED_ONE - raw)) >> 16);
    TScRectangle source;
    source.set(0, height - shown, width, shown);
    return source;
}

void RaceHud::paintDamageMeter(const Car* player) const {
    if (!m_damageMeter)
        return;
    const TScRectangle source =
        damageMeterSource(m_damageMeter->getWidth(), m_damageMeter->getHeight(), player->getCondition());
    // An undamaged car has no rows to draw.
    if (source.height <= 0)
        return;
    // Drawn where its rows lie in the whole picture, so that the meter fills from the bottom.
    const TScRectangle whole = m_damageMeter->getSourceRect();
    m_damageMeter->setSourceRect(source);
    m_damageMeter->drawAt(TScFixed::fromInt(m_damageMeterPos.x),
                          TScFixed::fromInt(m_damageMeterPos.y + source.y));
    // The picture came from the resource stack, so it gets its full source back and the cut lasts
    // for this one drawing.
    m_damageMeter->setSourceRect(whole);
}

// --- Times and points --------------------------------------------------------------------------------

TScTexture* RaceHud::grabLabels(int32_t width, int32_t height) {
    TScSurface* backBuffer = m_device->getBackBuffer();
    if (!backBuffer || width <= 0 || height <= 0)
        return nullptr;
    // The sides are rounded up to powers of two, so the label may fill only part of the texture;
    // drawLabel works out that share from the size used.
    TScSurface* surface = TScSurface::create(nextPowerOfTwo(width), nextPowerOfTwo(height), PF_ARGB8888);
    if (!surface)
        return nullptr;
    // The surplus beyond the label is filled with the key too, so that it turns transparent with
    // the rest.
    surface->clear(0xFF000000u | kKeyColour);
    TScRectangle part;
    // Cut to the back buffer's size, so that the copy does not read past its edge.
    part.set(0, 0, width < backBuffer->getWidth() ? width : backBuffer->getWidth(),
             height < backBuffer->getHeight() ? height : backBuffer->getHeight());
    surface->blit(backBuffer, 0, 0, part, part.width, part.height, BLEND_COPY, 0, 0);
    // Has to come before keyedTexture. clearKey turns the key into black, which would then measure
    // as far from the key and be taken for print.
    coverageFromKey(surface);
    TScTexture* texture = keyedTexture(m_device, surface);
    delete surface;
    return texture;
}

void RaceHud::prepare() {
    if (m_prepared || !m_device)
        return;
    // Set before the work starts, so a grab that fails is not tried again; drawLabel then leaves
    // that label out.
    m_prepared = true;
    const uint32_t all = CLEAR_COLOUR | CLEAR_DEPTH | CLEAR_AUX;
    // The labels need a plain ground of the key colour, so this wipes whatever the back buffer
    // held.
    m_device->clear(kKeyColour, TScFixed::fromInt(1), all);
    int32_t widest = 0, lastHeight = 0;
    for (int32_t k = 0; k < kTimeLabels; ++k) {
        const char* label = m_timeLabels[k];
        // Printed at their final screen positions, so that the grabbed texture can go back to the
        // screen's corner with no offset of its own.
        print(label, m_timesBounds.x, m_timesBounds.y + k * m_lineSpacing);
        int32_t width = 0, height = 0;
        if (label)
            m_printer->measure(label, width, height);
        widest = width > widest ? width : widest;
        lastHeight = height;
    }
    // The size counts from the screen's corner and includes the margin to the left and above. With
    // bounds at (10, 5), a widest label of 80, a spacing of 16 and a last height of 12, it is 90
    // by 85.
    m_timesUsed.set(0, 0, widest + m_timesBounds.x,
                    m_timesBounds.y + kTimeLabels * m_lineSpacing + lastHeight + 4);
    delete m_timesTexture;
    m_timesTexture = grabLabels(m_timesUsed.width, m_timesUsed.height);

    // Cleared again, or the time labels would be grabbed along with the points label, which is
    // printed in the same corner.
    m_device->clear(kKeyColour, TScFixed::fromInt(1), all);
    print(m_pointsLabel, 0, 0);
    m_pointsUsed.set(0, 0, textWidth(m_pointsLabel), m_lineSpacing + 4);
    delete m_pointsTexture;
    m_pointsTexture = grabLabels(m_pointsUsed.width, m_pointsUsed.height);
    // Leaves the back buffer black, so that the key colour does not show up in the next frame.
    m_device->clear(0x000000u, TScFixed::fromInt(1), all);
}

// What the 3D part changes, put back when it ends.
struct RaceHud::Saved3D {
    // Any render state that paint3D sets must be in this list, or its value stays on the device
    // for whatever is drawn next.
    static constexpr int32_t kStates[] = {RS_CULL_MODE, RS_MAG_FILTER, RS_MIN_FILTER, RS_LIGHTING,
                                          RS_BLEND,     RS_SRC_BLEND,  RS_DST_BLEND};
    static constexpr int32_t kStateCount = sizeof kStates / sizeof kStates[0];
    TScMatrix4 world, view, projection;
    TScTexture* texture;
    TScVertexBuffer* vertices;
    TScIndexBuffer* indices;
    TScViewport viewport;
    int32_t states[kStateCount];

    explicit Saved3D(TScGraphicsDevice* d) {
        d->getMatrix(MATRIX_WORLD, world);
        d->getMatrix(MATRIX_VIEW, view);
        d->getMatrix(MATRIX_PROJECTION, projection);
        texture = d->getTexture();
        vertices = d->getVertexBuffer();
        indices = d->getIndexBuffer();
        d->getViewport(viewport);
        for (int32_t i = 0; i < kStateCount; ++i) d->getRenderState(kStates[i], states[i]);
    }
    // Must mirror the constructor: whatever is read there is written back here, including the
    // textures and buffers, which are only pointed to and not owned.
    void restore(TScGraphicsDevice* d) const {
        d->setMatrix(MATRIX_WORLD, world);
        d->setMatrix(MATRIX_VIEW, view);
        d->setMatrix(MATRIX_PROJECTION, projection);
        d->setTexture(texture);
        d->setVertexBuffer(vertices);
        d->setIndexBuffer(indices);
        d->setViewport(viewport);
        for (int32_t i = 0; i < kStateCount; ++i) d->setRenderState(kStates[i], states[i]);
    }
};

void RaceHud::paint3D() {
    if (!m_device)
        return;
    // Taken before the first change below, so that it holds the caller's settings.
    const Saved3D saved(m_device);
    const int32_t width = TScCore::getScreenWidth(), height = TScCore::getScreenHeight();
    m_device->setRenderState(RS_MAG_FILTER, 1);
    m_device->setRenderState(RS_MIN_FILTER, 1);
    // The labels' and digits' keyed texels are transparent; lighting would drop the white colour.
    m_device->setRenderState(RS_LIGHTING, 0);
    m_device->setRenderState(RS_BLEND, 1);
    m_device->setRenderState(RS_SRC_BLEND, BF_SRC_ALPHA);
    m_device->setRenderState(RS_DST_BLEND, BF_INV_SRC_ALPHA);
    TScMatrix4 identity;
    identity.setIdentity();
    m_device->setMatrix(MATRIX_WORLD, identity);
    m_device->setMatrix(MATRIX_VIEW, identity);
    TScMatrix4 projection;
    // putVertex scales by the same factor, so the two have to change together. For 480 pixels the
    // right edge is 122880 raw, or 1.875, which makes 2 / width about 1.07; in plain pixels it
    // would be 0.0042, just 273 steps of a 16.16 value.
    projection.setOrtho(TScFixed::fromRaw(0), TScFixed::fromRaw(width * kUnitsPerPixel), TScFixed::fromRaw(0),
                        TScFixed::fromRaw(height * kUnitsPerPixel), TScFixed::fromRaw(0),
                        TScFixed::fromInt(100));
    m_device->setMatrix(MATRIX_PROJECTION, projection);
    m_device->setViewport(TScViewport{0, 0, width, height, TScFixed::fromRaw(0), TScFixed::fromInt(1)});
    m_device->setIndexBuffer(nullptr);
    m_device->setVertexBuffer(&m_batch);
    if (times) {
        m_device->setRenderState(RS_CULL_MODE, CULL_NONE);
        // The times texture was grabbed from the screen's corner with its margin, so it is drawn
        // there. The points label was printed in the corner without one and is moved to its bounds
        // instead.
        TScRectangle at = m_timesUsed;
        drawLabel(m_timesTexture, at);
        at = m_pointsUsed;
        at.x = m_pointsBounds.x;
        at.y = m_pointsBounds.y;
        drawLabel(m_pointsTexture, at);
    }
    // Comes after the labels, which bind textures of their own and overwrite the batch's first
    // vertices.
    beginDigits();
    if (times)
        paintValues();
    // Draws the digits that have not yet filled a batch; without this the last values would be
    // missing.
    flushDigits();
    saved.restore(m_device);
}

// Writes one corner of a quad into the batch, which the caller must have locked. Positions are
// rounded to 1/256 of a pixel, so x = 100 is stored as 25600 raw.
void RaceHud::putVertex(int32_t i, float x, float y, float u, float v) {
    TScFixed* p = m_batch.position + 3 * i;
    p[0] = TScFixed::fromRaw(static_cast<int32_t>(std::lround(x * kUnitsPerPixel)));
    p[1] = TScFixed::fromRaw(static_cast<int32_t>(std::lround(y * kUnitsPerPixel)));
    p[2] = TScFixed(kQuadDepth);
    m_batch.colour[i] = kWhite;
    m_batch.texCoord[0][2 * i] = TScFixed(u);
    m_batch.texCoord[0][2 * i + 1] = TScFixed(v);
}

void RaceHud::drawLabel(TScTexture* texture, const TScRectangle& used) {
    if (!texture)
        return;
    int32_t tw = 0, th = 0;
    texture->getInfo(nullptr, nullptr, &tw, &th);
    if (tw <= 0 || th <= 0)
        return;
    // The label's share of the rounded-up texture: 90 of 128 texels gives 0.703, so the
    // transparent surplus is not stretched over the quad.
    const float u = static_cast<float>(used.width) / static_cast<float>(tw);
    const float v = static_cast<float>(used.height) / static_cast<float>(th);
    const float x0 = static_cast<float>(used.x), y0 = static_cast<float>(used.y);
    const float x1 = x0 + static_cast<float>(used.width), y1 = y0 + static_cast<float>(used.height);
    // Borrows the first four vertices of the digits' batch, so it must not run while digits are
    // waiting to be drawn.
    m_device->lockVertexBuffer(&m_batch, 0);
    putVertex(0, x0, y0, 0, 0);
    putVertex(1, x1, y0, u, 0);
    putVertex(2, x1, y1, u, v);
    putVertex(3, x0, y1, 0, v);
    m_device->unlockVertexBuffer(&m_batch);
    m_device->setTexture(texture);
    // As a fan the four corners make two triangles, so they have to go round the quad in order.
    m_device->drawPrimitive(PRIM_TRIANGLE_FAN, 0, 4, 0, 0);
}

void RaceHud::paintValues() {
    if (!m_race)
        return;
    const int32_t now = m_graph ? m_graph->getTime() : 0;
    // The three times and the lap counter share one column, set by the width of the third label,
    // the best lap's.
    const int32_t x = m_timesBounds.x + textWidth(m_timeLabels[2]) + m_valuesSpacing;
    char value[16];
    // In the order of the labels in m_timeLabels, since row k holds both. Inside this method the
    // array hides the show flag of the same name.
    const uint32_t times[3] = {m_race->getCurrentLapTime(now, 0), m_race->getElapsedTime(now, 0),
                               m_race->getBestLapTime(0)};
    for (int32_t k = 0; k < 3; ++k) {
        formatRaceTime(times[k], value, sizeof value);
        drawDigits(value, x, m_timesBounds.y + k * m_lineSpacing);
    }
    tscSnprintf(value, sizeof value, "%i/%i", m_race->getCurrentLap(0), m_race->getLapCount());
    // The lap counter is the fourth label, so it goes in row 3.
    drawDigits(value, x, m_timesBounds.y + 3 * m_lineSpacing);
    tscSnprintf(value, sizeof value, "%d", m_race->getRacer(0).totalPoints);
    drawDigits(value, m_pointsBounds.x + m_valuesSpacing + textWidth(m_pointsLabel), m_pointsBounds.y);
}

// Maps a character to its cell in the font picture, four to a row. '/' and ':' need cases of their
// own, since their low four bits would give 15 and 10; a '.' takes the last line and gets 14. The
// result stays within 0 to 15.
int32_t RaceHud::digitCell(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == '/')
        return 10;
    if (c == ':')
        return 11;
    return static_cast<unsigned char>(c) & 0xF;
}

// Must run before the first drawDigits of a frame: it empties the batch and binds the font in
// place of the last label's texture.
void RaceHud::beginDigits() {
    m_batchTriangles = 0;
    m_device->setTexture(m_fontTexture);
    m_device->setVertexBuffer(&m_batch);
}

void RaceHud::drawDigits(const char* text, int32_t x, int32_t y) {
    // Cells are square, a quarter of the picture's width on each side. A font of 64 by 128 has
    // cells of 16, which are 0.25 of its width but 0.125 of its height.
    const int32_t cell = m_fontWidth / 4;
    const float cu = static_cast<float>(cell) / static_cast<float>(m_fontWidth);
    const float cv = static_cast<float>(cell) / static_cast<float>(m_fontHeight);
    for (const char* c = text; c && *c; ++c) {
        const int32_t n = digitCell(*c);
        // Pulled back before the quad is placed, so the shift also moves what follows: "1:05" from
        // x = 100 puts its characters at 100, 109, 121 and 136.
        if (*c == ':')
            x -= kColonShift;
        // Columns repeat every four cells: taken here, not from the texture's wrap mode.
        const float u = static_cast<float>(n % 4) * cu;
        // Whole rows of four: cell 11, the colon, lies in column 3 of row 2.
        const float v = static_cast<float>(n / 4) * cv;
        const float x0 = static_cast<float>(x), x1 = static_cast<float>(x + cell);
        const float y0 = static_cast<float>(y - 1), y1 = static_cast<float>(y - 1 + cell);
        // Each triangle has three vertices of its own, so the next free vertex follows from the
        // count of triangles.
        const int32_t first = 3 * m_batchTriangles;
        m_device->lockVertexBuffer(&m_batch, 0);
        // Six vertices for two triangles that share the diagonal from top right to bottom left,
        // both wound the same way round.
        putVertex(first, x0, y0, u, v);
        putVertex(first + 1, x1, y0, u + cu, v);
        putVertex(first + 2, x0, y1, u, v + cv);
        putVertex(first + 3, x1, y0, u + cu, v);
        putVertex(first + 4, x1, y1, u + cu, v + cv);
        putVertex(first + 5, x0, y1, u, v + cv);
        // Unlocked before the flush below, which may draw from the batch at once.
        m_device->unlockVertexBuffer(&m_batch);
        // Two triangles at a time: the batch fills exactly at its 100th.
        m_batchTriangles += 2;
        // Drawn as soon as it is full, in the middle of a text if need be, so that the next
        // character starts again at vertex 0.
        if (m_batchTriangles >= kBatchTriangles)
            flushDigits();
        x += (*c >= '0' && *c <= '9') || *c == '/' ? kDigitAdvance : kOtherAdvance;
    }
}

// Draws what has been collected and empties the batch. With nothing collected it makes no draw
// call, so paint3D can call it even when the times are hidden.
void RaceHud::flushDigits() {
    if (m_batchTriangles > 0)
        m_device->drawPrimitive(PRIM_TRIANGLES, 0, 3 * m_batchTriangles, 0, 0);
    m_batchTriangles = 0;
}
