#pragma once
// What the five lobby screens share: the two-device race they drive, their way back (through a
// 500 ms blank after 50 ms), and the activity bar, a dot that bounces along a bar while a search
// runs.

#include <cstdint>

class GameData;
class MenuScreen;
class MultiplayerRace;
class ResourceStack;
class TSc2DImage;
class TSeGraph;

// The race mode when it is the two-device race; null otherwise.
MultiplayerRace* multiplayerRaceOf(GameData* data);
// The back and cancel path of the lobby: the state after 50 ms with a 500 ms blank.
void leaveLobby(const MenuScreen& screen, int32_t state);
// The graph's session starts hosting once its own address is known.
void startSessionHostIfDue(TSeGraph* graph);
// Writes "lobby <where>" on stdout as a two-device screen opens, beside the race's start and
// result lines, so that whoever watches the console (or an end-to-end run) sees the players meet,
// part and come back.
void printLobbyLine(const char* where);

// A dot stepping between the lowest and highest of its positions and back, one step per delay.
class ActivityDot {
public:
    void reset(int32_t lowest, int32_t highest, int32_t delayMs, int32_t now);
    // Steps for every delay that has passed by `now` (engine-clock ms, wrapping).
    void advance(int32_t now);
    int32_t getPosition() const { return m_position; }
    int32_t getDirection() const { return m_direction; }

private:
    int32_t m_lowest = 0;
    int32_t m_highest = 0;
    int32_t m_delay = 1;
    int32_t m_nextStep = 0;
    int32_t m_position = 0;
    int32_t m_direction = 1;
};

// The pictures and placement of an activity bar under a settings prefix ("mpmenu." or
// "mpconn."): "<prefix>progress.dot" and ".bar" files, ".bar.pos" (x, y, positions),
// ".bar.minmaxindex" (lowest, highest), ".bar.activitydelay", ".dot.offsetx" and ".dot.offsety".
class ActivityBar {
public:
    ~ActivityBar() { release(); }
    // Reads the settings and loads both pictures; a picture that cannot be loaded ends the program.
    void load(ResourceStack* settings, const char* prefix, int32_t now);
    void release();
    // The bar and the dot at its current position, then the dot's steps due by `now`.
    void paint(int32_t now);
    const ActivityDot& getDot() const { return m_dot; }

private:
    TSc2DImage* m_bar = nullptr;
    TSc2DImage* m_dotImage = nullptr;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_positions = 0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    ActivityDot m_dot;
};
