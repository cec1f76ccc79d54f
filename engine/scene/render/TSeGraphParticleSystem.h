#pragma once
// The drawable that holds a particle system under a geometry: it steps the system to the graph's
// time and lets it queue its particles every frame. It owns its particle system; the graph owns the
// drawable.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"

class TSeParticleSystem;

class TSeGraphParticleSystem : public TSeGraphDrawable {
public:
    // A registered drawable of type 8, enabled, without a particle system, or null.
    static TSeGraphParticleSystem* create(TSeGraph* graph, int32_t index);
    // Deletes the particle system.
    ~TSeGraphParticleSystem() override;

    // Steps and queues the particles with flat shading, bounds culling on and the material value,
    // putting those three states back; nothing when disabled or when the context skips sprites.
    void render(TSeRenderContext* renderContext) override;
    // The definition's emission extents (5.0 on each axis when all are 0), both ways.
    void extendBounds(TSeBoundingVolume* volume) override;

    // Takes ownership; a system held before is deleted.
    void setParticleSystem(TSeParticleSystem* system);
    TSeParticleSystem* getParticleSystem() const { return m_system; }
    void setValue(TScFixed value) { m_value = value; }
    TScFixed getValue() const { return m_value; }
    void setEnabled(bool on) { m_enabled = on ? 1 : 0; }
    bool isEnabled() const { return m_enabled != 0; }
    void restart();

private:
    TSeParticleSystem* m_system = nullptr;
    TScFixed m_value = TScFixed::fromRaw(0);
    uint8_t m_enabled = 1;
};
