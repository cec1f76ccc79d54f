#pragma once
// Told by the level loader how a level load ended: loaded, or failed (the loader's last error
// then says why). Listeners are not owned; the loader forgets them when it is reset.

#include "engine/scene/resources/TSeGraphResourceListener.h"

class LevelLoadListener : public TSeGraphResourceListener {
public:
    virtual void onLevelLoaded() = 0;
    virtual void onLevelLoadFailed() = 0;

private:
    void onLoaded() final { onLevelLoaded(); }
    void onLoadFailed() final { onLevelLoadFailed(); }
};
