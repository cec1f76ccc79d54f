#pragma once
// What lies over the 3D view during a race: the on-screen buttons with their labels, the outside
// nitro lamp, the position bar with the player's place, the timed race messages, the demo text,
// the pause or end-race panel and the results panel. Its layout comes from the game settings, so that one
// build serves different screen sizes: labels with a prefix move right by the prefix's width, and a
// "softright" label sits against the right screen edge. The race screen switches its parts on and off, asks
// it where the buttons and panel areas lie and which viewports the cameras use, and paints it once a frame
// after the view. The HUD owns its pictures through the settings' resource database; the graph, render
// context and device are the application's.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/device/TScVertexBuffer.h"

class Car;
class GameData;
class RaceRules;
class TSc2DImage;
class TScFontPrinter;
class TScGraphicsDevice;
class TScSurface;
class TScTexture;
class TSeGraph;
class TSeRenderContext;

class RaceHud {
public:
    static constexpr int32_t kMessageSlots = 5;
    static constexpr int32_t kPlacePictures = 3;
    static constexpr int32_t kRaceOverTexts = 4;
    static constexpr int32_t kLineBytes = 128;
    static constexpr int32_t kWheelPictures = 9;
    static constexpr int32_t kTimeLabels = 4;
    // The digit batch: triangles drawn at once, and its vertices.
    static constexpr int32_t kBatchTriangles = 100;
    static constexpr int32_t kBatchVertices = 3 * kBatchTriangles;
    static constexpr const char* kNumericFont = "numeric_font.pcx";
    // Pure blue: the numeric font's and the label textures' transparent colour.
    static constexpr uint32_t kKeyColour = 0x0000FFu;

    // The label whose prefix moves it; each prefix keeps the label's first place.
    enum Prefix : int32_t {
        PREFIX_PAUSE,
        PREFIX_VIEW,
        PREFIX_PAUSE_CONTINUE,
        PREFIX_PAUSE_EXIT,
        PREFIX_ENDRACE,
        PREFIX_ENDRACE_CONTINUE,
        PREFIX_ENDRACE_EXIT,
        PREFIX_COUNT,
    };

    // Null when the printer "game.onscreen.printer" or the numeric font is missing, or memory runs
    // out.
    static RaceHud* create(TSeGraph* graph, TSeRenderContext* renderContext, TScGraphicsDevice* device);
    // Releases the label and font textures and the digit batch.
    virtual ~RaceHud();
    RaceHud(const RaceHud&) = delete;
    RaceHud& operator=(const RaceHud&) = delete;

    // Prints the time labels and the points label into the back buffer and keeps each as a texture;
    // the back buffer is left black. Called once, inside the first frame's 2D drawing; a device
    // without a readable back buffer leaves the labels out.
    void prepare();
    bool isPrepared() const { return m_prepared; }
    // One frame of the parts that are switched on: the 2D parts, then the labels and values.
    void paint();

    // --- Digits: quads of the numeric font, pen moving right ---------------------------------------
    // Binds the font and the batch.
    void beginDigits();
    // Adds the quads of `text` with its first cell at pen x, row y.
    void drawDigits(const char* text, int32_t x, int32_t y);
    // Draws what the batch holds.
    void flushDigits();
    // The font cell of a character: digits 0-9, '/' 10, ':' 11, anything else its low four bits.
    static int32_t digitCell(char c);

