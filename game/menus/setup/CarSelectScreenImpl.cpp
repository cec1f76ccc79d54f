/*
 * Shows one car of a content list at a time by rebuilding the game graph around it. enter() swaps
 * out the graph's managers and finds the starting position; page() changes that position, and
 * showCar() does the rest: it writes the car to the player's driver slot, fills the display, then
 * runs loadModel() and placeCar(). m_carRoot links loading to painting, as the scene is rendered
 * only while it is not -1. restoreWorld() undoes the swap, from leave() or from the destructor,
 * with m_entered making sure it happens once per entry.
 */
#include "game/menus/setup/CarSelectScreenImpl.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/nodes/TSeGraphBoundedNode.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"
#include "game/menus/common/RaceSetup.h"

namespace {

// In the order of the values first, second and third that showCar() hands to the display.
const char* const kRowKeys[SelectionDisplay::kRows] = {"handlingdots.position", "topspeeddots.position",
                                                       "acceldots.position"};
// The row of the local matrix's translation: x, y, z in elements 12-14.
constexpr int kTranslationY = 13;

}  // namespace

CarSelectScreenImpl* CarSelectScreenImpl::create(TScGraphicsDevice* device, TSeGraph* graph,
                                                 TSeRenderContext* renderContext, ContentList* list) {
    CarSelectScreenImpl* screen = new (std::nothrow) CarSelectScreenImpl(device, graph, renderContext, list);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    if (screen && graph)
        screen->m_loader = graph->getResourceManager();
    return screen;
}

CarSelectScreenImpl::~CarSelectScreenImpl() {
    // Covers a screen destroyed without leave(); the graph would otherwise stay without its
    // physics and collision managers.
    if (m_entered)
        restoreWorld();
}

void CarSelectScreenImpl::showUnlockedCar(int32_t position) {
    // Only recorded here and acted on in enter(), so this has to be called before the screen is
    // entered.
    m_unlockedMode = true;
    m_unlockedPosition = position;
}

void CarSelectScreenImpl::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.selectcar") : nullptr);
    MenuScreen::enter();
    TSeGraph* graph = getGraph();
    // A second enter() without leave() must not save again: it would store the null managers and
    // the screen's own ticker over the race's.
    if (graph && !m_entered) {
        m_savedPhysics = graph->getPhysicsManager();
        m_savedCollision = graph->getCollisionManager();
        m_savedTicker = graph->getTicker();
        m_ticker = TSeGraphTicker::create();
        graph->setPhysicsManager(nullptr);
        graph->setCollisionManager(nullptr);
        graph->setTicker(m_ticker);
        m_entered = true;
    }
    m_display.read(getLayout(), kRowKeys, "carname");
    // Cleared first, so that without a layout no viewport of an earlier entry remains.
    m_cameraView = TScRectangle();
    if (getLayout())
        getLayout()->getRectangle(m_cameraView, "camera.view");
    const DriverSettings* player = playerDriver(data);
    m_position = m_list && player ? m_list->findCar(player->packId, player->car) : 0;
    if (m_unlockedMode) {
        for (const char* name : {"next", "previous"}) {
            if (TSeGuiComponent* button = menuWidget(*this, name)) {
                button->setEnabled(false);
                button->setVisible(false);
            }
        }
        const char* key = getLayout() ? getLayout()->getString("title.text.unlocked") : nullptr;
        const char* text = key && data ? data->getContentRegistry()->getText(key) : nullptr;
        setMenuLabelText(*this, "title", text ? text : key);
        // Replaces the position of the player's car found above, so showCar() gives the player the
        // newly won car.
        m_position = m_unlockedPosition;
    }
    showCar();
}

void CarSelectScreenImpl::restoreWorld() {
    TSeGraph* graph = getGraph();
    if (graph) {
        // The saved ticker goes back before the screen's own is deleted, so the graph does not
        // hold a pointer to a deleted object.
        graph->setPhysicsManager(m_savedPhysics);
        graph->setCollisionManager(m_savedCollision);
        graph->setTicker(m_savedTicker);
    }
    delete m_ticker;
    m_ticker = nullptr;
    if (m_loader)
        m_loader->reset();
    m_savedPhysics = nullptr;
    m_savedCollision = nullptr;
    m_savedTicker = nullptr;
    // After the reset the old index no longer stands for a loaded car.
    m_carRoot = -1;
    m_entered = false;
}

void CarSelectScreenImpl::leave() {
    if (m_entered)
        restoreWorld();
    m_display.clear();
    MenuScreen::leave();
    freeLayout();
}

void CarSelectScreenImpl::page(int32_t step) {
    if (m_unlockedMode)
        return;
    const int32_t position = stepPicker(m_list ? m_list->getCarCount() : 0, m_position, step);
    // An unchanged position ends here too, which spares a full reload of the scene.
    if (position < 0 || position == m_position)
        return;
    m_position = position;
    showCar();
}

