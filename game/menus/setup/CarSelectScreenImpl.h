#pragma once
// The car choice (layout "menu.selectcar"), used by the quick race, the championship race and
// duel, the tournament and both lobbies: pages through the cars of a content list, showing each
// as a 3D model in a camera viewport inside the menu, with its name and three rows of dots for
// handling, top speed and acceleration. The car shown is the player's car at once, so "ok" and
// back both go on to the next state. After a won race it presents one newly won car instead,
// with paging off.
//
// The model scene is the game graph itself: on entry the screen keeps the graph's physics
// manager, collision manager and ticker and installs a plain ticker of its own (no physics), and
// each car shown empties the graph and loads the scene named by "camera.model" with the car's
// model through the graph's resource manager (in the game, the level loader). Leaving unloads the
// scene and puts the race's managers back. The content list, the render context and the resource
// manager are not owned; the screen's ticker is.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/menus/common/PagedChoiceScreen.h"
#include "game/menus/common/SelectionDisplay.h"

class ContentList;
class TSeCollisionManager;
class TSeGraphResourceManager;
class TSeGraphTicker;
class TSePhysicsManager;
class TSeRenderContext;

class CarSelectScreenImpl : public PagedChoiceScreen<CarSelectScreen> {
public:
    static CarSelectScreenImpl* create(TScGraphicsDevice* device, TSeGraph* graph,
                                       TSeRenderContext* renderContext, ContentList* list);
    ~CarSelectScreenImpl() override;

    void showUnlockedCar(int32_t position) override;

    void enter() override;
    void leave() override;
    // One frame of the model scene's ticker, then the widgets' update.
    void update() override;
    // The widgets, the model scene over them (depth cleared), then the dots.
    void paint() override;
    // Steps the position (nothing in unlocked-car mode) and shows the car when it changed.
    void page(int32_t step) override;

    int32_t getPosition() const { return m_position; }
    bool isUnlockedCarMode() const { return m_unlockedMode; }
    // The graph index of the shown car's root; -1 when no model is shown.
    int32_t getCarRoot() const { return m_carRoot; }
    const SelectionDisplay& getDisplay() const { return m_display; }

private:
    CarSelectScreenImpl(TScGraphicsDevice* device, TSeGraph* graph, TSeRenderContext* renderContext,
                        ContentList* list)
        : PagedChoiceScreen(device, graph), m_renderContext(renderContext), m_list(list) {}
    // The car at the position: the player's car, its values and name, and its model scene.
    void showCar();
    // The model scene of the car; false (with a trace line) when the scene or the car does not load.
    bool loadModel(uint16_t packId, uint8_t car);
    // Places the loaded car root in the scene.
    void placeCar(int32_t root);
    // The race's managers back, the scene unloaded.
    void restoreWorld();

    TSeRenderContext* m_renderContext;
    ContentList* m_list;
    TSeGraphResourceManager* m_loader = nullptr;
    bool m_entered = false;
    TSePhysicsManager* m_savedPhysics = nullptr;
    TSeCollisionManager* m_savedCollision = nullptr;
    TSeGraphTicker* m_savedTicker = nullptr;
    TSeGraphTicker* m_ticker = nullptr;
    TScRectangle m_cameraView;
    SelectionDisplay m_display;
    int32_t m_position = 0;
    bool m_unlockedMode = false;
    int32_t m_unlockedPosition = 0;
    int32_t m_carRoot = -1;
};