    // --- Hit tests: x <= px < x + width, y <= py < y + height --------------------------------------
    bool isInViewButton(int32_t x, int32_t y) const { return inside(m_viewBounds, x, y); }
    bool isInPauseButton(int32_t x, int32_t y) const { return inside(m_pauseBounds, x, y); }
    bool isInContinueArea(int32_t x, int32_t y) const { return inside(m_pauseContinueArea, x, y); }
    bool isInExitArea(int32_t x, int32_t y) const { return inside(m_pauseExitArea, x, y); }
    static bool inside(const TScRectangle& r, int32_t x, int32_t y) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    }

    // --- Layout ------------------------------------------------------------------------------------
    const TScRectangle& getInCarViewport() const { return m_inCarViewport; }
    const TScRectangle& getOutsideViewport() const { return m_outsideViewport; }
    const TScRectangle& getViewBounds() const { return m_viewBounds; }
    const TScRectangle& getPauseBounds() const { return m_pauseBounds; }
    const TScRectangle& getPauseExitArea() const { return m_pauseExitArea; }
    const TScRectangle& getPauseExitPos() const { return m_pauseExitPos; }
    const TScRectangle& getPrefixRect(Prefix p) const { return m_prefixRects[p]; }
    bool hasPrefix(Prefix p) const { return m_prefixes[p] != nullptr; }

    // The steering wheel picture (0 full left .. 8 full right) for a smoothed steering value
    // against the four thresholds.
    static int32_t wheelPictureIndex(TScFixed steering, const TScFixed limits[4]);
    // Where a needle of that length from the pivot ends at the angle (radians, counter-clockwise
    // from the right; screen y grows down).
    static void needleEnd(int32_t px, int32_t py, int32_t length, float angle, float& x, float& y);
    // The needles' angles of the last paint (radians).
    float getNitroAngle() const { return m_nitroAngle; }
    float getSpeedAngle() const { return m_speedAngle; }

    // The part of the damage meter's picture of that height shown for the condition (0 wrecked ..
    // 1.0 intact): its lowest height x (1 - condition) rows, full width.
    static TScRectangle damageMeterSource(int32_t width, int32_t height, TScFixed condition);

    // The place picture of the player: its position - 1 once finished, else the number of other
    // cars further round the race; held to the three pictures.
    int32_t getPlaceIndex() const;

    // --- Part switches -----------------------------------------------------------------------------
    bool cockpit = true;
    bool buttons = true;
    bool damage = true;
    bool times = true;
    bool messages = true;
    bool results = false;
    bool pausePanel = false;
    bool positions = false;
    bool outsideNitro = false;
    bool demoText = false;
    // The in-car view's parts need drawing again.
    bool redraw = false;
    bool canPause() const { return m_canPause; }

    TScGraphicsDevice* getDevice() const { return m_device; }
    TSeRenderContext* getRenderContext() const { return m_renderContext; }

