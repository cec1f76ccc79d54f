/*
 * Runs the state machine and the current screen side by side; update reads the controller after
 * the state step, so one set during that step is already used in the same frame.
 */
#include "engine/scene/managers/TSeGraphStateManager.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/gui/TSeScreen.h"

TSeGraphStateManager* TSeGraphStateManager::create() {
    TSeGraphStateManager* manager = new (std::nothrow) TSeGraphStateManager();
    if (manager && !manager->init()) {
        delete manager;
        return nullptr;
    }
    return manager;
}

void TSeGraphStateManager::setInputController(TSeScreen* controller) {
    if (m_inputController) {
        m_inputController->leave();
        TScCore::clearInputListeners();
    }
    m_inputController = controller;
    // With null there is no current screen, and update runs the state machine alone.
    if (controller) {
        controller->enter();
        TScCore::addInputListener(controller, 0);
    }
}

void TSeGraphStateManager::update() {
    TScAppState::update();
    if (m_inputController) {
        m_inputController->update();
        m_inputController->paint();
    }
}
