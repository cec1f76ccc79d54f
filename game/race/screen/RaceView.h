#pragma once
// What the race screen draws the race with, one per race: it advances the simulation once a
// frame and renders a frame — segment visibility, then the sky (the level's sky dome, or else a
// panoramic back-drop), the lens flares, the graph, and the positional sound when effects are on.
// The view owns its back-drop and lens flares; the sky dome stays the graph's (detached from the
// tree so that only the view draws it); the graph, render context, sound scape and device are the
// application's.

#include "engine/scene/extras/TSeLensFlare.h"
#include "engine/scene/extras/TSeSkyBoxBackDrop.h"

class SkyNode;
class TScGraphicsDevice;
class TSeGraph;
class TSeRenderContext;
class TSeSoundScape;

class RaceView {
public:
    // Null when out of memory.
    static RaceView* create(TSeGraph* graph, TSeRenderContext* renderContext, TSeSoundScape* soundScape,
                            TScGraphicsDevice* device);
    ~RaceView() { release(); }
    RaceView(const RaceView&) = delete;
    RaceView& operator=(const RaceView&) = delete;

    // The back-drop of the settings file; false (none) when it cannot be made.
    bool setBackdrop(const char* settingsName);
    // The lens flares of the settings file; false (none) when they cannot be made.
    bool setFlares(const char* settingsName);
    // The sky dome drawn around the camera in place of a back-drop; null for none.
    void setSkyNode(SkyNode* sky) { m_sky = sky; }
    // Runs the simulation steps now due.
    void advance();
    void render();
    // Deletes the back-drop and the lens flares.
    void release();

    TSeBackDrop* getBackdrop() const { return m_backdrop; }
    TSeLensFlare* getFlares() const { return m_flares; }
    SkyNode* getSkyNode() const { return m_sky; }
    TScGraphicsDevice* getDevice() const { return m_device; }

private:
    RaceView(TSeGraph* graph, TSeRenderContext* renderContext, TSeSoundScape* soundScape,
             TScGraphicsDevice* device)
        : m_device(device), m_graph(graph), m_renderContext(renderContext), m_soundScape(soundScape) {}
    bool effectsOn() const;

    TScGraphicsDevice* m_device;
    TSeGraph* m_graph;
    TSeRenderContext* m_renderContext;
    TSeSoundScape* m_soundScape;
    TSeLensFlare* m_flares = nullptr;
    TSeSkyBoxBackDrop* m_backdrop = nullptr;
    SkyNode* m_sky = nullptr;
};
