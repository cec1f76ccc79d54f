#pragma once
// A group node (type 1005) whose local transform is driven by key frames of position, rotation
// and scale, so that everything under it moves along. It holds one or more tracks; the current
// one advances with the scene time, once per simulation step or, when frame-driven, once per
// rendered frame, and poses the node with setPrs. Tracks and their shared key data come from
// graph files. The group owns its tracks, not their key sets.
//
// Operations on the current track do nothing (and read as 0 or false) while there is none.

#include <cstdint>

#include "engine/scene/animation/TSePrsTrack.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

class TSeGraph;

class TSePrsAnimationGroup : public TSeGraphGroup {
public:
    // The most keys per second a track may sample: below 1 ms per key the sampling has no step.
    static constexpr int32_t kMaxKeyRate = 1000 << 16;

    // A registered, ticking group of type 1005 without tracks, or null.
    static TSePrsAnimationGroup* create(TSeGraph* graph, int32_t index);
    TSePrsAnimationGroup() = default;
    // Deletes the tracks (not their keys).
    ~TSePrsAnimationGroup() override;
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Group refresh, then the current pose.
    void refresh() override;
    // Advance unless the current track is frame-driven.
    void tick(int32_t unused) override;
    // Advance when the current track is frame-driven.
    void frameUpdate(int32_t detail) override;

    // --- Tracks ----------------------------------------------------------------------------------
    // Takes a copy of the track; its index, or -1 when memory runs out. The first track added
    // becomes current.
    int32_t addTrack(const TSePrsTrack& track);
    int32_t getTrackCount() const { return m_trackCount; }
    // Null out of range.
    TSePrsTrack* getTrack(int32_t index) const;
    TSePrsTrack* getCurrentTrack() const { return m_current; }
    int32_t getCurrentTrackIndex() const { return m_currentIndex; }
    // Makes the track current and poses the node at once; false (nothing changes) out of range.
    bool setCurrentTrack(int32_t index);

    // --- The current track -----------------------------------------------------------------------
    bool isInterpolating() const { return hasTrackFlag(TSE_PRS_INTERPOLATE); }
    void setInterpolating(bool on) { setTrackFlag(TSE_PRS_INTERPOLATE, on); }
    bool isLooping() const { return hasTrackFlag(TSE_PRS_LOOP); }
    void setLooping(bool on) { setTrackFlag(TSE_PRS_LOOP, on); }
    void setFrameDriven() { setTrackFlag(TSE_PRS_FRAME_DRIVEN, true); }
    // Returns the flags as they were.
    uint32_t clearFrameDriven();
    bool isPlaying() const { return hasTrackFlag(TSE_PRS_PLAYING); }
    // With resync, the time that passed while stopped is not played.
    void play(bool resyncNow);
    void stop() { setTrackFlag(TSE_PRS_PLAYING, false); }
    // The last update time becomes the scene time.
    void resync();

    int32_t getStartTime() const { return m_current ? m_current->startTime : 0; }
    void setStartTime(int32_t ms);
    int32_t getEndTime() const { return m_current ? m_current->endTime : 0; }
    void setEndTime(int32_t ms);
    int32_t getCurrentTime() const { return m_current ? m_current->currentTime : 0; }
    void setCurrentTime(int32_t ms);
    // These move the current time and resync; the next advance poses the node.
    void rewind();
    void toEnd();
    void stepForward(int32_t ms);
    void stepBack(int32_t ms);
    void setSpeed(TScFixed speed);
    void getSpeed(TScFixed& out) const { out = m_current ? m_current->speed : TScFixed::fromRaw(0); }
    const TSePrsKeySet* getKeys() const { return m_current ? m_current->keys : nullptr; }
    int32_t getKeyCount() const;
    void getKeyRate(TScFixed& out) const { out = m_current ? m_current->keyRate : TScFixed::fromRaw(0); }

    // Moves the current track on to the scene time and poses the node when its time changed.
    void advance();
    // Poses the node at the current track's current time.
    void evaluate();

    // out = a + (b - a) * t per component, the products in 64 bits.
    static void lerpVector(const TScVector3& a, const TScVector3& b, TScFixed t, TScVector3& out);

private:
    bool hasTrackFlag(uint32_t bit) const { return m_current && (m_current->flags & bit) != 0; }
    void setTrackFlag(uint32_t bit, bool on);
    int32_t sceneTime() const;

    int32_t m_currentIndex = 0;
    TSePrsTrack* m_current = nullptr;
    TSePrsTrack** m_tracks = nullptr;
    int32_t m_trackCount = 0;
    int32_t m_capacity = 0;
};

// Rewinds every PRS animation group of the graph.
void tseRewindAnimationGroups(TSeGraph* graph);
