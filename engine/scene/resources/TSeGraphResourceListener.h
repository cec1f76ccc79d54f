#pragma once
// Told by the resource manager how each scene load ended. Listeners are not owned.

class TSeGraphResourceListener {
public:
    virtual ~TSeGraphResourceListener() = default;
    virtual void onLoaded() {}
    virtual void onLoadFailed() {}
};
