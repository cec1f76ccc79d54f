#pragma once
// Couples an application state machine with the current input controller (the current screen):
// once per frame it performs a due state request and lets the controller update and paint, and
// it moves the engine's input from one controller to the next. The game's data hub derives from
// it. The controller is not owned.

#include <cstdint>

#include "engine/core/shell/TScAppState.h"
#include "engine/scene/managers/TSeGraphManager.h"

class TSeScreen;

class TSeGraphStateManager : public TSeGraphManager, public TScAppState {
public:
    // Null when memory runs out or the state cannot be initialised.
    static TSeGraphStateManager* create();

    virtual TSeScreen* getInputController() const { return m_inputController; }
    // The old controller leaves and every engine input listener is removed; the new one enters
    // and is registered as input listener with priority 0. Setting the same one again repeats it.
    virtual void setInputController(TSeScreen* controller);
    // A due state request first, then the controller's update and paint.
    virtual void update();

private:
    TSeScreen* m_inputController = nullptr;
};