private:
    RaceHud(TSeGraph* graph, TSeRenderContext* renderContext, TScGraphicsDevice* device)
        : m_device(device), m_graph(graph), m_renderContext(renderContext) {}
    bool layout();
    const char* text(const char* key) const;
    void rectangle(const char* key, TScRectangle& out) const;
    TSc2DImage* image(const char* key) const;
    int32_t textWidth(const char* text) const;
    void print(const char* text, int32_t x, int32_t y) const;
    void printCentred(const char* text, int32_t centreX, int32_t y) const;
    void placeRight(const char* label, TScRectangle& area, TScRectangle* textPos) const;
    void paintButtons() const;
    void paintPositions() const;
    void paintMessages() const;
    void paintPanel() const;
    void paintResults() const;
    void paintCockpit(const Car* player);
    void paintWheel(const Car* player);
    void paintDamageMeter(const Car* player) const;
    void paintNeedle(const TScRectangle& line, float angle, uint32_t colour) const;
    const Car* playerCar() const;
    bool loadNumericFont();
    // A texture of the back buffer's top-left width x height pixels printed over the key: the key
    // transparent, the print in the printer's colour with its coverage as alpha.
    TScTexture* grabLabels(int32_t width, int32_t height);
    void paint3D();
    void paintValues();
    void drawLabel(TScTexture* texture, const TScRectangle& used);
    // Positions of one vertex: pixels in the 2D layer's units (1/256 pixel, 16.16).
    void putVertex(int32_t i, float x, float y, float u, float v);

    struct Saved3D;

    TScGraphicsDevice* m_device;
    TSeGraph* m_graph;
    TSeRenderContext* m_renderContext;
    GameData* m_data = nullptr;
    RaceRules* m_race = nullptr;
    TScFontPrinter* m_printer = nullptr;
    int32_t m_lineSpacing = 0;
    bool m_canPause = true;

    const char* m_pauseLabel = nullptr;
    const char* m_viewLabel = nullptr;
    const char* m_demoText = nullptr;
    const char* m_pauseTitle = nullptr;
    const char* m_pauseContinue = nullptr;
    const char* m_pauseExit = nullptr;
    const char* m_endTitle = nullptr;
    const char* m_endContinue = nullptr;
    const char* m_endExit = nullptr;
    const char* m_pointsLabel = nullptr;
    const char* m_resultsLap = nullptr;
    const char* m_resultsJump = nullptr;
    const char* m_resultsTotal = nullptr;
    const char* m_resultsContinue = nullptr;
    const char* m_lapRecord = nullptr;
    const char* m_raceTimeRecord = nullptr;
    const char* m_jumpRecord = nullptr;
    const char* m_raceOver[kRaceOverTexts] = {};
    TScRectangle m_resultsPos;
    const char* m_prefixes[PREFIX_COUNT] = {};
    TScRectangle m_prefixRects[PREFIX_COUNT];

    TScRectangle m_viewBounds, m_pauseBounds;
    TScRectangle m_pauseTitlePos, m_pauseContinuePos, m_pauseExitPos, m_pauseContinueArea, m_pauseExitArea;
    TScRectangle m_endTitlePos, m_endContinuePos, m_endExitPos, m_endContinueArea, m_endExitArea;
    TScRectangle m_endBounds;
    TScRectangle m_inCarViewport, m_outsideViewport;
    TScRectangle m_buttonsPos, m_outsideNitroPos, m_positionBar, m_placeOffset, m_demoPos;

    TSc2DImage* m_buttonsPicture = nullptr;
    TSc2DImage* m_nitroOn = nullptr;
    TSc2DImage* m_nitroOff = nullptr;
    TSc2DImage* m_barPicture = nullptr;
    TSc2DImage* m_playerDot = nullptr;
    TSc2DImage* m_otherDot = nullptr;
    TSc2DImage* m_places[kPlacePictures] = {};

    // Cockpit, damage and steering wheel.
    TSc2DImage* m_cockpitTop = nullptr;
    TSc2DImage* m_cockpitBottom = nullptr;
    TSc2DImage* m_cockpitLamp = nullptr;
    TSc2DImage* m_damageBackground = nullptr;
    TSc2DImage* m_damageMeter = nullptr;
    TScRectangle m_damageMeterPos;
    TSc2DImage* m_wheels[kWheelPictures] = {};
    TSc2DImage* m_wheelIndicator = nullptr;
    TScRectangle m_cockpitTopPos, m_cockpitBottomPos, m_cockpitLampPos, m_damagePos, m_wheelArea;
    TScFixed m_wheelLimits[4] = {};
    float m_indicatorMultiplier = 0;
    // Needles: pivot x, y and length in the rectangle's first three values.
    TScRectangle m_nitroLine, m_speedLine;
    uint32_t m_nitroColour = 0, m_speedColour = 0;
    float m_nitroStart = 0, m_nitroRange = 0, m_speedStart = 0, m_speedRange = 0;
    float m_nitroAngle = 0, m_speedAngle = 0;
    float m_smoothedSpeed = 0, m_smoothedSteering = 0;
    TScFixed m_condition = TScFixed::fromInt(1);

    // Times and points: labels as textures, values as digit quads.
    const char* m_timeLabels[kTimeLabels] = {};
    int32_t m_valuesSpacing = 0;
    TScRectangle m_timesBounds, m_pointsBounds;
    // Each label texture's used part: x and y 0, width and height in pixels.
    TScRectangle m_timesUsed, m_pointsUsed;
    TScTexture* m_timesTexture = nullptr;
    TScTexture* m_pointsTexture = nullptr;
    TScTexture* m_fontTexture = nullptr;
    int32_t m_fontWidth = 0, m_fontHeight = 0;
    TScVertexBuffer m_batch{};
    int32_t m_batchTriangles = 0;
    bool m_prepared = false;
};
