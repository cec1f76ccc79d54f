#pragma once
// The positional sound manager of a graph: it turns the graph's once-per-frame audio walk into
// channel commands. Each frame collects the sources that are audible with their level and squared
// distance to the microphone; comparing that set with the previous frame's, it starts the sources
// that became audible, stops those that fell silent, and gives the ones heard in both frames their
// level and a Doppler pitch from how fast the squared distance changes. The application owns it;
// it owns its two lists, not the graph or the audible volume. Main thread only.
//
// A frame: TSeGraph::updateAudio sets the audible volume, then beginFrame, the walk's addSource
// calls, endFrame.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/sound/TSeSoundList.h"

class TSeBoundingVolume;
class TSeGraph;
class TSeGraphSoundSource;

class TSeSoundScape {
public:
    // A reset manager with empty lists, Doppler scale 10.0 and enabled; null when memory is short.
    static TSeSoundScape* create(TSeGraph* graph);
    // destroy.
    ~TSeSoundScape();
    TSeSoundScape(const TSeSoundScape&) = delete;
    TSeSoundScape& operator=(const TSeSoundScape&) = delete;

    // Empties and frees both lists; no sound is stopped.
    void destroy();
    // Both times := the scene time; whatever was heard in the last frame is stopped and both lists
    // emptied. For when audio (re)starts and a race loads or ends.
    void reset();

    TSeGraph* getGraph() const { return m_graph; }
    // The volume a group must meet to be walked for sound; the active microphone's range, not
    // owned. Null: nothing is walked.
    const TSeBoundingVolume* getAudibleVolume() const { return m_audibleVolume; }
    void setAudibleVolume(const TSeBoundingVolume* volume) { m_audibleVolume = volume; }
    // Change of squared distance per ms that lowers the pitch by 1.0.
    TScFixed getDopplerScale() const { return m_dopplerScale; }
    void setDopplerScale(TScFixed scale) { m_dopplerScale = scale; }
    // Kept and reported only.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // --- The frame protocol ----------------------------------------------------------------------
    // This frame's list starts empty and the last one's becomes the previous list; the times move
    // on to the scene time.
    void beginFrame();
    // A source heard this frame, with pitch 1.0; the list stays sorted by node index.
    void addSource(int32_t nodeIndex, TScFixed level, TScFixed distanceSquared);
    // Stops the sources heard only in the previous frame, starts and tunes the others.
    void endFrame();

    // --- Commands to a sound-source node (an index that names no sound source is skipped) --------
    // Started when it is not playing and is enabled; then its level and pitch are set.
    void applySource(const TSeSoundRecord& record);
    void stopSource(int32_t nodeIndex);

    // --- Inspection ------------------------------------------------------------------------------
    int32_t getTimeNow() const { return m_timeNow; }
    int32_t getTimeBefore() const { return m_timeBefore; }
    const TSeSoundList& getCurrentList() const { return *m_current; }
    const TSeSoundList& getPreviousList() const { return *m_previous; }

private:
    explicit TSeSoundScape(TSeGraph* graph);
    bool init();

    // The previous list emptied becomes the current one.
    void swapLists();
    // Walks both sorted lists together: stops what only the previous one holds, applies the rest.
    void compareLists();
    TScFixed dopplerPitch(const TSeSoundRecord& now, const TSeSoundRecord& before) const;
    TSeGraphSoundSource* findSource(int32_t nodeIndex) const;

    TSeGraph* m_graph;
    const TSeBoundingVolume* m_audibleVolume = nullptr;
    int32_t m_timeNow = 0;
    int32_t m_timeBefore = 0;
    TSeSoundList m_lists[2];
    TSeSoundList* m_current = &m_lists[0];
    TSeSoundList* m_previous = &m_lists[1];
    // Where the last record went in, so that sources reported in index order insert in one step.
    TSeSoundList::Node* m_cursor = nullptr;
    TScFixed m_dopplerScale = TScFixed::fromInt(10);
    bool m_enabled = true;
};
