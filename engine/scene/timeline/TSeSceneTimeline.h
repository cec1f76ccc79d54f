#pragma once
// A timed script played against a loaded scene: at given milliseconds of scene time it switches
// the camera, enables or disables nodes, sets, speeds up or rewinds PRS animations, restarts
// particle systems, plays sounds and music, and shows or hides a text. The clock is the graph's
// scene time, so a game that stops ticking also stops the script.
//
// Script: one command a line ("\n" or "\r\n"); an empty line or one that begins with '#' is
// skipped. A line is split at single spaces, so the token count must match exactly:
//
//   <ms> camera <camera>                  <ms> animation_time <group> <ms>
//   <ms> enable <node>                    <ms> animation_time_all <ms>
//   <ms> disable <node>                   <ms> animation_rate <group> <rate>
//   <ms> particle_system <object>         <ms> animation_rate_all <rate>
//   <ms> sound <wav file> <volume>        <ms> animation_rewind <group>
//   <ms> enable_text <x> <y> <text>       <ms> animation_rewind_all
//   <ms> disable_text                     <ms> music <track>     (0-255 plays, others stop)
//   <ms> rewind                           (starts the pass over: a script ending so loops)
//
// Names are looked up as the line is read. In a text '_' stands for a space and ';' for a line
// break. Rates and volumes are decimal numbers.
//
// Whoever creates a timeline owns it, calls update once per frame and drawText while drawing. The
// graph, the music player and the text printer are the caller's; samples belong to the graph's
// resource manager.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

class TScAudioBuffer;
class TScDynamicArray;
class TScFile;
class TScPrinter;
class TScSurface;
class TScTokenizer;
class TSeGraph;
class TSeMusicPlayer;
class TSeTimelineAction;

class TSeSceneTimeline {
public:
    // A running timeline without actions whose script time 0 is the graph's scene time now; null
    // when memory runs out.
    static TSeSceneTimeline* create(TSeGraph* graph);
    // clear, then the music player is told to stop.
    virtual ~TSeSceneTimeline();
    TSeSceneTimeline(const TSeSceneTimeline&) = delete;
    TSeSceneTimeline& operator=(const TSeSceneTimeline&) = delete;

    // Reads a script (a data name) and adds its actions to those held. False when the file cannot
    // be opened or at the first malformed line (a command not known, a wrong token count, a number
    // that does not parse, a name not found or not a camera where one is needed, a sample that
    // does not load, a missing printer or player); actions of the lines before stay.
    bool load(const char* path);
    // Deletes every action; the pass starts at the first and the text is cleared.
    void clear();
    // Runs every action whose time has come, in time order.
    void update();
    // Prints the text, when there is one and a printer, at half opacity.
    void drawText(TScSurface* target);

    // Stops the script clock.
    void pause();
    // Continues where it was paused (the pause is cut out of the script's time); without a pause
    // the clock restarts at 0 and the actions already run stay run.
    void resume();
    // Starts the pass over from the first action at script time 0; paused or running stays.
    void rewind();

    // The text shown and its place; a null text clears all three. Not copied.
    void setText(const char* text, int32_t x, int32_t y);
    const char* getText() const { return m_text; }
    int32_t getTextX() const { return m_textX; }
    int32_t getTextY() const { return m_textY; }

    // 16.16 factor applied to every sound action (1.0 at creation).
    TScFixed getSoundVolume() const { return m_soundVolume; }
    void setSoundVolume(TScFixed volume) { m_soundVolume = volume; }
    TSeMusicPlayer* getMusicPlayer() const { return m_musicPlayer; }
    void setMusicPlayer(TSeMusicPlayer* player) { m_musicPlayer = player; }
    TScPrinter* getTextPrinter() const { return m_textPrinter; }
    void setTextPrinter(TScPrinter* printer) { m_textPrinter = printer; }

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_pauseTime != -1; }
    int32_t getActionCount() const;
    TSeTimelineAction* getAction(int32_t i) const;
    int32_t getNextAction() const { return m_nextAction; }

    // --- Building blocks -------------------------------------------------------------------------
    // Inserts before the first action of a later time, so actions of equal time keep the order of
    // their lines; false (the action deleted) when memory runs out.
    bool insertAction(TSeTimelineAction* action);
    // The next action of the pass when its time has come (the pass moves on), else null.
    TSeTimelineAction* nextDueAction();
    // Script time: scene time minus the start time.
    int32_t getElapsed() const;
    // The graph index of the named object, or -1.
    int32_t findNodeIndex(const char* name) const;
    // Exact text equality; null equals nothing.
    static bool equals(const char* a, const char* b);
    // The next line (new[]) without its "\n" or "\r\n"; null at the end or when out of memory.
    static char* readLine(TScFile* stream);
    // Makes the action of one tokenized line; false when the line is malformed.
    bool parseLine(const TScTokenizer& tokens);

private:
    TSeSceneTimeline() = default;
    int32_t sceneTime() const;
    // The sample of a file, shared through the graph's resource manager; null when it cannot be had.
    TScAudioBuffer* sharedSample(const char* path);

    TSeGraph* m_graph = nullptr;
    int32_t m_startTime = 0;
    int32_t m_nextAction = 0;
    // TSeTimelineAction pointers, owned, sorted by time.
    TScDynamicArray* m_actions = nullptr;
    bool m_running = true;
    int32_t m_pauseTime = -1;
    TScFixed m_soundVolume = TScFixed::fromRaw(TSC_FIXED_ONE);
    TSeMusicPlayer* m_musicPlayer = nullptr;
    TScPrinter* m_textPrinter = nullptr;
    const char* m_text = nullptr;
    int32_t m_textX = 0;
    int32_t m_textY = 0;
};
