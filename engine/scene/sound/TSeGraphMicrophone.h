#pragma once
// The listener of positional sound: a point with an optional direction, a master level (the level
// of a source at the microphone) and a hearing range. Its range volume, a sphere of that radius
// around the microphone, decides which parts of the tree the audio walk enters; the microphone
// creates and owns it. The graph's active microphone is the one heard from.

#include <cstdint>

#include "engine/scene/sound/TSeGraphSoundNode.h"

class TSeSoundScape;

class TSeGraphMicrophone : public TSeGraphSoundNode {
public:
    // A registered microphone of type 11 at the origin, master level 1.0, range 0, or null.
    static TSeGraphMicrophone* create(TSeGraph* graph, int32_t index);
    TSeGraphMicrophone() = default;
    // Deletes the range volume.
    ~TSeGraphMicrophone() override;
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    TScFixed getMasterLevel() const { return m_masterLevel; }
    void setMasterLevel(TScFixed level) { m_masterLevel = level; }
    TScFixed getRange() const { return m_range; }
    // The range volume follows at the next pass that reaches the microphone.
    void setRange(TScFixed range);
    // Null until the first refresh or transform update.
    const TSeBoundingVolume* getRangeVolume() const { return m_rangeVolume; }

    // Hands the range volume to the scape for this frame's walk.
    void applyToSoundScape(TSeSoundScape* scape) const;

    // Makes the range volume, places the microphone and makes it (and its ancestors) audible.
    void refresh() override;
    // The world placement, then the range volume around it (made here when missing).
    void updateTransform() override;

private:
    // False when the volume cannot be made.
    bool createRangeVolume();
    // The sphere of radius range around the world position.
    void renewRangeVolume();

    TScFixed m_masterLevel = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed m_range = TScFixed::fromRaw(0);
    TSeBoundingVolume* m_rangeVolume = nullptr;
};