void CarSelectScreenImpl::showCar() {
    GameData* data = getGameData();
    const ContentListEntry* car = m_list ? m_list->getCar(m_position) : nullptr;
    if (!data || !car)
        return;
    // Slot 0 is the player's. It is filled before the race receives it as racer 0.
    DriverSettings* player = data->getOpponentRoster()->getSlot(0);
    if (player) {
        player->packId = car->packId;
        player->car = car->index;
        player->carFlagBit = 0;
    }
    RaceRules* race = data->getRaceMode();
    if (race)
        race->setRacerDriver(0, player);
    m_display.setValues(car->first, car->second, car->third);
    m_display.showName(menuLabel(*this, "carname"), car->name);
    if (race)
        race->setLoadingRacer(0);
    // Reset here because loadModel() can return early without touching it, and paint() would then
    // go on with the previous car's index.
    m_carRoot = -1;
    if (loadModel(car->packId, car->index))
        placeCar(m_carRoot);
}

bool CarSelectScreenImpl::loadModel(uint16_t packId, uint8_t car) {
    // Without m_entered the graph still belongs to the race, and the unloading below would empty
    // it under the race's managers.
    if (!m_loader || !m_entered) {
        gameTrace("Cannot load car - error: %s", "the game graph has no scene loader");
        return false;
    }
    // The graph is emptied before the stage scene is loaded; loadMore() then adds the car to that
    // scene and gives the index of its root.
    getGraph()->unloadAll();
    m_loader->reset();
    m_loader->clearListeners();
    const char* scene = getLayout() ? getLayout()->getString("camera.model") : nullptr;
    GameData* data = getGameData();
    ContentPack* pack = data ? data->getContentRegistry()->getPack(packId) : nullptr;
    bool loaded = scene && m_loader->load(scene);
    if (loaded && pack) {
        pack->ensureLoaded();
        // The index fills the key's placeholder: car 4 is looked up as "car.4.model".
        const char* model = pack->getIndexedString(car, "car.%u.model");
        m_carRoot = model ? m_loader->loadMore(model) : -1;
    }
    // A missing pack or model shows up here as a root of -1. The group is checked as well because
    // placeCar() uses it without a test of its own.
    loaded = loaded && m_carRoot >= 0 && getGraph()->getGroup(m_carRoot);
    if (!loaded) {
        const char* error = m_loader->getErrorText();
        gameTrace("Cannot load car - error: %s", error && *error ? error : "no model of that car");
        // Parts of the scene may be in the graph by now; -1 keeps paint() from rendering them.
        m_carRoot = -1;
    }
    return loaded;
}

void CarSelectScreenImpl::placeCar(int32_t root) {
    TSeGraph* graph = getGraph();
    TSeGraphGroup* car = graph->getGroup(root);
    car->setCollidable(false);
    car->setTicking(false);
    TSeGraphObject* shadow = car->findDescendant("Carshadow");
    // The type test makes the cast below valid, and a shadow that is the root itself is left
    // alone, as it cannot hang under itself.
    if (shadow && shadow != car && tseIsBoundedType(shadow->getTypeId())) {
        // The shadow hangs right under the car root, lifted by the layout's offset.
        graph->detach(shadow->getIndex());
        graph->attach(root, shadow->getIndex());
        auto* node = static_cast<TSeGraphBoundedNode*>(shadow);
        const char* offset = getLayout() ? getLayout()->getString("shadow.offset") : nullptr;
        // Added to the height the model already gives its shadow; a layout without the key adds 0.
        node->getLocalMatrix()[kTranslationY] += TScFixed(offset ? tscParseFloat(offset) : 0.0f);
        node->setTransformDirty(true);
    }
    // The car becomes a child of the graph's root, beside the stage scene.
    graph->attach(graph->getRootIndex(), root);
    const char* cameraName = getLayout() ? getLayout()->getString("camera.name") : nullptr;
    TSeGraphObject* camera = cameraName ? graph->findByName(cameraName) : nullptr;
    // The name alone does not prove the type, so it is checked before the cast. The viewport
    // confines the model to the layout's rectangle.
    if (camera && camera->getTypeId() == TSE_OBJECT_CAMERA)
        static_cast<TSeGraphCamera*>(camera)->setViewport(m_cameraView.x, m_cameraView.y, m_cameraView.width,
                                                          m_cameraView.height);
}

void CarSelectScreenImpl::update() {
    if (getGraph())
        getGraph()->tick();
    MenuScreen::update();
}

void CarSelectScreenImpl::paint() {
    MenuScreen::paint();
    if (m_carRoot >= 0 && m_renderContext) {
        // Depth is cleared so that what the menu left there cannot hide the model. Without a model
        // this whole step drops out, and the menu and dots still show.
        getDevice()->clear(0, TScFixed::fromInt(1), CLEAR_AUX);
        getGraph()->updateRenderPass(m_renderContext);
        getGraph()->render(m_renderContext);
    }
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    // Drawn last, so that the dots lie over the model's viewport.
    m_display.paintDots();
    if (images)
        images->end2D();
}
