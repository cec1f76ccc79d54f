#pragma once
// The actions of a scene timeline, one per script line: each runs once its time (ms after the
// script's start) has come. Actions name graph objects by index and look them up when they run, so
// an object that has gone or changed type is passed over. The timeline owns its actions.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

class TScAudioBuffer;
class TSeGraph;
class TSePrsAnimationGroup;
class TSeSceneTimeline;

class TSeTimelineAction {
public:
    explicit TSeTimelineAction(int32_t time) : m_time(time) {}
    virtual ~TSeTimelineAction() {}
    virtual void execute() = 0;
    int32_t getTime() const { return m_time; }

private:
    TSeTimelineAction(const TSeTimelineAction&) = delete;
    TSeTimelineAction& operator=(const TSeTimelineAction&) = delete;

    int32_t m_time;
};

// Makes the camera at the index the active one (nothing when the object is no longer a camera).
class TSeTimelineCameraAction : public TSeTimelineAction {
public:
    TSeTimelineCameraAction(int32_t time, TSeGraph* graph, int32_t index)
        : TSeTimelineAction(time), m_graph(graph), m_index(index) {}
    void execute() override;

private:
    TSeGraph* m_graph;
    int32_t m_index;
};

// Enables or disables a group, geometry, collider, PRS animation group or game node.
class TSeTimelineEnableAction : public TSeTimelineAction {
public:
    TSeTimelineEnableAction(int32_t time, TSeGraph* graph, int32_t index, bool enable)
        : TSeTimelineAction(time), m_graph(graph), m_index(index), m_enable(enable) {}
    void execute() override;
    bool getEnable() const { return m_enable; }

private:
    TSeGraph* m_graph;
    int32_t m_index;
    bool m_enable;
};

// The PRS animation group at the index, or every one of the graph for index -1.
class TSeTimelineAnimationAction : public TSeTimelineAction {
public:
    TSeTimelineAnimationAction(int32_t time, TSeGraph* graph, int32_t index)
        : TSeTimelineAction(time), m_graph(graph), m_index(index) {}
    void execute() override;
    int32_t getIndex() const { return m_index; }

protected:
    // What the action does to one group.
    virtual void apply(TSePrsAnimationGroup* group) = 0;

private:
    TSeGraph* m_graph;
    int32_t m_index;
};

// Current time := the group's start time + ms.
class TSeTimelineAnimationTimeAction : public TSeTimelineAnimationAction {
public:
    TSeTimelineAnimationTimeAction(int32_t time, TSeGraph* graph, int32_t index, int32_t ms)
        : TSeTimelineAnimationAction(time, graph, index), m_ms(ms) {}

private:
    void apply(TSePrsAnimationGroup* group) override;
    int32_t m_ms;
};

class TSeTimelineAnimationRateAction : public TSeTimelineAnimationAction {
public:
    TSeTimelineAnimationRateAction(int32_t time, TSeGraph* graph, int32_t index, TScFixed rate)
        : TSeTimelineAnimationAction(time, graph, index), m_rate(rate) {}

private:
    void apply(TSePrsAnimationGroup* group) override;
    TScFixed m_rate;
};

class TSeTimelineAnimationRewindAction : public TSeTimelineAnimationAction {
public:
    TSeTimelineAnimationRewindAction(int32_t time, TSeGraph* graph, int32_t index)
        : TSeTimelineAnimationAction(time, graph, index) {}

private:
    void apply(TSePrsAnimationGroup* group) override;
};

// Restarts the particle-system drawable at the index.
class TSeTimelineParticleAction : public TSeTimelineAction {
public:
    TSeTimelineParticleAction(int32_t time, TSeGraph* graph, int32_t index)
        : TSeTimelineAction(time), m_graph(graph), m_index(index) {}
    void execute() override;

private:
    TSeGraph* m_graph;
    int32_t m_index;
};

// Plays the sample (the resource manager's) at its own frequency, its volume scaled by the
// timeline's sound volume.
class TSeTimelineSoundAction : public TSeTimelineAction {
public:
    TSeTimelineSoundAction(int32_t time, TSeSceneTimeline* timeline, TScAudioBuffer* sample, TScFixed volume)
        : TSeTimelineAction(time), m_timeline(timeline), m_sample(sample), m_volume(volume) {}
    void execute() override;
    // The mixer handle of the last play, 0 before the first (or without an audio device).
    uint32_t getHandle() const { return m_handle; }

private:
    TSeSceneTimeline* m_timeline;
    TScAudioBuffer* m_sample;
    TScFixed m_volume;
    uint32_t m_handle = 0;
};

// Shows its text at (x, y), or clears the timeline's text when it has none. Owns the text.
class TSeTimelineTextAction : public TSeTimelineAction {
public:
    // Takes the text (new[]), or null.
    TSeTimelineTextAction(int32_t time, TSeSceneTimeline* timeline, int32_t x, int32_t y, char* text)
        : TSeTimelineAction(time), m_timeline(timeline), m_x(x), m_y(y), m_text(text) {}
    ~TSeTimelineTextAction() override;
    void execute() override;

private:
    TSeSceneTimeline* m_timeline;
    int32_t m_x, m_y;
    char* m_text;
};

// Plays track 0-255 on the timeline's music player; any other number stops it.
class TSeTimelineMusicAction : public TSeTimelineAction {
public:
    TSeTimelineMusicAction(int32_t time, TSeSceneTimeline* timeline, int32_t track)
        : TSeTimelineAction(time), m_timeline(timeline), m_track(track) {}
    void execute() override;

private:
    TSeSceneTimeline* m_timeline;
    int32_t m_track;
};

// Starts the timeline's pass over again: a script that ends with one loops.
class TSeTimelineRewindAction : public TSeTimelineAction {
public:
    TSeTimelineRewindAction(int32_t time, TSeSceneTimeline* timeline)
        : TSeTimelineAction(time), m_timeline(timeline) {}
    void execute() override;

private:
    TSeSceneTimeline* m_timeline;
};
